/*
 * Stores user presets as small XML files and reads them back. Reading narrows in stages:
 * readPresetFile checks the kind and size of the file, parsePresetBytes the encoding,
 * parsePresetText the XML and the values it keeps; a failure at any stage gives an error text and
 * no preset. Writing goes from presetFileText through writePresetFile to an atomic write.
 * UserLibrary adds names on top: checkName decides which are allowed, fileFor matches them to
 * files whatever their letter case, and save and rename write the new file before deleting an old
 * one.
 */
#include "presets/UserPresets.h"
#include "common/Numbers.h"

#include "params/Parameters.h"
#include "common/AtomicFile.h"
#include "common/ConfigFolder.h"
#include "common/SafeXml.h"

#include <charconv>
#include <cstring>
#include <filesystem>

namespace presets
{

namespace
{
constexpr const char* rootTag = "NORVA_PRESET";
constexpr int formatVersion = 1;

// A preset is a few hundred bytes; a much larger file is not one of ours, and is not read.
constexpr juce::int64 largestFileBytes = 64 * 1024;
constexpr int longestName = 64;

juce::String numberText (float value)
{
    // The shortest text that reads back as the same float.
    char buffer[32];
    // For 0.1f this gives "0.1", and the decimal point does not depend on the locale. The error
    // code is not looked at because the shortest form of a float fits easily in 32 characters.
    const auto end = std::to_chars (buffer, buffer + sizeof (buffer), value).ptr;
    return juce::String (buffer, (size_t) (end - buffer));
}

// Only the part before the first dot counts, so "com1.backup" is reserved as COM1, while COM0 and
// COM10 are ordinary names.
bool isReservedDeviceName (const juce::String& name)
{
    // Names Windows keeps for devices, with or without an extension.
    const auto stem = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;
    return (stem.startsWith ("COM") || stem.startsWith ("LPT")) && stem.length() == 4
        && juce::CharacterFunctions::isDigit (stem[3]) && stem[3] != '0';
}
} // namespace

// Only works out the path; UserLibrary::save creates the folder when it is first needed.
juce::File defaultUserFolder()
{
#if JUCE_MAC
    return juce::File ("~/Library/Audio/Presets/NORVA/NORVA Saturator");
#elif JUCE_LINUX || JUCE_BSD
    return common::xdgConfigFolder().getChildFile ("Presets");
#else
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("NORVA Saturator")
        .getChildFile ("Presets");
#endif
}

namespace
{
/** Characters that show nothing or turn the text around: a name holding one cannot be read
    for what it is (C1 controls, soft hyphen, zero-width and joiner characters, direction
    marks, embeddings, overrides and isolates, invisible operators, byte-order mark, tags). */
bool isInvisibleOrDirectionControl (juce::juce_wchar c) noexcept
{
    return (c >= 0x80 && c <= 0x9f) || c == 0xad || c == 0x61c || c == 0x180e || (c >= 0x200b && c <= 0x200f)
        || (c >= 0x202a && c <= 0x202e) || (c >= 0x2060 && c <= 0x206f) || c == 0xfeff || (c >= 0xfff9 && c <= 0xfffb)
        || (c >= 0xe0000 && c <= 0xe007f);
}

/** Every kind of space, the no-break ones included. */
bool isSpace (juce::juce_wchar c) noexcept
{
    // Tabs and line breaks are not listed because checkName refuses everything below 0x20 before
    // it asks this.
    return c == 0x20 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029
        || c == 0x202f || c == 0x205f || c == 0x3000;
}
} // namespace

// Reports the first rule broken. The empty check comes first so that the later ones have a last
// character to look at. Refusing separators and a leading dot also keeps a name from pointing
// outside the folder once it is passed to getChildFile.
juce::Result checkName (const juce::String& name)
{
    if (name.isEmpty())
        return juce::Result::fail ("A preset needs a name.");
    if (name.length() > longestName)
        return juce::Result::fail ("A preset name can have at most " + juce::String (longestName) + " characters.");
    for (auto c : name)
        if (c < 0x20 || c == 0x7f || juce::String ("/\\:*?\"<>|").containsChar (c))
            return juce::Result::fail ("A preset name cannot contain / \\ : * ? \" < > | or control characters.");
    for (auto c : name)
        if (isInvisibleOrDirectionControl (c))
            return juce::Result::fail ("A preset name cannot contain invisible or text-direction characters.");
    if (name.startsWithChar ('.'))
        return juce::Result::fail ("A preset name cannot start with a dot.");
    if (name.endsWithChar ('.') || isSpace (name.getLastCharacter()))
        return juce::Result::fail ("A preset name cannot end with a dot or a space.");
    if (isReservedDeviceName (name))
        return juce::Result::fail ("\"" + name + "\" is a name some systems keep for devices.");
    return juce::Result::ok();
}

juce::String presetFileText (const Preset& preset)
{
    juce::XmlElement root (rootTag);
    root.setAttribute ("format", formatVersion);
    // Written for people and other tools: parsePresetText does not read it and uses the name its
    // caller passes in.
    root.setAttribute ("name", preset.name);
    for (const auto& v : preset.values)
    {
        auto* param = root.createNewChildElement ("PARAM");
        param->setAttribute ("id", v.id);
        param->setAttribute ("value", numberText (v.value));
    }
    return root.toString();
}

ParsedPreset parsePresetText (const juce::String& text, const juce::String& name)
{
    const auto fail = [] (const juce::String& why) { return ParsedPreset { std::nullopt, why }; };

    const auto xml = common::parseXmlFromOutside (text);
    if (xml == nullptr || ! xml->hasTagName (rootTag))
        return fail ("not a NORVA Saturator preset");
    const auto format = common::parseInteger (xml->getStringAttribute ("format"));
    // A higher format number is accepted and read by the same rules; just a missing, unreadable or
    // non-positive one is refused.
    if (! format || *format < 1)
        return fail ("no format number");

    Preset preset { userCategory, name, {} };
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = child->getStringAttribute ("id");
        const auto* spec = params::find (id);
        // Parameters a preset does not set, and those of a later version, are passed over.
        if (spec == nullptr || ! setByPresets (id))
            continue;
        // Bank::apply would let the last duplicate win, so the choice of the first has to be made
        // here. A repeated entry is skipped before its value is looked at: drive 4 followed by
        // drive "abc" still loads, with 4.
        const bool seen =
            std::any_of (preset.values.begin(), preset.values.end(), [&id] (const Value& v) { return v.id == id; });
        if (seen)
            continue; // the first one counts, as in a session

        const auto valueText = child->getStringAttribute ("value");
        const auto value = common::parseNumber (valueText);
        // One bad value refuses the whole file, so a preset is never half read. The quoted text is
        // cut to 32 characters to keep the message short.
        if (! value || ! params::isAcceptable (*spec, *value))
            return fail (id + "=\"" + valueText.substring (0, 32) + "\" is not a value " + id + " can take");
        preset.values.push_back ({ id, (float) *value });
    }
    return { std::move (preset), {} };
}

ParsedPreset parsePresetBytes (const void* data, std::size_t size, const juce::String& name)
{
    const auto* text = static_cast<const char*> (data);
    // The size test comes first so that memchr is not handed an empty block. A zero byte has to be
    // caught here, because the string made below would end at it and hide whatever follows.
    if (size == 0 || std::memchr (text, 0, size) != nullptr || ! common::isWellFormedUtf8 (text, size))
        return { std::nullopt, "not a NORVA Saturator preset" };
    return parsePresetText (juce::String::fromUTF8 (text, (int) size), name);
}

ParsedPreset readPresetFile (const juce::File& file)
{
    const auto name = file.getFileNameWithoutExtension();

    // Only regular files: a pipe would block the reader (and the editor with it) and a device
    // such as /dev/zero never ends; neither reports a size to check first.
    std::error_code error;
    // The overload with an error code returns false instead of throwing when the path is missing
    // or cannot be examined; file.exists then picks the message.
    if (! std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error))
        return { std::nullopt, file.exists() ? "not a regular file" : "no such file" };

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return { std::nullopt, "cannot be read" };
    juce::MemoryBlock bytes;
    // Asking for one byte over the limit tells a full-size file from a larger one: 65536 bytes
    // pass, 65537 are refused, and nothing beyond that is held in memory.
    in.readIntoMemoryBlock (bytes, largestFileBytes + 1);
    if ((juce::int64) bytes.getSize() > largestFileBytes)
        return { std::nullopt, "too large for a preset" };
    return parsePresetBytes (bytes.getData(), bytes.getSize(), name);
}

bool looksLikePresetPath (const juce::String& text)
{
    // checkName allows no separators, so "sets/lead" can only be a path, while "Warm Lead" is
    // taken as a name.
    return text.endsWithIgnoreCase (presetFileExtension) || text.containsChar ('/') || text.containsChar ('\\');
}

juce::Result writePresetFile (const Preset& preset, const juce::File& path)
{
    // A link's target is written and the link stays; only regular files are replaced.
    const auto file = path.isSymbolicLink() ? path.getLinkedTarget() : path;
    // Tested ahead of the regular-file check, which would also refuse a folder but with a vaguer
    // message.
    if (file.isDirectory())
        return juce::Result::fail (file.getFullPathName() + " is a folder");
    std::error_code error;
    // A file that does not exist yet passes, since it is about to be created. Its folder must
    // exist already; this function makes none.
    if (file.exists() && ! std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error))
        return juce::Result::fail (file.getFullPathName() + " is not a regular file");
    if (! file.getParentDirectory().isDirectory())
        return juce::Result::fail ("no folder " + file.getParentDirectory().getFullPathName());

    // Whole or not at all: on a full disk the old preset stays as it was.
    return common::writeFileAtomically (file, presetFileText (preset));
}

UserLibrary::UserLibrary (juce::File folder) : dir (std::move (folder)) {}

std::vector<Preset> UserLibrary::scan (std::vector<std::pair<juce::File, juce::String>>* skipped) const
{
    std::vector<Preset> found;
    for (const auto& entry :
         juce::RangedDirectoryIterator (dir, false, juce::String ("*") + presetFileExtension, juce::File::findFiles))
    {
        const auto& file = entry.getFile();
        // The name is checked before the file is opened, so the list holds no preset that find and
        // remove would then refuse by name.
        auto parsed = checkName (file.getFileNameWithoutExtension()).wasOk()
            ? readPresetFile (file)
            : ParsedPreset { std::nullopt, "a name no preset can have" };
        if (parsed.preset)
            found.push_back (std::move (*parsed.preset));
        else if (skipped != nullptr)
            skipped->emplace_back (file, parsed.error);
    }

    // The order in which a directory lists its files differs between systems, so the list is
    // sorted to look the same everywhere.
    std::sort (found.begin(), found.end(),
               [] (const Preset& a, const Preset& b) { return a.name.compareNatural (b.name) < 0; });
    return found;
}

std::optional<Preset> UserLibrary::find (const juce::String& name) const
{
    if (! checkName (name).wasOk())
        return std::nullopt;
    // The reason for a failure is dropped here; scan with a skipped list is the way to learn it.
    return readPresetFile (fileFor (name)).preset;
}

// With Warm.norvapreset on disk, "warm" gives that file in its own spelling. Without a match the
// result is a path that does not exist yet, so callers test existsAsFile.
juce::File UserLibrary::fileFor (const juce::String& name) const
{
    const auto wanted = name + presetFileExtension;
    for (const auto& entry :
         juce::RangedDirectoryIterator (dir, false, juce::String ("*") + presetFileExtension, juce::File::findFiles))
        if (entry.getFile().getFileName().equalsIgnoreCase (wanted))
            return entry.getFile();
    return dir.getChildFile (wanted);
}

juce::Result UserLibrary::save (const Preset& preset, bool replaceExisting) const
{
    if (const auto nameOk = checkName (preset.name); ! nameOk.wasOk())
        return nameOk;
    if (! dir.isDirectory() && ! dir.createDirectory().wasOk())
        return juce::Result::fail ("cannot make the presets folder " + dir.getFullPathName());

    // Looked up before writing, because afterwards the search could find the new file instead of
    // the one with the old spelling.
    const auto existing = fileFor (preset.name);
    if (existing.existsAsFile() && ! replaceExisting)
        return juce::Result::fail ("There is already a preset called \"" + existing.getFileNameWithoutExtension()
                                   + "\".");

    // A replaced preset takes the letter case it is saved with.
    const auto target = dir.getChildFile (preset.name + presetFileExtension);
    if (auto written = writePresetFile (preset, target); ! written.wasOk())
        return written;
    // Where letter case matters, Warm and warm are two files and the old one goes. Where it does
    // not, both paths share one identifier, and deleting would remove the preset just written.
    // Coming after the write, this step is not reached when writing fails.
    if (existing.existsAsFile() && existing.getFileIdentifier() != target.getFileIdentifier())
        existing.deleteFile();
    return juce::Result::ok();
}

juce::Result UserLibrary::rename (const juce::String& from, const juce::String& to) const
{
    if (const auto nameOk = checkName (to); ! nameOk.wasOk())
        return nameOk;
    // This also fails when the file is there but cannot be read as a preset, so such a file is not
    // renamed.
    auto preset = find (from);
    if (! preset)
        return juce::Result::fail ("There is no preset called \"" + from + "\".");

    const auto source = fileFor (from);
    const auto clash = fileFor (to);
    // Changing "lead" to "Lead" finds the same file for both names, which is no clash.
    if (clash.existsAsFile() && clash != source)
        return juce::Result::fail ("There is already a preset called \"" + clash.getFileNameWithoutExtension() + "\".");

    const auto target = dir.getChildFile (to + presetFileExtension);
    preset->name = to;
    // The preset is written anew rather than moved, because the file also holds the name.
    if (auto written = writePresetFile (*preset, target); ! written.wasOk())
        return written;
    // On a file system blind to letter case, a change of case only wrote the same file again.
    if (source.existsAsFile() && source.getFileIdentifier() != target.getFileIdentifier())
        source.deleteFile();
    return juce::Result::ok();
}

juce::Result UserLibrary::remove (const juce::String& name) const
{
    const auto file = fileFor (name);
    // The name check matters even though fileFor has already run: for an unmatched name that
    // function just builds a path, and one with separators could lead out of the folder. The
    // contents are not read, so a broken preset file can be removed too.
    if (! checkName (name).wasOk() || ! file.existsAsFile())
        return juce::Result::fail ("There is no preset called \"" + name + "\".");
    if (! file.deleteFile())
        return juce::Result::fail ("cannot delete " + file.getFullPathName());
    return juce::Result::ok();
}

} // namespace presets
