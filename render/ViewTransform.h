#ifndef QUILLFEN_RENDER_VIEWTRANSFORM_H
#define QUILLFEN_RENDER_VIEWTRANSFORM_H

#include <string>

// The world-to-pixel mapping of one view. The bitmap spans the world window plus one grid
// cell on each axis, starting at the window's minimum corner, and pixel y grows with world
// y. Every layer of a view (blocks, clouds, isolines, scale, stems, labels, highlight) maps
// through the same transform, so a stem lands inside the cell that holds it and on the
// scale's tick for its coordinate at every zoom and pan; clicks map back through it too.
class ViewTransform {
public:
    ViewTransform(double xmin, double ymin, double xmax, double ymax, int width, int height,
                  double cellSize);

    // Finite, positive scales on both axes; nothing can be drawn or picked otherwise.
    bool Ok() const;
    double ScaleX() const { return sx; }
    double ScaleY() const { return sy; }
    double CellSize() const { return cell; }

    // Pixel position of a world coordinate (not truncated).
    double PixelX(double worldX) const { return sx * (worldX - xmin); }
    double PixelY(double worldY) const { return sy * (worldY - ymin); }
    // World coordinate of a pixel position.
    double WorldX(double pixelX) const { return xmin + pixelX / sx; }
    double WorldY(double pixelY) const { return ymin + pixelY / sy; }

    // Whether a world point lies in the area the bitmap shows: [xmin, xmax + cell] on x,
    // likewise on y (bounds inclusive).
    bool ShowsPoint(double worldX, double worldY) const;

    // SQL condition (starting with "WHERE") that keeps the cells overlapping the area the
    // bitmap shows: a cell covers [x, x + cell) on each axis, so its corner may lie up to
    // one cell before the window's minimum and anywhere before the bitmap's far edge.
    std::string VisibleCellsCondition(const char* xColumn, const char* yColumn) const;
    // The four bounds that condition prints: a cell is kept when xLow < x < xHigh and
    // yLow < y < yHigh.
    void VisibleCellsBounds(double& xLow, double& xHigh, double& yLow, double& yHigh) const;

private:
    double xmin, ymin, xmax, ymax;
    double cell;
    double sx, sy;
};

#endif
