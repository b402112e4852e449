#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui
{

/** The rack theme: the colours the kit's painters and the editor read. One record per
    process; message thread only. */
struct RackSkin
{
    juce::Colour ink { 0xff111214 };       // dark lettering on the light plates
    juce::Colour inkDim { 0xff2f3236 };    // secondary lettering
    juce::Colour accent { 0xffc2501a };    // the product word in the header
    juce::Colour display { 0xffff7a2a };   // tint of the harmonics display
    juce::Colour pointer { 0xfff2ebdc };   // every knob's pointer line
    juce::Colour ledColour { 0xffff3b2a }; // the power lamp beside the title
};

/** The process-wide theme record, constructed on first use. */
const RackSkin& skin();

} // namespace ui
