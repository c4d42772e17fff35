#include "render/MapLegend.h"

#include <cmath>

#include "render/MapLayers.h"
#include "support/ShortText.h"

const char kTreeNotDrawn[] = "not drawn: its index table could not be stored in the file";

Legend MapLegend(unsigned int plotLayers, unsigned int stemLayers, const LegendSources& sources) {
    Legend legend;
    const ColourSettings& colours = sources.colours;
    legend.background = colours.Background();
    if (!sources.shown) return legend;
    const bool smooth = colours.UsesSmoothGradient();
    const wxColour low = colours.SmoothLow();
    const wxColour high = colours.SmoothHigh();
    auto add = [&legend](LegendSection section) {
        if (section.bar || !section.entries.empty() || section.hasZeroEntry) legend.sections.push_back(std::move(section));
    };
    // Values from minimum to maximum; the smallest shown, even when tiny, as other than 0.
    auto rangeLabel = [](double minimum, double maximum) {
        const int decimals = LegendDecimals((maximum - minimum) / 100);
        return LegendNumber(minimum, DecimalsShowing(minimum, decimals)) + wxString::FromUTF8(" \u2013 ") +
               LegendNumber(maximum, decimals);
    };

    // The plot's grid layers, in drawing order; both cloud layers draw the uptake grid.
    struct GridLayer {
        unsigned int bit;
        const char* title;
        bool counts;
    };
    static const GridLayer kPlotGridLayers[] = {
        {LayerUptakeBlocks, "Total Nitrogen Uptake (blocks)", false},
        {LayerCountBlocks, "# of Trees Drawing (blocks)", true},
        {LayerUptakeClouds, "Total Nitrogen Uptake (clouds)", false},
        {LayerCountClouds, "# of Trees Drawing (clouds)", false},
        {LayerUptakeIsolines, "Total Nitrogen Uptake (isoline)", false},
        {LayerCountIsolines, "# of Tree Drawing (isoline)", true},
    };
    for (const GridLayer& layer : kPlotGridLayers) {
        if (!(plotLayers & layer.bit)) continue;
        const LegendGrid& grid = layer.counts ? sources.counts : sources.uptake;
        if (!grid.drawable) continue;
        const wxString title = wxString::FromUTF8(layer.title);
        const wxString unit = wxString::FromUTF8(layer.counts ? kTreesUnit : kUptakeUnit);
        const double minimum = grid.minimum, maximum = grid.maximum;
        const bool blocks = layer.bit == LayerUptakeBlocks || layer.bit == LayerCountBlocks;
        const bool clouds = layer.bit == LayerUptakeClouds || layer.bit == LayerCountClouds;
        if (blocks || clouds) {
            // Blocks and clouds leave the cells of 0 undrawn, so they show the background:
            // the legend says so, and its steps start at the smallest value drawn.
            const double lowest = grid.lowest;
            LegendSection section;
            if (std::isnan(lowest)) {
                section.title = title;
                section.unit = unit;
            } else if (smooth) {
                section = SmoothSection(title, unit, low, high, minimum, maximum, layer.counts);
                if (lowest > minimum)
                    section.minimumLabel =
                        LegendNumber(lowest, layer.counts ? 0 : DecimalsShowing(lowest, LegendDecimals((maximum - minimum) / 100)));
            } else if (blocks) {
                section = SteppedSection(title, unit,
                                         ClassLegendEntries(colours.Ramp(), grid.classes, minimum, maximum,
                                                            layer.counts, lowest),
                                         minimum, maximum, layer.counts);
            } else {
                // One colour; the number of dots in a cell grows with its value.
                const wxColour dots = layer.bit == LayerUptakeClouds ? wxColour(255, 0, 0) : wxColour(0, 0, 255);
                section = SteppedSection(title, unit, {{dots, lowest, maximum, rangeLabel(lowest, maximum)}}, minimum,
                                         maximum, false);
            }
            section.hasZeroEntry = true;
            section.zeroEntry = ZeroEntry(legend.background, layer.counts);
            add(std::move(section));
        } else {
            add(SteppedSection(title, unit, IsolineLegendEntries(colours.Ramp(), minimum, maximum, layer.counts),
                               minimum, maximum, layer.counts));
        }
    }

    // The per-tree layers: the fixed ramp over each tree's own range (or the scale every
    // tree shares), and one cloud entry per tree in the tree's colour.
    const wxString uptakeUnit = wxString::FromUTF8(kUptakeUnit);
    const bool commonScale = colours.treeScale == TreeScale::Common;
    const wxString treeUnit =
        uptakeUnit + (commonScale ? ", one scale for all trees" : ", this tree's own range");
    // One section per tree for the stepped per-tree layers, in the fixed colours.
    auto addSteppedPerTree = [&](const char* title, bool blocks) {
        for (const LegendTree& tree : sources.trees) {
            std::vector<LegendEntry> entries;
            if (!tree.instead.empty())
                entries.push_back({legend.background, 0, 0, tree.instead});
            else
                entries = blocks ? BlockLegendEntries(FixedRamp(), tree.from, tree.to, false, tree.minimum, tree.maximum)
                                 : IsolineLegendEntries(FixedRamp(), tree.from, tree.to, false);
            add(SteppedSection(title + ShortText(tree.name), treeUnit, std::move(entries), tree.from, tree.to, false));
        }
    };
    if (stemLayers & StemLayerBlocks) addSteppedPerTree("Nitrogen Uptake (Blocks): ", true);
    if (stemLayers & StemLayerCloud) {
        std::vector<LegendEntry> entries;
        for (const LegendTree& tree : sources.trees) {
            const wxString values = tree.instead.empty() ? rangeLabel(tree.minimum, tree.maximum) : tree.instead;
            entries.push_back({tree.colour, tree.minimum, tree.maximum, ShortText(tree.name) + ": " + values});
        }
        LegendSection section = SteppedSection("Nitrogen Uptake (Cloud)", uptakeUnit, std::move(entries), 0, 0, false);
        // One row per tree, however many: each stands for a tree, not a step.
        section.bar = false;
        add(std::move(section));
    }
    if (stemLayers & StemLayerIsolines) addSteppedPerTree("Nitrogen Uptake (Isoline): ", false);
    return legend;
}
