#ifndef QUILLFEN_RENDER_LEGEND_H
#define QUILLFEN_RENDER_LEGEND_H

#include <cmath>
#include <vector>

#include <wx/colour.h>
#include <wx/string.h>

class ColorClasses;

// What a legend shows, worked out from the same bins the renderers colour cells by; the
// viewer's legend panel, Save Image and quillfen-render all draw it with DrawLegend
// (render/LegendPicture.h), so the three cannot disagree.

// One swatch: a colour and the values it stands for.
struct LegendEntry {
    wxColour colour;
    double low = 0, high = 0;  // the values given this colour (the last step includes high)
    wxString label;            // as shown beside the swatch, e.g. "2.0 – 4.0" or "7: 0.3 – 12.5"
};

// The legend of one layer (or of one tree's layer).
struct LegendSection {
    wxString title;  // the layer's name, as in the layer list
    wxString unit;   // what the values count: kUptakeUnit or kTreesUnit, and for a tree its scale
    // Shown first, above the steps or the bar: the cells the layer leaves undrawn (value 0),
    // which show the background (ZeroEntry).
    bool hasZeroEntry = false;
    LegendEntry zeroEntry;
    // Stepped: one entry per colour, lowest values first.
    std::vector<LegendEntry> entries;
    // Drawn as a bar from low (top) to high (bottom) instead of a list of swatches: the
    // smooth gradient (continuous), or a ramp with more steps than fit as a list.
    bool bar = false;
    bool continuous = false;  // bar colours blend from barLow to barHigh
    wxColour barLow, barHigh;
    double minimum = 0, maximum = 0;       // of the bar
    wxString minimumLabel, maximumLabel;   // of the bar
};

struct Legend {
    std::vector<LegendSection> sections;
    // What the legend is drawn on, the map's background: its texts are dark on a light one.
    wxColour background = wxColour(0, 0, 0);
    bool Empty() const { return sections.empty(); }
};

// The unit of the uptake layers (the file stores no unit; values are those of the grid
// table's tree columns) and of the tree-count layers.
extern const char kUptakeUnit[];
extern const char kTreesUnit[];
// The label of a layer or tree without a single value other than 0.
extern const char kNoUptake[];

// The entry of the cells a layer leaves undrawn, which show the background: "0 / no roots"
// for uptake, "0 / no trees" for tree counts.
LegendEntry ZeroEntry(const wxColour& background, bool counts);
// Lists with more steps than this are drawn as a banded bar.
const size_t kMostLegendRows = 24;

// The steps of a block layer: colour k of ramp stands for the values BlockColorIndex gives k
// over the grid range minimum..maximum. wholeNumbers (tree counts) labels each step with
// the whole numbers it holds ("2 – 3", "5", or "none"). lowest and highest, when given, are
// the smallest and largest value the layer draws (a grid with zero cells has a minimum of 0,
// which no block shows): the steps start at lowest and end at highest, and a step wholly
// outside them reads "none".
std::vector<LegendEntry> BlockLegendEntries(const std::vector<wxColour>& ramp, double minimum, double maximum,
                                            bool wholeNumbers, double lowest = NAN, double highest = NAN);
// The steps of a block layer coloured by classes (render/ColorClasses.h): equal intervals
// give BlockLegendEntries over minimum..maximum; quantiles and logarithmic classes give each
// colour the values the classes hand it, narrowed to the values drawn (those the classes
// were worked out from); a colour no value can take (quantiles split by ties, or a single
// value) reads "none".
std::vector<LegendEntry> ClassLegendEntries(const std::vector<wxColour>& ramp, const ColorClasses& classes,
                                            double minimum, double maximum, bool wholeNumbers,
                                            double lowest = NAN);
// The levels of an isoline layer: levels are counted from 0 in steps of (maximum - minimum)
// divided by the number of colours, on values truncated to whole numbers; levels past the
// ramp take its last colour.
std::vector<LegendEntry> IsolineLegendEntries(const std::vector<wxColour>& ramp, double minimum, double maximum,
                                              bool wholeNumbers);
// A section of entries; more than kMostLegendRows are shown as a banded bar.
LegendSection SteppedSection(const wxString& title, const wxString& unit, std::vector<LegendEntry> entries,
                             double minimum, double maximum, bool wholeNumbers);
// The smooth gradient from low (at minimum) to high (at maximum).
LegendSection SmoothSection(const wxString& title, const wxString& unit, const wxColour& low, const wxColour& high,
                            double minimum, double maximum, bool wholeNumbers);
// The colour the bar of a section shows at share (0 at its top, 1 at its bottom).
wxColour LegendBarColour(const LegendSection& section, double share);

// A value as a legend shows it with that many decimals; infinite values as "∞" or "−∞".
wxString LegendNumber(double value, int decimals);
// At least decimals, and as many more as a value other than 0 needs to show its first digit
// (so that it never reads as 0).
int DecimalsShowing(double value, int decimals);
// Decimals that tell apart bounds lying width apart (0 for 10 and more, up to 6).
int LegendDecimals(double width);

#endif
