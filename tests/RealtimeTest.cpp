// The audio thread as hosts run it: processBlock on a thread of its own, with the editor open
// on the message thread and the host doing what hosts do in between. Every block is counted
// for heap allocations and lock calls, and so is host automation arriving on the audio thread.

#include "support/RealtimeCounters.h"
#include "support/Fixtures.h"
#include "PluginEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using fixtures::setParam;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

/** Stands in for a plug-in wrapper: hosts' wrappers listen to the processor and to every
    parameter, so whatever the processor reports to the host reaches their callbacks. */
struct WrapperStandIn : juce::AudioProcessorListener, juce::AudioProcessorParameter::Listener
{
    explicit WrapperStandIn (SatProcessor& p) : processor (p)
    {
        processor.addListener (this);
        for (auto* param : processor.getParameters())
            param->addListener (this);
    }
    ~WrapperStandIn() override
    {
        processor.removeListener (this);
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool) override {}

    SatProcessor& processor;
};

/** The audio thread: blocks of noise, each counted; prepares again when asked, as a host does
    between stopping and restarting its engine (the preparation itself is not counted). */
class AudioThread
{
public:
    explicit AudioThread (SatProcessor& p) : processor (p), thread ([this] { run(); }) {}

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    /** Lets n more blocks run, keeping the message thread's queue served meanwhile. */
    void playBlocks (int n)
    {
        const int target = blocks.load() + n;
        while (blocks.load() < target)
            fixtures::serveMessages (1);
    }

    void prepareAgain()
    {
        prepareRequested = true;
        playBlocks (2);
    }

    /** Before each of the next blocks, the host writes automation to a few parameters from
        this thread, as the framework's wrappers do with a host's automation. */
    void automate (bool on) { automating = on; }

    /** Before the next block, the host switches A/B from this thread (slot 0 or 1). */
    void switchSlot (int slot) { slotWanted = slot; }

    struct Counts
    {
        std::atomic<int> blocks { 0 }, allocations { 0 }, locks { 0 };
        std::atomic<const char*> firstStep { nullptr };

        void add (const char* step, int allocated, int locked)
        {
            const char* none = nullptr;
            firstStep.compare_exchange_strong (none, step);
            ++blocks;
            allocations += allocated;
            locks += locked;
        }
    };

    std::atomic<const char*> step { "first blocks after prepare" };
    Counts allocatingBlocks, lockingBlocks, allocatingAutomation;
    std::atomic<int> mostLocksInABlock { 0 };
    std::atomic<const char*> mostLocksStep { "-" };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (3);
        while (running)
        {
            if (prepareRequested.exchange (false))
                processor.prepareToPlay (rate, blockSize);
            if (automating)
            {
                // The parameter's own listener lock is the framework's (every host's automation
                // takes it); what the listeners do must not allocate.
                CountAllocations allocationCount;
                for (auto* param : processor.getParameters())
                {
                    // A/B is switched once below: a switch is announced like a restore.
                    if (param == processor.sessionState().parameterTree().getParameter ("ab"))
                        continue;
                    const float value = random.nextFloat();
                    param->setValue (value);
                    param->sendValueChangedMessageToListeners (value);
                }
                if (allocationCount.count() > 0)
                    allocatingAutomation.add (step.load(), allocationCount.count(), 0);
            }
            if (const int slot = slotWanted.exchange (-1); slot >= 0)
            {
                // The slots swap right here, inside the host's change.
                CountAllocations allocationCount;
                auto* ab = processor.sessionState().parameterTree().getParameter ("ab");
                ab->setValue ((float) slot);
                ab->sendValueChangedMessageToListeners ((float) slot);
                if (allocationCount.count() > 0)
                    allocatingAutomation.add (step.load(), allocationCount.count(), 0);
            }
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, random.nextFloat() - 0.5f);

            int allocated = 0, locked = 0;
            {
                CountAllocations allocationCount;
                CountLocks lockCount;
                processor.processBlock (buffer, midi);
                allocated = allocationCount.count();
                locked = lockCount.count();
            }
            if (allocated > 0)
                allocatingBlocks.add (step.load(), allocated, locked);
            if (locked > 0)
            {
                lockingBlocks.add (step.load(), allocated, locked);
                if (locked > mostLocksInABlock.load())
                {
                    mostLocksInABlock = locked;
                    mostLocksStep = step.load();
                }
            }
            ++blocks;
        }
    }

    SatProcessor& processor;
    std::atomic<bool> running { true }, prepareRequested { false }, automating { false };
    std::atomic<int> blocks { 0 }, slotWanted { -1 };
    std::thread thread;
};

juce::MemoryBlock sessionWithOtherSettings()
{
    auto other = fixtures::makeProcessor (rate, blockSize);
    other->setCurrentProgram (7);
    setParam (*other, "drive", 8.5f);
    setParam (*other, "overdrive", 1.0f);
    setParam (*other, "quality", 2.0f);
    juce::MemoryBlock state;
    other->getStateInformation (state);
    return state;
}
} // namespace

TEST (Realtime, TheAudioThreadNeverAllocatesAndLocksOnlyToAnnounceARestoreOrASwitch)
{
    const auto otherSession = sessionWithOtherSettings();
    auto p = fixtures::makeProcessor (rate, blockSize);
    WrapperStandIn wrapper (*p);
    auto editor = std::make_unique<SatEditor> (*p);
    AudioThread audio (*p);

    const auto during = [&] (const char* step, auto&& hostAction)
    {
        audio.step = step;
        hostAction();
        audio.playBlocks (40);        // long enough for a quality switch's fades
        fixtures::serveMessages (50); // the editor's and the processor's timers
    };
    const auto restore = [&] { p->setStateInformation (otherSession.getData(), (int) otherSession.getSize()); };

    during ("first blocks after prepare", [] {});
    during ("session restored", restore);
    during ("program change", [&] { p->setCurrentProgram (3); });
    during ("quality switch", [&] { setParam (*p, "quality", 0.0f); });
    during ("switches and knobs moved",
            [&]
            {
                setParam (*p, "overdrive", 1.0f);
                setParam (*p, "mode", 2.0f);
                setParam (*p, "drive", 3.0f);
            });
    during ("host automation on the audio thread", [&] { audio.automate (true); });
    during ("automation stopped", [&] { audio.automate (false); });
    during ("editor closed", [&] { editor.reset(); });
    during ("session restored, editor closed", restore);
    during ("editor opened", [&] { editor = std::make_unique<SatEditor> (*p); });
    during ("prepared again", [&] { audio.prepareAgain(); });
    during ("session restored after preparing", restore);
    during ("A/B switched", [&] { setParam (*p, "ab", 1.0f); });
    during ("A/B switched by the host on the audio thread", [&] { audio.switchSlot (0); });

    const auto report = [] (const AudioThread::Counts& c)
    {
        const char* first = c.firstStep.load();
        return testing::Message() << c.blocks.load() << " blocks, " << c.allocations.load() << " allocations, "
                                  << c.locks.load()
                                  << " lock calls; first during: " << (first != nullptr ? first : "-");
    };
    EXPECT_EQ (audio.allocatingBlocks.blocks.load(), 0)
        << "allocations in processBlock: " << report (audio.allocatingBlocks);
    EXPECT_EQ (audio.allocatingAutomation.blocks.load(), 0)
        << "allocations by automation's listeners: " << report (audio.allocatingAutomation);
    // The one exception: the first block after each of the three restores and after each of the
    // two A/B switches announces every value, and the framework's announcement takes each
    // parameter's listener lock and, the first time a value passes through it, the parameter
    // tree's listener-list lock.
    EXPECT_LE (audio.lockingBlocks.blocks.load(), 5) << "blocks that took a lock: " << report (audio.lockingBlocks);
    EXPECT_LE (audio.mostLocksInABlock.load(), 2 * p->getParameters().size())
        << "lock calls in one block, during: " << audio.mostLocksStep.load();
}

TEST (Realtime, TheCountersSeeAllocationsAndLocks)
{
    // The guard above is only as good as its counters.
    std::mutex mutex;
    juce::CriticalSection section;
    CountAllocations allocations;
    CountLocks locks;
    auto made = std::make_unique<int> (1);
    {
        const std::scoped_lock lock (mutex);
        const juce::ScopedLock sectionLock (section);
    }
    EXPECT_GE (allocations.count(), 1) << "allocations counted";
    EXPECT_EQ (locks.count(), 2) << "a std::mutex and a framework critical section";
}
