#include "prefs/ConfigFile.h"

#include <wx/log.h>
#include <wx/utils.h>

wxString UserConfigFile(const wxString& fileName) {
    wxString base;
    if (!wxGetEnv("XDG_CONFIG_HOME", &base) || base.empty()) base = wxGetHomeDir() + "/.config";
    return base + "/quillfen/" + fileName;
}

std::unique_ptr<wxFileConfig> OpenConfigFile(const wxString& file) {
    wxLogNull quiet;
    return std::unique_ptr<wxFileConfig>(
        new wxFileConfig(wxEmptyString, wxEmptyString, file, wxEmptyString, wxCONFIG_USE_LOCAL_FILE));
}
