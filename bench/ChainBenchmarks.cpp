#include "BenchSetup.h"
#include "editor/ToneView.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <string>

namespace
{
constexpr int oversamplingFactor = 4;
constexpr int chunkLength = 32; // host frames per valve-coefficient update, as in the processor
const char* const modeNames[] = { "Triode", "Pentode", "Wild" };

/** CPU time per unit (shown as e.g. "per_frame=540ns") and, where a rate is given, seconds of
    audio processed per CPU second ("audio_seconds=38/s", the real-time factor). Both use CPU
    time, as the benchmarks' own times do. */
void setCounters (benchmark::State& state, double unitsPerIteration, double rate = 0.0, const char* name = "per_frame")
{
    state.counters[name] = benchmark::Counter (
        unitsPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (rate > 0.0)
        state.counters["audio_seconds"] =
            benchmark::Counter (unitsPerIteration / rate, benchmark::Counter::kIsIterationInvariantRate);
}

/** Times processBlock on blocks of n fresh frames. The refill is two copies of n floats: a
    host hands over fresh audio every block too. */
void timeBlocks (benchmark::State& state, SatProcessor& p, int n)
{
    juce::AudioBuffer<float> block (2, n);
    juce::MidiBuffer midi;
    int position = 0;
    for (auto _ : state)
    {
        bench::fillBlock (block, n, position);
        p.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
}

//==============================================================================
// The whole instance: what a host pays per block.
void ProcessBlock (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto n = (int) state.range (1);
    const auto mode = (int) state.range (2);
    const bool extras = state.range (3) != 0;

    timeBlocks (state, *bench::makeInstance (rate, n, mode, extras), n);
    state.SetLabel (std::string (modeNames[mode]) + (extras ? " +od+filter" : ""));
    setCounters (state, n, rate);
}

BENCHMARK (ProcessBlock)
    ->ArgNames ({ "rate", "block", "mode", "odfilter" })
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 64, 512, 2048 }, { 0, 1, 2 }, { 0, 1 } })
    ->MinTime (0.08);

// What each quality costs: Live, Standard, High at 48 kHz, 512 frames.
void ProcessBlockPerQuality (benchmark::State& state)
{
    const auto quality = (int) state.range (0);
    const auto mode = (int) state.range (1);
    constexpr int n = 512;
    timeBlocks (state, *bench::makeInstance (48000.0, n, mode, false, quality), n);

    const char* const qualityNames[] = { "Live", "Standard", "High" };
    state.SetLabel (std::string (qualityNames[quality]) + " " + modeNames[mode]);
    setCounters (state, n, 48000.0);
}

BENCHMARK (ProcessBlockPerQuality)
    ->ArgNames ({ "quality", "mode" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 0, 2 } })
    ->MinTime (0.08);

//==============================================================================
// The oversampler alone: up and down, both channels, no valves in between.
void Oversampler (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    juce::dsp::Oversampling<float> os (2, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    os.initProcessing ((size_t) n);

    juce::AudioBuffer<float> buffer (2, n);
    int position = 0;
    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        bench::fillBlock (buffer, n, position);
        juce::dsp::AudioBlock<float> block (buffer);
        auto up = os.processSamplesUp (block);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        os.processSamplesDown (block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    setCounters (state, n, 48000.0);
}

BENCHMARK (Oversampler)->ArgName ("block")->Arg (64)->Arg (512)->Arg (2048)->MinTime (0.08);

//==============================================================================
/** The test signal at four times 48 kHz, both channels, as the valves see it. */
const juce::AudioBuffer<float>& oversampledSignal()
{
    static const auto signal = []
    {
        constexpr int block = 512;
        juce::dsp::Oversampling<float> os (2, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true,
                                           true);
        os.initProcessing (block);

        juce::AudioBuffer<float> in (2, block), out (2, bench::signalFrames * oversamplingFactor);
        int position = 0;
        for (int start = 0; start < bench::signalFrames; start += block)
        {
            bench::fillBlock (in, block, position);
            juce::dsp::AudioBlock<float> inBlock (in);
            auto up = os.processSamplesUp (inBlock);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, start * oversamplingFactor, up.getChannelPointer ((size_t) c),
                              block * oversamplingFactor);
        }
        return out;
    }();
    return signal;
}

// The two valves alone, as the valve stage drives them: coefficients per 32 host frames, then
// 128 oversampled samples per channel. Counted per oversampled sample of one channel, and
// per host stereo frame so the figure adds up against ProcessBlock.
void Valves (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int n = 512;
    const auto mode = (int) state.range (0);
    const bool extras = state.range (1) != 0;

    const auto& source = oversampledSignal();
    juce::AudioBuffer<float> buffer (2, n * oversamplingFactor);
    std::array<sat::Valve, 2> valves;
    for (auto& v : valves)
        v.prepare (rate * oversamplingFactor);

    sat::Params params;
    params.drive = 6.0f;
    params.mode = (sat::Mode) mode;
    params.overdrive = extras;
    params.filter = extras;

    int position = 0;
    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        if (position + n * oversamplingFactor > source.getNumSamples())
            position = 0;
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, source, c, position, n * oversamplingFactor);
        position += n * oversamplingFactor;

        for (int start = 0; start < n; start += chunkLength)
        {
            const auto curve =
                sat::curveFor (params.drive, params.bias, params.mode, params.overdrive, params.outLevel);
            const auto offset = start * oversamplingFactor;
            sat::Valve::processPair (valves[0], valves[1], buffer.getWritePointer (0) + offset,
                                     buffer.getWritePointer (1) + offset, chunkLength * oversamplingFactor, curve,
                                     params.filter);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetLabel (std::string (modeNames[mode]) + (extras ? " +od+filter" : "") + ", " + sat::Valve::simdPath());
    setCounters (state, 2.0 * n * oversamplingFactor, 0.0, "per_os_sample");
    setCounters (state, n, rate);
}

BENCHMARK (Valves)->ArgNames ({ "mode", "odfilter" })->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } })->MinTime (0.08);

/** The price of the valve's transcendental calls, per call, in a block loop like the valve's:
    0 = the valve's tanh, 1 = the C library's tanh, 2 = the fourth root (two square roots). The
    valve calls two per oversampled sample in Triode and Pentode, three in Wild. */
void Transcendentals (benchmark::State& state)
{
    const auto which = state.range (0);
    std::array<float, 128> in {}, out {};
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = -3.0f + 6.0f * (float) i / (float) in.size();

    for (auto _ : state)
    {
        in[0] = -in[0]; // a new input each time, so nothing is hoisted out of the timing loop
        benchmark::ClobberMemory();
        if (which == 0)
            for (size_t i = 0; i < in.size(); ++i)
                out[i] = sat::fast::tanh (in[i]);
        else if (which == 1)
            for (size_t i = 0; i < in.size(); ++i)
                out[i] = std::tanh (in[i]);
        else
            for (size_t i = 0; i < in.size(); ++i)
                out[i] = sat::fast::fourthRoot (1.0f + in[i] * in[i] * in[i] * in[i]);
        benchmark::DoNotOptimize (out);
        benchmark::ClobberMemory();
    }

    const char* const names[] = { "valve tanh", "library tanh", "fourth root" };
    state.SetLabel (names[which]);
    setCounters (state, (double) in.size(), 0.0, "per_call");
}

BENCHMARK (Transcendentals)->ArgName ("function")->DenseRange (0, 2)->MinTime (0.08);

//==============================================================================
// The host-rate stages around the oversampled part, one by one. 48 kHz, 512 frames.
void DryCopyAndDelay (benchmark::State& state)
{
    constexpr int n = 512;
    sat::DryPath dryPath;
    dryPath.prepare (n);
    dryPath.alignTo (61);
    juce::AudioBuffer<float> in (2, n), wet (2, n);
    int position = 0;
    bench::fillBlock (in, n, position);

    for (auto _ : state)
    {
        dryPath.process (in, 2, wet, 2, n);
        benchmark::DoNotOptimize (dryPath.dry().getReadPointer (0));
    }

    setCounters (state, n, 48000.0);
}

BENCHMARK (DryCopyAndDelay)->MinTime (0.08);

void MixMatchAndTrim (benchmark::State& state)
{
    constexpr int n = 512;
    sat::ChainSettings settings;
    settings.mix = 0.8f;
    settings.gainMatch = true;
    sat::MixMatchTrim stage;
    stage.prepare (48000.0, settings);

    // The dry side and a louder, bent wet side; the match gain pulls the wet side back to the
    // dry level, so the pass can run on its own output again and again.
    juce::AudioBuffer<float> dry (2, n), wet (2, n);
    int position = 0;
    bench::fillBlock (dry, n, position);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            wet.setSample (c, i, std::tanh (3.0f * dry.getSample (c, i)));

    for (auto _ : state)
    {
        stage.process (dry, wet, 2, n, settings);
        benchmark::DoNotOptimize (wet.getReadPointer (0));
    }

    setCounters (state, n, 48000.0);
}

BENCHMARK (MixMatchAndTrim)->MinTime (0.08);

void WriteOutput (benchmark::State& state)
{
    constexpr int n = 512;
    juce::AudioBuffer<float> wet (2, n), out (2, n);
    int position = 0;
    bench::fillBlock (wet, n, position);

    for (auto _ : state)
    {
        sat::writeOutput (wet, out, 2, 2, n);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }

    setCounters (state, n, 48000.0);
}

BENCHMARK (WriteOutput)->MinTime (0.08);

//==============================================================================
// What the harmonics display costs the message thread each time a knob moves.
void ToneViewRefresh (benchmark::State& state)
{
    sat::Params params;
    params.drive = 6.0f;
    params.mode = (sat::Mode) state.range (0);

    bool high = false;
    for (auto _ : state)
    {
        // Alternate two drives so nothing can be carried over from the previous call.
        high = ! high;
        params.drive = high ? 6.5f : 6.0f;
        auto levels = ToneView::analyse (params);
        benchmark::DoNotOptimize (levels);
    }

    state.SetLabel (modeNames[state.range (0)]);
    setCounters (state, 1.0, 0.0, "per_call");
}

BENCHMARK (ToneViewRefresh)->ArgName ("mode")->DenseRange (0, 2)->MinTime (0.08);

} // namespace
