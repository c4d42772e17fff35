/*
 * Answers questions about one stem by walking the point set's cursor or by passing the question on
 * to its row lookup. Attribute, FindAttribute and NearestName share that one cursor: they start it
 * with firstPoint and end it before they return, so none of them may run inside another walk over
 * the same PointData. Without a point set, each method gives its empty answer.
 */
#include "model/StemLookup.h"

#include <cmath>

#include "model/Pointdata.h"

double StemLookup::Attribute(const wxString& name, const wxString& attribute) {
    if (!stems) return 0.0;
    // A stem without a position is not drawn, but its attributes are still its own.
    for (stems->firstPoint(PointData::Walk::All); stems->hasMorePoints(); stems->nextPoint()) {
        if (stems->getPointName() == name) {
            const double value = stems->getPointAttribute(attribute);
            stems->end();
            return value;
        }
    }
    stems->end();
    return 0.0;
}

bool StemLookup::FindAttribute(const wxString& name, const wxString& attribute, double& value) {
    if (!stems) return false;
    bool found = false;
    for (stems->firstPoint(); stems->hasMorePoints(); stems->nextPoint()) {
        if (stems->getPointName() == name) {
            // The first stem of that name decides; value is overwritten even when it is -1 and the
            // answer is false.
            value = stems->getStoredPointAttribute(attribute);
            found = value != -1.0;
            break;
        }
    }
    stems->end();
    return found;
}

bool StemLookup::FindRow(const wxString& name, StoredPointRow& row) { return stems && stems->findStoredRow(name, row); }

bool StemLookup::HasRow(const wxString& name) { return stems && stems->hasPoint(name); }

wxString StemLookup::NearestName(double x, double y) {
    wxString answer = "none";
    if (!stems) return answer;
    double best = 100000.0;
    for (stems->firstPoint(); stems->hasMorePoints(); stems->nextPoint()) {
        const double dx = x - stems->getPointX(), dy = y - stems->getPointY();
        const double distance = std::sqrt(dx * dx + dy * dy);
        // Strict, so the earlier of two equally near stems wins and one exactly 100000 away is not
        // taken.
        if (best > distance) {
            answer = stems->getPointName();
            best = distance;
        }
    }
    stems->end();
    return answer;
}

std::vector<wxString> StemLookup::AttributeNames() {
    if (!stems) return {};
    std::vector<wxString> headers = stems->getHeaders();
    // begin() + 3 would pass the end of a shorter list.
    if (headers.size() <= 3) return {};
    return std::vector<wxString>(headers.begin() + 3, headers.end());
}
