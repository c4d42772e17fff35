#ifndef QUILLFEN_GIS_GDALSUPPORT_H
#define QUILLFEN_GIS_GDALSUPPORT_H

#include <string>

// GDAL's drivers registered once per process.
void RegisterGdal();

// Keeps GDAL's messages off the console while alive (on this thread); Last() is the
// latest one, for the export's own message.
class QuietGdal {
public:
    QuietGdal();
    ~QuietGdal();
    QuietGdal(const QuietGdal&) = delete;
    QuietGdal& operator=(const QuietGdal&) = delete;
    static std::string Last();
};

// The WKT of an EPSG code, "" when the coordinate database does not know it; esri for the
// dialect .prj files use.
std::string CrsWkt(int epsg, bool esri);

#endif
