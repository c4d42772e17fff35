/*
 * Turns the arguments of a picture rendering into a RenderOptions. AddRenderOptions registers the
 * options on a CLI11 app, and their callbacks check each value and write it straight into the
 * caller's struct. FinishRenderOptions has to run after parsing, because it tests combinations of
 * options and converts millimetres to pixels, which need all the values whatever order they were
 * typed in. ParseRenderOptions runs both steps on a plain list of arguments. Layers travel as bit
 * masks, and CompositeOrder uses the same bits as the name tables here.
 */
#include "tools/render/RenderOptions.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include <CLI/CLI.hpp>

#include "render/ColorRamps.h"

namespace {

// Pairs the word a user types with its bit in a layer mask; the bits in a table are distinct
// powers of two, so that they combine by OR.
struct LayerName {
    const char* name;
    unsigned int bit;
};

// The bits, not the positions in this table, identify a layer: "stems,labels" becomes 16 | 128 =
// 144. CompositeOrder repeats these numbers, so a new layer needs an entry in both places and in
// the RenderUsage text.
const LayerName kPlotLayers[] = {
    {"uptake-blocks", 1},     {"count-blocks", 2},     {"uptake-clouds", 512}, {"count-clouds", 1024},
    {"uptake-isolines", 4},   {"count-isolines", 8},   {"stems", 16},          {"crowns", 64},
    {"dbh", 32},              {"labels", 128},         {"scale", 256},
};

// A numbering of its own: 4 means clouds here but uptake-isolines among the plot layers, so the
// two masks must not be mixed.
const LayerName kTreeLayers[] = {{"blocks", 1}, {"clouds", 4}, {"isolines", 2}};

// Keeps empty parts so that callers can refuse them by count or content: "1,,2" gives three parts.
// Empty text gives no parts at all.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator)) parts.push_back(part);
    // getline reports no part after a final separator, so "1,2," would pass as two values without
    // this; with it there are three, the last one empty.
    if (!text.empty() && text.back() == separator) parts.push_back("");
    return parts;
}

// Replaces the mask rather than adding to it, so a given list drops the default layers and an
// empty list means no layers. Repeated names do no harm, since the bits are ORed. After an unknown
// name bits holds the layers found before it, and the caller must not use them.
template <size_t N>
bool ParseLayers(const std::string& list, const LayerName (&known)[N], const char* what, unsigned int& bits,
                 std::string& error) {
    bits = 0;
    if (list.empty()) return true;
    for (const std::string& name : Split(list, ',')) {
        bool found = false;
        for (const LayerName& layer : known)
            if (name == layer.name) {
                bits |= layer.bit;
                found = true;
            }
        if (!found) {
            error = std::string("unknown ") + what + " '" + name + "'";
            return false;
        }
    }
    return true;
}

// Accepts a whole decimal number from low to high, both included. value is overwritten even when
// the result is false, so callers parse into a local first.
bool ParseLong(const std::string& text, long low, long high, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old error would otherwise make a
    // good number fail.
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    // The end test refuses trailing text such as "800px", of which strtol would quietly take the
    // 800.
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

// Needs no errno test: a number too large comes back as infinity and fails isfinite, as do a typed
// "inf" and "nan". value is written even on failure.
bool ParseDouble(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(value);
}

// Takes exactly three channels. They are stored one at a time, so after a false result rgb may be
// partly changed: "10,20,300" has already stored 10 and 20.
bool ParseColour(const std::string& text, int (&rgb)[3]) {
    std::vector<std::string> parts = Split(text, ',');
    if (parts.size() != 3) return false;
    for (int i = 0; i < 3; ++i) {
        long channel = 0;
        if (!ParseLong(parts[i], 0, 255, channel)) return false;
        rgb[i] = static_cast<int>(channel);
    }
    return true;
}

}  // namespace

// Shown as the footer of the help. The layer names and defaults are written out by hand, so they
// have to follow the tables above.
const char* RenderUsage() {
    return "Plot layers: uptake-blocks, count-blocks, uptake-clouds, count-clouds, uptake-isolines,\n"
           "  count-isolines, stems, crowns, dbh, labels, scale (default uptake-blocks,stems).\n"
           "Per-tree layers of every --tree: blocks, clouds, isolines (default blocks); named trees\n"
           "  are also marked and highlighted on top.\n"
           "Defaults: 800x600 pixels, the whole plot, the built-in colour ramp in equal intervals,\n"
           "  a black background, each tree on its own range, no legend.\n"
           "The output's extension picks the format: .png, .svg or .pdf (vector shapes and text).\n"
           "Needs no display.\n";
}

namespace {

// The preset names as the user types them, e.g. "blue-red, viridis, cividis or grey".
std::string RampPresetNames() {
    std::string names;
    const std::vector<RampPreset>& presets = RampPresets();
    for (size_t i = 0; i < presets.size(); ++i) {
        // No separator before the first name and " or " before the last: with three presets, i = 1
        // adds ", " and i = 2 adds " or ".
        if (i > 0) names += i + 1 == presets.size() ? " or " : ", ";
        names += presets[i].name;
    }
    return names;
}

// A value the option cannot take: CLI11 reports it as "<option>: <reason>".
void Refuse(const std::string& option, const std::string& reason) {
    // Never returns, so in the callbacks below the code after a failed check runs only for good
    // values. ValidationError is a ParseError, which is how ParseRenderOptions catches it.
    throw CLI::ValidationError(option, reason);
}

}  // namespace

// The callbacks keep references to options, and the app writes into files too, so both must
// outlive the parsing. Call FinishRenderOptions afterwards; until then the settings have not been
// checked against each other.
void AddRenderOptions(CLI::App& app, RenderOptions& options, std::vector<std::string>& files) {
    app.footer(RenderUsage());
    // Takes any number of names, so that FinishRenderOptions can report too few or too many in its
    // own words.
    app.add_option("DATASET.db OUT.png|OUT.svg|OUT.pdf", files, "the dataset file and the picture to write");
    app.add_option_function<std::string>(
        "--size",
        [&options](const std::string& value) {
            // "180x120mm" loses its suffix and splits into 180 and 120. A bare "mm" is too short
            // to count as a suffix and is refused as a pixel size.
            const bool mm = value.size() > 2 && value.compare(value.size() - 2, 2, "mm") == 0;
            std::vector<std::string> parts = Split(mm ? value.substr(0, value.size() - 2) : value, 'x');
            if (mm) {
                double width = 0, height = 0;
                if (parts.size() != 2 || !ParseDouble(parts[0], width) || !ParseDouble(parts[1], height) ||
                    !(width >= 1 && width <= 4000) || !(height >= 1 && height <= 4000))
                    Refuse("--size", "bad size '" + value + "': expected WxHmm with each side from 1 to 4000 mm");
                // Only the millimetres are kept here: --dpi may come later on the command line, so
                // FinishRenderOptions works out the pixels.
                options.millimetres = true;
                options.widthMm = width;
                options.heightMm = height;
                return;
            }
            long width = 0, height = 0;
            if (parts.size() != 2 || !ParseLong(parts[0], 1, 16384, width) || !ParseLong(parts[1], 1, 16384, height))
                Refuse("--size", "bad size '" + value +
                                     "': expected WxH with each side from 1 to 16384 pixels, or WxHmm");
            // With the flag off, FinishRenderOptions leaves width and height as given.
            options.millimetres = false;
            options.width = static_cast<int>(width);
            options.height = static_cast<int>(height);
        },
        "map size in pixels, WxH (default 800x600), or the whole figure's in millimetres, WxHmm");
    app.add_option_function<std::string>(
        "--dpi",
        [&options](const std::string& value) {
            double dpi = 0;
            // The lower limit also keeps a given value apart from zero, which EffectiveDpi takes
            // as no --dpi.
            if (!ParseDouble(value, dpi) || !(dpi >= 10 && dpi <= 2400))
                Refuse("--dpi", "bad dpi '" + value + "': expected a number from 10 to 2400");
            options.dpi = dpi;
        },
        "dots per inch (default 96 for a size in pixels, 300 in millimetres); lines, dots and "
        "fonts scale with it, and the PNG records it");
    app.add_option("--title", options.title, "a title above the map");
    app.add_flag("--north-arrow", options.northArrow,
                 "an arrow below the map pointing where world y grows (up with --north-up)");
    app.add_flag("--scale-bar", options.scaleBar, "a scale bar below the map, in metres along x");
    app.add_option_function<std::string>(
        "--layers",
        [&options](const std::string& value) {
            std::string error;
            if (!ParseLayers(value, kPlotLayers, "plot layer", options.plotLayers, error)) Refuse("--layers", error);
        },
        "plot layers to draw, separated by commas (see below)");
    // Without allow_extra_args(false) an option filling a vector takes all the values that follow,
    // so "--tree 17 plot.db out.png" would swallow the two file names as trees.
    app.add_option("--tree", options.trees, "mark this tree and draw its own layers (repeatable)")
        ->allow_extra_args(false);
    app.add_option_function<std::string>(
        "--tree-layers",
        [&options](const std::string& value) {
            std::string error;
            if (!ParseLayers(value, kTreeLayers, "per-tree layer", options.treeLayers, error))
                Refuse("--tree-layers", error);
        },
        "layers of every --tree, separated by commas (see below)");
    app.add_option_function<std::string>(
        "--window",
        [&options](const std::string& value) {
            std::vector<std::string> parts = Split(value, ',');
            bool ok = parts.size() == 4;
            // Stops at the first bad number. The count is tested first, so parts is never read
            // past its end, and the strict comparisons below refuse a window of no width or
            // height.
            for (size_t k = 0; ok && k < 4; ++k) ok = ParseDouble(parts[k], options.window[k]);
            if (!ok || !(options.window[0] < options.window[2]) || !(options.window[1] < options.window[3]))
                Refuse("--window",
                       "bad window '" + value + "': expected XMIN,YMIN,XMAX,YMAX with XMIN < XMAX and YMIN < YMAX");
            options.hasWindow = true;
        },
        "part of the plot to draw, XMIN,YMIN,XMAX,YMAX in the dataset's units");
    app.add_option_function<std::string>(
        "--ramp",
        [&options](const std::string& value) {
            // Preset names are tried before the R,G,B form. The two kinds of ramp exclude each
            // other, so each branch clears the other's setting: hasRamp goes with low, high and
            // steps, rampPreset with a name.
            if (FindRampPreset(wxString::FromUTF8(value.c_str()))) {
                options.rampPreset = value;
                options.hasRamp = false;
                return;
            }
            std::vector<std::string> parts = Split(value, ':');
            long steps = 0;
            // "255,255,255:0,90,0:8" splits at the colons into a low colour, a high colour and 8
            // steps; the commas inside a colour are left to ParseColour. A count of 0 steps is
            // accepted.
            if (parts.size() != 3 || !ParseColour(parts[0], options.low) || !ParseColour(parts[1], options.high) ||
                !ParseLong(parts[2], 0, 1000, steps))
                Refuse("--ramp", "bad ramp '" + value + "': expected " + RampPresetNames() +
                                     " or R,G,B:R,G,B:STEPS (channels 0-255, 0-1000 steps)");
            options.steps = static_cast<int>(steps);
            options.hasRamp = true;
            options.rampPreset.clear();
        },
        "a named colour ramp (" + RampPresetNames() + ") or one of its own, R,G,B:R,G,B:STEPS");
    // That --smooth has a custom ramp to work on is tested in FinishRenderOptions, since --ramp
    // may follow it.
    app.add_flag("--smooth", options.smooth,
                 "colour blocks and clouds on the smooth gradient between the two colours of --ramp R,G,B:R,G,B:STEPS");
    app.add_flag("--legend", options.legend, "draw the legend of the grid layers beside the map");
    app.add_flag("--north-up", options.northUp, "draw world y upwards, as on a map (the viewer's View > North Up)");
    app.add_flag("--true-proportions", options.trueProportions,
                 "draw a metre the same length on both axes, the window centred and the plot "
                 "beyond it around it (the viewer's View > True Proportions)");
    app.add_option_function<std::string>(
        "--background",
        [&options](const std::string& value) {
            // The accepted words are decided by MapBackgroundNamed, so a new one there also needs
            // the message and help text here changed; the same goes for the tree scales and class
            // rules below.
            if (!MapBackgroundNamed(wxString::FromUTF8(value.c_str()), options.background))
                Refuse("--background", "bad background '" + value + "': expected black or white");
        },
        "black (the default) or white (for print: dark texts and marks) behind the map and the legend");
    app.add_option_function<std::string>(
        "--tree-scale",
        [&options](const std::string& value) {
            if (!TreeScaleNamed(wxString::FromUTF8(value.c_str()), options.treeScale))
                Refuse("--tree-scale", "bad tree scale '" + value + "': expected own or common");
        },
        "colour every --tree's blocks and isolines on its own range (own, the default) or on one "
        "scale for all trees of the plot (common), so that trees compare");
    app.add_option_function<std::string>(
        "--classes",
        [&options](const std::string& value) {
            if (!ClassRuleNamed(wxString::FromUTF8(value.c_str()), options.classes))
                Refuse("--classes", "bad classes '" + value + "': expected equal, quantile or log");
        },
        "how the plot's blocks split their values among the ramp's colours: equal intervals of "
        "the range (equal, the default), as many cells each (quantile), or equal ratios (log)");
    app.add_flag("--reverse-ramp", options.reverseRamp,
                 "run the colour ramp (named, custom or smooth) from its high end to its low end");
    app.add_flag("--world-file", options.worldFile,
                 "also write the world file beside the picture (OUT.pgw), which places it in a GIS");
    app.add_option_function<std::string>(
        "--origin",
        [&options](const std::string& value) {
            std::vector<std::string> parts = Split(value, ',');
            // Both numbers are required: "500000,200000" sets east to 500000 and north to 200000.
            if (parts.size() != 2 || !ParseDouble(parts[0], options.east) || !ParseDouble(parts[1], options.north))
                Refuse("--origin", "bad origin '" + value + "': expected E,N, two numbers");
        },
        "E,N: add this offset to the plot's coordinates in the world file, as quillfen-export does");
}

// Runs once after parsing and stops at the first problem. dataset and output are filled in only
// after the file count and the --smooth combinations have passed, so they are not to be used after
// a false result.
bool FinishRenderOptions(const std::vector<std::string>& files, RenderOptions& options, std::string& error) {
    if (files.size() != 2) {
        error = files.size() < 2 ? "expected a dataset file and an output file" : "too many arguments";
        return false;
    }
    // A named preset does not count, because it leaves hasRamp false; the gradient runs between
    // the low and high colours that only the custom form sets.
    if (options.smooth && !options.hasRamp) {
        error = "--smooth needs the two colours of a custom --ramp R,G,B:R,G,B:STEPS";
        return false;
    }
    // Equal intervals is the default rule, so naming it explicitly beside --smooth passes as well.
    if (options.smooth && options.classes != ClassRule::Equal) {
        error = "--classes " + std::string(ClassRuleName(options.classes)) +
                " splits the steps of a ramp; the smooth gradient of --smooth has none";
        return false;
    }
    options.dataset = files[0];
    options.output = files[1];
    if (options.millimetres) {
        const double dpi = EffectiveDpi(options);
        // An inch is 25.4 mm. At 300 dpi a width of 180 mm is 2125.98 pixels and becomes 2126:
        // rounding up keeps the last part of a pixel inside the picture.
        const double width = std::ceil(options.widthMm / 25.4 * dpi), height = std::ceil(options.heightMm / 25.4 * dpi);
        // Each option can be within its own range and still be too much together: 4000 mm at 2400
        // dpi is about 378000 pixels. The limit equals that of a pixel --size and is tested before
        // the numbers are cast to int.
        if (width > 16384 || height > 16384) {
            error = "a figure of that size at " + std::to_string(static_cast<int>(dpi)) +
                    " dpi is more than 16384 pixels on a side; choose a smaller --size or --dpi";
            return false;
        }
        options.width = static_cast<int>(width);
        options.height = static_cast<int>(height);
    }
    return true;
}

// A dpi of 0 or less counts as not given, and the default then depends on the kind of size, so ask
// only after --size has been parsed.
double EffectiveDpi(const RenderOptions& options) {
    if (options.dpi > 0) return options.dpi;
    return options.millimetres ? 300.0 : 96.0;
}

// FigureFormatOfName decides which endings are known. error is written only on refusal, where the
// ending is quoted back: ".gif" for "maps/plan.gif".
bool FormatOfOutput(const std::string& path, FigureFormat& format, std::string& error) {
    if (FigureFormatOfName(path, format)) return true;
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    error = "cannot write '" + name.substr(name.rfind('.')) + "' pictures: name the output .png, .svg or .pdf";
    return false;
}

// args holds the arguments without the program's name. A true result can also mean that help was
// asked for: options.help is then set and FinishRenderOptions has not run, so callers must test
// help before using dataset or output. After a false result options may be partly filled.
bool ParseRenderOptions(const std::vector<std::string>& args, RenderOptions& options, std::string& error) {
    CLI::App app("", "quillfen-render");
    std::vector<std::string> files;
    AddRenderOptions(app, options, files);
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp is itself a ParseError in CLI11, so its handler has to stand first or a
        // request for help would be reported as an error.
        options.help = true;
        return true;
    } catch (const CLI::ParseError& e) {
        error = e.what();
        return false;
    }
    return FinishRenderOptions(files, options, error);
}

// Each step pairs a flag, true for a per-tree layer, with a bit from the table that flag selects:
// {false, 4} is the plot's uptake-isolines, {true, 4} the trees' clouds. The plot's blocks and
// clouds come first, then the named trees' layers, then stems, crowns, dbh and the plot's
// isolines, with labels and scale last. Each bit of both tables appears once.
std::vector<CompositeStep> CompositeOrder() {
    return {{false, 1},   {false, 2},  {false, 512}, {false, 1024}, {true, 1},    {true, 4},
            {true, 2},    {false, 16}, {false, 64},  {false, 32},   {false, 4},   {false, 8},
            {false, 128}, {false, 256}};
}
