#ifndef QUILLFEN_TESTS_RENDER_OPENEDPLOT_H
#define QUILLFEN_TESTS_RENDER_OPENEDPLOT_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <wx/colour.h>
#include <wx/string.h>

#include "prefs/Preferences.h"
#include "render/RenderHelper.h"
#include "support/ProgressMonitor.h"
#include "tests/common/TempDir.h"

// A render helper on a small plot the test writes into a fresh folder, which is also the
// working directory for the logs. The colour preferences a test changes are set back to
// their defaults afterwards.
class OpenedPlotTest : public ::testing::Test {
protected:
    // Writes the plot with `write` as `name` in the folder and opens it.
    void OpenPlot(const char* name, void (*write)(const std::string& path)) {
        if (!gPrefs) gPrefs = new Preferences;
        path = folder.File(name);
        write(path);
        logs.reset(new ScopedWorkingDir(folder.Path()));
        wxString file = wxString::FromUTF8(path.c_str());
        helper.reset(new RenderHelper(file, ProgressMonitor(0, 0)));
        ASSERT_TRUE(helper->IsLoaded()) << helper->GetLoadError();
    }
    void TearDown() override {
        helper.reset();
        gPrefs->SetUseCustomColors(false);
        gPrefs->SetColorSteps(5);
        gPrefs->SetLowColor(Rgba{0, 0, 255});
        gPrefs->SetHighColor(Rgba{255, 0, 0});
        gPrefs->SetRampPreset("blue-red");
        gPrefs->SetSmoothGradient(false);
        gPrefs->SetBackground(MapBackground::Black);
        gPrefs->SetTreeScale(TreeScale::Own);
        gPrefs->SetClassRule(ClassRule::Equal);
        gPrefs->SetReverseRamp(false);
        logs.reset();
    }

    TempDir folder;
    std::string path;
    std::unique_ptr<ScopedWorkingDir> logs;
    std::unique_ptr<RenderHelper> helper;
};

#endif
