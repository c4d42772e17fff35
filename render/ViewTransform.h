#ifndef QUILLFEN_RENDER_VIEWTRANSFORM_H
#define QUILLFEN_RENDER_VIEWTRANSFORM_H

#include <string>

// How a view lays the world out on the canvas. Both off draws as the viewer always has.
struct ViewOptions {
    // World y grows upwards on screen, as on a map; off, pixel y grows with world y.
    bool northUp = false;
    // One world metre spans the same number of pixels on both axes: the window keeps its
    // shape, centred in the bitmap, and the world beside it fills the rest of the bitmap;
    // off, the window stretches to the bitmap.
    bool trueProportions = false;

    bool operator==(const ViewOptions& other) const {
        return northUp == other.northUp && trueProportions == other.trueProportions;
    }
    bool operator!=(const ViewOptions& other) const { return !(*this == other); }
};

// The world-to-pixel mapping of one view. The world window plus one grid cell on each axis
// fills the bitmap, with the window's minimum corner at the top left, or at the bottom left
// when north is up. With true proportions that area is the largest centred rectangle of its
// shape, and the bitmap shows as much more of the world on the other axis as fills it (the
// shown window, wider or taller than the world window). Every layer of a view (blocks,
// clouds, isolines, scale, stems, labels, highlight) maps through the same transform, so a
// stem lands inside the cell that holds it and on the scale's tick for its coordinate at
// every zoom and pan; clicks, drags and the cursor readout map back through it too.
class ViewTransform {
public:
    ViewTransform(double xmin, double ymin, double xmax, double ymax, int width, int height,
                  double cellSize, ViewOptions options = ViewOptions());

    // Finite, positive scales on both axes; nothing can be drawn or picked otherwise.
    bool Ok() const;
    // Pixels per world unit on each axis (positive, also when north is up).
    double ScaleX() const { return sx; }
    double ScaleY() const { return sy; }
    double CellSize() const { return cell; }
    const ViewOptions& Options() const { return options; }
    bool NorthUp() const { return options.northUp; }

    // Pixel position of a world coordinate (not truncated).
    double PixelX(double worldX) const { return left + sx * (worldX - xmin); }
    double PixelY(double worldY) const {
        return options.northUp ? top + sy * (ymax + cell - worldY) : top + sy * (worldY - ymin);
    }
    // World coordinate of a pixel position.
    double WorldX(double pixelX) const { return xmin + (pixelX - left) / sx; }
    double WorldY(double pixelY) const {
        return options.northUp ? ymax + cell - (pixelY - top) / sy : ymin + (pixelY - top) / sy;
    }
    // Top-left pixel of the block of the cell whose minimum corner is (x, y): the cell
    // covers [x, x + cell) on each axis, so with north up its top edge is at y + cell.
    double CellLeft(double worldX) const { return PixelX(worldX); }
    double CellTop(double worldY) const {
        return options.northUp ? top + sy * (ymax - worldY) : top + sy * (worldY - ymin);
    }

    // The shown window: the world window, or with true proportions that window widened on
    // one axis (about its centre) to the bitmap's shape. The bitmap shows the shown window
    // plus one cell on each axis: [ShownXmin, ShownXmax + cell] on x, likewise on y.
    double ShownXmin() const { return shownXmin; }
    double ShownXmax() const { return shownXmax; }
    double ShownYmin() const { return shownYmin; }
    double ShownYmax() const { return shownYmax; }

    // Whether a world point lies in the area the bitmap shows (bounds inclusive).
    bool ShowsPoint(double worldX, double worldY) const;

    // SQL condition (starting with "WHERE") that keeps the cells overlapping the area the
    // bitmap shows: a cell covers [x, x + cell) on each axis, so its corner may lie up to
    // one cell before the shown window's minimum and anywhere before the bitmap's far edge.
    std::string VisibleCellsCondition(const char* xColumn, const char* yColumn) const;
    // The four bounds that condition prints: a cell is kept when xLow < x < xHigh and
    // yLow < y < yHigh.
    void VisibleCellsBounds(double& xLow, double& xHigh, double& yLow, double& yHigh) const;

private:
    double xmin, ymin, xmax, ymax;
    double cell;
    ViewOptions options;
    double sx, sy;
    // Where the world window's area starts on the bitmap (0 unless true proportions centre it).
    double left = 0, top = 0;
    double shownXmin, shownYmin, shownXmax, shownYmax;
};

// The window maximum of the whole plot on one axis: the bitmap shows one cell past the
// window, so the window ends at the grid's last cell (lastCell, its corner) and a stem
// beyond that cell's far edge moves it only by what lies past the edge, never less than
// the stem needs to be shown.
double WholePlotWindowMax(double lastCell, double farthestStem, double cell);

#endif
