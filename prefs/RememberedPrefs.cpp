#include "prefs/RememberedPrefs.h"

#include <memory>

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "prefs/Preferences.h"

namespace {

const char kRampPresetKey[] = "/Colors/RampPreset";

std::unique_ptr<wxFileConfig> OpenConfig(const wxString& file) {
    // A damaged file must not raise the toolkit's error popup; it reads as empty.
    wxLogNull quiet;
    return std::unique_ptr<wxFileConfig>(
        new wxFileConfig(wxEmptyString, wxEmptyString, file, wxEmptyString, wxCONFIG_USE_LOCAL_FILE));
}

}  // namespace

wxString RememberedPrefsFile() {
    wxString base;
    if (!wxGetEnv("XDG_CONFIG_HOME", &base) || base.empty()) base = wxGetHomeDir() + "/.config";
    return base + "/quillfen/settings.conf";
}

void LoadRememberedPrefs(Preferences& prefs, const wxString& file) {
    if (!wxFileName::FileExists(file)) return;
    std::unique_ptr<wxFileConfig> config = OpenConfig(file);
    wxString preset;
    if (config->Read(kRampPresetKey, &preset) && !preset.empty()) prefs.SetRampPreset(preset);
}

void SaveRememberedPrefs(Preferences& prefs, const wxString& file) {
    wxLogNull quiet;
    wxFileName::Mkdir(wxFileName(file).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    std::unique_ptr<wxFileConfig> config = OpenConfig(file);
    config->Write(kRampPresetKey, prefs.GetRampPreset());
    config->Flush();
}
