#ifndef QUILLFEN_TESTS_RENDER_SQLWALKEDLAYERS_H
#define QUILLFEN_TESTS_RENDER_SQLWALKEDLAYERS_H

#include <wx/image.h>
#include <wx/string.h>

class RenderHelper;

// A helper's plot layers, or one tree's own layers, over its current window, painted as
// its screen layers are (paintLayers, paintStemLayers) onto a black width x height picture.
wxImage PaintedLayers(RenderHelper& helper, unsigned int layers, int width, int height);
wxImage PaintedTreeLayers(RenderHelper& helper, unsigned int layers, const wxString& tree, int width, int height);
// The same pictures with every grid walked through SQL instead of read from its raster:
// the reference the rasters are drawn against.
wxImage SqlWalkedLayers(RenderHelper& helper, unsigned int layers, int width, int height);
wxImage SqlWalkedTreeLayers(RenderHelper& helper, unsigned int layers, const wxString& tree, int width,
                            int height);

#endif
