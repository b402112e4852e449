/*
 * Saves, damages and restores sessions and checks what the processor holds afterwards. Blobs come
 * from savedState() or are written by hand as XML and wrapped by blobFromXml(). They go into a
 * processor through its restoring calls, or straight into state::restore, which returns the tree,
 * preset and format it read and leaves applying them to the caller. For refused input the pattern
 * is a snapshot() before and after, with setAllAwayFromDefaults() beforehand so that a fall back
 * to defaults cannot pass for an unchanged value.
 */
#include "support/Fixtures.h"
#include "state/SessionFormat.h"

#include <gtest/gtest.h>

using fixtures::setParam;

namespace
{
// The settings snapshot() compares. Others, such as ab and offline_high, are not in the list, so a
// test that has to cover them goes through params::table() or getParameters().
const char* const allIds[] = { "drive",     "bias", "mode",   "overdrive",  "filter",
                               "out_level", "mix",  "output", "gain_match", "compare" };

// Reads the values in the parameters' own units, not the normalised 0 to 1 a host sees, so two
// processors with equal maps have the same settings.
std::map<juce::String, float> snapshot (SatProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* id : allIds)
        values[id] = p.sessionState().parameterTree().getRawParameterValue (id)->load();
    return values;
}

// Covers every entry of allIds. A setting added there needs a value here too, or a restore that
// skips it could go unnoticed.
void setAllAwayFromDefaults (SatProcessor& p)
{
    const std::pair<const char*, float> settings[] = {
        { "drive", 7.25f },    { "bias", 1.5f }, { "mode", 2.0f },    { "overdrive", 1.0f },  { "filter", 1.0f },
        { "out_level", 9.4f }, { "mix", 33.3f }, { "output", -7.5f }, { "gain_match", 1.0f }, { "compare", 1.0f }
    };
    for (auto [id, v] : settings)
        setParam (p, id, v);
}

// Takes a std::string so that bytes which are not valid UTF-8 reach the blob as they are;
// blobFromXml is for text that is well formed as characters.
juce::MemoryBlock blobFromBytes (const std::string& text) { return fixtures::stateBlob (text); }

juce::MemoryBlock blobFromXml (const juce::String& xml) { return blobFromBytes (xml.toStdString()); }

juce::MemoryBlock savedState (SatProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}
} // namespace

TEST (SessionState, RoundTripsEveryValueAndThePresetIntoAFreshInstance)
{
    SatProcessor original;
    // The program has to come before the settings: loading it afterwards would overwrite them, and
    // the preset would not count as edited.
    original.setCurrentProgram (8);
    setAllAwayFromDefaults (original);
    original.sessionState().editorSettings().scale = 1.25f;
    original.sessionState().editorSettings().harmonicsFollowInput = true;
    const auto blob = savedState (original);

    // A new instance holds none of the saved values yet, so whatever matches below came out of the
    // blob.
    SatProcessor restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (snapshot (restored), snapshot (original));
    EXPECT_EQ (restored.sessionState().presetBank().current(), 8);
    EXPECT_EQ (restored.getCurrentProgram(), 8);
    EXPECT_TRUE (restored.sessionState().presetBank().isEdited())
        << "restored edits differ from the preset's own values";
    EXPECT_EQ (restored.currentParams().mode, sat::Mode::wild) << "the audio thread's view follows";
    EXPECT_FLOAT_EQ (restored.sessionState().editorSettings().scale.load(), 1.25f)
        << "the editor's size travels with the session";
    EXPECT_TRUE (restored.sessionState().editorSettings().harmonicsFollowInput.load())
        << "and the harmonics view's choice";
}

/** The other side of the session fixtures: a user preset current, its settings edited, slot B
    playing, the editor sized to 125 % with the harmonics following the input. */
static void leaveAUserPresetSession (SatProcessor& p)
{
    // The preset itself carries only drive 6 and mode 1; the calls that follow turn it into an
    // edited session.
    p.sessionState().presetBank().loadUser (
        { presets::userCategory, "Night Bus", { { "drive", 6.0f }, { "mode", 1.0f } } });
    // Edits made before the switch to slot B belong to slot A, so A is left waiting with drive 6
    // and bias 3.75.
    setParam (p, "bias", 3.75f);
    setParam (p, "gain_match", 1.0f);
    setParam (p, "ab", 1.0f);
    // Set after the switch, so it changes slot B only. The two slots now differ in drive, 6
    // against 1.25, which lets a test tell them apart.
    setParam (p, "drive", 1.25f);
    setParam (p, "offline_high", 1.0f);
    p.sessionState().editorSettings().scale = 1.25f;
    p.sessionState().editorSettings().harmonicsFollowInput = true;
}

TEST (SessionState, SessionsSavedByEarlierReleasesRestoreEveryPart)
{
    // The processor's own blob from each release (what every format wraps). With
    // NORVA_WRITE_SESSION_FIXTURES=<release> the test saves this build's session under that name.
    const auto fixture = [] (const juce::String& release)
    { return juce::File (NORVA_FIXTURES_DIR).getChildFile ("sessions/processor-" + release + ".state"); };
    // After writing, the test carries on and reads the fixtures as usual. A release saved for the
    // first time is only read back once its name is in the list below.
    if (const char* release = std::getenv ("NORVA_WRITE_SESSION_FIXTURES"))
    {
        SatProcessor saving;
        leaveAUserPresetSession (saving);
        const auto blob = savedState (saving);
        ASSERT_TRUE (fixture (release).replaceWithData (blob.getData(), blob.getSize()));
    }

    // The same session built in memory supplies the expected values, so leaveAUserPresetSession
    // must keep matching what the stored fixtures contain.
    SatProcessor live;
    leaveAUserPresetSession (live);
    for (auto* release : { "0.1.0" })
    {
        juce::MemoryBlock blob;
        ASSERT_TRUE (fixture (release).loadFileAsData (blob)) << release;
        SatProcessor reopened;
        // restoreSession reports whether the blob was accepted; if it was not, the comparisons
        // below would only show a new processor's own values.
        ASSERT_TRUE (reopened.restoreSession (blob.getData(), (int) blob.getSize())) << release;
        // Goes through the whole parameter table, so the slot switch and the offline setting are
        // compared as well.
        for (const auto& spec : params::table())
            EXPECT_EQ (reopened.sessionState().parameterTree().getRawParameterValue (spec.id)->load(),
                       live.sessionState().parameterTree().getRawParameterValue (spec.id)->load())
                << spec.id << " of the session saved by " << release;
        // -1 stands for no factory preset being current; the user preset is identified by its name
        // instead.
        EXPECT_EQ (reopened.sessionState().presetBank().current(), -1) << release;
        EXPECT_EQ (reopened.sessionState().presetBank().currentUserName(), "Night Bus") << release;
        EXPECT_FLOAT_EQ (reopened.sessionState().editorSettings().scale.load(), 1.25f) << release;
        EXPECT_TRUE (reopened.sessionState().editorSettings().harmonicsFollowInput.load()) << release;

        // Returning to slot A brings out the values that were saved while it was not playing.
        // Reading 1.25 here would mean that slot B's drive had been stored for both.
        setParam (reopened, "ab", 0.0f);
        EXPECT_FLOAT_EQ (reopened.sessionState().parameterTree().getRawParameterValue ("drive")->load(), 6.0f)
            << "slot A's drive, saved waiting, by " << release;
        EXPECT_FLOAT_EQ (reopened.sessionState().parameterTree().getRawParameterValue ("bias")->load(), 3.75f)
            << release;
    }
}

TEST (SessionState, AnLv2HostIsToldNothingFromTheAudioThreadAfterARestore)
{
    // An LV2 host keeps its own control values: a restore is not announced to it, as each value
    // would go out from the audio thread, which the framework's LV2 host answers by allocating
    // there. A value the host sets after the restore stays.
    struct AsLv2
    {
        AsLv2() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2); }
        ~AsLv2() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }
    };

    auto original = fixtures::makeProcessor (48000.0, 256);
    original->setCurrentProgram (11);
    fixtures::setParam (*original, "drive", 2.0f);
    const auto blob = savedState (*original);

    // The lambda limits the LV2 setting to the construction: it has ended by the time the
    // processor is returned, while the processor keeps the type it was built with.
    auto reopened = [&]
    {
        const AsLv2 lv2;
        return fixtures::makeProcessor (48000.0, 256);
    }();
    // Without the LV2 type the rest of the test would examine the ordinary restore, which does
    // announce its values.
    ASSERT_EQ (reopened->wrapperType, juce::AudioProcessor::wrapperType_LV2);
    auto* drive = reopened->sessionState().parameterTree().getParameter ("drive");
    // Both processors are on program 11, so the drive of 2 in the blob is a saved edit and
    // programDrive is the value before the restore.
    reopened->setCurrentProgram (11);
    const float programDrive = drive->getValue();
    reopened->setStateInformation (blob.getData(), (int) blob.getSize());

    int notified = 0;
    // Counts each value change reported for the drive, whichever thread reports it.
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        explicit Counter (int& n) : count (n) {}
        void parameterValueChanged (int, float) override { ++count; }
        void parameterGestureChanged (int, bool) override {}
        int& count;
    } counter (notified);

    // Comes before the listener is added, so the host's own change is not counted and only a late
    // announcement of the restore could be.
    drive->setValueNotifyingHost (programDrive);
    drive->addListener (&counter);
    // 4800 samples in blocks of 256 make 19 blocks, the last one shorter, which gives an
    // announcement left waiting by the restore ample chance to go out.
    fixtures::render (*reopened, { std::vector<float> (4800), std::vector<float> (4800) }, 256);
    drive->removeListener (&counter);
    EXPECT_EQ (notified, 0) << "a value set while processing";
    // Also shows that processing does not put the restored drive back over the value the host set
    // later.
    EXPECT_FLOAT_EQ (drive->getValue(), programDrive) << "the host's value stays";
}

TEST (SessionState, EveryParameterReadsBackExactlyWhatWasSaved)
{
    // A host may write any raw value to a switch or a choice (0.13 is still "off"); after a
    // restore, the host must read back exactly what was saved, not the raw value it wrote.
    SatProcessor original;
    setParam (original, "filter", 1.0f);
    setParam (original, "mode", 1.0f);
    const auto blob = savedState (original);
    // Keyed by name because the two processors have parameter objects of their own. The values are
    // normalised, as a host reads them.
    std::map<juce::String, float> saved;
    for (auto* param : original.getParameters())
        saved[param->getName (64)] = param->getValue();

    SatProcessor restored;
    for (auto* param : restored.getParameters())
    {
        // One value near each end and one in the middle, none of which is a resting place of a
        // two-way switch, so a raw value that survives the restore shows up.
        for (float raw : { 0.13f, 0.87f, 0.5f })
        {
            param->setValueNotifyingHost (raw);
            restored.setStateInformation (blob.getData(), (int) blob.getSize());
            // Exact equality on purpose: a restore that only reached the same rounded setting
            // would leave the host reading 0.13 in place of the saved value.
            EXPECT_EQ (param->getValue(), saved[param->getName (64)])
                << param->getName (64) << " after the host wrote " << raw;
        }
    }
}

TEST (SessionState, BlobIsTheFrameworksXmlInBinaryLayout)
{
    SatProcessor p;
    p.setCurrentProgram (3);
    const auto blob = savedState (p);
    const auto* bytes = static_cast<const unsigned char*> (blob.getData());

    // Nine bytes is the least the layout needs: four of magic, four of length and the closing
    // zero. The reads below rely on there being more.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::String ((const char*) bytes, 4), "VC2!");
    // The length counts the XML text alone, without header or closing zero: a blob of 1009 bytes
    // stores 1000.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9u);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    // The text starts after the eight header bytes, and leaving out nine in all keeps the closing
    // zero out of the parsed string.
    const auto xml = juce::parseXML (juce::String::fromUTF8 ((const char*) bytes + 8, (int) blob.getSize() - 9));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "NORVASaturatorState");
    EXPECT_EQ (xml->getStringAttribute ("format"), "2") << "the format's version on the root";
    EXPECT_EQ (xml->getIntAttribute ("preset", -1), 3);
    // The extra element holds the settings of the slot that is not playing. A new parameter raises
    // params::count and the number of children together.
    EXPECT_EQ (xml->getNumChildElements(), (int) params::count + 1) << "a PARAM per parameter and the other slot";
    for (auto* child : xml->getChildIterator())
        EXPECT_TRUE (child->getTagName() == "PARAM" || child->getTagName() == state::otherSlotTag)
            << child->getTagName();
    EXPECT_EQ (xml->getChildByName (state::otherSlotTag)->getNumChildElements(), 9) << "a slot's nine settings";
    // The mix is stored as 60, not as a normalised 0.6, so saved values keep their meaning
    // independently of the normalisation.
    EXPECT_EQ (xml->getChildByAttribute ("id", "mix")->getDoubleAttribute ("value"), 60.0)
        << "values in the parameters' own units";
}

TEST (SessionState, TheFormatIsReadFromTheRootAndNeverStopsARestore)
{
    // A session without a version is from before the root carried one; a later one is read for
    // what this build knows; a version that is no number counts as the first.
    struct Case
    {
        const char* attribute;
        int format;
    };
    // The last three, a word, a negative number and one far too large, all fall back to format 1,
    // while 7 is kept as read.
    const Case cases[] = { { "", 1 },
                           { " format=\"2\"", 2 },
                           { " format=\"7\"", 7 },
                           { " format=\"x\"", 1 },
                           { " format=\"-3\"", 1 },
                           { " format=\"1e9999\"", 1 } };
    SatProcessor p;
    for (const auto& c : cases)
    {
        const auto blob = blobFromXml (juce::String ("<NORVASaturatorState") + c.attribute
                                       + "><PARAM id=\"drive\" value=\"6.5\"/></NORVASaturatorState>");
        // Calls state::restore directly because the format it returns is what the test is about.
        // The tree passed in supplies the current values for parameters the blob does not mention.
        const auto restored =
            state::restore (blob.getData(), (int) blob.getSize(), p.sessionState().parameterTree().copyState());
        // Has to be an ASSERT: the lines below dereference the optional.
        ASSERT_TRUE (restored.has_value()) << c.attribute;
        EXPECT_EQ (restored->format, c.format) << c.attribute;
        // The version is handed back beside the tree, so applying the tree does not put a format
        // property among the parameters.
        EXPECT_FALSE (restored->tree.hasProperty (state::formatProperty))
            << "no parameter tree property: " << c.attribute;
        // Whatever the version says, the drive in the blob still arrives.
        EXPECT_EQ ((double) restored->tree.getChildWithProperty ("id", "drive")["value"], 6.5) << c.attribute;
    }
}

TEST (SessionState, XmlsOwnEntitiesAreRead)
{
    // What the framework writes for the characters XML reserves, and both kinds of reference.
    SatProcessor p;
    // The note attribute means nothing to a restore and is there only to carry the references.
    // This is the counterpart to the broken entities in the malformed cases: refusing every
    // ampersand would pass there and fail here.
    const auto blob = blobFromXml ("<NORVASaturatorState user_preset=\"A &amp; B\"><PARAM id=\"drive\" value=\"6.5\" "
                                   "note=\"&lt;&gt;&quot;&apos;&#65;&#x42;&#10;\"/></NORVASaturatorState>");
    const auto restored =
        state::restore (blob.getData(), (int) blob.getSize(), p.sessionState().parameterTree().copyState());
    ASSERT_TRUE (restored.has_value());
    EXPECT_EQ (restored->userPreset, "A & B");
    EXPECT_EQ ((double) restored->tree.getChildWithProperty ("id", "drive")["value"], 6.5);
}

TEST (SessionState, MalformedInputChangesNothing)
{
    SatProcessor reference;
    // Most cases start from this valid blob and damage one thing, so a refusal can be put down to
    // that damage.
    const auto valid = savedState (reference);
    const auto validXml =
        juce::String::fromUTF8 (static_cast<const char*> (valid.getData()) + 8, (int) valid.getSize() - 9);

    // Overwrites the length field, bytes 4 to 7, in a copy and leaves the text alone. A negative
    // length is stored as its unsigned pattern, so -5 reads back as 4294967291 if taken as
    // unsigned.
    const auto withLength = [&valid] (int length)
    {
        auto b = valid;
        auto* p = static_cast<char*> (b.getData()) + 4;
        juce::uint32 v = (juce::uint32) length;
        std::memcpy (p, &v, 4);
        return b;
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
    };
    std::vector<Case> cases;
    cases.push_back ({ "empty", {} });
    // Exactly the header with no text behind it, so a reader that trusts the length field would
    // run off the end.
    cases.push_back ({ "eight bytes", juce::MemoryBlock (valid.getData(), 8) });
    auto wrongMagic = valid;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    cases.push_back ({ "wrong magic", wrongMagic });
    cases.push_back ({ "zero length", withLength (0) });
    cases.push_back ({ "negative length", withLength (-5) });
    // Claims 100000 bytes but holds half of a real blob. Even with the length cut down to what is
    // there, the XML ends in the middle.
    cases.push_back ({ "length beyond the data, cut mid-tree",
                       juce::MemoryBlock (withLength (100000).getData(), valid.getSize() / 2) });
    cases.push_back ({ "unparsable XML", blobFromXml ("<NORVASaturatorState><PARAM id=\"drive\" value=") });
    cases.push_back ({ "not XML at all", blobFromXml ("drive=9") });
    // The tag is replaced in the opening and the closing tag alike, so the XML stays well formed
    // and only the name can be the reason for refusing it.
    cases.push_back ({ "another root tag", blobFromXml (validXml.replace ("NORVASaturatorState", "SomeOtherPlugin")) });
    cases.push_back ({ "text of zero bytes", blobFromXml ("") });
    // The last argument of replace is ignoreCase, not a limit to the first match, so the text goes
    // in before every PARAM.
    cases.push_back ({ "a processing instruction inside the tree",
                       blobFromXml (validXml.replace ("<PARAM", "<?x?>text<PARAM", false)) });
    // Broken UTF-8 would send the XML reader past the end of the buffer; such text is refused.
    for (const std::string broken : { "\xff", "\xf3\xf3\xf3\xf3", "\xc3", "\xe0\x80\xaf", "\xed\xa0\x80" })
    {
        auto text = validXml.toStdString();
        // The 6 is the length of "<PARAM", so the extra attribute lands inside the first such tag.
        // std::string is used because the bytes have to stay exactly as written.
        text.insert (text.find ("<PARAM") + 6, " x=\"" + broken + "\"");
        cases.push_back ({ "ill-formed UTF-8", blobFromBytes (text) });
    }

    // A broken character reference sends the framework's XML reader past the end of its text
    // (found by fuzzing); a document type could define entities that expand to one.
    for (const char* entity :
         { "&#x", "&#x;", "&#xZ;", "&#;", "&#12", "&#x123456789;", "&#1234567890123;", "&bogus;", "&", "&#X41;" })
        cases.push_back (
            { "a broken entity",
              blobFromXml (validXml.replace ("<PARAM", juce::String ("<PARAM x=\"") + entity + "\"", false)) });
    // Appended after the closing root tag, so the reference is the last thing in the text and
    // nothing follows that could end it.
    cases.push_back ({ "a broken entity at the end", blobFromBytes (validXml.toStdString() + "&#x") });
    // Only the opening tag matches, since the closing one has a slash after the bracket, so the
    // document type lands once, in front of the root.
    cases.push_back ({ "a document type",
                       blobFromXml (validXml.replace ("<NORVASaturatorState",
                                                      "<!DOCTYPE a [<!ENTITY e \"&#x\">]><NORVASaturatorState")) });

    // Each case gets a processor of its own, so one blob that did change something cannot spoil
    // the cases after it.
    for (auto& c : cases)
    {
        SatProcessor p;
        // The program is chosen first and then edited, so a restore that reloads the preset would
        // show in the snapshot and one that drops it would show in the index.
        p.setCurrentProgram (11);
        setAllAwayFromDefaults (p);
        const auto before = snapshot (p);
        p.setStateInformation (c.blob.getData(), (int) c.blob.getSize());
        EXPECT_EQ (snapshot (p), before) << c.what;
        EXPECT_EQ (p.sessionState().presetBank().current(), 11) << c.what;
    }
}

TEST (SessionState, AcceptsAnyCaseOfTheRootTagAndKeepsMissingParameters)
{
    SatProcessor source;
    setAllAwayFromDefaults (source);
    const auto blob = savedState (source);
    auto xml = juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);

    SatProcessor lower;
    // Changes both the opening and the closing tag, without which the XML would not parse at all.
    const auto lowerBlob = blobFromXml (xml.replace ("NORVASaturatorState", "norvasaturatorstate"));
    lower.setStateInformation (lowerBlob.getData(), (int) lowerBlob.getSize());
    EXPECT_EQ (snapshot (lower), snapshot (source)) << "lower-case root tag";
    const auto again = savedState (lower);
    // The saved tag does not come from the blob that was read, so the lower-case spelling does not
    // spread to the next save.
    EXPECT_TRUE (juce::String::fromUTF8 (static_cast<const char*> (again.getData()) + 8, (int) again.getSize() - 9)
                     .contains ("<NORVASaturatorState"))
        << "saved again in the product's spelling";

    // Without a "drive" child the drive keeps whatever it had.
    auto parsed = juce::parseXML (xml);
    // The true deletes the element as well as unlinking it; the parent no longer owns it after
    // this call.
    parsed->removeChildElement (parsed->getChildByAttribute ("id", "drive"), true);
    SatProcessor partial;
    // 4.44 differs from the 7.25 in the source, so the check below can tell a kept drive from a
    // restored one.
    setParam (partial, "drive", 4.44f);
    const auto partialBlob = blobFromXml (parsed->toString (juce::XmlElement::TextFormat().singleLine()));
    partial.setStateInformation (partialBlob.getData(), (int) partialBlob.getSize());
    EXPECT_FLOAT_EQ (partial.sessionState().parameterTree().getRawParameterValue ("drive")->load(), 4.44f);
    // The bias comes from the blob, which shows that one missing child does not cause the whole
    // session to be refused.
    EXPECT_FLOAT_EQ (partial.sessionState().parameterTree().getRawParameterValue ("bias")->load(), 1.5f);
}

TEST (SessionState, ARepeatedAttributeRestoresTheSameWayEveryTime)
{
    SatProcessor source;
    const auto blob = savedState (source);
    auto xml = juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
    // Relies on the exact way a default output of 0 is saved. If that spelling changes, nothing is
    // replaced, which the ASSERT below catches.
    xml = xml.replace ("id=\"output\" value=\"0.0\"", "id=\"output\" value=\"-6.0\" value=\"3.0\"");
    ASSERT_TRUE (xml.contains ("value=\"-6.0\" value=\"3.0\""));

    SatProcessor first;
    const auto damaged = blobFromXml (xml);
    first.setStateInformation (damaged.getData(), (int) damaged.getSize());
    EXPECT_FLOAT_EQ (first.sessionState().parameterTree().getRawParameterValue ("output")->load(), -6.0f)
        << "the first value wins";

    SatProcessor second;
    // Saving writes from the restored state and not from the damaged text, so a second restore has
    // no repeated attribute to choose from.
    const auto resaved = savedState (first);
    second.setStateInformation (resaved.getData(), (int) resaved.getSize());
    EXPECT_FLOAT_EQ (second.sessionState().parameterTree().getRawParameterValue ("output")->load(), -6.0f)
        << "and stays after saving again";
}

TEST (SessionState, AForeignPresetIndexIsNeverUsedToIndexTheList)
{
    // Past the end, far past it, negative, not a number, and a number with an exponent.
    for (auto index : { "22", "999", "-7", "abc", "1e9" })
    {
        SatProcessor p;
        auto state = p.sessionState().parameterTree().copyState();
        // The index is set as text so that it reaches the XML exactly as written, including the
        // ones no integer could hold.
        state.setProperty ("preset", index, nullptr);
        const auto blob = blobFromXml (state.createXml()->toString (juce::XmlElement::TextFormat().singleLine()));
        p.setStateInformation (blob.getData(), (int) blob.getSize());

        const int program = p.getCurrentProgram();
        // A host expects a program number within the list, so getCurrentProgram has to give one
        // even when the preset bank's own index is -1.
        EXPECT_TRUE (program >= 0 && program < p.getNumPrograms())
            << "stored index " << index << " reported as " << program;
        // An index the bank does not know may be kept, but asking for its name must give an empty
        // string and not read outside the list.
        EXPECT_TRUE (p.getProgramName (p.sessionState().presetBank().current()).isEmpty()
                     || p.sessionState().presetBank().isValid (p.sessionState().presetBank().current()))
            << index;
        if (juce::String (index).startsWith ("-"))
        {
            EXPECT_EQ (p.sessionState().presetBank().current(), -1)
                << "a negative index is none, as it saves: " << index;
        }
    }
}

TEST (SessionState, HostileNumbersKeepTheCurrentValueAndTheSoundFinite)
{
    // Values that are not plain decimal numbers within range never reach a parameter, and no
    // text of the blob reaches the framework's number parsing (whose exponent overflows).
    const std::string hostile[] = { "nan",
                                    "NaN",
                                    "-inf",
                                    "inf",
                                    "1e99999",
                                    "-3.E8888888888888888888885",
                                    std::string (300, '9'),
                                    "0." + std::string (400, '1'),
                                    "0x1p3",
                                    "0X10",
                                    "",
                                    " ",
                                    "-",
                                    "+",
                                    ".",
                                    "1e",
                                    "e5",
                                    "1.2.3",
                                    "3 4",
                                    "1,5",
                                    "\xef\xbc\x93" };
    const auto minimalExponent =
        blobFromXml ("<NORVASaturatorState><PARAM id=\"output\" value=\"-3.E8888888888888888888885\"/>"
                     "</NORVASaturatorState>");
    for (const auto& text : hostile)
    {
        SatProcessor p;
        setAllAwayFromDefaults (p);
        const auto before = snapshot (p);
        // Covers two continuous values, a choice and a switch. Nothing may change in any of the
        // four rounds, so one snapshot taken before them serves all.
        for (const char* id : { "drive", "output", "mode", "filter" })
        {
            // fromUTF8 is needed because not all of the texts are plain ASCII.
            const auto blob = blobFromXml (juce::String ("<NORVASaturatorState><PARAM id=\"") + id + "\" value=\""
                                           + juce::String::fromUTF8 (text.c_str()) + "\"/></NORVASaturatorState>");
            p.setStateInformation (blob.getData(), (int) blob.getSize());
            EXPECT_EQ (snapshot (p), before) << id << "=\"" << text << "\"";
        }
    }

    // Numbers outside a parameter's range are refused the same way, not clamped, and so are
    // choices and switches between their whole values.
    const std::pair<const char*, const char*> outOfRange[] = {
        { "drive", "15" }, { "drive", "-0.5" }, { "output", "24.5" }, { "output", "-1e3" },
        { "mode", "3" },   { "mode", "-1" },    { "filter", "2" },    { "mix", "100.1" },
        { "mode", "1.5" }, { "mode", "0.2" },   { "filter", "0.5" },  { "compare", "0.9" }
    };
    for (auto [id, text] : outOfRange)
    {
        SatProcessor p;
        setAllAwayFromDefaults (p);
        const auto before = snapshot (p);
        const auto blob = blobFromXml (juce::String ("<NORVASaturatorState><PARAM id=\"") + id + "\" value=\"" + text
                                       + "\"/></NORVASaturatorState>");
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        // Clamping would be visible here: a drive of 15 would move the setting up from 7.25, while
        // a refusal leaves it there.
        EXPECT_EQ (snapshot (p), before) << id << "=" << text;
    }

    SatProcessor p;
    // A value other than the default, so that neither a reset to 0 nor a clamp to the end of the
    // range could pass.
    setParam (p, "output", -4.0f);
    p.setStateInformation (minimalExponent.getData(), (int) minimalExponent.getSize());
    EXPECT_FLOAT_EQ (p.sessionState().parameterTree().getRawParameterValue ("output")->load(), -4.0f);

    // Plain numbers in range, with sign, exponent and spaces around, are taken.
    const std::pair<const char*, float> accepted[] = { { "7", 7.0f },       { "+2.5", 2.5f }, { "65e-1", 6.5f },
                                                       { " 4.25 ", 4.25f }, { "0", 0.0f },    { "10.000", 10.0f } };
    // The same processor takes all of them in turn, and neighbouring values differ, so a text that
    // was refused would leave the previous number behind: " 4.25 " would read 6.5, the value of
    // 65e-1.
    for (auto [text, value] : accepted)
    {
        const auto blob = blobFromXml (juce::String ("<NORVASaturatorState><PARAM id=\"drive\" value=\"") + text
                                       + "\"/></NORVASaturatorState>");
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_FLOAT_EQ (p.sessionState().parameterTree().getRawParameterValue ("drive")->load(), value) << text;
    }
}

TEST (SessionState, ANotANumberDriveSessionPlaysFiniteAudio)
{
    auto p = fixtures::makeProcessor (48000.0, 512);
    setParam (*p, "drive", 4.0f);
    const auto blob = blobFromXml ("<NORVASaturatorState><PARAM id=\"drive\" value=\"nan\"/></NORVASaturatorState>");
    p->setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (p->sessionState().parameterTree().getRawParameterValue ("drive")->load(), 4.0f)
        << "the drive is unchanged";

    // And should a host force a non-finite value into a parameter anyway, the audio stays finite.
    const auto tone = fixtures::sine (440.0, 48000.0, 48000, 0.5f);
    // Stores into the raw value directly, past the range conversion a normal parameter change goes
    // through, so the processor has to cope with it by itself.
    p->sessionState().parameterTree().getRawParameterValue ("drive")->store (std::numeric_limits<float>::quiet_NaN());
    p->sessionState().parameterTree().getRawParameterValue ("output")->store (std::numeric_limits<float>::infinity());
    p->sessionState().parameterTree().getRawParameterValue ("mix")->store (-std::numeric_limits<float>::infinity());
    const auto out = fixtures::render (*p, { tone, tone }, 512);
    for (const auto& channel : out)
        for (float x : channel)
            ASSERT_TRUE (std::isfinite (x));
    // Silence is finite too, so the level is checked as well. The second half is used to leave out
    // the start of playback.
    EXPECT_GT (fixtures::rms (out[0], 24000), 0.01f) << "still sounding";
}

TEST (SessionState, RestoreIsAPureFunctionOfTheBlobAndTheCurrentTree)
{
    SatProcessor source;
    source.setCurrentProgram (3);
    setAllAwayFromDefaults (source);
    const auto blob = savedState (source);

    SatProcessor target;
    // copyState gives a separate tree, which the comparison below needs: a shared one would change
    // along with the processor and always match.
    const auto current = target.sessionState().parameterTree().copyState();
    const auto restored = state::restore (blob.getData(), (int) blob.getSize(), current);
    ASSERT_TRUE (restored.has_value());
    // The index survives although the settings were edited after the program was chosen.
    EXPECT_EQ (restored->presetIndex, 3);
    EXPECT_FALSE (restored->tree.hasProperty ("preset")) << "the index travels beside the tree";
    // Since current was taken before the call, a difference would mean that the restore had
    // altered either its argument or the processor.
    EXPECT_TRUE (current.isEquivalentTo (target.sessionState().parameterTree().copyState()))
        << "restoring alone changes nothing";
    for (const auto& spec : params::table())
    {
        const auto value = restored->tree.getChildWithProperty ("id", spec.id)["value"];
        // Text here would leave the conversion to the framework's number parser, which this format
        // keeps blob text away from.
        EXPECT_TRUE (value.isDouble()) << spec.id << ": values arrive as numbers";
        EXPECT_FLOAT_EQ ((float) (double) value,
                         source.sessionState().parameterTree().getRawParameterValue (spec.id)->load())
            << spec.id;
    }

    const auto again = state::restore (blob.getData(), (int) blob.getSize(), current);
    EXPECT_TRUE (again->tree.isEquivalentTo (restored->tree)) << "same inputs, same result";
    // Eight bytes is too short to be a session, and the answer is an empty optional, not a tree
    // with the current values.
    EXPECT_FALSE (state::restore (blob.getData(), 8, current).has_value());
}

TEST (SessionState, OnlyTheFirstChildNamingAParameterCounts)
{
    // The framework would read every child naming a parameter, of any element type, the last
    // one winning (and parse its text); the first is kept, as for repeated attributes.
    SatProcessor p;
    const auto blob = blobFromXml (
        "<NORVASaturatorState><PARAM id=\"bias\" value=\"2.5\"/>"
        "<PARAM id=\"bias\" value=\"7.0\"/><OTHER id=\"bias\" value=\"1e99999999999\"/></NORVASaturatorState>");
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    // 7.0 would mean that the last PARAM won; the value of the OTHER element must not be parsed at
    // all.
    EXPECT_FLOAT_EQ (p.sessionState().parameterTree().getRawParameterValue ("bias")->load(), 2.5f);

    const auto saved = savedState (p);
    const auto xml = juce::parseXML (
        juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9));
    ASSERT_NE (xml, nullptr);
    int biasChildren = 0;
    // Visits direct children of the root only, so a bias among the waiting slot's settings, nested
    // inside that slot's element, is not counted.
    for (auto* child : xml->getChildIterator())
        biasChildren += child->getStringAttribute ("id") == "bias" ? 1 : 0;
    EXPECT_EQ (biasChildren, 1) << "saved again with one child per parameter";
}
