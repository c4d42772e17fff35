/*
 * Turns a position between 0 and 1, or a value within a range, into a colour, and picks the
 * neutral colours around the map. SampleRamp does the interpolating: SteppedRamp feeds it evenly
 * spaced positions along a preset's stops, and SmoothColour a two-stop ramp with a share such as
 * SmoothShare computes. The rest compares colours, OutsideColour by channel distance and StandsOut
 * by luminance contrast. Nothing here changes shared state; the preset table is built once and
 * then only read.
 */
#include "render/ColorRamps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The extern declaration in the header gives this const array external linkage; without it the
// name would be local to one source file.
const char kDefaultRampPreset[] = "blue-red";

// The table is built on the first call and lives until the program ends, so the pointers
// FindRampPreset returns into it stay valid and are not the caller's to free.
const std::vector<RampPreset>& RampPresets() {
    // viridis and cividis are read off their published tables at ninths of the scale;
    // the grey ramp runs light to dark so that high values print dark on paper.
    static const std::vector<RampPreset> presets = {
        {kDefaultRampPreset, "Blue to Red",
         {wxColour(0, 0, 150), wxColour(0, 150, 100), wxColour(100, 200, 0), wxColour(255, 255, 0),
          wxColour(255, 0, 0)}},
        {"viridis", "Viridis",
         {wxColour(68, 1, 84), wxColour(71, 45, 123), wxColour(59, 82, 139), wxColour(44, 114, 142),
          wxColour(33, 145, 140), wxColour(40, 174, 128), wxColour(94, 201, 98),
          wxColour(173, 220, 48), wxColour(253, 231, 37)}},
        {"cividis", "Cividis",
         {wxColour(0, 32, 77), wxColour(0, 51, 111), wxColour(57, 72, 107), wxColour(87, 92, 109),
          wxColour(112, 113, 115), wxColour(138, 135, 121), wxColour(166, 157, 117),
          wxColour(196, 181, 108), wxColour(254, 232, 56)}},
        {"grey", "Grey (print)", {wxColour(240, 240, 240), wxColour(30, 30, 30)}},
    };
    return presets;
}

const RampPreset* FindRampPreset(const wxString& name) {
    for (const RampPreset& preset : RampPresets())
        if (name == wxString::FromUTF8(preset.name)) return &preset;
    return nullptr;
}

wxColour SampleRamp(const std::vector<wxColour>& stops, double t) {
    if (stops.empty()) return wxColour();
    // Written as a negation so that a NaN position also takes the first stop instead of reaching
    // the index arithmetic below.
    if (stops.size() == 1 || !(t > 0.0)) return stops.front();
    if (t >= 1.0) return stops.back();
    // With the five blue-red stops, t = 0.6 gives position 2.4: 0.4 of the way from stop 2 (100,
    // 200, 0) to stop 3 (255, 255, 0), which is (162, 222, 0).
    const double position = t * static_cast<double>(stops.size() - 1);
    const size_t below = static_cast<size_t>(position);
    const double share = position - static_cast<double>(below);
    const wxColour& a = stops[below];
    const wxColour& b = stops[below + 1 < stops.size() ? below + 1 : below];
    auto mix = [share](int from, int to) {
        return static_cast<unsigned char>(std::lround(from + (to - from) * share));
    };
    return wxColour(mix(a.Red(), b.Red()), mix(a.Green(), b.Green()), mix(a.Blue(), b.Blue()), 255);
}

std::vector<wxColour> SteppedRamp(const RampPreset& preset, int count) {
    std::vector<wxColour> ramp;
    if (count <= 0) return ramp;
    // A single colour has no spacing, and count - 1 would divide by zero in the loop.
    if (count == 1) return {preset.stops.front()};
    for (int i = 0; i < count; ++i)
        ramp.push_back(SampleRamp(preset.stops, static_cast<double>(i) / (count - 1)));
    return ramp;
}

// The order of the tests matters: NaN goes first because it fails every comparison, and the width
// test comes before the ends, so a range without width gives 1 even to a value below it.
double SmoothShare(double value, double minimum, double maximum) {
    if (std::isnan(value)) return 0.0;
    if (!(maximum > minimum)) return 1.0;
    if (value >= maximum) return 1.0;
    if (value <= minimum) return 0.0;
    // Only a finite value strictly inside the range is left.
    if (std::isinf(maximum)) return 0.0;
    // With both bounds infinite the line above has already answered 0, so the maximum is finite
    // here.
    if (std::isinf(minimum)) return 1.0;
    // Halved first: the width of a range spanning most of the doubles overflows.
    const double share = (value / 2 - minimum / 2) / (maximum / 2 - minimum / 2);
    return share < 0.0 ? 0.0 : share > 1.0 ? 1.0 : share;
}

wxColour SmoothColour(const wxColour& low, const wxColour& high, double share) {
    // Rebuilding both ends from their three channels drops any alpha, since SampleRamp returns its
    // end stops untouched while the colours between are opaque.
    return SampleRamp({wxColour(low.Red(), low.Green(), low.Blue()), wxColour(high.Red(), high.Green(), high.Blue())},
                      share);
}

wxColour BackgroundColour(MapBackground background) {
    return background == MapBackground::White ? wxColour(255, 255, 255) : wxColour(0, 0, 0);
}

wxColour ForegroundColour(MapBackground background) {
    return background == MapBackground::White ? wxColour(1, 1, 1) : wxColour(255, 255, 255);
}

wxColour OutsideColour(MapBackground background, const std::vector<wxColour>& avoid) {
    // Greys in order of preference; the first that keeps clear of the background and of
    // every step is taken, so a grey ramp moves it between its steps.
    static const int kDark[] = {64, 56, 72, 48, 104, 120, 88};
    static const int kLight[] = {214, 206, 222, 198, 160, 176, 144};
    const int kClearance = 20;  // on the channel that differs most
    const wxColour behind = BackgroundColour(background);
    // One channel that differs enough is sufficient, so a saturated step rarely rules out a grey;
    // a grey step does so whenever it lies within 19 of it.
    auto clear = [&](int grey, const wxColour& other) {
        return std::max({std::abs(grey - other.Red()), std::abs(grey - other.Green()), std::abs(grey - other.Blue())}) >=
               kClearance;
    };
    const int* greys = background == MapBackground::White ? kLight : kDark;
    const size_t count = background == MapBackground::White ? std::size(kLight) : std::size(kDark);
    // With the grey preset in five steps on black, 64 is only 19 away from the step 83 and is
    // passed over; 56 is 26 from 30 and 27 from 83, so it is taken.
    for (size_t i = 0; i < count; ++i) {
        bool ok = clear(greys[i], behind);
        for (const wxColour& step : avoid) ok = ok && (!step.IsOk() || clear(greys[i], step));
        if (ok) return wxColour(greys[i], greys[i], greys[i]);
    }
    // When the steps crowd out every candidate, the preferred grey is used although it is close to
    // one of them.
    return wxColour(greys[0], greys[0], greys[0]);
}

namespace {

// A channel's share of the light, sRGB undone.
double LinearChannel(int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double RelativeLuminance(const wxColour& colour) {
    return 0.2126 * LinearChannel(colour.Red()) + 0.7152 * LinearChannel(colour.Green()) +
           0.0722 * LinearChannel(colour.Blue());
}

}  // namespace

double ContrastRatio(const wxColour& a, const wxColour& b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    // Taking the larger luminance on top makes the order of the arguments irrelevant. The 0.05
    // keeps the divisor above zero for black: white against black is 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool StandsOut(const wxColour& colour, const wxColour& background) {
    // The limit itself passes. The darkest blue-red step (0, 0, 150) reaches only about 1.4 on
    // black and so does not stand out.
    return ContrastRatio(colour, background) >= 3.0;
}
