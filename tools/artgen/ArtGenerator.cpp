// norva-artgen: draws the rack artwork of the editor into PNG files.
//
//     norva-artgen <output-folder> [--sheet FILE]
//
// Writes the eleven images (bezel.png ... screw.png) into the folder; with --sheet, also a contact
// sheet of all of them on grey and dark grounds. The output is the same, byte for byte, on every
// run: all noise comes from fixed hashes, and nothing depends on time or threads.

#include "Artwork.h"
#include "ContactSheet.h"
#include "PngWriter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{

int usage()
{
    std::cerr << "usage: norva-artgen <output-folder> [--sheet FILE]" << std::endl;
    return 2;
}

bool writeSheet (const std::map<juce::String, juce::Image>& art, const juce::File& file)
{
    const auto sheet = artgen::makeContactSheet (art);
    juce::MemoryOutputStream bytes;
    juce::PNGImageFormat format;
    return format.writeImageToStream (sheet, bytes) && file.replaceWithData (bytes.getData(), bytes.getDataSize());
}

} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::String folderArgument, sheetArgument;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--sheet" && i + 1 < argc)
            sheetArgument = argv[++i];
        else if (arg.startsWith ("-") || folderArgument.isNotEmpty())
            return usage();
        else
            folderArgument = arg;
    }

    if (folderArgument.isEmpty())
        return usage();

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto folder = cwd.getChildFile (folderArgument);
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << std::endl;
        return 1;
    }

    std::map<juce::String, juce::Image> drawn;
    for (const auto& piece : artgen::rackArtwork())
    {
        const auto canvas = piece.draw();
        const auto file = folder.getChildFile (piece.fileName);
        if (! artgen::writePng (canvas, file))
        {
            std::cerr << "cannot write " << file.getFullPathName() << std::endl;
            return 1;
        }
        std::cout << piece.fileName << "  " << canvas.width << " x " << canvas.height << std::endl;
        drawn[piece.fileName] = artgen::toImage (canvas);
    }

    if (sheetArgument.isNotEmpty())
    {
        const auto sheetFile = cwd.getChildFile (sheetArgument);
        if (! writeSheet (drawn, sheetFile))
        {
            std::cerr << "cannot write " << sheetFile.getFullPathName() << std::endl;
            return 1;
        }
        std::cout << "sheet  " << sheetFile.getFullPathName() << std::endl;
    }

    return 0;
}
