#ifndef QUILLFEN_PREFS_PREFERENCES_H
#define QUILLFEN_PREFS_PREFERENCES_H

#include <pthread.h>

#include <wx/colour.h>
#include <wx/string.h>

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
    wxColour GetLowColor();
    void SetLowColor(wxColour colour);
    wxColour GetHighColor();
    void SetHighColor(wxColour colour);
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

private:
    // Every setting is read and written under the lock, as a copy of its own (see the
    // Detached overloads in the source).
    template <typename Value>
    Value Read(const Value& setting);
    template <typename Value>
    void Write(Value& setting, const Value& value);

    pthread_mutex_t mutex;
    bool useCustomColors;
    wxColour lowColor;
    wxColour highColor;
    bool smoothGradient;
    int colorSteps;
    wxString rampPreset;
    bool northUp;
    bool trueProportions;
};

extern Preferences* gPrefs;

#endif
