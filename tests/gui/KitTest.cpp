/*
 * Pins down the geometry, drawing and parameter binding of the editor's titles, knobs, lamps,
 * segmented selector and level meter. Layout and dot or segment counts are checked as plain
 * functions of their numbers. The bound controls are built on a fresh SatProcessor and handed
 * mouse events directly, so results can be read from the parameter tree without a window. Knob
 * moves are sent synchronously and read at once, while the selector follows its parameter through
 * the message loop and needs a pump first. The meter is drawn into an image and its lit pixels are
 * counted.
 */
#include "GuiFixtures.h"
#include "PluginProcessor.h"
#include "ui/UiKit.h"

#include <gtest/gtest.h>

TEST (SectionTitle, TightensTrackingAndDropsASubtitleThatDoesNotFit)
{
    const auto harmonics = ui::layoutSectionTitle ({ 468, 336, 436, 266 }, "HARMONICS", "what the valve adds");
    EXPECT_FALSE (harmonics.tight);
    EXPECT_TRUE (harmonics.showsSubtitle);
    EXPECT_GT (harmonics.subtitleArea.getX(), harmonics.titleArea.getX() + 60.0f) << "after the title";

    // At 200 units the title still fits but the subtitle after it does not, so only the subtitle
    // gives way.
    const auto crowded = ui::layoutSectionTitle ({ 0, 0, 200, 100 }, "HARMONICS", "what the valve adds");
    EXPECT_FALSE (crowded.showsSubtitle) << "never truncated: left out";

    const auto narrow = ui::layoutSectionTitle ({ 0, 0, 150, 100 }, "HARMONICS", {});
    EXPECT_TRUE (narrow.tight) << "a title wider than the room left is set with tracking 0.08";
    // The expected position is built from the tight font's own width: 30 units before the title,
    // its width rounded up, then a gap of 12. Measuring in the normal tracking would put the
    // subtitle too far right.
    const auto tightWidth = ui::textWidth (ui::engraved (14.0f, true, 0.08f), "HARMONICS");
    const auto tightSubtitle = ui::layoutSectionTitle ({ 0, 0, 160, 100 }, "HARMONICS", "x");
    EXPECT_TRUE (tightSubtitle.tight);
    EXPECT_FLOAT_EQ (tightSubtitle.subtitleArea.getX(), 30.0f + std::ceil (tightWidth) + 12.0f)
        << "measured in the tighter font";

    // 47 is one unit below the limit, so the title area must collapse to zero width rather than go
    // negative.
    const auto tiny = ui::layoutSectionTitle ({ 0, 0, 47, 100 }, "VALVE", "sub");
    EXPECT_EQ (tiny.titleArea.getWidth(), 0.0f) << "under 48 units there is no room for the title";
    EXPECT_FALSE (tiny.showsSubtitle);
}

TEST (Knob, DotRingAndLitRanges)
{
    // Two units of width move R from 34 to 35, and with it the ring from 11 dots to 21.
    EXPECT_EQ (ui::knobDotCount (76, 90), 21) << "R = 35";
    EXPECT_EQ (ui::knobDotCount (74, 90), 11) << "R = 34";

    // Dot i sits at i / (n - 1), so the first dot is at 0 and the last at 1. With 21 dots the step
    // is 0.05, with 11 it is 0.1.
    const auto litDots = [] (float position, bool bipolar, int n)
    {
        std::vector<int> lit;
        for (int i = 0; i < n; ++i)
            if (ui::knobDotLit ((float) i / (float) (n - 1), position, bipolar))
                lit.push_back (i);
        return lit;
    };
    EXPECT_TRUE (litDots (0.0f, false, 21).empty()) << "unipolar at 0";
    EXPECT_EQ (litDots (1.0f, false, 21).size(), 21u) << "unipolar at 1";
    EXPECT_TRUE (litDots (0.5f, true, 21).empty()) << "bipolar at the middle";
    // The bipolar span runs from the middle to the position, both ends included: 0.5 is dot 10 and
    // 0.75 is dot 15.
    EXPECT_EQ (litDots (0.75f, true, 21), (std::vector<int> { 10, 11, 12, 13, 14, 15 })) << "bipolar at 0.75";
    // Dots 3, 4 and 5 stand at 0.3, 0.4 and 0.5. Dot 2 at 0.2 lies outside the span from 0.25 to
    // 0.5.
    EXPECT_EQ (litDots (0.25f, true, 11), (std::vector<int> { 3, 4, 5 })) << "bipolar below the middle";
    // Dot 0 stands at 0 and would fall inside the span from 0 to 0.003, so the minimum span is
    // what keeps it dark.
    EXPECT_TRUE (litDots (0.003f, false, 11).empty()) << "a span under 0.004 lights nothing";
}

TEST (Knob, BindsToItsParameterOrToNothing)
{
    SatProcessor p;
    // Declared before the knob so that it outlives it: a component only refers to its look and
    // feel and does not own it.
    ui::TandemLook look;

    ui::Knob drive (p.sessionState().parameterTree(), "drive", "Drive", juce::Colours::orange, false);
    drive.setLookAndFeel (&look);
    drive.setBounds (0, 0, 120, 160);
    // The synchronous notification carries the value to the parameter before the next line reads
    // it.
    drive.slider.setValue (7.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (p.sessionState().parameterTree().getRawParameterValue ("drive")->load(), 7.5f);
    EXPECT_TRUE (drive.slider.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (drive.slider.getDoubleClickReturnValue(), 3.0) << "the parameter's default";
    // The top 18 units are kept from the slider, which leaves 160 - 18 = 142.
    EXPECT_EQ (drive.slider.getBounds(), juce::Rectangle<int> (0, 18, 120, 142));
    EXPECT_EQ (drive.slider.getTextFromValue (drive.slider.getValue()), "7.5") << "the parameter's own value text";

    // An ID without a parameter still has to give a working knob, only one with no default to
    // return to and nothing to write to.
    ui::Knob orphan (p.sessionState().parameterTree(), "warmth", "Warmth", juce::Colours::orange, false);
    orphan.setBounds (0, 0, 100, 14);
    orphan.slider.setValue (0.7, juce::sendNotificationSync);
    EXPECT_FALSE (orphan.slider.isDoubleClickReturnEnabled());
    EXPECT_EQ (orphan.slider.getHeight(), 0) << "lower than 18 units leaves the slider no height";
    for (auto* param : p.getParameters())
        EXPECT_NE (param->getValue(), 0.7f);

    // Both draw without a fault, with and without a cap.
    ui::setKnobCap (drive.slider, juce::Colour (0xffc2501a));
    // The colour's alpha sets the top bit, so the number does not fit a signed 32-bit int.
    // Comparing as int64 shows that it was stored as a positive value.
    EXPECT_EQ ((juce::int64) drive.slider.getProperties()["cap"], (juce::int64) 0xffc2501aLL);
    EXPECT_TRUE (gui::snapshot (drive).isValid());
    drive.setLookAndFeel (nullptr);
}

TEST (Knob, ShiftDragIsFineAndRightClickOpensTheMenuInsteadOfDragging)
{
    SatProcessor p;
    ui::Knob drive (p.sessionState().parameterTree(), "drive", "Drive", juce::Colours::orange, false);
    drive.setBounds (0, 0, 120, 160);
    EXPECT_TRUE (drive.slider.getWantsKeyboardFocus()) << "arrow keys reach a focused knob";

    // Takes the event from mouseAt, which carries no modifiers, and rebuilds it with the given
    // ones. The press and release go straight to the slider without any movement between them.
    const auto press = [&drive] (juce::ModifierKeys mods)
    {
        const auto e = gui::mouseAt (drive.slider, 60, 60);
        juce::MouseEvent withMods (e.source, e.position, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &drive.slider,
                                   &drive.slider, e.eventTime, e.mouseDownPosition, e.mouseDownTime, 1, false);
        drive.slider.mouseDown (withMods);
        drive.slider.mouseUp (withMods);
    };
    press (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (drive.slider.getMouseDragSensitivity(), ui::FineSlider::fineDragPixels) << "Shift at the click: fine";
    // The sensitivity is chosen at each press and stays after the release, so a plain press is
    // needed to bring back the normal one.
    press (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (drive.slider.getMouseDragSensitivity(), ui::FineSlider::normalDragPixels);

    int menus = 0;
    // A counter in place of the popup callback shows that a right click asks for the menu exactly
    // once.
    drive.slider.onPopupMenu = [&menus] { ++menus; };
    press (juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (menus, 1);

    // Without a host menu: ours alone; its reset is one complete gesture to the default.
    juce::StringArray items;
    std::function<void()> reset;
    // The iterator reads the items without showing the menu, and the reset action is copied out so
    // that it can be run directly.
    const auto menu = drive.contextMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        items.add (it.getItem().text);
        if (it.getItem().text == "Reset to default")
            reset = it.getItem().action;
    }
    EXPECT_EQ (items, juce::StringArray ({ "Type a value", "Reset to default" }));
    // Moves away from the default of 3 first, otherwise the reset would have nothing to show.
    drive.slider.setValue (7.5, juce::sendNotificationSync);
    ASSERT_TRUE (reset != nullptr);
    reset();
    EXPECT_FLOAT_EQ (p.sessionState().parameterTree().getRawParameterValue ("drive")->load(), 3.0f);
}

TEST (ToggleLamp, GeometryFollowsTheButtonHeight)
{
    const ui::ToggleLamp standard (32.0f);
    EXPECT_NEAR (standard.diameter, 10.8f, 1e-5f);
    EXPECT_NEAR (standard.centre.x, 17.5f, 1e-5f);
    EXPECT_NEAR (standard.centre.y, 16.0f, 1e-5f);
    EXPECT_NEAR (standard.imageSide, 23.08f, 0.01f);
    EXPECT_NEAR (1.7f * standard.imageSide, 39.2f, 0.05f);
    // The lamp's right edge is at 17.5 + 5.4 = 22.9, so the caption begins 4 units after it.
    EXPECT_NEAR (standard.captionX, 26.9f, 0.01f);

    const ui::ToggleLamp small (18.0f);
    EXPECT_FLOAT_EQ (small.diameter, 7.0f) << "lower limit";
    EXPECT_FLOAT_EQ (small.centre.x, 13.0f) << "lower limit of the lamp's x";

    // At 32 units the diameter is still 10.8, so 33 is just where the limit of 11 takes hold.
    for (float h : { 33.0f, 40.0f, 80.0f })
        EXPECT_FLOAT_EQ (ui::ToggleLamp (h).diameter, 11.0f) << "upper limit at height " << h;
}

TEST (Segmented, HitTestGesturesAndFollowingTheParameter)
{
    SatProcessor p;
    auto& mode = *p.sessionState().parameterTree().getParameter ("mode");
    ui::Segmented selector (mode, { "TRIODE", "PENTODE", "WILD" }, juce::Colour (0xffff6a3d));
    selector.setBounds (0, 0, 300, 32);

    // Three segments share 300 units, 100 each, with a boundary belonging to the segment on its
    // right. Positions outside the selector count as the nearest end segment.
    for (auto [x, segment] :
         { std::pair { 0, 0 }, { 99, 0 }, { 100, 1 }, { 199, 1 }, { 200, 2 }, { 299, 2 }, { -20, 0 }, { 400, 2 } })
        EXPECT_EQ (selector.segmentAt (x), segment) << "x " << x;

    // Counts what a host would be told. A click has to arrive as one begin, one value and one end,
    // or automation recording would see an incomplete gesture.
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++values; }
        void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
        int begins = 0, ends = 0, values = 0;
    } host;
    mode.addListener (&host);

    selector.mouseDown (gui::mouseAt (selector, 50, 10));
    EXPECT_EQ (host.begins + host.ends + host.values, 0) << "clicking the lit segment does nothing";

    selector.mouseDown (gui::mouseAt (selector, 250, 10));
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.values, 1);
    EXPECT_EQ (host.ends, 1);
    EXPECT_FLOAT_EQ (p.sessionState().parameterTree().getRawParameterValue ("mode")->load(), 2.0f);
    // The selector changes its lit segment from the parameter's report, not from the click, and
    // that report needs the message loop.
    gui::pump (50);
    EXPECT_EQ (selector.getSelected(), 2) << "lit once the parameter reports back";

    int reported = -1;
    selector.onChange = [&reported] (int index) { reported = index; };
    // Hosts speak in normalised values, so index 1 is converted before it is set.
    mode.setValueNotifyingHost (mode.convertTo0to1 (1.0f)); // host automation
    gui::pump (50);
    EXPECT_EQ (selector.getSelected(), 1);
    EXPECT_EQ (reported, 1);
    // The listener is a local destroyed before the processor, so it must be taken off while the
    // parameter still points to it.
    mode.removeListener (&host);

    selector.mouseMove (gui::mouseAt (selector, 150, 10));
    EXPECT_EQ (selector.getHover(), 1);
    selector.mouseExit (gui::mouseAt (selector, 150, 10));
    EXPECT_EQ (selector.getHover(), -1);

    // With no segments there is no width to divide by, and neither hover nor click may pick an
    // index. The mode must keep the 1 set above.
    ui::Segmented empty (mode, {}, juce::Colours::red);
    empty.setBounds (0, 0, 100, 20);
    empty.mouseMove (gui::mouseAt (empty, 10, 10));
    EXPECT_EQ (empty.getHover(), -1);
    empty.mouseDown (gui::mouseAt (empty, 10, 10));
    EXPECT_FLOAT_EQ (p.sessionState().parameterTree().getRawParameterValue ("mode")->load(), 1.0f);
}

TEST (LevelMeter, SegmentsAndColours)
{
    const auto count = [] (int n, juce::Colour c)
    {
        int k = 0;
        for (int i = 0; i < n; ++i)
            k += ui::LevelMeter::segmentColour (ui::LevelMeter::threshold (i, n)) == c ? 1 : 0;
        return k;
    };
    const juce::Colour green (0xff9be06a), amber (0xffffb84d), red (0xffff4b3a);

    // 28 of the 248 units lie left of the segments, which share the other 220.
    const int n = ui::LevelMeter::segmentCount (248.0f - 28.0f);
    EXPECT_EQ (n, 36);
    EXPECT_EQ (count (n, green), 29);
    EXPECT_EQ (count (n, amber), 3);
    EXPECT_EQ (count (n, red), 4);

    EXPECT_EQ (ui::LevelMeter::segmentCount (10.0f), 8) << "at least eight";
    EXPECT_EQ (ui::LevelMeter::segmentCount (-5.0f), 8);
    // Thresholds are the centres of equal steps from -60 to +6: 66 / 8 = 8.25 per segment, so the
    // first is -60 + 4.125 = -55.875.
    const float eight[] = { -55.875f, -47.625f, -39.375f, -31.125f, -22.875f, -14.625f, -6.375f, 1.875f };
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (ui::LevelMeter::threshold (i, 8), eight[i]);
    // With ten segments of 6.6 each, the last two thresholds are -3.9, which is amber, and 2.7,
    // which is red.
    EXPECT_EQ (count (10, amber), 1);
    EXPECT_EQ (count (10, red), 1);

    // Lit segments: those at or below the level; -60 lights none, +6 all, NaN none.
    ui::LevelMeter meter;
    meter.setBounds (0, 0, 248, 16);
    // Samples the middle pixel of each segment: number 0 is centred at 28 + 0.5 * 220 / 36, about
    // 31. All three lit colours have a brightness well above 0.5, so one test serves them all.
    const auto litCount = [&meter, n] (float level)
    {
        meter.show (level);
        const auto img = gui::snapshot (meter);
        int lit = 0;
        for (int i = 0; i < n; ++i)
        {
            const float centre = 28.0f + ((float) i + 0.5f) * 220.0f / (float) n;
            lit += img.getPixelAt ((int) centre, 8).getAlpha() == 255
                    && img.getPixelAt ((int) centre, 8).getBrightness() > 0.5f
                ? 1
                : 0;
        }
        return lit;
    };
    EXPECT_EQ (litCount (-60.0f), 0);
    EXPECT_EQ (litCount (6.0f), n);
    EXPECT_EQ (litCount (std::numeric_limits<float>::quiet_NaN()), 0);
    // Segments 0 to 10 are lit, which makes eleven.
    EXPECT_EQ (litCount (ui::LevelMeter::threshold (10, n)), 11) << "a level exactly at a threshold lights it";

    // A level that moves inside one segment repaints nothing; crossing a threshold does.
    EXPECT_FALSE (meter.show (ui::LevelMeter::threshold (10, n) + 0.1f));
    // Each call is compared with the level shown before it, so the order of these lines matters.
    // Eleven segments stay lit here, and the next line lights the twelfth.
    EXPECT_FALSE (meter.show (ui::LevelMeter::threshold (11, n) - 0.01f));
    EXPECT_TRUE (meter.show (ui::LevelMeter::threshold (11, n)));
    EXPECT_TRUE (meter.show (-60.0f));
    EXPECT_EQ (ui::LevelMeter::litSegments (-60.0f, n), 0);
    EXPECT_EQ (ui::LevelMeter::litSegments (6.0f, n), n);
}
