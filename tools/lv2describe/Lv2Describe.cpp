// norva-lv2-describe BUNDLE: completes the description the framework writes into the LV2
// bundle, from the product's own parameter table, so hosts show the plug-in as it is:
//  - dsp.ttl: the plug-in is a distortion plug-in (lv2:DistortionPlugin); the author's empty
//    homepage and mailbox links go (they pointed at the bundle's own file); switches are typed
//    atom:Bool and choices atom:Int (hosts read toggles and whole steps from a property's type,
//    not from its port properties, which only ports have); "dB" and "%" knobs carry their unit.
//    The parameters' control ports get the same units. The properties, kept beside the ports
//    for what hosts recorded on them before the ports existed, are named "... (old automation)"
//    so that a host's list of controls tells the two apart.
//  - manifest.ttl: every bundled preset has a comment, which is what marks a preset as the
//    plug-in's own (a factory preset) rather than the user's in hosts that tell them apart,
//    and the port values it sets, for hosts that apply a preset's ports and not its state.
// Runs after the framework's bundle generator in the build; running it again changes nothing.
#include "params/Parameters.h"
#include "common/AtomicFile.h"
#include "presets/Preset.h"

#include <charconv>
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

// The shortest text that reads back as the same float.
juce::String ttlNumber (float value)
{
    char buffer[64] {};
    const auto result = std::to_chars (std::begin (buffer), std::end (buffer), value);
    const juce::String text (buffer, (size_t) (result.ptr - buffer));
    return text.containsAnyOf (".e") ? text : text + ".0";
}

juce::String oldAutomationName (const params::Spec& s) { return juce::String (s.name) + " (old automation)"; }

// The framework writes each parameter's control port with "lv2:symbol" set to its ID.
void describePort (juce::String& ttl, const params::Spec& s, juce::StringArray& problems)
{
    const juce::String symbolLine = juce::String ("\t\tlv2:symbol \"") + s.id + "\" ;\n";
    const auto at = ttl.indexOf (symbolLine);
    if (at < 0)
    {
        problems.add (juce::String ("dsp.ttl has no control port for ") + s.id);
        return;
    }
    const auto unit = unitFor (s);
    const auto portEnd = ttl.indexOf (at, "\t]");
    if (unit.isEmpty() || ttl.substring (at, portEnd).contains ("units:unit"))
        return;
    ttl = ttl.replaceSection (at + symbolLine.length(), 0, "\t\tunits:unit " + unit + " ;\n");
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
        text = text.replace (juce::String ("\trdfs:label \"") + s.name + "\" ;\n",
                             "\trdfs:label \"" + oldAutomationName (s) + "\" ;\n");
        ttl = ttl.replaceSection (block.getStart(), block.getLength(), text);
        describePort (ttl, s, problems);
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

// What a factory preset sets, as port values: every parameter presets set, the preset's own
// value or the default (a preset names only what differs from the defaults).
juce::String portValues (const presets::Preset& preset)
{
    juce::StringArray ports;
    for (const auto& s : params::table())
    {
        if (! s.has (params::setByPresets))
            continue;
        auto value = s.defaultValue;
        for (const auto& v : preset.values)
            if (v.id == s.id)
                value = v.value;
        ports.add (juce::String ("[\n\t\tlv2:symbol \"") + s.id + "\" ;\n\t\tpset:value " + ttlNumber (value)
                   + " ;\n\t]");
    }
    return "\tlv2:port " + ports.joinIntoString (" , ") + " ;\n";
}

// Every "a pset:Preset" block gets a comment after its label, and its port values; the
// framework numbers the presets from 1 in program order.
juce::String describePresets (juce::String manifest, juce::StringArray& problems)
{
    const auto factory = presets::factoryPresets();
    int from = 0;
    while ((from = manifest.indexOf (from, "\ta pset:Preset ;\n")) >= 0)
    {
        const auto uriStart = manifest.substring (0, from).lastIndexOf (":preset");
        const auto number = manifest.substring (uriStart + 7).getIntValue();
        const auto stateLine = manifest.indexOf (from, "\tstate:state ");
        const auto blockEnd = manifest.indexOf (from, " .\n");
        if (number < 1 || number > (int) factory.size() || stateLine < 0 || stateLine > blockEnd)
        {
            problems.add ("manifest.ttl has a preset that is not one of the factory presets");
            break;
        }
        const auto& preset = factory[(size_t) number - 1];
        if (! manifest.substring (from, blockEnd).contains (preset.category + ": " + preset.name + "\""))
            problems.add ("manifest.ttl's preset " + juce::String (number) + " is not " + preset.name);
        if (! manifest.substring (from, blockEnd).contains ("lv2:port "))
            manifest = manifest.replaceSection (stateLine, 0, portValues (preset));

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
        const auto presetsText = describePresets (manifest.loadFileAsString(), problems);
        if (problems.isEmpty())
            rewrite (manifest, presetsText, problems);
    }
    for (const auto& p : problems)
        std::cerr << "norva-lv2-describe: " << p << "\n";
    return problems.isEmpty() ? 0 : 1;
}
