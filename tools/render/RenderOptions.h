#ifndef QUILLFEN_TOOLS_RENDER_RENDEROPTIONS_H
#define QUILLFEN_TOOLS_RENDER_RENDEROPTIONS_H

#include <string>
#include <vector>

#include "prefs/Preferences.h"
#include "render/FigureFile.h"

// What one run of quillfen-render draws, as read from its command line.
struct RenderOptions {
    std::string dataset;
    std::string output;
    int width = 800;
    int height = 600;
    // --size in millimetres: the whole figure's size on paper (width and height above are
    // then its pixels at dpi).
    bool millimetres = false;
    double widthMm = 0, heightMm = 0;
    // Dots per inch the picture is drawn at: line widths, dots and fonts scale by dpi / 96.
    // 0: not given (96 for a size in pixels, 300 for one in millimetres).
    double dpi = 0;
    std::string title;        // above the map (UTF-8); empty: none
    bool northArrow = false;  // below the map, pointing where world y grows
    bool scaleBar = false;    // below the map
    FigureFormat format = FigureFormat::Png;
    unsigned int plotLayers = 1 | 16;  // uptake-blocks, stems
    unsigned int treeLayers = 1;       // blocks
    std::vector<std::string> trees;
    bool hasWindow = false;
    double window[4] = {0, 0, 0, 0};  // xmin, ymin, xmax, ymax
    bool hasRamp = false;
    int low[3] = {0, 0, 0};
    int high[3] = {0, 0, 0};
    int steps = 0;
    std::string rampPreset;  // a named ramp instead (empty: none named)
    bool smooth = false;  // the smooth gradient of a custom ramp
    bool legend = false;  // the legend of the grid layers beside the map
    bool northUp = false;           // world y upwards, as on a map
    bool trueProportions = false;   // equal scales on both axes, the window centred
    MapBackground background = MapBackground::Black;  // behind the map: black, or white for print
    TreeScale treeScale = TreeScale::Own;              // the range of each --tree's own layers
    ClassRule classes = ClassRule::Equal;  // how the stepped ramp splits the plot's block values
    bool reverseRamp = false;              // every ramp from its high end to its low end
    bool worldFile = false;             // a world file beside the picture
    double east = 0.0, north = 0.0;     // --origin: added to the plot's coordinates there
    bool help = false;
};

namespace CLI {
class App;
}

// Adds quillfen-render's arguments to a CLI11 command line; option values land in options
// as they are read, the two file names in files.
void AddRenderOptions(CLI::App& app, RenderOptions& options, std::vector<std::string>& files);
// After parsing: takes the dataset and output file, or says what is missing.
bool FinishRenderOptions(const std::vector<std::string>& files, RenderOptions& options, std::string& error);

// Reads the arguments (without the program name) the same way. On failure returns false
// with a one-line reason in error.
bool ParseRenderOptions(const std::vector<std::string>& args, RenderOptions& options, std::string& error);

// The dpi a run draws at (the one given, or the default of its size's unit).
double EffectiveDpi(const RenderOptions& options);
// The format of an output path's extension (.png, .svg, .pdf, any case; none: PNG); false
// with a reason for any other extension.
bool FormatOfOutput(const std::string& path, FigureFormat& format, std::string& error);

// The layer names and defaults, shown below the options in --help.
const char* RenderUsage();

// Plot layer bits bottom to top, each with its place among the per-tree layers: the
// order in which the viewer composites them.
struct CompositeStep {
    bool perTree;
    unsigned int bit;
};
std::vector<CompositeStep> CompositeOrder();

#endif
