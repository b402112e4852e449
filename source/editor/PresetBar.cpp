#include "editor/PresetBar.h"
#include "ui/UiKit.h"

namespace presets
{

namespace
{
void fillTriangle (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
{
    juce::Path p;
    p.addTriangle (a, b, c);
    g.fillPath (p);
}
} // namespace

PresetBar::PresetBar (Bank& presetBank, juce::Colour accentColour) : bank (presetBank), accent (accentColour)
{
    setTooltip ("Starting points for vocals, bass, guitar, drums and more. Click for the list, or use the arrows.");
    startTimer (166);
}

PresetBar::~PresetBar()
{
    if (menuOpen)
        juce::PopupMenu::dismissAllActiveMenus();
    stopTimer();
}

void PresetBar::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void PresetBar::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void PresetBar::loadAndShow (int index)
{
    bank.load (index);
    edited = false;
    repaint();
}

void PresetBar::mouseDown (const juce::MouseEvent& e)
{
    const int n = (int) bank.presets().size();
    if (n == 0)
        return;

    const int x = e.x, w = getWidth();
    const int c = bank.isValid (bank.current()) ? bank.current() : -1;

    if (x <= 29)
        loadAndShow (c < 0 ? n - 1 : (c + n - 1) % n);
    else if (x > w - 30)
        loadAndShow (c < 0 ? 0 : (c + 1) % n);
    else
    {
        menuOpen = true;
        juce::Component::SafePointer<PresetBar> self (this);
        buildMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (w).withMaximumNumColumns (2),
                                   [self] (int result)
                                   {
                                       if (self == nullptr)
                                           return;
                                       self->menuOpen = false;
                                       if (result > 0)
                                           self->loadAndShow (result - 1);
                                   });
    }
}

juce::PopupMenu PresetBar::buildMenu() const
{
    juce::PopupMenu menu;
    juce::String category;
    const int current = bank.current();
    const auto& list = bank.presets();

    for (int i = 0; i < (int) list.size(); ++i)
    {
        const auto& preset = list[(size_t) i];
        if (preset.category != category)
        {
            category = preset.category;
            menu.addSectionHeader (category.toUpperCase());
        }
        menu.addItem (i + 1, preset.name, true, i == current);
    }
    return menu;
}

bool PresetBar::isEdited() const
{
    return bank.isEdited();
}

void PresetBar::poll()
{
    if (menuOpen && ! isShowing())
    {
        juce::PopupMenu::dismissAllActiveMenus();
        menuOpen = false;
    }

    const bool nowEdited = isEdited();
    const int current = bank.current();
    if (nowEdited != edited || current != shownIndex)
    {
        edited = nowEdited;
        shownIndex = current;
        repaint();
    }
}

void PresetBar::paint (juce::Graphics& g)
{
    const float W = std::max ((float) getWidth() - 1.0f, 0.0f), H = std::max ((float) getHeight() - 1.0f, 0.0f);
    const juce::Rectangle<float> b (0.5f, 0.5f, W, H);

    g.setColour (juce::Colour (0xff0b0a09));
    g.fillRoundedRectangle (2.5f, 2.5f, std::max (W - 4.0f, 0.0f), std::max (H - 4.0f, 0.0f), 6.0f);

    art::nine (g, art::image ("recess2_png"), b, 28); // a 28-pixel border, 14 units on screen

    if (hover)
    {
        g.setColour (accent.withAlpha ((juce::uint8) 0x80));
        g.drawRoundedRectangle (3.0f, 3.0f, std::max (W - 5.0f, 0.0f), std::max (H - 5.0f, 0.0f), 6.0f, 1.0f);
    }

    auto r = b.reduced (4.0f, 0.0f);
    const auto leftArea = r.removeFromLeft (std::min (26.0f, r.getWidth()));
    const auto rightArea = r.removeFromRight (std::min (26.0f, r.getWidth()));
    const float cy = 0.5f + H / 2.0f;

    g.setColour (ui::colours::dim);
    const float lx = leftArea.getCentreX(), rx = rightArea.getCentreX();
    fillTriangle (g, { lx + 2.7f, cy - 4.5f }, { lx + 2.7f, cy + 4.5f }, { lx - 3.6f, cy });
    fillTriangle (g, { rx - 2.7f, cy - 4.5f }, { rx - 2.7f, cy + 4.5f }, { rx + 3.6f, cy });

    // An index past the list (a foreign session) shows as no preset.
    const int c = bank.isValid (bank.current()) ? bank.current() : -1;
    juce::String name ("PRESETS"), category, suffix;
    if (c >= 0)
    {
        const auto& preset = bank.presets()[(size_t) c];
        name = preset.name.toUpperCase();
        category = preset.category.toUpperCase();
        suffix = edited ? "  -  EDITED" : "";
    }

    auto text = r;
    if (category.isNotEmpty())
    {
        const float k = 0.42f * text.getHeight();
        text.removeFromTop (k);
        g.setColour (accent.withAlpha ((juce::uint8) 0xd9));
        g.setFont (ui::engraved (9.0f, true, 0.12f));
        g.drawText (category + suffix, juce::Rectangle<float> (text.getX(), 3.5f, text.getWidth(), std::max (k - 3.0f, 0.0f)),
                    juce::Justification::centred, true);
    }

    g.setColour (c >= 0 ? ui::colours::text : ui::colours::dim);
    g.setFont (ui::engraved (13.0f, true, 0.08f));
    g.drawFittedText (name, text.toNearestInt(), juce::Justification::centred, 1, 0.8f);
}

} // namespace presets
