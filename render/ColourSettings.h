#ifndef QUILLFEN_RENDER_COLOURSETTINGS_H
#define QUILLFEN_RENDER_COLOURSETTINGS_H

#include <vector>

#include <wx/colour.h>
#include <wx/string.h>

#include "prefs/Preferences.h"

// The colour choices every layer, the backdrop and the legend are drawn with, as one value:
// the drawing code reads them from here, never from the preferences themselves. The
// defaults are what a program without preferences draws (the fixed five-step ramp on black).
struct ColourSettings {
    bool customColours = false;
    // A preset name that names no preset keeps the fixed ramp.
    wxString rampPreset;
    wxColour low = wxColour(0, 0, 255);
    wxColour high = wxColour(255, 0, 0);
    int steps = 5;
    bool reverse = false;
    bool smoothGradient = false;
    ClassRule classRule = ClassRule::Equal;
    MapBackground background = MapBackground::Black;
    TreeScale treeScale = TreeScale::Own;

    // The colour ramp of the uptake and count layers, lowest values first.
    std::vector<wxColour> Ramp() const;
    // Whether blocks and clouds take the smooth gradient: it counts only with custom
    // colours, as the preferences dialog enables it only then.
    bool UsesSmoothGradient() const { return customColours && smoothGradient; }
    // The ends of the smooth gradient, swapped when the ramp is reversed.
    wxColour SmoothLow() const { return reverse ? high : low; }
    wxColour SmoothHigh() const { return reverse ? low : high; }
    // The background, the colour of texts and marks drawn on it, and the colour outside the
    // grid (apart from every step a grid layer may take).
    wxColour Background() const;
    wxColour Foreground() const;
    wxColour Outside() const;
};

// The five steps the per-tree layers always take (and the plot's without preferences).
std::vector<wxColour> FixedRamp();

// Per channel: from + ((to - from) / steps) * i, truncated toward zero, low 8 bits kept.
wxColour InterpolatedColour(wxColour from, wxColour to, int steps, int i);

#endif
