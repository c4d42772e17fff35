#include "prefs/RememberedPrefs.h"

#include <memory>

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "prefs/ConfigFile.h"
#include "prefs/Preferences.h"

namespace {

const char kRampPresetKey[] = "/Colors/RampPreset";

}  // namespace

wxString RememberedPrefsFile() {
    return UserConfigFile("settings.conf");
}

void LoadRememberedPrefs(Preferences& prefs, const wxString& file) {
    if (!wxFileName::FileExists(file)) return;
    std::unique_ptr<wxFileConfig> config = OpenConfigFile(file);
    wxString preset;
    if (config->Read(kRampPresetKey, &preset) && !preset.empty()) prefs.SetRampPreset(preset);
}

void SaveRememberedPrefs(Preferences& prefs, const wxString& file) {
    wxLogNull quiet;
    wxFileName::Mkdir(wxFileName(file).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    std::unique_ptr<wxFileConfig> config = OpenConfigFile(file);
    config->Write(kRampPresetKey, prefs.GetRampPreset());
    config->Flush();
}
