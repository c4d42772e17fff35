// The ticked layers outlive the program: a first run ticks a map of its own, later runs
// tick what was ticked when the program closed, and a damaged record is read as far as it
// makes sense.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <wx/checkbox.h>

#include "prefs/Preferences.h"
#include "prefs/RememberedPrefs.h"
#include "tests/app/LoadFixture.h"

namespace {

const std::vector<std::string> kFirstRun = {"Total Nitrogen Uptake (blocks)", "Stem Map (Plain)", "Scale"};

class RememberedLayersTest : public LoadingTest {
protected:
    // Starts with whatever the test's configuration folder holds (nothing: a first run).
    void SetUp() override { StartTall(); }
    // Tall enough for every layer box to be clicked.
    void StartTall() {
        Start();
        window->SetSize(900, 1000);
        ASSERT_TRUE(Settle(window));
    }
    // Closes the window as a user does (the close event, not a plain destroy).
    void CloseWindow() {
        wxWeakRef<wxWindow> alive(window);
        window->Close();
        ASSERT_TRUE(SpinUntil([&] { return !alive; }));
        window = nullptr;
    }
    void Restart() {
        CloseWindow();
        StartTall();
    }
    std::vector<std::string> Ticked(int group) {
        std::vector<std::string> labels;
        // Registration order, which is the order on screen.
        for (const LayerCatalogueEntry& entry : kLayerCatalogue)
            if (entry.group == group && Box(entry.bit, entry.group)->GetValue()) labels.push_back(entry.label);
        return labels;
    }
    void ClickBox(wxCheckBox* box) {
        const bool before = box->GetValue();
        mouse.Click(box, 8, box->GetClientSize().y / 2);
        ASSERT_TRUE(SpinUntil([&] { return box->GetValue() != before; })) << box->GetLabel();
    }
    std::string SettingsFile() { return std::string(RememberedPrefsFile().utf8_str()); }

    TempDir configHome;
    ScopedConfigHome scopedConfig{configHome.Path()};
    Mouse mouse;
};

TEST_F(RememberedLayersTest, AFirstRunTicksUptakeBlocksStemsAndScaleAndShowsAMap) {
    EXPECT_FALSE(wxFileExists(RememberedPrefsFile()));
    EXPECT_EQ(Ticked(1), kFirstRun);
    EXPECT_TRUE(Ticked(2).empty());
    // Ticked quietly: these are no user's choices.
    EXPECT_EQ(CountOf(Run(), "Layer selected: Scale"), 0);

    ASSERT_TRUE(Load(NewPlot("plot.db")));
    // Blocks, plain stems and scale, then the highlight: a map, not a black canvas.
    ASSERT_EQ(Shown().size(), 4u);
    for (size_t k = 0; k < 3; ++k) EXPECT_GT(OpaquePixels(Shown()[k]), 0) << "layer " << k;
}

TEST_F(RememberedLayersTest, TheLayersTickedAtCloseAreTickedAtTheNextStart) {
    // Another remembered setting shares the file and must survive the layers' writes.
    Preferences viridis;
    viridis.SetRampPreset("viridis");
    SaveRememberedPrefs(viridis, RememberedPrefsFile());

    ClickBox(Box(16, 1));   // "Stem Map (Plain)" off
    ClickBox(Box(128, 1));  // "Stem Labels" on
    ClickBox(Box(4, 2));    // "Nitrogen Uptake (Cloud)" on
    // Written at once, not only at the close.
    RememberedLayers written = LoadRememberedLayers(RememberedPrefsFile());
    EXPECT_TRUE(written.recorded);
    EXPECT_EQ(written.plotLayers,
              (std::vector<wxString>{"Total Nitrogen Uptake (blocks)", "Stem Labels", "Scale"}));
    EXPECT_EQ(written.stemLayers, std::vector<wxString>{"Nitrogen Uptake (Cloud)"});

    // A box changed without a click is caught by the close.
    Box(64, 1)->SetValue(true);  // "Stem Map (Crown)"
    Restart();
    EXPECT_EQ(Ticked(1), (std::vector<std::string>{"Total Nitrogen Uptake (blocks)", "Stem Map (Crown)",
                                                   "Stem Labels", "Scale"}));
    EXPECT_EQ(Ticked(2), std::vector<std::string>{"Nitrogen Uptake (Cloud)"});
    Preferences nextRun;
    LoadRememberedPrefs(nextRun, RememberedPrefsFile());
    EXPECT_EQ(nextRun.GetRampPreset(), "viridis");

    // The dataset opens with them: four plot layers and the highlight (no stem selected,
    // so no per-stem cloud yet).
    ASSERT_TRUE(Load(NewPlot("plot.db")));
    EXPECT_EQ(Shown().size(), 5u);

    // Nothing ticked is remembered as such, not taken for a first run.
    for (const Layer& layer : window->GetLayers())
        if (layer.checkBox->GetValue()) ClickBox(layer.checkBox);
    Restart();
    EXPECT_TRUE(Ticked(1).empty());
    EXPECT_TRUE(Ticked(2).empty());
}

TEST_F(RememberedLayersTest, DamagedRecordsAreReadAsFarAsTheyMakeSense) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> plot, stem;
    };
    const std::vector<Case> cases = {
        {"unknown names, blanks, spaces and a name of the other group",
         "[Layers]\nPlot=Scale;No Such Layer;;  Stem Labels  ;Nitrogen Uptake (Cloud);\n"
         "Stem=Nitrogen Uptake (Cloud);Scale\n",
         {"Stem Labels", "Scale"},
         {"Nitrogen Uptake (Cloud)"}},
        {"bytes that are no text", std::string("[Layers]\nPlot=\xff\xfe\x01\x7f junk\nStem=\xc3\n"), {}, {}},
        {"only the per-stem list", "[Layers]\nStem=Nitrogen Uptake (Blocks)\n", {}, {"Nitrogen Uptake (Blocks)"}},
        {"a key without a value, then the key again", "[Layers]\nPlot\nPlot=Scale\n", {"Scale"}, {}},
        {"other settings only: a first run", "[Colors]\nRampPreset=viridis\n", kFirstRun, {}},
        {"no settings file format at all: a first run", std::string("\x00\x01\x02\xff[[[=\n=\n]", 12), kFirstRun, {}},
        {"an empty file: a first run", "", kFirstRun, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CloseWindow();
        { std::ofstream(SettingsFile(), std::ios::binary | std::ios::trunc) << c.file; }
        StartTall();
        EXPECT_EQ(Ticked(1), c.plot);
        EXPECT_EQ(Ticked(2), c.stem);
    }
    // A damaged record is replaced by a sound one at the next change.
    ClickBox(Box(256, 1));
    RememberedLayers written = LoadRememberedLayers(RememberedPrefsFile());
    EXPECT_EQ(written.plotLayers, (std::vector<wxString>{"Total Nitrogen Uptake (blocks)", "Stem Map (Plain)"}));
}

}  // namespace
