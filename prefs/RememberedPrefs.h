#ifndef QUILLFEN_PREFS_REMEMBEREDPREFS_H
#define QUILLFEN_PREFS_REMEMBEREDPREFS_H

#include <wx/string.h>

class Preferences;

// The preferences kept from one run to the next: only the colour ramp preset. The other
// colour settings last for one run.
// "$XDG_CONFIG_HOME/quillfen/settings.conf", or under "$HOME/.config" without it.
wxString RememberedPrefsFile();
// Reads what the file holds into prefs; a missing or unreadable file changes nothing.
void LoadRememberedPrefs(Preferences& prefs, const wxString& file);
void SaveRememberedPrefs(Preferences& prefs, const wxString& file);

#endif
