#ifndef QUILLFEN_RENDER_LOADCHECK_H
#define QUILLFEN_RENDER_LOADCHECK_H

#include <wx/string.h>

// The reasons a dataset file cannot be shown, worded for the user. The viewer's load and
// the command-line renderer both tell them, so they are found and worded here once.

// What the file system says against the path as a dataset, or "" when it is a regular,
// readable file that starts like an SQLite database. Opens nothing with SQLite, so a
// refused file is left exactly as it was.
wxString DatasetFileProblem(const wxString& path);

// Why what was read from the file cannot be trusted, from the faults its connection met
// (DatabaseFault bits), or "" when there were none. indexesMissing: whether index tables the
// view needs could not be stored, in which case a lock or a read-only file or folder is the
// reason; path names the file for the read-only check.
wxString DatasetFaultProblem(unsigned faults, bool indexesMissing, const wxString& path);

#endif
