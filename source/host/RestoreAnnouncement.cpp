/*
 * Checks the armed flag with a cheap relaxed load before the clearing exchange, then sends each
 * parameter's present value, unchanged, to its listeners.
 */
#include "host/RestoreAnnouncement.h"

namespace host
{

void RestoreAnnouncement::announceIfDue (bool slotsSwapped) noexcept
{
    const bool restored = pending.load (std::memory_order_relaxed) && pending.exchange (false);
    if (! (restored || slotsSwapped) || processor.wrapperType == juce::AudioProcessor::wrapperType_LV2)
        return;
    for (auto* p : processor.getParameters())
        p->sendValueChangedMessageToListeners (p->getValue());
}

} // namespace host
