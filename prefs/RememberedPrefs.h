#ifndef QUILLFEN_PREFS_REMEMBEREDPREFS_H
#define QUILLFEN_PREFS_REMEMBEREDPREFS_H

#include <vector>

#include <wx/string.h>

class Preferences;

// The preferences kept from one run to the next: the colour ramp preset, its class rule
// and direction, the background,
// the tree layers' scale, the View menu's North Up and True Proportions, the ticked layers
// and the main window's place. The other
// colour settings last for one run.
// "$XDG_CONFIG_HOME/quillfen/settings.conf", or under "$HOME/.config" without it.
wxString RememberedPrefsFile();
// Reads what the file holds into prefs; a missing or unreadable file changes nothing.
void LoadRememberedPrefs(Preferences& prefs, const wxString& file);
void SaveRememberedPrefs(Preferences& prefs, const wxString& file);

// The layer check boxes that were ticked when the program last closed, by their labels.
struct RememberedLayers {
    // False when the file records no layers at all (the first run): the program then
    // picks layers of its own rather than show an empty map.
    bool recorded = false;
    std::vector<wxString> plotLayers;  // labels of the ticked "Plot Layers"
    std::vector<wxString> stemLayers;  // labels of the ticked "Individual Stem Layers"
};
// Blank entries are dropped; labels no layer has are kept and ignored by the caller.
RememberedLayers LoadRememberedLayers(const wxString& file);
// Writes the two lists, leaving the file's other settings as they were.
void SaveRememberedLayers(const RememberedLayers& layers, const wxString& file);

// The main window's place on screen when it last closed (position and size, without the
// legend column, which comes and goes with the layers).
// Screen pixels, as the windows give them; the settings need no GUI toolkit to keep them.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};
struct RememberedPlace {
    bool recorded = false;  // false on a first run, or when the record is damaged
    ScreenRect rect;
};
RememberedPlace LoadRememberedPlace(const wxString& file);
// Writes the place, leaving the file's other settings as they were.
void SaveRememberedPlace(const ScreenRect& rect, const wxString& file);

#endif
