#ifndef QUILLFEN_PREFS_CONFIGFILE_H
#define QUILLFEN_PREFS_CONFIGFILE_H

#include <memory>

#include <wx/fileconf.h>
#include <wx/string.h>

// The file `fileName` in the user's configuration folder: "$XDG_CONFIG_HOME/quillfen/",
// or "$HOME/.config/quillfen/" when XDG_CONFIG_HOME is not set.
wxString UserConfigFile(const wxString& fileName);

// Opens a remembered-settings file; a damaged file reads as empty instead of raising the
// toolkit's error popup.
std::unique_ptr<wxFileConfig> OpenConfigFile(const wxString& file);

#endif
