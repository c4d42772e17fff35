#include "prefs/ConfigFile.h"

#include <wx/debug.h>
#include <wx/log.h>
#include <wx/utils.h>

wxString UserConfigFile(const wxString& fileName) {
    wxString base;
    if (!wxGetEnv("XDG_CONFIG_HOME", &base) || base.empty()) base = wxGetHomeDir() + "/.config";
    return base + "/quillfen/" + fileName;
}

namespace {

// The toolkit's file parser asserts on a line without a name ("=value") instead of
// skipping it, and an assertion shows a dialog at start-up: a damaged settings file is
// read with assertions off.
class AssertionsOff {
public:
    AssertionsOff() : previous(wxSetAssertHandler(nullptr)) {}
    ~AssertionsOff() { wxSetAssertHandler(previous); }
    AssertionsOff(const AssertionsOff&) = delete;
    AssertionsOff& operator=(const AssertionsOff&) = delete;

private:
    wxAssertHandler_t previous;
};

}  // namespace

std::unique_ptr<wxFileConfig> OpenConfigFile(const wxString& file) {
    wxLogNull quiet;
    AssertionsOff parsingDamagedLines;
    return std::unique_ptr<wxFileConfig>(
        new wxFileConfig(wxEmptyString, wxEmptyString, file, wxEmptyString, wxCONFIG_USE_LOCAL_FILE));
}
