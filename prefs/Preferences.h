#ifndef QUILLFEN_PREFS_PREFERENCES_H
#define QUILLFEN_PREFS_PREFERENCES_H

#include <pthread.h>

#include <wx/string.h>

#include "prefs/Rgba.h"

// What the map shows where no layer draws inside the grid (cells without uptake): black on
// screen, or white for print, with the texts and marks drawn on it turned dark.
enum class MapBackground { Black, White };
// The range a tree's own blocks and isolines are coloured on: the tree's own smallest to
// largest value, or one scale shared by every tree of the plot, so that trees compare.
enum class TreeScale { Own, Common };
// How the values of a stepped ramp are split among its colours: equal intervals of the
// grid's range, equal numbers of cells (quantiles), or equal ratios (logarithmic).
enum class ClassRule { Equal, Quantile, Log };

// The user's colour settings for the uptake layers and the map's layout, in memory for one
// run (RememberedPrefs keeps some of them between runs).
class Preferences {
public:
    Preferences();
    ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    bool GetUseCustomColors();
    void SetUseCustomColors(bool use);
    Rgba GetLowColor();
    void SetLowColor(Rgba colour);
    Rgba GetHighColor();
    void SetHighColor(Rgba colour);
    bool GetSmoothGradient();
    void SetSmoothGradient(bool smooth);
    int GetColorSteps();
    void SetColorSteps(int steps);
    // The named ramp the uptake layers use while custom colours are off ("blue-red" is the
    // built-in one; a name no ramp has means the built-in one too).
    wxString GetRampPreset();
    void SetRampPreset(const wxString& name);
    // The View menu's layout of the map: world y upwards, and equal scales on both axes.
    bool GetNorthUp();
    void SetNorthUp(bool on);
    bool GetTrueProportions();
    void SetTrueProportions(bool on);
    MapBackground GetBackground();
    void SetBackground(MapBackground background);
    TreeScale GetTreeScale();
    void SetTreeScale(TreeScale scale);
    // The class rule of the stepped ramps, and whether every ramp (stepped or smooth) runs
    // from its high end to its low end instead.
    ClassRule GetClassRule();
    void SetClassRule(ClassRule rule);
    bool GetReverseRamp();
    void SetReverseRamp(bool reverse);

private:
    // Every setting is read and written under the lock, as a copy of its own (see the
    // Detached overloads in the source).
    template <typename Value>
    Value Read(const Value& setting);
    template <typename Value>
    void Write(Value& setting, const Value& value);

    pthread_mutex_t mutex;
    bool useCustomColors;
    Rgba lowColor;
    Rgba highColor;
    bool smoothGradient;
    int colorSteps;
    wxString rampPreset;
    bool northUp;
    bool trueProportions;
    MapBackground background;
    TreeScale treeScale;
    ClassRule classRule;
    bool reverseRamp;
};

extern Preferences* gPrefs;

// The names the settings file and the command line give these choices ("black", "white";
// "own", "common"); a name that is none of them is refused with false.
const char* MapBackgroundName(MapBackground background);
bool MapBackgroundNamed(const wxString& name, MapBackground& background);
const char* TreeScaleName(TreeScale scale);
bool TreeScaleNamed(const wxString& name, TreeScale& scale);
// "equal", "quantile", "log".
const char* ClassRuleName(ClassRule rule);
bool ClassRuleNamed(const wxString& name, ClassRule& rule);

#endif
