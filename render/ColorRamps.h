#ifndef QUILLFEN_RENDER_COLORRAMPS_H
#define QUILLFEN_RENDER_COLORRAMPS_H

#include <vector>

#include <wx/colour.h>
#include <wx/string.h>

#include "prefs/Preferences.h"

// A named colour ramp the user can pick instead of the two custom colours. The stops run
// from the lowest value to the highest; none is pure black, which masks pixels out.
struct RampPreset {
    const char* name;   // for the command line and the settings file
    const char* label;  // for the preferences dialog
    std::vector<wxColour> stops;
};

// Every preset, the built-in blue-to-red one first.
const std::vector<RampPreset>& RampPresets();
// The preset of that name, or null.
const RampPreset* FindRampPreset(const wxString& name);
// The name of the built-in blue-to-red ramp.
extern const char kDefaultRampPreset[];

// The colour at position t (0 = first stop, 1 = last, clamped) on the straight lines
// between evenly spaced stops; each channel rounded to the nearest value.
wxColour SampleRamp(const std::vector<wxColour>& stops, double t);
// count colours of the preset, evenly spaced from its first to its last stop. The built-in
// ramp with its own five steps gives exactly its stops.
std::vector<wxColour> SteppedRamp(const RampPreset& preset, int count);

// Where value lies between minimum and maximum, from 0 (at or below the minimum) to 1 (at or
// above the maximum), for the smooth gradient. A range without width (maximum == minimum,
// or bounds that are not numbers) gives 1 to every value, as the stepped ramp gives such a
// grid its last colour. An infinite maximum gives 1 to an infinite value and 0 to every
// finite one (and an infinite minimum the reverse); a value that is not a number gives 0.
double SmoothShare(double value, double minimum, double maximum);
// The colour at share (0 to 1, clamped) on the straight line from low to high, each channel
// rounded to the nearest value: 0 gives low and 1 gives high exactly.
wxColour SmoothColour(const wxColour& low, const wxColour& high, double share);

// The map's colours around the layers. Inside the grid, where no layer draws (cells without
// uptake), the background: black, or white for print. Texts, ticks and the highlight drawn
// straight onto it: white on black, near black on white (pure black is every layer's
// transparency key).
wxColour BackgroundColour(MapBackground background);
wxColour ForegroundColour(MapBackground background);
// Everything outside the grid (margins, the canvas past the plot): a neutral grey of its own,
// dark on black and light on white, that differs clearly from the background and from every
// colour of avoid (the ramps' steps), so that the plot's boundary shows.
wxColour OutsideColour(MapBackground background, const std::vector<wxColour>& avoid);

// The contrast ratio of two colours by their relative luminance, from 1 (the same) to 21
// (black against white).
double ContrastRatio(const wxColour& a, const wxColour& b);
// Whether a colour stands out against the background: a contrast of at least 3 to 1, the
// least asked of marks on a map or chart.
bool StandsOut(const wxColour& colour, const wxColour& background);

#endif
