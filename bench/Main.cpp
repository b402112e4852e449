#include "BenchSetup.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench
{
/** Processes frames of the test signal at 48 kHz in 512-frame blocks. Kept out of line so
    callgrind can count this function alone (scripts/bench toggles collection on it). */
__attribute__ ((noinline)) void renderFrames (SatProcessor& p, long frames)
{
    constexpr int blockSize = 512;
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    for (long done = 0; done < frames; done += blockSize)
    {
        const int n = (int) std::min<long> (blockSize, frames - done);
        fillBlock (block, n, position);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, n);
        p.processBlock (view, midi);
    }
}
} // namespace bench

namespace
{
int usage()
{
    std::fputs ("norva-bench [benchmark options]\n"
                "norva-bench --render-frames N [--mode 0|1|2] [--odfilter 0|1] [--quality 0|1|2]\n"
                "    processes N frames at 48 kHz / 512 in one setting and exits: the fixed job\n"
                "    that scripts/bench and scripts/figures count instructions on\n"
                "norva-bench --latencies\n"
                "    prints the latency hosts are told, per rate and quality, without and with\n"
                "    offline High: \"rate quality latency offline-high-latency\" a line\n",
                stderr);
    return 2;
}

/** The fixed render for instruction counting; returns the exit code. */
int render (int argc, char* argv[])
{
    long frames = -1;
    int mode = 0, odFilter = 0, quality = 1;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--render-frames") == 0)
            frames = std::atol (argv[i + 1]);
        else if (std::strcmp (argv[i], "--mode") == 0)
            mode = std::atoi (argv[i + 1]);
        else if (std::strcmp (argv[i], "--odfilter") == 0)
            odFilter = std::atoi (argv[i + 1]);
        else if (std::strcmp (argv[i], "--quality") == 0)
            quality = std::atoi (argv[i + 1]);
        else
            return usage();
    }

    if (frames < 0 || mode < 0 || mode > 2 || quality < 0 || quality > 2 || argc % 2 == 0)
        return usage();

    // Run in before the counted part; the instance is the one the timings use.
    auto p = bench::makeInstance (48000.0, 512, mode, odFilter != 0, quality);
    bench::renderFrames (*p, frames);
    std::printf ("rendered %ld frames, mode %d, overdrive+filter %s, quality %d\n", frames, mode,
                 odFilter != 0 ? "on" : "off", quality);
    return 0;
}

/** The latency a host is told after prepareToPlay, as the processor reports it. */
int latencyOf (double rate, int quality, bool offlineHigh)
{
    SatProcessor p;
    bench::setParameter (p.sessionState().parameterTree(), params::idOf (params::quality), (float) quality);
    bench::setParameter (p.sessionState().parameterTree(), params::idOf (params::offlineHigh),
                         offlineHigh ? 1.0f : 0.0f);
    p.setRateAndBufferSizeDetails (rate, 512);
    p.prepareToPlay (rate, 512);
    return p.getLatencySamples();
}

int printLatencies()
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int quality = 0; quality < 3; ++quality)
            std::printf ("%.0f %d %d %d\n", rate, quality, latencyOf (rate, quality, false),
                         latencyOf (rate, quality, true));
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // The parameters post to the message manager, so JUCE must be up before an instance exists.
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    if (argc > 1 && std::strcmp (argv[1], "--render-frames") == 0)
        return render (argc, argv);
    if (argc == 2 && std::strcmp (argv[1], "--latencies") == 0)
        return printLatencies();

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
