#ifndef QUILLFEN_RENDER_WORLDFILE_H
#define QUILLFEN_RENDER_WORLDFILE_H

#include <string>

#include "render/ViewTransform.h"

// The world file that places a picture in a GIS: six lines, the pixel's width in world
// units, two rotations (0), the pixel's height (negative when world y grows upwards, as
// with north up), and the world position of the centre of the top-left pixel. east and
// north are added to the plot's coordinates, as quillfen-export's --origin adds them.
// In a figure the map starts at (mapX, mapY) layout pixels and a layout pixel is `scale`
// pixels of the picture (its dpi / 96); a plain picture is the map at (0, 0), scale 1.
struct MapPlacement {
    double mapX = 0, mapY = 0;
    double scale = 1;
};
std::string WorldFileText(const ViewTransform& view, double east, double north, const MapPlacement& place = {});

// Beside the picture: .pgw for .png, .jgw for .jpg, the extension's first and last letters
// and a w for others (.tif: .tfw), .wld for a name without one.
std::string WorldFilePath(const std::string& picture);

// Writes the world file beside the picture, replacing one there (as the picture is
// replaced); false with a one-line error.
bool WriteWorldFile(const std::string& picture, const ViewTransform& view, double east, double north,
                    std::string& error, const MapPlacement& place = {});

#endif
