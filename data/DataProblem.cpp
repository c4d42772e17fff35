/*
 * Turns a connection's fault bits into the user's message, and probes a table for rows. Both
 * problem functions end in FaultProblem; only the load's decides first whether missing indexes
 * count.
 */
#include "data/DataProblem.h"

#include <string>

#include "data/Database.h"
#include "data/SqlReport.h"
#include "data/SqlText.h"
#include "data/Statement.h"

namespace {

wxString FaultProblem(unsigned faults, bool indexesMissing, const wxString& path) {
    const wxScopedCharBuffer file = path.utf8_str();
    return wxString::FromUTF8(
        DatasetFaultReason(faults, indexesMissing, std::string(file.data(), file.length())).c_str());
}

}  // namespace

wxString LoadDataProblem(unsigned faults, bool indexesStored, const std::function<bool()>& writable,
                         const wxString& path) {
    bool indexesMissing = false;
    if (!(faults & FaultDamaged) && !indexesStored) {
        // The bit is added to this call's own copy of faults, so the connection's record stays
        // unchanged.
        if (!(faults & (FaultLocked | FaultReadOnly)) && !writable()) faults |= FaultReadOnly;
        // With faults 0 and writable() false, faults becomes 4 and this is true; with writable()
        // true it stays false.
        indexesMissing = (faults & (FaultLocked | FaultReadOnly)) != 0;
    }
    return FaultProblem(faults, indexesMissing, path);
}

wxString LaterDataProblem(const wxString& loadError, unsigned faults, const wxString& path) {
    if (!loadError.empty()) return loadError;
    // Only what went wrong since the load counts here: a missing index was the load's to report.
    return FaultProblem(faults, false, path);
}

bool TableHasRows(Database& database, const char* table) {
    // LIMIT 1 ends the read at the first row, however large the table.
    Statement probe(database, ("SELECT 1 FROM " + TableIdentifier(table) + " LIMIT 1").c_str());
    return probe.Ok() && probe.Step();
}
