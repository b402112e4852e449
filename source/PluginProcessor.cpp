#include "PluginProcessor.h"
#include "PluginEditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int oversamplingStages = 2; // 2 x 2x = 4x
constexpr int oversamplingFactor = 1 << oversamplingStages;
constexpr int maxDryDelay = 4096;
constexpr int chunkLength = 32; // host samples per valve-coefficient update

constexpr double knobRampSeconds = 0.03;
constexpr double compareRampSeconds = 0.02;
constexpr double matchRampSeconds = 0.3;

constexpr float minMatchGain = 0.063095726f; // -24 dB
constexpr float maxMatchGain = 15.848933f;   // +24 dB

float trimGain (float outputDb) noexcept
{
    return outputDb > -100.0f ? std::pow (10.0f, outputDb * 0.05f) : 0.0f;
}

float levelDb (float peak) noexcept
{
    return juce::Decibels::gainToDecibels (peak, -100.0f);
}

void scrubNonFinite (juce::AudioBuffer<float>& buffer, int numChannels, int n) noexcept
{
    if (buffer.hasBeenCleared())
        return;

    for (int ch = 0; ch < std::min (numChannels, buffer.getNumChannels()); ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (x[i]))
                x[i] = 0.0f;
    }
}

float peakOf (const juce::AudioBuffer<float>& buffer, int numChannels, int n) noexcept
{
    if (buffer.hasBeenCleared())
        return 0.0f;

    float peak = 0.0f;
    for (int ch = 0; ch < std::min (numChannels, buffer.getNumChannels()); ++ch)
        peak = std::max (peak, buffer.getMagnitude (ch, 0, n));
    return peak;
}
} // namespace

SatProcessor::SatProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "NORVASaturatorState", createLayout()),
      rawDrive (apvts.getRawParameterValue (ids::drive)),
      rawBias (apvts.getRawParameterValue (ids::bias)),
      rawMode (apvts.getRawParameterValue (ids::mode)),
      rawOverdrive (apvts.getRawParameterValue (ids::overdrive)),
      rawFilter (apvts.getRawParameterValue (ids::filter)),
      rawOutLevel (apvts.getRawParameterValue (ids::outLevel)),
      rawMix (apvts.getRawParameterValue (ids::mix)),
      rawOutput (apvts.getRawParameterValue (ids::output)),
      rawGainMatch (apvts.getRawParameterValue (ids::gainMatch)),
      rawCompare (apvts.getRawParameterValue (ids::compare)),
      bank (apvts, presets::factoryPresets(), { ids::compare, ids::gainMatch })
{
}

SatProcessor::~SatProcessor() = default;

const juce::String SatProcessor::getName() const { return "NORVA Saturator"; }

double SatProcessor::getTailLengthSeconds() const { return 0.0; }
bool SatProcessor::acceptsMidi() const { return false; }
bool SatProcessor::producesMidi() const { return false; }
bool SatProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* SatProcessor::createEditor() { return new SatEditor (*this); }
bool SatProcessor::hasEditor() const { return true; }

//==============================================================================
int SatProcessor::getNumPrograms() { return std::max (1, (int) bank.presets().size()); }
int SatProcessor::getCurrentProgram()
{
    // A foreign or hand-edited session may hold an index past the list: hosts get 0 for it.
    const auto current = bank.current();
    return bank.isValid (current) ? current : 0;
}

void SatProcessor::setCurrentProgram (int index) { bank.load (index); }
const juce::String SatProcessor::getProgramName (int index) { return bank.displayName (index); }
void SatProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
bool SatProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::stereo() && out != juce::AudioChannelSet::mono())
        return false;

    const auto in = layouts.getMainInputChannelSet();
    if (in == out)
        return true;

    return in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::stereo();
}

//==============================================================================
void SatProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

namespace
{
/** Well-formed UTF-8 (RFC 3629): every sequence complete, continuation bytes 10xxxxxx, no
    overlong forms, no surrogates, nothing above U+10FFFF. */
bool isWellFormedUtf8 (const char* text, int length) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (text);
    for (int i = 0; i < length;)
    {
        const unsigned c = p[i];
        int extra = 0;
        unsigned low = 0x80, high = 0xbf; // allowed range of the first continuation byte
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        if (c >= 0xc2 && c <= 0xdf)
            extra = 1;
        else if (c >= 0xe0 && c <= 0xef)
        {
            extra = 2;
            low = c == 0xe0 ? 0xa0 : 0x80;
            high = c == 0xed ? 0x9f : 0xbf;
        }
        else if (c >= 0xf0 && c <= 0xf4)
        {
            extra = 3;
            low = c == 0xf0 ? 0x90 : 0x80;
            high = c == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        if (i + extra >= length)
            return false; // the sequence runs past the text
        if (p[i + 1] < low || p[i + 1] > high)
            return false;
        for (int k = 2; k <= extra; ++k)
            if ((p[i + k] & 0xc0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

/** The XML of a state blob (magic "VC2!", little-endian length, UTF-8 text), or null for any
    malformed blob. The framework's reader does the same, but hands the text to its XML parser
    unchecked, and the parser walks UTF-8 by its lead bytes: a broken sequence in a host's
    bytes sends it past the end of the buffer. So the text must be well-formed UTF-8 first. */
std::unique_ptr<juce::XmlElement> xmlFromStateBlob (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return nullptr;

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return nullptr;

    // The text ends at the first zero byte, as the framework's strings do; what follows it must
    // not reach the parser as part of the string.
    const auto* text = static_cast<const char*> (data) + 8;
    const auto available = (int) ::strnlen (text, (size_t) std::min (length, sizeInBytes - 8));
    if (available == 0 || ! isWellFormedUtf8 (text, available))
        return nullptr;

    // The framework's reader never returns from a processing instruction inside an element
    // followed by text (it skips the instruction, then rolls back before it). The product's
    // states carry only the leading declaration, so any other one marks a foreign blob.
    const auto xml = juce::String::fromUTF8 (text, available);
    const auto declarationEnd = xml.trimStart().startsWith ("<?") ? xml.indexOf ("?>") : 0;
    if (declarationEnd < 0 || xml.indexOf (declarationEnd, "<?") >= 0)
        return nullptr;

    return juce::parseXML (xml);
}

/** A copy of an element tree in which every attribute name occurs once (the first wins, as
    for every reader of the element). A hand-edited or damaged state can repeat an attribute;
    the value tree would keep both, read one and save the other, so a session could change
    each time it is saved and reopened. */
std::unique_ptr<juce::XmlElement> withUniqueAttributes (const juce::XmlElement& source)
{
    auto copy = std::make_unique<juce::XmlElement> (source.getTagName());
    for (int i = 0; i < source.getNumAttributes(); ++i)
        if (! copy->hasAttribute (source.getAttributeName (i)))
            copy->setAttribute (juce::Identifier (source.getAttributeName (i)), source.getAttributeValue (i));

    for (auto* child : source.getChildIterator())
        if (! child->isTextElement())
            copy->addChildElement (withUniqueAttributes (*child).release());
    return copy;
}
} // namespace

void SatProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = xmlFromStateBlob (data, sizeInBytes);
    if (xml == nullptr)
        return;

    if (! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    auto restored = juce::ValueTree::fromXml (*withUniqueAttributes (*xml));
    if (! restored.isValid())
        return;

    // The tree keeps the product's spelling of the type whatever case the blob used.
    auto state = juce::ValueTree (apvts.state.getType());
    state.copyPropertiesAndChildrenFrom (restored, nullptr);

    // A parameter the blob lacks keeps its present value (the tree would otherwise reset it).
    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! state.getChildWithProperty ("id", ranged->getParameterID()).isValid())
                state.appendChild (juce::ValueTree ("PARAM", { { "id", ranged->getParameterID() },
                                                               { "value", ranged->convertFrom0to1 (ranged->getValue()) } }),
                                   nullptr);

    apvts.replaceState (state);
}

//==============================================================================
void SatProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const auto maxBlock = std::max (1, samplesPerBlock);

    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        2, (size_t) oversamplingStages, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    oversampler->initProcessing ((size_t) maxBlock);

    oversamplingLatency = oversampler->getLatencyInSamples();
    const auto latency = (int) std::lround (oversamplingLatency);
    if (latency != getLatencySamples())
        setLatencySamples (latency);

    for (auto& v : valves)
        v.prepare (sampleRate * oversamplingFactor);

    dryDelay.prepare ({ sampleRate, (juce::uint32) maxBlock, 2 });
    dryDelay.setDelay (juce::jlimit (0.0f, (float) maxDryDelay, oversamplingLatency));

    dryBuffer.setSize (2, maxBlock);
    wetBuffer.setSize (2, maxBlock);

    mixSmooth.reset (sampleRate, knobRampSeconds);
    outputSmooth.reset (sampleRate, knobRampSeconds);
    compareSmooth.reset (sampleRate, compareRampSeconds);
    driveSmooth.reset (sampleRate, knobRampSeconds);
    biasSmooth.reset (sampleRate, knobRampSeconds);
    outLevelSmooth.reset (sampleRate, knobRampSeconds);
    matchSmooth.reset (sampleRate, matchRampSeconds);

    mixSmooth.setCurrentAndTargetValue (rawMix->load() * 0.01f);
    outputSmooth.setCurrentAndTargetValue (trimGain (rawOutput->load()));
    driveSmooth.setCurrentAndTargetValue (rawDrive->load());
    biasSmooth.setCurrentAndTargetValue (rawBias->load());
    outLevelSmooth.setCurrentAndTargetValue (rawOutLevel->load());
    compareSmooth.setCurrentAndTargetValue (rawCompare->load());
    matchSmooth.setCurrentAndTargetValue (1.0f);

    dryPower = wetPower = 0.0;
    powerCoef = std::exp (-1.0 / (2.0 * sampleRate));
}

void SatProcessor::releaseResources() {}

//==============================================================================
void SatProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int numInputs = getTotalNumInputChannels();
    const int numOutputs = getTotalNumOutputChannels();

    if (n == 0 || numInputs == 0 || oversampler == nullptr)
        return;

    // One bad sample from a host or a plug-in upstream must not poison the filters, the valves'
    // envelopes or the gain-match followers for the rest of the session: it is played as silence.
    scrubNonFinite (buffer, numInputs, n);

    if (n > dryBuffer.getNumSamples())
    {
        // The host sent more than it announced: the one allocation the audio path may make.
        dryBuffer.setSize (2, n);
        wetBuffer.setSize (2, n);
        oversampler->initProcessing ((size_t) n);
    }

    copyInputAndDelayDry (buffer, numInputs, n);
    inputLevelDb.store (levelDb (peakOf (buffer, numInputs, n)));

    const auto p = currentParams();
    driveSmooth.setTargetValue (p.drive);
    biasSmooth.setTargetValue (p.bias);
    outLevelSmooth.setTargetValue (p.outLevel);

    runValves (n, p);

    const double envelope = 0.5 * (valves[0].env + valves[1].env);
    valveCurrent.store ((float) ((0.22 + 0.065 * lastBias) * (1.0 - 0.45 * std::min (0.6 * envelope, 1.0))));
    valveActivity.store ((float) juce::jlimit (0.0, 1.0, envelope));

    mixMatchAndTrim (n);
    writeOutput (buffer, numOutputs, n);

    outputLevelDb.store (numOutputs > 0 ? levelDb (peakOf (buffer, numOutputs, n)) : -100.0f);
}

void SatProcessor::copyInputAndDelayDry (const juce::AudioBuffer<float>& buffer, int numInputs, int n) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        const int source = std::min (c, numInputs - 1);
        auto* wet = wetBuffer.getWritePointer (c);
        auto* dry = dryBuffer.getWritePointer (c);

        if (buffer.hasBeenCleared())
            juce::FloatVectorOperations::clear (wet, n);
        else
            juce::FloatVectorOperations::copy (wet, buffer.getReadPointer (source), n);

        for (int i = 0; i < n; ++i)
        {
            dryDelay.pushSample (c, wet[i]);
            dry[i] = dryDelay.popSample (c);
        }
    }
}

void SatProcessor::runValves (int n, const sat::Params& p) noexcept
{
    juce::dsp::AudioBlock<float> block (wetBuffer.getArrayOfWritePointers(), 2, (size_t) n);
    auto up = oversampler->processSamplesUp (block);

    for (int start = 0; start < n; start += chunkLength)
    {
        const int m = std::min (chunkLength, n - start);
        const float drive = driveSmooth.skip (m);
        lastBias = biasSmooth.skip (m);
        const float level = outLevelSmooth.skip (m);
        const auto curve = sat::curveFor (drive, lastBias, p.mode, p.overdrive, level);

        const auto offset = (size_t) (start * oversamplingFactor);
        sat::Valve::processPair (valves[0], valves[1], up.getChannelPointer (0) + offset, up.getChannelPointer (1) + offset,
                                 m * oversamplingFactor, p, curve);
    }

    oversampler->processSamplesDown (block);
}

void SatProcessor::mixMatchAndTrim (int n) noexcept
{
    auto* dryL = dryBuffer.getReadPointer (0);
    auto* dryR = dryBuffer.getReadPointer (1);
    auto* wetL = wetBuffer.getWritePointer (0);
    auto* wetR = wetBuffer.getWritePointer (1);

    // Linear (not equal-power) blend with the latency-aligned dry signal.
    mixSmooth.setTargetValue (rawMix->load() * 0.01f);
    for (int i = 0; i < n; ++i)
    {
        const float m = mixSmooth.getNextValue();
        wetL[i] = (1.0f - m) * dryL[i] + m * wetL[i];
        wetR[i] = (1.0f - m) * dryR[i] + m * wetR[i];
    }

    // Gain match follows both powers with a 2 s time constant; silent blocks freeze it.
    double sumDry = 0.0, sumWet = 0.0;
    for (int i = 0; i < n; ++i)
    {
        sumDry += (double) dryL[i] * dryL[i] + (double) dryR[i] * dryR[i];
        sumWet += (double) wetL[i] * wetL[i] + (double) wetR[i] * wetR[i];
    }
    const double meanDry = sumDry / (2.0 * n), meanWet = sumWet / (2.0 * n);
    if (meanDry > 1e-7)
    {
        const double a = std::pow (powerCoef, (double) n);
        dryPower = meanDry + (dryPower - meanDry) * a;
        wetPower = meanWet + (wetPower - meanWet) * a;
    }

    const bool matching = switchIsOn (rawGainMatch->load());
    float matchTarget = 1.0f;
    if (matching && dryPower > 1e-7 && wetPower > 1e-9)
        matchTarget = juce::jlimit (minMatchGain, maxMatchGain, (float) std::sqrt (dryPower / wetPower));
    matchSmooth.setTargetValue (matchTarget);

    compareSmooth.setTargetValue (switchIsOn (rawCompare->load()) ? 1.0f : 0.0f);
    outputSmooth.setTargetValue (trimGain (rawOutput->load()));

    // Compare plays the aligned dry signal at unity; the match gain applies to the wet side only.
    for (int i = 0; i < n; ++i)
    {
        const float gm = matchSmooth.getNextValue();
        const float k = compareSmooth.getNextValue();
        const float t = outputSmooth.getNextValue();
        const float wetGain = gm * (1.0f - k);
        wetL[i] = t * (k * dryL[i] + wetGain * wetL[i]);
        wetR[i] = t * (k * dryR[i] + wetGain * wetR[i]);
    }

    matchGainDb.store (matching ? levelDb (matchSmooth.getCurrentValue()) : 0.0f);
}

void SatProcessor::writeOutput (juce::AudioBuffer<float>& buffer, int numOutputs, int n) const noexcept
{
    if (numOutputs >= 2)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, wetBuffer, c, 0, n);
        for (int c = 2; c < buffer.getNumChannels(); ++c)
            buffer.clear (c, 0, n);
    }
    else if (numOutputs == 1)
    {
        auto* out = buffer.getWritePointer (0);
        auto* wetL = wetBuffer.getReadPointer (0);
        auto* wetR = wetBuffer.getReadPointer (1);
        for (int i = 0; i < n; ++i)
            out[i] = 0.5f * (wetL[i] + wetR[i]);
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SatProcessor();
}
