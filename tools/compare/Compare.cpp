// norva-compare: what a stereo instance of NORVA Saturator costs, in each quality, next to the
// saturators a Linux user would pick instead, all loaded through the same plug-in host and fed
// the same generated minute of stereo audio at 48 kHz, in 512-sample blocks and again in
// 64-sample ones (where the cost of each call counts). The contenders take turns in short
// slices (A/B interleaved), so the machine's noise falls on all of them alike. Prints CPU
// nanoseconds per stereo frame, the real-time factor and each one's ratio to ours (Standard)
// and to Invada's tube. --block N measures one block size only.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <ctime>
#include <cstdio>

namespace
{
constexpr double rate = 48000.0;
constexpr int seconds = 60;
constexpr int slices = 12; // turns per contender
constexpr const char* ourUri = "urn:norva:saturator";

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

/** A minute of music-like stereo: a few detuned partials under slow amplitude motion and a
    little noise, around -12 dBFS. Fixed seed: the same signal on every run. */
juce::AudioBuffer<float> makeSignal()
{
    juce::AudioBuffer<float> b (2, (int) rate * seconds);
    juce::Random random (7);
    const double freqs[] = { 55.0, 110.3, 164.8, 220.0, 329.6, 440.9, 659.3 };
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double t = i / rate;
        double s = 0.0;
        for (size_t k = 0; k < std::size (freqs); ++k)
            s += std::sin (2.0 * juce::MathConstants<double>::pi * freqs[k] * t + (double) k) / (double) (k + 2);
        const double motion = 0.6 + 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.7 * t);
        b.setSample (0, i, (float) (0.35 * motion * s + 0.01 * (random.nextDouble() - 0.5)));
        b.setSample (1, i, (float) (0.33 * motion * s + 0.01 * (random.nextDouble() - 0.5)));
    }
    return b;
}

struct Contender
{
    juce::String name;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances; // one per channel for mono plug-ins
    double cpuSeconds = 0.0;
    juce::int64 frames = 0;
};

/** Sets a hosted instance's choice parameter, found by its name, to one of its n choices. */
void choose (juce::AudioPluginInstance& p, const juce::String& name, int choice, int choices)
{
    for (auto* param : p.getParameters())
        if (param->getName (64) == name)
            param->setValue ((float) choice / (float) (choices - 1));
}

std::vector<std::unique_ptr<juce::AudioPluginInstance>> load (juce::AudioPluginFormatManager& formats,
                                                              const juce::String& identifier, int blockSize,
                                                              int quality)
{
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> result;
    for (auto* format : formats.getFormats())
    {
        juce::OwnedArray<juce::PluginDescription> types;
        if (format->fileMightContainThisPluginType (identifier))
            format->findAllTypesForFile (types, identifier);
        if (types.isEmpty())
            continue;

        const int copies = types[0]->numInputChannels == 1 ? 2 : 1;
        for (int i = 0; i < copies; ++i)
        {
            juce::String error;
            if (auto p = formats.createPluginInstance (*types[0], rate, blockSize, error))
            {
                const int channels = copies == 2 ? 1 : 2;
                p->setPlayConfigDetails (channels, channels, rate, blockSize);
                if (quality >= 0)
                    choose (*p, "Quality", quality, 3);
                p->prepareToPlay (rate, blockSize);
                result.push_back (std::move (p));
            }
        }
        break;
    }
    return result;
}

void runSlice (Contender& c, const juce::AudioBuffer<float>& signal, int from, int to, int blockSize)
{
    juce::AudioBuffer<float> stereo (2, blockSize), mono (1, blockSize);
    juce::MidiBuffer midi;
    for (int start = from; start < to; start += blockSize)
    {
        const int n = std::min (blockSize, to - start);
        if (c.instances.size() == 1)
        {
            stereo.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                stereo.copyFrom (ch, 0, signal, ch, start, n);
            const double t0 = threadCpuSeconds();
            c.instances[0]->processBlock (stereo, midi);
            c.cpuSeconds += threadCpuSeconds() - t0;
        }
        else
        {
            mono.setSize (1, n, false, false, true);
            for (size_t ch = 0; ch < 2; ++ch)
            {
                mono.copyFrom (0, 0, signal, (int) ch, start, n);
                const double t0 = threadCpuSeconds();
                c.instances[ch]->processBlock (mono, midi);
                c.cpuSeconds += threadCpuSeconds() - t0;
            }
        }
        c.frames += n;
    }
}

struct Wanted
{
    juce::String name, identifier;
    int quality = -1; // ours: Live 0, Standard 1, High 2
};

/** One interleaved run of every contender at one block size; prints its table. */
void measure (juce::AudioPluginFormatManager& formats, const std::vector<Wanted>& wanted,
              const juce::AudioBuffer<float>& signal, int blockSize)
{
    std::vector<Contender> contenders;
    for (const auto& w : wanted)
    {
        Contender c { w.name, load (formats, w.identifier, blockSize, w.quality) };
        if (c.instances.empty())
            std::printf ("%-30s not available (%s)\n", w.name.toRawUTF8(), w.identifier.toRawUTF8());
        else
            contenders.push_back (std::move (c));
    }
    if (contenders.empty())
        return;

    const int sliceLength = signal.getNumSamples() / slices;
    for (int s = 0; s < slices; ++s)
        for (size_t k = 0; k < contenders.size(); ++k)
        {
            // Rotate who goes first, so no one always runs on a cold cache.
            auto& c = contenders[(k + (size_t) s) % contenders.size()];
            runSlice (c, signal, s * sliceLength, (s + 1) * sliceLength, blockSize);
        }

    const auto perFrame = [] (const Contender& c) { return c.cpuSeconds / (double) c.frames; };
    const auto find = [&] (const char* name) -> const Contender*
    {
        for (const auto& c : contenders)
            if (c.name == name)
                return &c;
        return nullptr;
    };
    const auto* ours = find ("NORVA Saturator Standard (LV2)");
    const auto* invada = find ("Invada Tube (stereo)");
    std::printf ("\n%-30s %14s %12s %9s %9s\n", ("plug-in (48 kHz, " + juce::String (blockSize) + ")").toRawUTF8(),
                 "ns/stereo frame", "real-time x", "vs ours", "vs Invada");
    for (const auto& c : contenders)
    {
        const double t = perFrame (c);
        std::printf ("%-30s %14.1f %12.1f %9.2f %9.2f\n", c.name.toRawUTF8(), t * 1e9, 1.0 / (t * rate),
                     ours != nullptr ? t / perFrame (*ours) : 0.0, invada != nullptr ? t / perFrame (*invada) : 0.0);
    }
}

/** An LV2 path that holds the built bundle and every LV2 bundle of the system's folders except
    other copies of ours: ~/.lv2 (scripts/build) and /usr/lib/lv2 (the package) may hold copies
    with the same URI, of which lilv would keep the first. */
juce::File makeLv2Path (const juce::File& home)
{
    const auto folder = home.getChildFile ("lv2");
    folder.createDirectory();
    const juce::File ours (NORVA_LV2_BUNDLE);
    ours.createSymbolicLink (folder.getChildFile (ours.getFileName()), true);
    int n = 0;
    for (const auto* system : { "/usr/lib/lv2", "/usr/local/lib/lv2" })
        for (const auto& bundle : juce::File (system).findChildFiles (juce::File::findDirectories, false, "*.lv2"))
            if (! bundle.getChildFile ("manifest.ttl").loadFileAsString().contains ("<" + juce::String (ourUri) + ">"))
                bundle.createSymbolicLink (folder.getChildFile (juce::String (n++) + "-" + bundle.getFileName()), true);
    return folder;
}
} // namespace

int main (int argc, char** argv)
{
    // A home of its own, and an LV2 path that shows the framework's host the built bundle and
    // the peers only.
    char home[] = "/tmp/norva-compare-home-XXXXXX";
    if (mkdtemp (home) != nullptr)
    {
        setenv ("HOME", home, 1);
        setenv ("LV2_PATH", makeLv2Path (juce::File (home)).getFullPathName().toRawUTF8(), 1);
    }
    std::printf ("ours: the LV2 from %s, the VST3 from %s\n", NORVA_LV2_BUNDLE, NORVA_VST3_BUNDLE);

    juce::ScopedJuceInitialiser_GUI runtime;
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::LV2PluginFormat());
    formats.addFormat (new juce::VST3PluginFormat());

    // Ours first, in each quality (the built LV2, and the VST3 in Standard), then the peers by
    // their LV2 URIs.
    std::vector<Wanted> wanted {
        { "NORVA Saturator Live (LV2)", ourUri, 0 },
        { "NORVA Saturator Standard (LV2)", ourUri, 1 },
        { "NORVA Saturator High (LV2)", ourUri, 2 },
        { "NORVA Saturator Standard (VST3)", NORVA_VST3_BUNDLE, 1 },
        { "Calf Saturator", "http://calf.sourceforge.net/plugins/Saturator" },
        { "Invada Tube (stereo)", "http://invadarecords.com/plugins/lv2/tube/stereo" },
        { "ZamTube (two mono)", "urn:zamaudio:ZamTube" },
    };
    std::vector<int> blockSizes { 512, 64 };
    for (int i = 1; i < argc; ++i)
    {
        if (juce::String (argv[i]) == "--block" && i + 1 < argc)
            blockSizes = { std::atoi (argv[++i]) };
        else if (i + 1 < argc)
        {
            wanted.push_back ({ argv[i], argv[i + 1] }); // extra "name identifier" pairs
            ++i;
        }
    }

    const auto signal = makeSignal();
    for (const int blockSize : blockSizes)
        measure (formats, wanted, signal, std::max (1, blockSize));

    juce::File (home).deleteRecursively();
    return 0;
}
