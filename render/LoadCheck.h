#ifndef QUILLFEN_RENDER_LOADCHECK_H
#define QUILLFEN_RENDER_LOADCHECK_H

#include <wx/string.h>

// The reasons a dataset file cannot be shown, worded for the user, for the viewer's load and
// the command-line renderer: DatasetFileReason and DatasetFaultReason (data/SqlReport.h),
// which the other tools tell too, as wxStrings.

// What the file system and the file's header say against the path as a dataset, or "".
// Opens nothing with SQLite, so a refused file is left exactly as it was.
wxString DatasetFileProblem(const wxString& path);

// Why what was read from the file cannot be trusted, from the faults its connection met
// (DatabaseFault bits), or "" when there were none; see DatasetFaultReason.
wxString DatasetFaultProblem(unsigned faults, bool indexesMissing, const wxString& path);

// BothUptakeLayoutsReason as a wxString.
wxString BothUptakeLayoutsProblem();
// UptakeRowsColumnsReason as a wxString.
wxString UptakeRowsColumnsProblem();

#endif
