// Test entry for programs that draw or open windows: a real GUI application must be
// initialised before GTK can create bitmaps, and nothing may open a modal dialog that
// nobody can close (failed assertions, error log popups).
#include <gtest/gtest.h>
#include <wx/wx.h>
#include <wx/log.h>
#include <cstring>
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

bool OnlyListing(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (OnlyListing(argc, argv)) return RUN_ALL_TESTS();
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
