/*
 * Resolves the colour choices into the colours to draw with. Ramp takes either a preset or the two
 * custom ends and reverses the result last, so the reversal holds for both; Outside then builds on
 * that finished ramp to find a grey apart from it.
 */
#include "render/ColourSettings.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "render/ColorRamps.h"

namespace {

const wxColour kFixedRamp[] = {
    wxColour(0, 0, 150), wxColour(0, 150, 100), wxColour(100, 200, 0), wxColour(255, 255, 0),
    wxColour(255, 0, 0),
};

}  // namespace

std::vector<wxColour> FixedRamp() {
    return std::vector<wxColour>(std::begin(kFixedRamp), std::end(kFixedRamp));
}

wxColour InterpolatedColour(wxColour from, wxColour to, int steps, int i) {
    auto channel = [steps, i](int start, int end) -> unsigned char {
        // No steps means no way from start: stay at start.
        const double share = steps == 0 ? 0.0 : static_cast<double>(end - start) / steps * i;
        const double value = std::trunc(start + share);
        // Converting a non-finite or huge double to an integer is undefined, so such a channel
        // stays at its start.
        if (!std::isfinite(value) || std::fabs(value) > 1e15) return static_cast<unsigned char>(start);
        return static_cast<unsigned char>(static_cast<long long>(value) & 0xFF);
    };
    return wxColour(channel(from.Red(), to.Red()), channel(from.Green(), to.Green()),
                    channel(from.Blue(), to.Blue()), 255);
}

std::vector<wxColour> ColourSettings::Ramp() const {
    std::vector<wxColour> ramp;
    if (!customColours) {
        const RampPreset* preset = FindRampPreset(rampPreset);
        // Presets ignore the steps setting and give five colours, as many as the fixed ramp.
        ramp = preset ? SteppedRamp(*preset, static_cast<int>(std::size(kFixedRamp))) : FixedRamp();
    } else {
        // The last index is steps - 1, so the high colour itself is not reached: from blue to red
        // in five steps, red runs 0, 51, 102, 153, 204.
        for (int i = 0; i < steps; ++i) ramp.push_back(InterpolatedColour(low, high, steps, i));
    }
    if (reverse) std::reverse(ramp.begin(), ramp.end());
    return ramp;
}

wxColour ColourSettings::Background() const { return BackgroundColour(background); }

wxColour ColourSettings::Foreground() const { return ForegroundColour(background); }

wxColour ColourSettings::Outside() const {
    // Apart from every step a grid layer may be drawn in: the plot's ramp and the trees'.
    std::vector<wxColour> used = Ramp();
    for (const wxColour& fixed : FixedRamp()) used.push_back(fixed);
    return OutsideColour(background, used);
}
