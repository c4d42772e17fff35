#ifndef QUILLFEN_MODEL_STEMLOOKUP_H
#define QUILLFEN_MODEL_STEMLOOKUP_H

#include <vector>

#include <wx/string.h>

class PointData;
struct StoredPointRow;

// Questions about single stems of a dataset's stem table, answered from its point set
// (which the caller keeps; null answers as an empty table).
class StemLookup {
public:
    explicit StemLookup(PointData* stems) : stems(stems) {}

    // The attribute as the stem layers read it (a missing mark answers 0); 0.0 when no
    // stem has that name. A stem without a position counts too.
    double Attribute(const wxString& name, const wxString& attribute);
    // The attribute as stored; false when no placed stem has that name or the value is the
    // dataset's missing mark (-1), so that a caller can show it as missing.
    bool FindAttribute(const wxString& name, const wxString& attribute, double& value);
    // The stem's row as the stem table stores it, each column with its type; false when no
    // row has exactly that name.
    bool FindRow(const wxString& name, StoredPointRow& row);
    // Whether the stem table has a row of exactly that name (read once, then kept).
    bool HasRow(const wxString& name);
    // The placed stem nearest to (x, y) in world units, or "none" (also beyond 100000).
    wxString NearestName(double x, double y);
    // Column names of the stem table after the first three (name and position).
    std::vector<wxString> AttributeNames();

private:
    PointData* stems;
};

#endif
