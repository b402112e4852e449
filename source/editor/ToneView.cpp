/*
 * Analyses a static transfer curve with a sine and draws the curve beside the harmonics it adds.
 * refresh chooses the sine's level, compares it and the current settings with those last analysed,
 * and on a difference stores both, runs analyse and asks for a repaint. paint takes settings,
 * level and harmonics from that stored state, so curve, bars and level text agree with one
 * another. refresh has to run before the first paint: until then every level is 0 dB, which would
 * draw as full bars. A click only switches where refresh gets its level.
 */
#include "editor/ToneView.h"
#include "editor/EditorColours.h"
#include "params/ChainAdapter.h"
#include "dsp/MeterFeed.h"
#include "ui/UiKit.h"

#include <cmath>

namespace
{
constexpr int analysisLength = 512;
constexpr int curvePoints = 160; // segments of the drawn curve
constexpr double twoPi = 6.283185307179586;
constexpr float quietestFollowedDb = -60.0f; // below, the input is a pause: the bars stay
constexpr float curveLeft = 16.0f, curveTop = 14.0f, topMargin = 12.0f;

// Shared by analyse and paint, so the drawn curve and the bars come from the same settings. The
// filter setting is not passed on.
sat::Curve curveOf (const sat::Params& settings)
{
    return sat::curveFor (settings.drive, settings.bias, settings.mode, settings.overdrive, settings.outLevel);
}

// The tolerance is measured against the settings last analysed, not those of the previous tick, so
// a slow knob movement adds up: steps of 0.002 pass as equal twice, and the third, at 0.006,
// triggers a new analysis.
bool sameSettings (const sat::Params& a, const sat::Params& b)
{
    return std::abs (a.drive - b.drive) < 0.005f && std::abs (a.bias - b.bias) < 0.005f && a.mode == b.mode
        && a.overdrive == b.overdrive && a.filter == b.filter && std::abs (a.outLevel - b.outLevel) < 0.005f;
}

// The last argument of drawText lets text that does not fit end in an ellipsis.
void textIn (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Colour colour,
             float height, juce::Justification justification)
{
    g.setColour (colour);
    g.setFont (ui::uiFont (height, true));
    g.drawText (text, area, justification, true);
}
} // namespace

// Every size is clamped at zero, so a tiny view gives empty areas rather than negative ones. At
// 400 by 150 the inside is 372 by 126: the curve column takes 126 and its box 122 by 122, the gap
// 16, and the harmonics run from 156 to 386. The bars start at 34 and are 90 high, which leaves 14
// for the captions above the bottom margin, and each slot is (230 - 26) / 8 = 25.5 wide.
ToneView::Layout::Layout (float width, float height)
{
    const float innerWidth = std::max (width - 28.0f, 0.0f), innerHeight = std::max (height - 24.0f, 0.0f);
    const float curveColumn = std::min (innerWidth, innerHeight);
    curveWidth = std::max (curveColumn - 4.0f, 0.0f);
    curveHeight = std::max (innerHeight - 4.0f, 0.0f);
    const float gap = std::min (innerWidth - curveColumn, 16.0f);
    harmonicsLeft = curveColumn + 14.0f + gap;
    harmonicsWidth = innerWidth - curveColumn - gap;
    harmonicsRight = harmonicsLeft + harmonicsWidth;
    legendHeight = std::min (innerHeight, 14.0f);
    const float legendGap = std::min (innerHeight - legendHeight, 8.0f);
    const float belowLegend = innerHeight - legendHeight - legendGap;
    barsHeight = belowLegend - std::min (belowLegend, 14.0f);
    barsTop = topMargin + legendHeight + legendGap;
    barSlot = (harmonicsWidth - std::min (harmonicsWidth, 26.0f)) / 8.0f;
}

ToneView::ToneView (const params::Reader& reader, const sat::MeterFeed& meters) : parameters (reader), feed (meters) {}
ToneView::~ToneView() = default;

// Runs exactly one cycle of the sine through the static chain and correlates the output with a
// sine and cosine at each harmonic. Because every harmonic then completes whole cycles in the
// buffer, none leaks into another and no window is needed. The default level of -12.0412 dBFS
// gives a peak of 0.25.
std::array<float, 9> ToneView::analyse (const sat::Params& settings, float levelDb)
{
    const double testLevel = std::pow (10.0, (double) levelDb / 20.0);
    const auto curve = curveOf (settings);
    const sat::TransferConstants constants (curve);

    // The memoryless chain only: envelope, gate and filters are not part of the analysis.
    std::array<double, analysisLength> output {};
    double mean = 0.0;
    for (int i = 0; i < analysisLength; ++i)
    {
        const double input = std::sin (i * twoPi * (1.0 / analysisLength)) * testLevel;
        output[(size_t) i] = sat::staticChain ((float) input, curve, constants);
        mean += output[(size_t) i];
    }
    // The chain's output may sit off centre; that offset is no harmonic, so it is taken out before
    // the sums.
    mean /= analysisLength;

    std::array<float, 9> result {};
    for (int harmonic = 1; harmonic <= 9; ++harmonic)
    {
        double sineSum = 0.0, cosineSum = 0.0;
        for (int i = 0; i < analysisLength; ++i)
        {
            const double phase = i * twoPi * harmonic * (1.0 / analysisLength);
            sineSum += (output[(size_t) i] - mean) * std::sin (phase);
            cosineSum += (output[(size_t) i] - mean) * std::cos (phase);
        }
        // Combining both sums makes the result independent of the harmonic's phase, and 2 / N
        // turns it into a peak amplitude.
        const double amplitude = 2.0 * std::sqrt (sineSum * sineSum + cosineSum * cosineSum) * (1.0 / analysisLength);
        // Relative to the input sine, not to the output's fundamental: an amplitude of 0.025 at a
        // test level of 0.25 reads -20 dB. The small addend keeps the logarithm finite, so an
        // absent harmonic reads about -180 dB.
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
        // Each tick covers a fifth of the remaining distance: from -12 towards -22 the first step
        // lands on -14. At or below the threshold the level is held instead of sinking with the
        // pause.
        if (reading > quietestFollowedDb)
            followedDb += (reading - followedDb) * 0.2f;
        // A step under 0.05 dB means the reading was less than 0.25 dB away. A held level counts
        // as settled too, so the bars catch up once when a pause begins.
        const bool settled = std::abs (followedDb - before) < 0.05f;
        const float off = std::abs (followedDb - analysedDb);
        // Falling back to analysedDb itself, not a rounded copy, is what lets the exact comparison
        // below see no change.
        wantedDb = off > 1.0f || (settled && off > 0.25f) ? followedDb : analysedDb;
    }

    const auto settings = params::valveParams (parameters);
    if (valid && sameSettings (settings, shown) && juce::exactlyEqual (wantedDb, analysedDb))
        return false;

    // Stored before the repaint, since paint reads these members and the next refresh compares
    // against them.
    shown = settings;
    analysedDb = wantedDb;
    levels = analyse (shown, analysedDb);
    valid = true;
    repaint();
    return true;
}

// Following starts from the level already shown, so the bars glide from there instead of jumping.
// The flag is set before refresh, which reads it to choose the level. onFollowChange is not called
// here, only after a click, so an owner can set the state without being called back.
void ToneView::setFollowsInput (bool shouldFollow)
{
    if (following == shouldFollow)
        return;
    following = shouldFollow;
    followedDb = analysedDb;
    if (! following)
        refresh(); // back to the test tone at once
    // Needed even when refresh found nothing to analyse, because the level text and its colour
    // depend on the mode.
    repaint();
}

void ToneView::mouseDown (const juce::MouseEvent&)
{
    setFollowsInput (! following);
    if (onFollowChange)
        onFollowChange (following);
}

void ToneView::paint (juce::Graphics& g)
{
    const float width = (float) getWidth(), height = (float) getHeight();
    const Layout layout (width, height);

    g.setColour (juce::Colour (0xff2a2b2e));
    g.fillRoundedRectangle (-3.0f, -3.0f, width + 6.0f, height + 6.0f, 8.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0b0807).interpolatedWith (ui::skin().display, 0.05f),
                                             0.0f, 0.0f, juce::Colour (0xff030303), 0.0f, height, false));
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, 6.0f);
    g.setGradientFill (juce::ColourGradient (ui::alpha (juce::Colours::black, 0xb2), 0.0f, 0.0f,
                                             juce::Colours::transparentBlack, 0.0f, 12.0f, false));
    g.fillRoundedRectangle (0.0f, 0.0f, width, 12.0f, 6.0f);

    // The curve box with its cross and the unity diagonal.
    const juce::Rectangle<float> box (curveLeft, curveTop, layout.curveWidth, layout.curveHeight);
    g.setColour (ui::alpha (ui::colours::border, 0x99));
    g.drawRect (box, 1.0f);
    g.drawLine (box.getCentreX(), box.getY(), box.getCentreX(), box.getBottom(), 0.7f);
    g.drawLine (box.getX(), box.getCentreY(), box.getRight(), box.getCentreY(), 0.7f);
    g.setColour (ui::alpha (ui::colours::dim, 0x59));
    g.drawLine (box.getX(), box.getBottom(), box.getRight(), box.getY(), 0.7f);

    // The static curve over ±0.5 before the drive gain, scaled to its own peak.
    const auto curve = curveOf (shown);
    const sat::TransferConstants constants (curve);
    std::array<double, curvePoints + 1> output {};
    // The floor avoids dividing by zero when the chain's output is silent; the curve is then a
    // flat line.
    double largest = 1e-6;
    for (int i = 0; i <= curvePoints; ++i)
    {
        // Maps i = 0, 80 and 160 to inputs of -0.5, 0 and 0.5.
        output[(size_t) i] =
            sat::staticChain ((float) ((2.0 * i / (double) curvePoints - 1.0) * 0.5), curve, constants);
        largest = std::max (largest, std::abs (output[(size_t) i]));
    }
    // Its peaks reach the labels' row and no further, so a flat top never strikes through
    // them; the round ends of the stroke are clipped at the box's sides.
    const juce::Rectangle<float> labelRow (curveLeft + 4.0f, curveTop + 2.0f, layout.curveWidth, 14.0f);
    const float labelsBottom = labelRow.getBottom() + 3.0f; // and half the wide stroke
    // With a view 150 high the box's centre is at 75 and the labels end at 33, so the curve
    // reaches 42 each way. In a very low box it becomes zero and the curve flat.
    const float reach = std::max (0.0f, box.getCentreY() - labelsBottom);
    juce::Path line;
    for (int i = 0; i <= curvePoints; ++i)
    {
        const juce::Point<float> point (box.getX() + (float) i * layout.curveWidth / (float) curvePoints,
                                        box.getCentreY() - reach * (float) (output[(size_t) i] / largest));
        if (i == 0)
            line.startNewSubPath (point);
        else
            line.lineTo (point);
    }
    const juce::PathStrokeType wide (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const juce::PathStrokeType thin (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    {
        // Restores the clip region at the end of this block; otherwise the legend and bars, which
        // lie outside the box, would be clipped away.
        const juce::Graphics::ScopedSaveState keep (g);
        g.reduceClipRegion (box.toNearestInt());
        g.setColour (ui::alpha (kAccent, 0x40));
        g.strokePath (line, wide);
        g.setColour (kAccent);
        g.strokePath (line, thin);
    }

    textIn (g, "CURVE", labelRow, ui::colours::dim, 9.0f, juce::Justification::centredLeft);

    // The level the bars are for: the test tone, or the followed input (click to switch).
    const auto levelText =
        (following ? "INPUT " : "TEST TONE ") + juce::String (juce::roundToInt (analysedDb)) + " dBFS";
    // Being 8 narrower than the box, and starting 4 inside it, the row ends 4 before the box's
    // right side.
    textIn (g, levelText, labelRow.withWidth (std::max (layout.curveWidth - 8.0f, 0.0f)),
            following ? ui::colours::text : ui::colours::dim, 9.0f, juce::Justification::centredRight);

    // Legend: even (warm) and odd (edgy) swatches, each before its words, left to right in
    // what room there is.
    auto legend = juce::Rectangle<float> (layout.harmonicsLeft, topMargin, layout.harmonicsWidth, layout.legendHeight);
    // Each call uses up 15 units of the legend from the left, so the order of these calls and of
    // the words between them sets the layout. removeFromLeft gives at most what is left, so in a
    // narrow view the later parts shrink to nothing.
    const auto swatch = [&g, &legend] (juce::Colour colour)
    {
        const auto slot = legend.removeFromLeft (10.0f);
        g.setColour (colour);
        g.fillRoundedRectangle (slot.getX() + 0.5f * (slot.getWidth() - 10.0f),
                                slot.getY() + 0.5f * (slot.getHeight() - 4.0f), 10.0f, 4.0f, 2.0f);
        legend.removeFromLeft (5.0f);
    };
    swatch (kEven);
    textIn (g, "EVEN  warm", legend.removeFromLeft (80.0f), ui::colours::dim, 10.0f, juce::Justification::centredLeft);
    swatch (kOdd);
    textIn (g, "ODD  edgy", legend.removeFromLeft (80.0f), ui::colours::dim, 10.0f, juce::Justification::centredLeft);

    // Grid: 0 dB at the top of the bars, -72 dB at their foot; the dB figures at the right.
    const std::pair<float, const char*> grid[] = {
        { 1.0f / 6.0f, "-12" }, { 1.0f / 3.0f, "-24" }, { 0.5f, "-36" }, { 2.0f / 3.0f, "-48" }, { 5.0f / 6.0f, "-60" }
    };
    const float gridRight = layout.harmonicsRight - 24.0f;
    for (auto [fraction, label] : grid)
    {
        const float y = layout.barsTop + fraction * layout.barsHeight;
        if (gridRight > layout.harmonicsLeft)
        {
            g.setColour (ui::alpha (ui::colours::border, 0x73));
            // The line is moved to a whole unit so that it stays sharp; its figure keeps the exact
            // position.
            g.fillRect (
                juce::Rectangle<float> (layout.harmonicsLeft, (float) (int) y, gridRight - layout.harmonicsLeft, 1.0f));
        }
        textIn (g, label, { layout.harmonicsRight - 22.0f, y - 6.0f, 22.0f, 12.0f }, ui::alpha (ui::colours::dim, 0x99),
                9.0f, juce::Justification::centredRight);
    }

    // Bars for the 2nd to 9th harmonics, relative to the fundamental.
    const float padding = 0.18f * layout.barSlot;
    // The bar fills 64% of its slot, with 18% free at each side.
    const float barWidth = std::max (layout.barSlot - 2.0f * padding, 0.0f);
    const float barsBottom = layout.barsTop + layout.barsHeight;
    for (int harmonic = 2; harmonic <= 9; ++harmonic)
    {
        const float x = layout.harmonicsLeft + (float) (harmonic - 2) * layout.barSlot + padding;
        g.setColour (ui::colours::track);
        g.fillRoundedRectangle (x, layout.barsTop, barWidth, layout.barsHeight, 3.0f);

        // Subtracting the fundamental's level cancels overall gain: a harmonic 36 dB below it
        // fills half the bar, whatever the output level.
        const float filled = (levels[(size_t) harmonic - 1] - levels[0]) / 72.0f + 1.0f; // 0 at -72 dB, 1 at 0 dB
        const float top = layout.barsTop + (1.0f - juce::jlimit (0.0f, 1.0f, filled)) * layout.barsHeight;
        g.setColour (ui::alpha (harmonic % 2 == 0 ? kEven : kOdd, 0xe6));
        g.fillRoundedRectangle (x, top, barWidth, std::max (barsBottom - top, 0.0f), 3.0f);

        const auto suffix = harmonic == 2 ? "nd" : (harmonic == 3 ? "rd" : "th");
        textIn (g, juce::String (harmonic) + suffix, { x - 4.0f, barsBottom, barWidth + 8.0f, 14.0f }, ui::colours::dim,
                9.0f, juce::Justification::centred);
    }
}
