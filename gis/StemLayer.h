#ifndef QUILLFEN_GIS_STEMLAYER_H
#define QUILLFEN_GIS_STEMLAYER_H

#include <memory>
#include <string>

#include "gis/GisExport.h"
#include "model/CellSink.h"

// The stem table as a GeoPackage point layer "stems": a point at (Xrot0, Yrot0) plus the
// placement's offset, every column an attribute (integer, real or text, as the column's
// values are), a stem without a numeric position kept with an empty geometry.
std::unique_ptr<StemSink> MakeGeoPackageStemSink(const std::string& path, const GisPlacement& placement);

#endif
