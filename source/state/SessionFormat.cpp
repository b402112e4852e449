#include "state/SessionFormat.h"
#include "common/Numbers.h"
#include "common/SafeXml.h"
#include "presets/AbSlots.h"
#include "presets/UserPresets.h"

#include "params/Parameters.h"

#include <cstring>

namespace state
{

namespace
{
/** The XML of a state blob, or null for any malformed blob. The framework's reader does the
    same, but hands the text to its XML parser unchecked, and the parser walks UTF-8 by its
    lead bytes: a broken sequence in a host's bytes sends it past the end of the buffer. So the
    text must be well-formed UTF-8 first, and is then parsed as any XML from outside. */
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
    if (available == 0 || ! common::isWellFormedUtf8 (text, (size_t) available))
        return nullptr;

    return common::parseXmlFromOutside (juce::String::fromUTF8 (text, available));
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

/** A restored value as a number: the blob's text parsed strictly, in range, else nothing. */
std::optional<double> acceptableValue (const params::Spec& spec, const juce::var& value)
{
    const auto number = value.isString()
        ? common::parseNumber (value.toString())
        : (value.isDouble() || value.isInt() ? std::optional<double> ((double) value) : std::nullopt);
    if (number && params::isAcceptable (spec, *number))
        return number;
    return std::nullopt;
}
} // namespace

juce::MemoryBlock save (const Contents& session)
{
    auto tree = session.tree.createCopy();
    tree.setProperty (formatProperty, formatVersion, nullptr);
    if (session.presetIndex >= 0)
        tree.setProperty (presetProperty, session.presetIndex, nullptr);
    else
        tree.removeProperty (presetProperty, nullptr);
    if (session.editorScale > 0.0f)
        tree.setProperty (editorScaleProperty, (double) session.editorScale, nullptr);
    if (session.harmonicsFollowInput)
        tree.setProperty (harmonicsFollowProperty, 1, nullptr);
    if (session.presetIndex < 0 && session.userPreset.isNotEmpty())
        tree.setProperty (userPresetProperty, session.userPreset, nullptr);
    if (! session.otherSlot.empty())
    {
        juce::ValueTree slot (otherSlotTag);
        for (const auto& v : session.otherSlot)
            slot.appendChild (juce::ValueTree ("PARAM", { { "id", v.id }, { "value", (double) v.value } }), nullptr);
        tree.appendChild (slot, nullptr);
    }

    juce::MemoryBlock blob;
    if (const auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    return blob;
}

std::optional<Contents> restore (const void* data, int sizeInBytes, const juce::ValueTree& current)
{
    const auto xml = xmlFromStateBlob (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (current.getType().toString()))
        return std::nullopt;

    const auto parsed = juce::ValueTree::fromXml (*withUniqueAttributes (*xml));
    if (! parsed.isValid())
        return std::nullopt;

    // The tree keeps the product's spelling of the type whatever case the blob used.
    Contents result;
    result.tree = juce::ValueTree (current.getType());
    result.tree.copyPropertiesAndChildrenFrom (parsed, nullptr);

    // The format: a plain positive integer; a session without one is from before it was kept.
    result.format = 1;
    if (result.tree.hasProperty (formatProperty))
    {
        result.format = std::max (1, common::parseInteger (result.tree[formatProperty].toString()).value_or (1));
        result.tree.removeProperty (formatProperty, nullptr);
    }

    // The preset index: a plain integer, else none (as is any negative one). It lives with the
    // presets, not the tree.
    if (result.tree.hasProperty (presetProperty))
    {
        result.presetIndex = std::max (-1, common::parseInteger (result.tree[presetProperty].toString()).value_or (-1));
        result.tree.removeProperty (presetProperty, nullptr);
    }

    // The editor's size: a plain number, else none; also kept beside the tree.
    if (result.tree.hasProperty (editorScaleProperty))
    {
        result.editorScale = (float) common::parseNumber (result.tree[editorScaleProperty].toString()).value_or (0.0);
        result.tree.removeProperty (editorScaleProperty, nullptr);
    }
    if (result.tree.hasProperty (harmonicsFollowProperty))
    {
        result.harmonicsFollowInput =
            common::parseInteger (result.tree[harmonicsFollowProperty].toString()).value_or (0) == 1;
        result.tree.removeProperty (harmonicsFollowProperty, nullptr);
    }
    // The user preset's name, when it could be one (it only ever names a file to look for).
    if (result.tree.hasProperty (userPresetProperty))
    {
        const auto name = result.tree[userPresetProperty].toString();
        if (result.presetIndex < 0 && presets::checkName (name).wasOk())
            result.userPreset = name;
        result.tree.removeProperty (userPresetProperty, nullptr);
    }

    // The inactive A/B slot: the first such child, its settings checked like the parameters';
    // it is no parameter, so it leaves the tree.
    if (const auto slot = result.tree.getChildWithName (otherSlotTag); slot.isValid())
    {
        juce::StringArray taken;
        for (const auto& setting : slot)
        {
            const auto id = setting["id"].toString();
            const auto* spec = params::find (id);
            if (spec == nullptr || taken.contains (id) || ! presets::AbSlots::slotParameterIds().contains (id))
                continue;
            taken.add (id);
            if (const auto value = acceptableValue (*spec, setting["value"]))
                result.otherSlot.push_back ({ id, (float) *value });
        }
    }
    for (auto slot = result.tree.getChildWithName (otherSlotTag); slot.isValid();
         slot = result.tree.getChildWithName (otherSlotTag))
        result.tree.removeChild (slot, nullptr);

    // One child per parameter: the framework reads every child that names a parameter, of
    // any type, and the last one wins, parsing its value text with a parser whose exponent
    // overflows. The first one is kept (as for repeated attributes); later ones are dropped.
    juce::StringArray seen;
    for (int i = 0; i < result.tree.getNumChildren();)
    {
        const auto id = result.tree.getChild (i)["id"].toString();
        if (params::find (id) != nullptr && seen.contains (id))
        {
            result.tree.removeChild (i, nullptr);
            continue;
        }
        if (params::find (id) != nullptr)
            seen.add (id);
        ++i;
    }

    // Every parameter gets a number in range: the blob's, or what it has now.
    for (const auto& spec : params::table())
    {
        auto currentValue = current.getChildWithProperty ("id", spec.id)["value"];
        if (! acceptableValue (spec, currentValue) || spec.has (params::ownedBySession))
            currentValue = spec.defaultValue;
        auto child = result.tree.getChildWithProperty ("id", spec.id);
        if (! child.isValid())
        {
            result.tree.appendChild (juce::ValueTree ("PARAM", { { "id", spec.id }, { "value", currentValue } }),
                                     nullptr);
            continue;
        }

        if (const auto value = acceptableValue (spec, child["value"]))
            child.setProperty ("value", *value, nullptr);
        else
            child.setProperty ("value", currentValue, nullptr);
    }

    return result;
}

} // namespace state
