/*
 * Derives a world file's text from the view's transform and its path from the picture's name, then
 * puts it in place through a temporary file. The finished text is flushed and closed before the
 * rename, so a failed write leaves an earlier world file as it was.
 */
#include "render/WorldFile.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "data/DecimalText.h"

std::string WorldFileText(const ViewTransform& view, double east, double north, const MapPlacement& place) {
    // The transform maps continuous pixel positions of the map; the picture's first pixel
    // centre lies half a picture pixel in, measured from the map's corner.
    const double pixelWidth = 1.0 / view.ScaleX() / place.scale;
    // At 4 layout pixels per world unit and scale 2, a picture pixel spans 1 / 4 / 2 = 0.125
    // units.
    const double pixelHeight = (view.NorthUp() ? -1.0 : 1.0) / view.ScaleY() / place.scale;
    // With mapX 10 and scale 2 this is 0.25 - 10 = -9.75: the picture's corner lies left of the
    // map.
    const double firstX = 0.5 / place.scale - place.mapX, firstY = 0.5 / place.scale - place.mapY;
    return FormatDecimal(pixelWidth) + "\n0\n0\n" + FormatDecimal(pixelHeight) + "\n" +
           FormatDecimal(view.WorldX(firstX) + east) + "\n" + FormatDecimal(view.WorldY(firstY) + north) + "\n";
}

std::string WorldFilePath(const std::string& picture) {
    const size_t slash = picture.find_last_of('/'), dot = picture.find_last_of('.');
    // A dot in a directory name is no extension: "out.d/map" becomes "out.d/map.wld".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == picture.size())
        return picture + ".wld";
    const std::string extension = picture.substr(dot + 1);
    const std::string world = extension.size() < 2 ? extension + "w" : std::string(1, extension.front()) + extension.back() + "w";
    return picture.substr(0, dot + 1) + world;
}

bool WriteWorldFile(const std::string& picture, const ViewTransform& view, double east, double north,
                    std::string& error, const MapPlacement& place) {
    const std::string path = WorldFilePath(picture), text = WorldFileText(view, east, north, place);
    const size_t slash = path.find_last_of('/');
    // The same directory keeps the rename within one file system; the 5 below is the length of
    // ".part".
    std::string temporary = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".qf-XXXXXX.part";
    const int descriptor = mkstemps(&temporary[0], 5);
    if (descriptor < 0) {
        error = "cannot write " + path;
        return false;
    }
    bool ok = write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // The call stands before "&& ok" so that it runs even after a failed step; otherwise the
    // descriptor could stay open.
    ok = fsync(descriptor) == 0 && ok;
    ok = close(descriptor) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
        error = "cannot write " + path;
        return false;
    }
    return true;
}
