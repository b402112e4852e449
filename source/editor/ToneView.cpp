/*
 * Works out and draws the saturation curve and the strength of its 2nd to 9th harmonics. refresh()
 * chooses the level to test at and calls analyse() only if the settings or that level changed;
 * paint() draws from what refresh() stored in shown, analysedDb and levels. analyse() sends one
 * sine cycle through the static chain and measures each harmonic in the result. A click switches
 * between the fixed test tone and a level that follows the input.
 */
#include "editor/ToneView.h"
#include "editor/EditorColours.h"
#include "params/ChainAdapter.h"
#include "dsp/MeterFeed.h"
#include "ui/UiKit.h"

#include <cmath>

namespace
{
// Samples in one cycle of the test sine. Each harmonic then completes whole cycles within the
// block, so none leaks into another and no window is needed.
constexpr int analysisLength = 512;
constexpr double twoPi = 6.283185307179586;
constexpr float quietestFollowedDb = -60.0f; // below, the input is a pause: the bars stay

sat::Curve curveOf (const sat::Params& p) { return sat::curveFor (p.drive, p.bias, p.mode, p.overdrive, p.outLevel); }

// Compares against the settings last analysed, not those of the last tick, so a slow drift adds up
// until it passes 0.005 and is then noticed.
bool sameSettings (const sat::Params& a, const sat::Params& b)
{
    return std::abs (a.drive - b.drive) < 0.005f && std::abs (a.bias - b.bias) < 0.005f && a.mode == b.mode
        && a.overdrive == b.overdrive && a.filter == b.filter && std::abs (a.outLevel - b.outLevel) < 0.005f;
}

void textIn (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Colour colour,
             float height, juce::Justification justification)
{
    g.setColour (colour);
    g.setFont (ui::uiFont (height, true));
    g.drawText (text, area, justification, true);
}
} // namespace

// Each part takes its size from what the earlier ones left, so a small view shrinks parts to zero
// instead of below it. For 400 by 200: Wp = 372, Hp = 176, s = 176, a gap of 16, the bars' column
// at hx = 206 with rw = 180, and bars 140 high from by = 34.
ToneView::Layout::Layout (float W, float H)
{
    const float Wp = std::max (W - 28.0f, 0.0f), Hp = std::max (H - 24.0f, 0.0f);
    s = std::min (Wp, Hp);
    gw = std::max (s - 4.0f, 0.0f);
    gh = std::max (Hp - 4.0f, 0.0f);
    g = std::min (Wp - s, 16.0f);
    hx = s + 14.0f + g;
    rw = Wp - s - g;
    hL = std::min (Hp, 14.0f);
    g2 = std::min (Hp - hL, 8.0f);
    const float rest = Hp - hL - g2;
    lh = std::min (rest, 14.0f);
    bh = rest - lh;
    by = 12.0f + hL + g2;
    xr = hx + rw;
}

ToneView::ToneView (const params::Reader& reader, const sat::MeterFeed& meters) : parameters (reader), feed (meters) {}
ToneView::~ToneView() = default;

std::array<float, 9> ToneView::analyse (const sat::Params& p, float levelDb)
{
    // Decibels to amplitude: -20 dB gives 0.1.
    const double testLevel = std::pow (10.0, (double) levelDb / 20.0);
    const auto c = curveOf (p);
    const sat::TransferConstants k (c);

    // The memoryless chain only: envelope, gate and filters are not part of the analysis.
    std::array<double, analysisLength> y {};
    double mean = 0.0;
    for (int i = 0; i < analysisLength; ++i)
    {
        y[(size_t) i] = sat::staticChain ((float) (std::sin (i * twoPi * (1.0 / analysisLength)) * testLevel), c, k);
        mean += y[(size_t) i];
    }
    // A curve that is not symmetric shifts the output's average; that offset is no harmonic and is
    // taken off before measuring.
    mean /= analysisLength;

    std::array<float, 9> result {};
    for (int harmonic = 1; harmonic <= 9; ++harmonic)
    {
        double sk = 0.0, ck = 0.0;
        for (int i = 0; i < analysisLength; ++i)
        {
            const double phase = i * twoPi * harmonic * (1.0 / analysisLength);
            sk += (y[(size_t) i] - mean) * std::sin (phase);
            ck += (y[(size_t) i] - mean) * std::cos (phase);
        }
        // A sine of amplitude 0.1 sums to 0.1 * 512 / 2 = 25.6, and 2 * 25.6 / 512 gives 0.1
        // again. Using sine and cosine sums together makes the result independent of the
        // harmonic's phase.
        const double amplitude = 2.0 * std::sqrt (sk * sk + ck * ck) * (1.0 / analysisLength);
        // Relative to the test level, so a fundamental passed at unity gain reads 0 dB. The 1e-9
        // keeps the logarithm finite for a missing harmonic, which reads about -180 dB.
        result[(size_t) harmonic - 1] = (float) (20.0 * std::log10 (amplitude / testLevel + 1e-9));
    }
    return result;
}

bool ToneView::refresh()
{
    // The followed level glides towards the input's peak (about 150 ms at the editor's 33 ms
    // ticks). While it moves it is analysed again only after more than a decibel; once it has
    // settled, once more if the bars are a quarter of a decibel off.
    float wantedDb = testLevelDb;
    if (following)
    {
        const float reading = juce::jlimit (-100.0f, 0.0f, feed.inputLevelDb.load());
        const float before = followedDb;
        // Each tick closes a fifth of the gap: from -20 towards -10 the level goes to -18, then
        // -16.4. In a pause it does not move, which counts as settled, so one last correction may
        // still follow.
        if (reading > quietestFollowedDb)
            followedDb += (reading - followedDb) * 0.2f;
        const bool settled = std::abs (followedDb - before) < 0.05f;
        const float off = std::abs (followedDb - analysedDb);
        wantedDb = off > 1.0f || (settled && off > 0.25f) ? followedDb : analysedDb;
    }

    const auto p = params::valveParams (parameters);
    // An exact comparison works here because, while following, wantedDb is either analysedDb
    // itself or a newly chosen level.
    if (valid && sameSettings (p, shown) && juce::exactlyEqual (wantedDb, analysedDb))
        return false;

    shown = p;
    analysedDb = wantedDb;
    levels = analyse (shown, analysedDb);
    valid = true;
    repaint();
    return true;
}

void ToneView::setFollowsInput (bool shouldFollow)
{
    if (following == shouldFollow)
        return;
    following = shouldFollow;
    // The glide starts from the level the bars show now, so switching over does not make them
    // jump.
    followedDb = analysedDb;
    if (! following)
        refresh(); // back to the test tone at once
    repaint();
}

void ToneView::mouseDown (const juce::MouseEvent&)
{
    // The callback is told only about clicks; a direct call of setFollowsInput() changes the state
    // without it.
    setFollowsInput (! following);
    if (onFollowChange)
        onFollowChange (following);
}

void ToneView::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const Layout L (W, H);

    g.setColour (juce::Colour (0xff2a2b2e));
    g.fillRoundedRectangle (-3.0f, -3.0f, W + 6.0f, H + 6.0f, 8.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0b0807).interpolatedWith (ui::skin().display, 0.05f),
                                             0.0f, 0.0f, juce::Colour (0xff030303), 0.0f, H, false));
    g.fillRoundedRectangle (0.0f, 0.0f, W, H, 6.0f);
    g.setGradientFill (juce::ColourGradient (ui::alpha (juce::Colours::black, 0xb2), 0.0f, 0.0f,
                                             juce::Colours::transparentBlack, 0.0f, 12.0f, false));
    g.fillRoundedRectangle (0.0f, 0.0f, W, 12.0f, 6.0f);

    // The curve box with its cross and the unity diagonal.
    g.setColour (ui::alpha (ui::colours::border, 0x99));
    g.drawRect (juce::Rectangle<float> (16.0f, 14.0f, L.gw, L.gh), 1.0f);
    g.drawLine (16.0f + L.gw / 2.0f, 14.0f, 16.0f + L.gw / 2.0f, 14.0f + L.gh, 0.7f);
    g.drawLine (16.0f, 14.0f + L.gh / 2.0f, 16.0f + L.gw, 14.0f + L.gh / 2.0f, 0.7f);
    g.setColour (ui::alpha (ui::colours::dim, 0x59));
    g.drawLine (16.0f, 14.0f + L.gh, 16.0f + L.gw, 14.0f, 0.7f);

    // The static curve over ±0.5 before the drive gain, scaled to its own peak.
    const auto c = curveOf (shown);
    const sat::TransferConstants k (c);
    std::array<double, 161> out {};
    // Starts just above zero so that the division by it below stays defined even if the whole
    // curve is zero.
    double largest = 1e-6;
    for (int j = 0; j <= 160; ++j)
    {
        // j = 0, 80 and 160 give inputs of -0.5, 0 and 0.5.
        out[(size_t) j] = sat::staticChain ((float) ((2.0 * j / 160.0 - 1.0) * 0.5), c, k);
        largest = std::max (largest, std::abs (out[(size_t) j]));
    }
    // Its peaks reach the labels' row and no further, so a flat top never strikes through
    // them; the round ends of the stroke are clipped at the box's sides.
    const float labelsBottom = 16.0f + 14.0f + 3.0f; // the labels' row and half the wide stroke
    // With a box 172 high the centre is at 100 and reach is 67, so the highest peak lies at 33,
    // exactly labelsBottom.
    const float reach = std::max (0.0f, 14.0f + L.gh / 2.0f - labelsBottom);
    juce::Path curve;
    for (int j = 0; j <= 160; ++j)
    {
        const juce::Point<float> pt (16.0f + (float) j * L.gw / 160.0f,
                                     (14.0f + L.gh / 2.0f) - reach * (float) (out[(size_t) j] / largest));
        if (j == 0)
            curve.startNewSubPath (pt);
        else
            curve.lineTo (pt);
    }
    const juce::PathStrokeType wide (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const juce::PathStrokeType thin (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    {
        const juce::Graphics::ScopedSaveState keep (g);
        g.reduceClipRegion (juce::Rectangle<float> (16.0f, 14.0f, L.gw, L.gh).toNearestInt());
        g.setColour (ui::alpha (kAccent, 0x40));
        g.strokePath (curve, wide);
        g.setColour (kAccent);
        g.strokePath (curve, thin);
    }

    textIn (g, "CURVE", { 20.0f, 16.0f, L.gw, 14.0f }, ui::colours::dim, 9.0f, juce::Justification::centredLeft);

    // The level the bars are for: the test tone, or the followed input (click to switch).
    const auto levelText =
        (following ? "INPUT " : "TEST TONE ") + juce::String (juce::roundToInt (analysedDb)) + " dBFS";
    textIn (g, levelText, { 20.0f, 16.0f, std::max (L.gw - 8.0f, 0.0f), 14.0f },
            following ? ui::colours::text : ui::colours::dim, 9.0f, juce::Justification::centredRight);

    // Legend: even (warm) and odd (edgy) swatches.
    const float a = std::min (L.rw, 10.0f);
    g.setColour (kEven);
    g.fillRoundedRectangle (L.hx + 0.5f * (a - 10.0f), 12.0f + 0.5f * (L.hL - 4.0f), 10.0f, 4.0f, 2.0f);
    // Widths are taken in turn from rw: at 180 the swatch and gap leave 165, the first text takes
    // 80, the second swatch and gap 15, and the last text gets the remaining 70.
    const float e = std::min (L.rw - a, 5.0f);
    const float t1 = L.hx + a + e, r2 = L.rw - a - e, w1 = std::min (r2, 80.0f);
    textIn (g, "EVEN  warm", { t1, 12.0f, w1, L.hL }, ui::colours::dim, 10.0f, juce::Justification::centredLeft);
    const float r3 = r2 - w1, a2 = std::min (r3, 10.0f);
    g.setColour (kOdd);
    g.fillRoundedRectangle (t1 + w1 + 0.5f * (a2 - 10.0f), 12.0f + 0.5f * (L.hL - 4.0f), 10.0f, 4.0f, 2.0f);
    const float e2 = std::min (r3 - a2, 5.0f);
    textIn (g, "ODD  edgy", { t1 + w1 + a2 + e2, 12.0f, std::min (r3 - a2 - e2, 80.0f), L.hL }, ui::colours::dim, 10.0f,
            juce::Justification::centredLeft);

    // Grid: 0 dB at the top of the bars, -72 dB at their foot.
    const std::pair<float, const char*> grid[] = {
        { 1.0f / 6.0f, "-12" }, { 1.0f / 3.0f, "-24" }, { 0.5f, "-36" }, { 2.0f / 3.0f, "-48" }, { 5.0f / 6.0f, "-60" }
    };
    for (auto [fraction, label] : grid)
    {
        const float y = L.by + fraction * L.bh;
        if (L.xr - 24.0f > L.hx)
        {
            g.setColour (ui::alpha (ui::colours::border, 0x73));
            g.fillRect (juce::Rectangle<float> (L.hx, (float) (int) y, L.xr - 24.0f - L.hx, 1.0f));
        }
        textIn (g, label, { L.xr - 22.0f, y - 6.0f, 22.0f, 12.0f }, ui::alpha (ui::colours::dim, 0x99), 9.0f,
                juce::Justification::centredRight);
    }

    // Bars for the 2nd to 9th harmonics, relative to the fundamental.
    const float sw = (L.rw - std::min (L.rw, 26.0f)) / 8.0f, pd = 0.18f * sw;
    // The 26 kept free on the right is for the grid's labels. With rw = 180 each of the eight
    // slots is 19.25 wide and its bar about 12.3.
    const float bw = std::max (sw - 2.0f * pd, 0.0f), bh = std::max (L.bh, 0.0f);
    for (int harmonic = 2; harmonic <= 9; ++harmonic)
    {
        const float x = L.hx + (float) (harmonic - 2) * sw + pd;
        g.setColour (ui::colours::track);
        g.fillRoundedRectangle (x, L.by, bw, bh, 3.0f);

        // levels[0] is the fundamental. A harmonic 36 dB below it gives 0.5 and fills half the
        // bar; 72 dB or more below leaves it empty, and one at or above the fundamental fills it.
        const float f = (levels[(size_t) harmonic - 1] - levels[0]) / 72.0f + 1.0f;
        const float top = L.by + (1.0f - juce::jlimit (0.0f, 1.0f, f)) * bh;
        g.setColour (ui::alpha (harmonic % 2 == 0 ? kEven : kOdd, 0xe6));
        g.fillRoundedRectangle (x, top, bw, std::max (L.by + bh - top, 0.0f), 3.0f);

        const auto suffix = harmonic == 2 ? "nd" : (harmonic == 3 ? "rd" : "th");
        textIn (g, juce::String (harmonic) + suffix, { x - 4.0f, L.by + L.bh, bw + 8.0f, 14.0f }, ui::colours::dim,
                9.0f, juce::Justification::centred);
    }
}
