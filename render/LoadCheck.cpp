/*
 * Turns dataset problems into wxStrings: paths go to the shared reason functions as UTF-8, and the
 * UTF-8 they return is converted back, with no checks made here.
 */
#include "render/LoadCheck.h"

#include "data/SqlReport.h"
#include "support/Utf8.h"

wxString DatasetFileProblem(const wxString& path) {
    return wxString::FromUTF8(DatasetFileReason(Utf8(path)).c_str());
}

wxString DatasetFaultProblem(unsigned faults, bool indexesMissing, const wxString& path) {
    return wxString::FromUTF8(DatasetFaultReason(faults, indexesMissing, Utf8(path)).c_str());
}

wxString BothUptakeLayoutsProblem() { return wxString::FromUTF8(BothUptakeLayoutsReason().c_str()); }

wxString UptakeRowsColumnsProblem() { return wxString::FromUTF8(UptakeRowsColumnsReason().c_str()); }
