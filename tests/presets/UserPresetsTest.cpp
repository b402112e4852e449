/*
 * Takes user presets through their whole life as real files: saved from one processor's bank,
 * found or scanned by a library, and loaded into another processor. Settings travel from
 * currentSettings() through save() to disk, and back through find() or scan() into loadUser(). The
 * fixture gives library tests a folder of their own, which is removed afterwards, while the
 * session test works in the user's default folder and deletes its file itself. Other tests feed
 * the name check and the file parser directly, or swap the write function to imitate a full disk.
 */
#include "presets/UserPresets.h"
#include "common/AtomicFile.h"
#include "state/UndoHistory.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using fixtures::setParam;

namespace
{
// Returns the stored float as it is, so two results can be compared exactly. The id must exist, as
// the tree returns null for an unknown one.
float raw (SatProcessor& p, const char* id)
{
    return p.sessionState().parameterTree().getRawParameterValue (id)->load();
}

/** A library in a folder of its own, removed afterwards. */
struct UserPresetLibrary : ::testing::Test
{
    // Only picks an unused name; nothing is created on disk until something is written. It is
    // declared before the library because the library is constructed from it.
    juce::File folder = juce::File::createTempFile ("-presets");
    presets::UserLibrary library { folder };

    // The test framework runs this even when an ASSERT ends the test body early, so a failing test
    // leaves no folder behind.
    void TearDown() override { folder.deleteRecursively(); }

    // Creates the folder first, since it may not exist yet. The ASSERT needs a void function and
    // returns only from this helper, not from the test that calls it.
    void writeFile (const juce::String& fileName, const juce::String& text)
    {
        folder.createDirectory();
        ASSERT_TRUE (folder.getChildFile (fileName).replaceWithText (text));
    }

    // Keeps the order in which scan() returns the presets, so comparing the result also checks the
    // sorting.
    juce::StringArray names() const
    {
        juce::StringArray result;
        for (const auto& p : library.scan())
            result.add (p.name);
        return result;
    }
};

// Its stored name, x, differs on purpose from the file names it is written under: a scan has to
// list Good.norvapreset as Good.
const char* const validFile = R"(<NORVA_PRESET format="1" name="x"><PARAM id="drive" value="7.5"/></NORVA_PRESET>)";
} // namespace

TEST (UserPresetNames, NamesAFileSystemWouldRefuseAreTurnedDownWithAReason)
{
    struct Case
    {
        const char* name;
        bool ok;
    };
    // The refused names cover path separators and wildcards, control and invisible characters,
    // direction overrides, dots or spaces at the edges, and Windows device names. A no-break space
    // is refused at the end but accepted inside. Device names count in any letter case and with an
    // extension, so lpt9.txt is refused, but only as a whole stem, so Console passes.
    for (const auto& c : { Case { "Fat Bass 2", true },
                           Case { "Vocal (warm) - take 3", true },
                           Case { "Röhre über alles", true },
                           Case { "", false },
                           Case { "AC/DC", false },
                           Case { "back\\slash", false },
                           Case { "a:b", false },
                           Case { "what?", false },
                           Case { "star*", false },
                           Case { "quote\"", false },
                           Case { "<tag>", false },
                           Case { "pipe|", false },
                           Case { "tab\there", false },
                           Case { ".hidden", false },
                           Case { "..", false },
                           Case { "ends with dot.", false },
                           Case { "ends with space ", false },
                           Case { "ends with a no-break space\u00a0", false },
                           Case { "ends with an ideographic space\u3000", false },
                           Case { "zero\u200bwidth", false },
                           Case { "right\u202eto left", false },
                           Case { "isolate\u2066d", false },
                           Case { "byte order\ufeff", false },
                           Case { "C1 \u0085 control", false },
                           Case { "soft\u00adhyphen", false },
                           Case { "non\u00a0breaking inside", true },
                           Case { "\u65e5\u672c\u8a9e\u306e\u30d9\u30fc\u30b9", true },
                           Case { "\u0645\u0631\u062d\u0628\u0627", true },
                           Case { "CON", false },
                           Case { "com1", false },
                           Case { "lpt9.txt", false },
                           Case { "COM0", true },
                           Case { "Console", true } })
    {
        // The literals hold UTF-8, which juce::String's plain char constructor does not expect.
        const auto result = presets::checkName (juce::String::fromUTF8 (c.name));
        EXPECT_EQ (result.wasOk(), c.ok) << "'" << c.name << "'";
        if (! c.ok)
        {
            EXPECT_TRUE (result.getErrorMessage().endsWithChar ('.'))
                << "a sentence for the user: " << result.getErrorMessage();
        }
    }
    // 64 characters is the longest name accepted; 65 is the first length refused.
    EXPECT_TRUE (presets::checkName (juce::String::repeatedString ("a", 64)).wasOk());
    EXPECT_FALSE (presets::checkName (juce::String::repeatedString ("a", 65)).wasOk());
}

TEST_F (UserPresetLibrary, SaveListLoadRenameAndDeleteAPreset)
{
    SatProcessor p;
    // Values such as 7.33 and 61.7 have no exact binary form, so digits lost on the way through
    // the file would show in the exact comparison further down.
    for (auto [id, v] : { std::pair { "drive", 7.33f },
                          { "bias", 2.5f },
                          { "mode", 2.0f },
                          { "filter", 1.0f },
                          { "mix", 61.7f },
                          { "output", -3.3f } })
        setParam (p, id, v);
    const auto saved = p.sessionState().presetBank().currentSettings ("Crunchy Keys");
    // The second argument allows replacing an existing preset; with false, a name already taken is
    // an error.
    ASSERT_TRUE (library.save (saved, false).wasOk());
    EXPECT_TRUE (folder.getChildFile ("Crunchy Keys.norvapreset").existsAsFile());

    // Another instance finds it and gets every value back exactly, each as a gesture.
    SatProcessor other;
    setParam (other, "gain_match", 1.0f);
    const auto found = library.find ("crunchy keys");
    ASSERT_TRUE (found.has_value()) << "names are found in any letter case";
    // Attached after gain match is set, so the recorder starts with the load itself.
    fixtures::HostRecorder host (other);
    other.sessionState().presetBank().loadUser (*found);
    for (auto* id : { "drive", "bias", "mode", "overdrive", "filter", "out_level", "mix", "output" })
        EXPECT_EQ (raw (other, id), raw (p, id)) << id;
    EXPECT_EQ (raw (other, "gain_match"), 1.0f) << "like a factory preset, it leaves gain match alone";
    // Looks at the direct neighbours of every set event, so a begin or end separated from its
    // value by another parameter's event fails as well.
    for (int i = 0; i < host.events.size(); ++i)
        if (host.events[i].endsWith (" set"))
        {
            const auto id = host.events[i].upToFirstOccurrenceOf (" ", false, false);
            EXPECT_EQ (host.events[i - 1], id + " begin") << "each value is a complete gesture, as a host records it";
            EXPECT_EQ (host.events[i + 1], id + " end");
        }
    // Without this, the loop above would pass on an empty list of events.
    EXPECT_TRUE (host.events.contains ("mode set") && host.events.contains ("output set"));
    EXPECT_EQ (other.sessionState().presetBank().current(), -1) << "no factory preset is current";
    EXPECT_EQ (other.sessionState().presetBank().currentUserName(), "Crunchy Keys");
    EXPECT_FALSE (other.sessionState().presetBank().isEdited());
    setParam (other, "drive", 1.0f);
    EXPECT_TRUE (other.sessionState().presetBank().isEdited());

    // A name that is taken is refused unless replacing is asked for (any letter case).
    EXPECT_FALSE (library.save (other.sessionState().presetBank().currentSettings ("CRUNCHY KEYS"), false).wasOk());
    // A different letter case still means the same preset, so the old file has to give way instead
    // of staying beside the new one.
    ASSERT_TRUE (library.save (other.sessionState().presetBank().currentSettings ("Crunchy keys"), true).wasOk());
    EXPECT_EQ (names(), juce::StringArray ({ "Crunchy keys" })) << "replaced, in the letter case it was saved with";
    // Drive comes first in the saved values, and 1.0 is the edit made on the other instance just
    // before.
    EXPECT_FLOAT_EQ (library.find ("Crunchy keys")->values[0].value, 1.0f);

    ASSERT_TRUE (library.save (p.sessionState().presetBank().currentSettings ("Alpha 10"), false).wasOk());
    ASSERT_TRUE (library.save (p.sessionState().presetBank().currentSettings ("alpha 9"), false).wasOk());
    // Numbers compare by value and letter case is ignored: 9 comes before 10, where a plain
    // character comparison would put Alpha 10 first.
    EXPECT_EQ (names(), juce::StringArray ({ "alpha 9", "Alpha 10", "Crunchy keys" })) << "sorted as people sort";

    // The refused renames must leave the source preset where it is, because the successful rename
    // below still needs it.
    EXPECT_FALSE (library.rename ("Crunchy keys", "Alpha 10").wasOk()) << "the new name is taken";
    EXPECT_FALSE (library.rename ("Crunchy keys", "a/b").wasOk());
    EXPECT_FALSE (library.rename ("Nothing", "Something").wasOk());
    EXPECT_FALSE (library.rename ("Crunchy keys", "Keys: soft").wasOk()) << "':' is refused";
    ASSERT_TRUE (library.rename ("Crunchy keys", "Soft Keys").wasOk());
    // The new name matches the preset being renamed when letter case is ignored, so the check for
    // a taken name must not count the preset against itself.
    ASSERT_TRUE (library.rename ("alpha 9", "Alpha 9").wasOk()) << "a change of letter case only";
    EXPECT_EQ (names(), juce::StringArray ({ "Alpha 9", "Alpha 10", "Soft Keys" }));
    // Counts files instead of listed presets, so a leftover that the scan would pass over is
    // caught too.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 3) << "no file left behind";

    ASSERT_TRUE (library.remove ("soft keys").wasOk());
    // The first removal found the preset in another letter case; now it is gone, and removing it
    // again is an error.
    EXPECT_FALSE (library.remove ("Soft Keys").wasOk());
    EXPECT_EQ (names(), juce::StringArray ({ "Alpha 9", "Alpha 10" }));
}

TEST_F (UserPresetLibrary, AReplaceOnAFullDiskFailsWithTheReasonAndKeepsTheOldPreset)
{
    SatProcessor p;
    setParam (p, "drive", 6.5f);
    ASSERT_TRUE (library.save (p.sessionState().presetBank().currentSettings ("My Bass"), false).wasOk());
    const auto file = folder.getChildFile ("My Bass.norvapreset");
    // Narrow permissions are set by hand so that a replacement that did not carry them over would
    // be noticed at the end.
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0600), 0);
    const auto before = file.loadFileAsString();

    // The disk fills up after so many bytes, at the start or in the middle of the file.
    static int bytesLeft;
    // Behaves like POSIX write() on a disk with limited room: it accepts what fits, possibly less
    // than asked, then returns -1 with errno set. The counter is static so that the lambda needs
    // no capture and can be passed as a plain function pointer.
    const auto fullDisk = [] (int, const void*, size_t size) -> ssize_t
    {
        if (bytesLeft <= 0)
        {
            errno = ENOSPC;
            return -1;
        }
        const auto n = std::min ((ssize_t) size, (ssize_t) bytesLeft);
        bytesLeft -= (int) n;
        return n;
    };
    setParam (p, "drive", 1.0f);
    // With 0 the first write fails. With 40 the first 40 bytes are accepted and the next write
    // fails, which leaves a partly written file to clean up.
    for (int room : { 0, 40 })
    {
        bytesLeft = room;
        common::testing::setWriteFunction (fullDisk);
        const auto result = library.save (p.sessionState().presetBank().currentSettings ("My Bass"), true);
        // Put back straight after the save and before any check, so an ASSERT that leaves the test
        // cannot leave the full disk in place for later writes.
        common::testing::setWriteFunction (nullptr);
        EXPECT_FALSE (result.wasOk()) << room << " bytes of room";
        EXPECT_TRUE (result.getErrorMessage().contains ("No space left on device")) << result.getErrorMessage();
        EXPECT_EQ (file.loadFileAsString(), before) << "the old preset is untouched, " << room << " bytes of room";
        ASSERT_TRUE (library.find ("My Bass").has_value());
        // Still the 6.5 of the first save, not the 1.0 that the failed replace tried to store.
        EXPECT_FLOAT_EQ (library.find ("My Bass")->values[0].value, 6.5f);
        // Visible and hidden files are counted separately, so a temporary with a leading dot is
        // caught by the second count.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 1)
            << "nothing but the preset in the folder";
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, ".*"), 0) << "no temporary left behind";
    }

    // With room again, the replace goes through and keeps the file's permissions.
    ASSERT_TRUE (library.save (p.sessionState().presetBank().currentSettings ("My Bass"), true).wasOk());
    EXPECT_FLOAT_EQ (library.find ("My Bass")->values[0].value, 1.0f);
    struct stat info = {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    // The mask keeps the permission bits and drops the file type, which st_mode also holds.
    EXPECT_EQ (info.st_mode & 0777, 0600u) << "a private preset stays private";
}

TEST_F (UserPresetLibrary, BrokenAndForeignFilesAreSkippedAndTheOthersStillListed)
{
    writeFile ("Good.norvapreset", validFile);
    struct Case
    {
        const char* file;
        // A std::string carries its own length, so a text can contain a zero byte; a plain C
        // string would end there.
        std::string text;
    };
    // The texts fail at different stages: wrong structure or root element, no format, values that
    // are not numbers, values out of range or between two steps, bad encoding, and size. The
    // hidden file holds valid text, so only its name can be the cause.
    const std::vector<Case> broken {
        { "Empty.norvapreset", "" },
        { "Text.norvapreset", "drive=7" },
        { "Foreign.norvapreset", R"(<VST3Preset><PARAM id="drive" value="7"/></VST3Preset>)" },
        { "No format.norvapreset", R"(<NORVA_PRESET><PARAM id="drive" value="7"/></NORVA_PRESET>)" },
        { "Word.norvapreset", R"(<NORVA_PRESET format="1"><PARAM id="drive" value="loud"/></NORVA_PRESET>)" },
        { "Nan.norvapreset", R"(<NORVA_PRESET format="1"><PARAM id="drive" value="nan"/></NORVA_PRESET>)" },
        { "Huge exponent.norvapreset",
          R"(<NORVA_PRESET format="1"><PARAM id="bias" value="1e99999999999"/></NORVA_PRESET>)" },
        { "Out of range.norvapreset", R"(<NORVA_PRESET format="1"><PARAM id="output" value="-25"/></NORVA_PRESET>)" },
        { "Between modes.norvapreset", R"(<NORVA_PRESET format="1"><PARAM id="mode" value="1.5"/></NORVA_PRESET>)" },
        { "Half a switch.norvapreset", R"(<NORVA_PRESET format="1"><PARAM id="filter" value="0.5"/></NORVA_PRESET>)" },
        { "Cut short.norvapreset", R"(<NORVA_PRESET format="1"><PARAM id="drive" va)" },
        { "Not UTF-8.norvapreset", "<NORVA_PRESET format=\"1\" name=\"\xff\xfe\"/>" },
        // A zero byte hid what followed it from the UTF-8 check, and a sequence cut short at
        // the end then sent the string reader past the buffer.
        { "Zero byte.norvapreset", std::string (validFile) + std::string (1, '\0') + "\xf0" },
        { "Zero byte only.norvapreset", std::string (validFile) + std::string (1, '\0') },
        // The framework's XML reader never returned from this one: a hostile file in the folder
        // would have hung the editor's menu.
        { "Instruction.norvapreset",
          R"(<NORVA_PRESET format="1"><?x?>text<PARAM id="drive" value="7"/></NORVA_PRESET>)" },
        { "Too big.norvapreset",
          std::string (R"(<NORVA_PRESET format="1">)") + std::string (70000, ' ') + "</NORVA_PRESET>" },
        { ".Hidden.norvapreset", validFile },
    };
    for (const auto& c : broken)
    {
        folder.createDirectory();
        const auto file = folder.getChildFile (c.file);
        // An empty text goes through create(), because replaceWithData with zero bytes deletes the
        // file instead of writing an empty one.
        ASSERT_TRUE (c.text.empty() ? file.create().wasOk() : file.replaceWithData (c.text.data(), c.text.size()));
    }

    // A pipe would block a reader until something writes into it: skipped without opening.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("Pipe.norvapreset").getFullPathName().toRawUTF8(), 0600), 0);

    std::vector<std::pair<juce::File, juce::String>> skipped;
    const auto found = library.scan (&skipped);
    // Has to stop the test when the count is wrong, as the first entry is read next.
    ASSERT_EQ (found.size(), 1u);
    EXPECT_EQ (found[0].name, "Good");
    juce::StringArray skippedNames;
    for (const auto& [file, why] : skipped)
    {
        skippedNames.add (file.getFileName());
        EXPECT_TRUE (why.isNotEmpty()) << file.getFileName();
    }
    // Looks up each file by name, so a broken file dropped without being reported fails here even
    // though the list of good presets is right.
    for (const auto& c : broken)
        EXPECT_TRUE (skippedNames.contains (c.file)) << c.file << " is named among the skipped";
    EXPECT_TRUE (skippedNames.contains ("Pipe.norvapreset"));

    // Reading one directly says what is wrong.
    const auto word = presets::readPresetFile (folder.getChildFile ("Word.norvapreset"));
    EXPECT_FALSE (word.preset.has_value());
    // The message has to name the parameter whose value could not be read, here the drive with the
    // value loud.
    EXPECT_TRUE (word.error.contains ("drive")) << word.error;
}

TEST (UserPresetFiles, ParametersOfALaterVersionArePassedOverAndMissingOnesTakeTheirDefaults)
{
    // Four entries shrink to one: future_knob is unknown, compare is known but never part of a
    // preset, and of the two mix values the first, 40, wins.
    const auto parsed = presets::parsePresetText (R"(<NORVA_PRESET format="3" name="elsewhere">
        <PARAM id="future_knob" value="99"/>
        <PARAM id="compare" value="1"/>
        <PARAM id="mix" value="40"/>
        <PARAM id="mix" value="90"/>
      </NORVA_PRESET>)",
                                                  "From the future");
    ASSERT_TRUE (parsed.preset.has_value()) << parsed.error;
    EXPECT_EQ (parsed.preset->name, "From the future") << "the file's name is the preset's";
    ASSERT_EQ (parsed.preset->values.size(), 1u) << "unknown and never-preset parameters are passed over";
    EXPECT_EQ (parsed.preset->values[0].id, "mix");
    EXPECT_FLOAT_EQ (parsed.preset->values[0].value, 40.0f) << "the first of repeated values counts";

    SatProcessor p;
    // Moved off its default of 3 so that the load has to bring it back; a preset lacking a
    // parameter resets it instead of leaving it as it was.
    setParam (p, "drive", 9.0f);
    setParam (p, "compare", 1.0f);
    p.sessionState().presetBank().loadUser (*parsed.preset);
    EXPECT_FLOAT_EQ (raw (p, "mix"), 40.0f);
    EXPECT_FLOAT_EQ (raw (p, "drive"), 3.0f) << "missing: its default";
    EXPECT_FLOAT_EQ (raw (p, "compare"), 1.0f) << "never set by a preset";

    // What we write reads back to the same values, to the last bit of the float.
    presets::Preset odd { presets::userCategory,
                          "Odd",
                          { { "drive", 1.0f / 3.0f }, { "output", -23.999998f }, { "mix", 0.1f } } };
    const auto back = presets::parsePresetText (presets::presetFileText (odd), "Odd");
    ASSERT_TRUE (back.preset.has_value());
    // Compares exactly, where EXPECT_FLOAT_EQ would allow a few units in the last place. Indexing
    // both lists by k also relies on the parser keeping the order of the file.
    for (size_t k = 0; k < odd.values.size(); ++k)
        EXPECT_EQ (back.preset->values[k].value, odd.values[k].value) << odd.values[k].id;
}

TEST (UserPresetSessions, ASessionNamesItsUserPresetAndUndoPutsTheSelectionBack)
{
    const auto folder = presets::defaultUserFolder();
    SatProcessor p;
    setParam (p, "drive", 8.0f);
    // Replacing is allowed here, so a file left by an earlier run that stopped halfway does not
    // make the save fail.
    ASSERT_TRUE (
        presets::UserLibrary().save (p.sessionState().presetBank().currentSettings ("Session Test"), true).wasOk());
    EXPECT_TRUE (folder.getChildFile ("Session Test.norvapreset").existsAsFile()) << "in the user's folder";

    // Gives undo a factory selection to return to; loading the user preset then clears it.
    p.sessionState().presetBank().load (3);
    p.sessionState().presetBank().loadUser (*presets::UserLibrary().find ("Session Test"));
    // A single undo step has to take back the whole load, the selection as well as the values.
    ASSERT_TRUE (p.sessionState().undoHistory().undo());
    EXPECT_EQ (p.sessionState().presetBank().current(), 3)
        << "undoing a user preset load brings the factory preset back";
    EXPECT_EQ (p.sessionState().presetBank().currentUserName(), "");
    ASSERT_TRUE (p.sessionState().undoHistory().redo());
    EXPECT_EQ (p.sessionState().presetBank().currentUserName(), "Session Test");
    EXPECT_FLOAT_EQ (raw (p, "drive"), 8.0f);

    // The edit comes before the state is taken, so the session stores a bias that differs from the
    // preset's file.
    setParam (p, "bias", 1.0f);
    juce::MemoryBlock state;
    p.getStateInformation (state);

    SatProcessor reopened;
    reopened.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (reopened.sessionState().presetBank().currentUserName(), "Session Test");
    EXPECT_EQ (reopened.sessionState().presetBank().current(), -1);
    EXPECT_EQ (reopened.getCurrentProgram(), 0) << "hosts still see a factory program";
    EXPECT_EQ (reopened.getNumPrograms(), 22) << "and only the factory presets";
    EXPECT_FALSE (reopened.sessionState().presetBank().isEdited())
        << "not known to be edited until the preset's file is read";
    // The session brings back the preset's name, but the edited check needs the values from its
    // file. Once the scanned presets are handed over, the bias of 1.0 has something to differ
    // from.
    reopened.sessionState().presetBank().resolveUser (presets::UserLibrary().scan());
    EXPECT_TRUE (reopened.sessionState().presetBank().isEdited()) << "the bias moved after the load";

    // A name no preset can have is not taken from a session, nor one beside a factory index.
    for (const auto* text : { R"(<NORVASaturatorState user_preset="../../etc/passwd"/>)",
                              R"(<NORVASaturatorState preset="2" user_preset="Session Test"/>)" })
    {
        const auto blob = fixtures::stateBlob (text);
        SatProcessor q;
        q.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (q.sessionState().presetBank().currentUserName(), "") << text;
    }
    // This test does not use the library fixture, so no TearDown removes its file from the default
    // folder.
    folder.getChildFile ("Session Test.norvapreset").deleteFile();
}
