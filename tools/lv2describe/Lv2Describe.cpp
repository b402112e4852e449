// norva-lv2-describe BUNDLE: completes the description the framework writes into the LV2
// bundle, from the product's own parameter table, so hosts show the plug-in as it is:
//  - dsp.ttl: the plug-in is a distortion plug-in (lv2:DistortionPlugin); the author's empty
//    homepage and mailbox links go (they pointed at the bundle's own file); switches are typed
//    atom:Bool and choices atom:Int (hosts read toggles and whole steps from a property's type,
//    not from its port properties, which only ports have); "dB" and "%" knobs carry their unit.
//  - manifest.ttl: every bundled preset has a comment, which is what marks a preset as the
//    plug-in's own (a factory preset) rather than the user's in hosts that tell them apart.
// Runs after the framework's bundle generator in the build; running it again changes nothing.
#include "params/Parameters.h"
#include "common/AtomicFile.h"

#include <iostream>

namespace
{
// The framework writes one property block per parameter, "plug:ID" to the " ." that ends it.
juce::Range<int> propertyBlock (const juce::String& ttl, const juce::String& id)
{
    const auto start = ttl.indexOf ("\nplug:" + id + "\n\ta lv2:Parameter ;");
    if (start < 0)
        return {};
    const auto end = ttl.indexOf (start, " .\n");
    return end < 0 ? juce::Range<int>() : juce::Range<int> (start, end);
}

juce::String rangeFor (const params::Spec& s)
{
    switch (s.kind)
    {
        case params::Kind::toggle: return "atom:Bool";
        case params::Kind::choice: return "atom:Int";
        case params::Kind::knob: break;
    }
    return "atom:Float";
}

juce::String unitFor (const params::Spec& s)
{
    const juce::String label (s.label);
    if (label == "dB")
        return "units:db";
    if (label == "%")
        return "units:pc";
    return {};
}

void describeParameters (juce::String& ttl, juce::StringArray& problems)
{
    for (const auto& s : params::table())
    {
        const auto block = propertyBlock (ttl, s.id);
        if (block.isEmpty())
        {
            problems.add (juce::String ("dsp.ttl has no property for ") + s.id);
            continue;
        }
        auto text = ttl.substring (block.getStart(), block.getEnd());
        text = text.replace ("\trdfs:range atom:Float ;\n", "\trdfs:range " + rangeFor (s) + " ;\n");
        if (const auto unit = unitFor (s); unit.isNotEmpty() && ! text.contains ("units:unit"))
            text = text.replace ("\trdfs:range ", "\tunits:unit " + unit + " ;\n\trdfs:range ");
        ttl = ttl.replaceSection (block.getStart(), block.getLength(), text);
    }
}

void describePlugin (juce::String& ttl, juce::StringArray& problems)
{
    if (! ttl.contains ("lv2:DistortionPlugin"))
    {
        if (! ttl.contains ("\ta lv2:Plugin ;\n"))
            problems.add ("dsp.ttl does not say which plug-in it describes");
        ttl = ttl.replace ("\ta lv2:Plugin ;\n", "\ta lv2:Plugin , lv2:DistortionPlugin ;\n");
    }
    ttl = ttl.replace ("\t\tfoaf:homepage <> ;\n", "").replace ("\t\tfoaf:mbox <> ;\n", "");
    describeParameters (ttl, problems);
}

// Every "a pset:Preset" block gets a comment after its label.
juce::String describePresets (juce::String manifest)
{
    int from = 0;
    while ((from = manifest.indexOf (from, "\ta pset:Preset ;\n")) >= 0)
    {
        const auto end = manifest.indexOf (from, " .\n");
        const auto label = manifest.indexOf (from, "\trdfs:label ");
        if (end < 0 || label < 0 || label > end)
            break;
        const auto lineEnd = manifest.indexOf (label, "\n");
        const auto block = manifest.substring (from, end);
        if (! block.contains ("rdfs:comment"))
            manifest =
                manifest.replaceSection (lineEnd + 1, 0, "\trdfs:comment \"A NORVA Saturator factory preset\" ;\n");
        from = manifest.indexOf (from, " .\n") + 3;
    }
    return manifest;
}

void rewrite (const juce::File& file, const juce::String& text, juce::StringArray& problems)
{
    if (text == file.loadFileAsString())
        return;
    if (const auto written = common::writeFileAtomically (file, text); written.failed())
        problems.add (file.getFullPathName() + ": " + written.getErrorMessage());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: norva-lv2-describe BUNDLE.lv2\n";
        return 2;
    }
    const juce::File bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto dsp = bundle.getChildFile ("dsp.ttl"), manifest = bundle.getChildFile ("manifest.ttl");
    if (! dsp.existsAsFile() || ! manifest.existsAsFile())
    {
        std::cerr << "norva-lv2-describe: no dsp.ttl and manifest.ttl in " << bundle.getFullPathName() << "\n";
        return 1;
    }

    juce::StringArray problems;
    auto ttl = dsp.loadFileAsString();
    describePlugin (ttl, problems);
    if (problems.isEmpty())
    {
        rewrite (dsp, ttl, problems);
        rewrite (manifest, describePresets (manifest.loadFileAsString()), problems);
    }
    for (const auto& p : problems)
        std::cerr << "norva-lv2-describe: " << p << "\n";
    return problems.isEmpty() ? 0 : 1;
}
