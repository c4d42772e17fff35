// Test entry for programs that draw or open windows: a real GUI application must be
// initialised before GTK can create bitmaps, and nothing may open a modal dialog that
// nobody can close (failed assertions, error log popups).
#include <gtest/gtest.h>
#include <wx/wx.h>
#include <wx/log.h>
#include <string>

#include "tests/common/TempDir.h"

namespace {

class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    ADD_FAILURE() << "wx assertion failed at " << file.ToStdString() << ":" << line << " in "
                  << func.ToStdString() << ": " << cond.ToStdString() << " " << msg.ToStdString();
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the cases (as ctest's discovery does) needs no display. InitGoogleTest has
    // taken the option out of argv by now; its flag remembers it.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    // Remembered settings (the recent datasets) go to a home of this run's own.
    TempDir home;
    setenv("HOME", home.Path().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");

    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "Cannot start the GUI toolkit: no X display? Run under xvfb-run.\n");
        return 1;
    }
    wxSetAssertHandler(FailOnAssert);
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxTheApp->CallOnInit();
    int status = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return status;
}
