/*
 * Checks that display settings start from fixed defaults, are held unchanged, and come back from
 * the settings file. The file tests save from one object, load into a fresh one and compare, so
 * nothing can pass merely because it was still in memory. Colours, ticked layers and the window's
 * place share one settings file, and saving one must leave the others as they were. Damaged or
 * hand-edited files are written directly as text and read through the same load functions.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "prefs/Preferences.h"
#include "prefs/RememberedPrefs.h"
#include "tests/common/TempDir.h"

// The file tests below lean on these values: a setting that could not be read from the file is
// expected to show its default from here.
TEST(Preferences, DefaultsOfAFreshStart) {
    Preferences prefs;
    EXPECT_FALSE(prefs.GetUseCustomColors());
    EXPECT_EQ(prefs.GetLowColor(), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(prefs.GetHighColor(), (Rgba{255, 0, 0, 255}));
    EXPECT_FALSE(prefs.GetSmoothGradient());
    EXPECT_EQ(prefs.GetColorSteps(), 5);
    EXPECT_EQ(prefs.GetBackground(), MapBackground::Black);
    EXPECT_EQ(prefs.GetTreeScale(), TreeScale::Own);
}

// The background and the tree scale come back as saved; a value the file holds that names no
// choice (a hand edit, a newer program) leaves the setting as it was.
TEST(RememberedPrefsFile, BackgroundAndTreeScaleComeBackAndUnknownNamesAreIgnored) {
    TempDir dir;
    const wxString file = wxString::FromUTF8(dir.File("quillfen/settings.conf").c_str());
    Preferences chosen;
    chosen.SetBackground(MapBackground::White);
    chosen.SetTreeScale(TreeScale::Common);
    // This save has to come before the raw writes below, because std::ofstream does not create a
    // missing quillfen folder.
    SaveRememberedPrefs(chosen, file);
    Preferences nextRun;
    LoadRememberedPrefs(nextRun, file);
    EXPECT_EQ(nextRun.GetBackground(), MapBackground::White);
    EXPECT_EQ(nextRun.GetTreeScale(), TreeScale::Common);

    // Spaces around a value are dropped, so " white " is read as white. Letter case counts, so
    // "White" names no choice and the background stays Black. The last case has no TreeScale line
    // at all, which also leaves the default.
    struct Case {
        const char* text;
        MapBackground background;
        TreeScale scale;
    } cases[] = {
        {"[Colors]\nBackground=purple\nTreeScale=shared\n", MapBackground::Black, TreeScale::Own},
        {"[Colors]\nBackground= white \nTreeScale=common\n", MapBackground::White, TreeScale::Common},
        {"[Colors]\nBackground=White\n", MapBackground::Black, TreeScale::Own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        {
            // The inner block closes the stream, so the text is on disk before the load below
            // opens the file.
            std::ofstream out(dir.File("quillfen/settings.conf"), std::ios::trunc);
            out << c.text;
        }
        // A new object for each case, so a value left by the case before cannot pass for a
        // default.
        Preferences read;
        LoadRememberedPrefs(read, file);
        EXPECT_EQ(read.GetBackground(), c.background);
        EXPECT_EQ(read.GetTreeScale(), c.scale);
    }
}

// The class rule and the ramp's direction come back as saved, like the ramp preset; a name
// no rule has leaves the rule as it was.
TEST(RememberedPrefsFile, ClassRuleAndReversedRampComeBack) {
    TempDir dir;
    const wxString file = wxString::FromUTF8(dir.File("quillfen/settings.conf").c_str());
    Preferences fresh;
    EXPECT_EQ(fresh.GetClassRule(), ClassRule::Equal);
    EXPECT_FALSE(fresh.GetReverseRamp());
    // The default rule comes last on purpose of the check: by then the file holds Log and a
    // reversed ramp, so the final save must write the defaults over them. A save that skipped
    // default values would bring back Log.
    for (ClassRule rule : {ClassRule::Quantile, ClassRule::Log, ClassRule::Equal}) {
        Preferences chosen;
        chosen.SetClassRule(rule);
        chosen.SetReverseRamp(rule != ClassRule::Equal);
        SaveRememberedPrefs(chosen, file);
        Preferences nextRun;
        LoadRememberedPrefs(nextRun, file);
        EXPECT_EQ(nextRun.GetClassRule(), rule) << ClassRuleName(rule);
        EXPECT_EQ(nextRun.GetReverseRamp(), rule != ClassRule::Equal);
    }
    {
        std::ofstream out(dir.File("quillfen/settings.conf"), std::ios::trunc);
        out << "[Colors]\nClasses=jenks\nReverseRamp=1\n";
    }
    Preferences read;
    // Log is set first because it is not the default: a load that reset the rule on an unknown
    // name would give Equal. The ramp's direction in the same file is still read, so one bad name
    // does not stop the rest.
    read.SetClassRule(ClassRule::Log);
    LoadRememberedPrefs(read, file);
    EXPECT_EQ(read.GetClassRule(), ClassRule::Log);
    EXPECT_TRUE(read.GetReverseRamp());
}

TEST(Preferences, StoresWhatItIsGiven) {
    Preferences prefs;
    // The setter neither clamps nor refuses, so 0 and -3 come back as given, and code that uses
    // the step count must cope with them.
    for (int steps : {0, -3, 12}) {
        prefs.SetColorSteps(steps);
        EXPECT_EQ(prefs.GetColorSteps(), steps);
    }
    prefs.SetUseCustomColors(true);
    prefs.SetSmoothGradient(true);
    prefs.SetLowColor(Rgba{1, 2, 3, 4});
    // Given three values, the colour is opaque: its alpha is 255, as checked below.
    prefs.SetHighColor(Rgba{250, 251, 252});
    EXPECT_TRUE(prefs.GetUseCustomColors());
    EXPECT_TRUE(prefs.GetSmoothGradient());
    EXPECT_EQ(prefs.GetLowColor(), (Rgba{1, 2, 3, 4}));
    EXPECT_EQ(prefs.GetHighColor(), (Rgba{250, 251, 252, 255}));
}

// The ticked layers kept between runs: every label comes back as it was written, in its
// group, and the file's other settings stay.
TEST(RememberedLayersFile, RoundTripKeepsLabelsGroupsAndOtherSettings) {
    TempDir dir;
    const wxString file = wxString::FromUTF8(dir.File("quillfen/settings.conf").c_str());
    EXPECT_FALSE(LoadRememberedLayers(file).recorded) << "no file: nothing recorded yet";

    Preferences cividis;
    cividis.SetRampPreset("cividis");
    SaveRememberedPrefs(cividis, file);
    EXPECT_FALSE(LoadRememberedLayers(file).recorded) << "other settings only";

    struct Case {
        std::vector<wxString> plot, stem;
    };
    // The cases are saved one after another into the same file. The second must clear the labels
    // of the first and still count as recorded, which is what tells "nothing ticked" from "never
    // saved". The third holds a letter beyond ASCII, quotes, a backslash, an equals sign and a
    // hash, which have to survive the file's own syntax.
    const Case cases[] = {
        {{"# of Trees Drawing (blocks)", "Stem Map (Plain)", "Scale"}, {"Nitrogen Uptake (Cloud)"}},
        {{}, {}},  // nothing ticked is a record too
        {{wxString::FromUTF8("B\xC3\xA4ume = \"alle\" \\ #1")}, {}},
    };
    for (const Case& c : cases) {
        RememberedLayers written;
        written.plotLayers = c.plot;
        written.stemLayers = c.stem;
        SaveRememberedLayers(written, file);
        RememberedLayers read = LoadRememberedLayers(file);
        EXPECT_TRUE(read.recorded);
        EXPECT_EQ(read.plotLayers, c.plot);
        EXPECT_EQ(read.stemLayers, c.stem);
    }
    Preferences nextRun;
    LoadRememberedPrefs(nextRun, file);
    EXPECT_EQ(nextRun.GetRampPreset(), "cividis");
}

TEST(RememberedPlaceFile, RoundTripKeepsOtherSettingsAndAPartOrImpossibleRecordIsNone) {
    TempDir dir;
    const wxString file = wxString::FromUTF8(dir.File("quillfen/settings.conf").c_str());
    EXPECT_FALSE(LoadRememberedPlace(file).recorded) << "no file: a first run";
    Preferences cividis;
    cividis.SetRampPreset("cividis");
    SaveRememberedPrefs(cividis, file);
    // A negative position is valid and must come back; only the size has to be positive.
    const ScreenRect place{-1200, 40, 900, 700};  // a display left of the primary one
    SaveRememberedPlace(place, file);
    const RememberedPlace read = LoadRememberedPlace(file);
    EXPECT_TRUE(read.recorded);
    EXPECT_EQ(read.rect, place);
    Preferences nextRun;
    LoadRememberedPrefs(nextRun, file);
    EXPECT_EQ(nextRun.GetRampPreset(), "cividis");

    // One bad value makes the whole record count as none, even when the other three are good. The
    // two long numbers do not fit a 32-bit integer, whose range ends at 2147483647 and
    // -2147483648, so they must be refused and not wrapped or cut to some other place.
    const char* damaged[] = {
        "[Window]\nX=10\nY=10\nWidth=800\n",                  // no height
        "[Window]\nX=10\nY=10\nWidth=0\nHeight=600\n",        // no width
        "[Window]\nX=10\nY=10\nWidth=-800\nHeight=600\n",
        "[Window]\nX=ten\nY=10\nWidth=800\nHeight=600\n",
        "[Window]\nX=10\nY=10\nWidth=99999999999\nHeight=600\n",
        "[Window]\nX=-99999999999\nY=10\nWidth=800\nHeight=600\n",
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        {
            std::ofstream out(dir.File("quillfen/settings.conf"), std::ios::trunc);
            out << text;
        }
        EXPECT_FALSE(LoadRememberedPlace(file).recorded);
    }
}
