#ifndef QUILLFEN_DATA_DATAPROBLEM_H
#define QUILLFEN_DATA_DATAPROBLEM_H

#include <functional>

#include <wx/string.h>

class Database;

// What the viewer tells the user about a loaded dataset's file, worded by DatasetFaultReason
// (data/SqlReport.h).

// The load's problem from its connection's faults (DatabaseFault bits): a damaged file, or
// one that refused the index tables the view needs (indexesStored false) because it is
// locked or cannot be written (writable false counts as read-only); "" when all is well.
// A grid whose index could not be built for want of usable columns is no problem.
// writable is asked only for missing indexes without a lock or read-only fault: finding out
// may take the file's write lock, which a background index write may hold.
wxString LoadDataProblem(unsigned faults, bool indexesStored, const std::function<bool()>& writable,
                         const wxString& path);

// Why what was drawn since the load cannot be trusted: the load's error when it had one,
// else the faults met since (the file turned out damaged or locked while it was read); "".
wxString LaterDataProblem(const wxString& loadError, unsigned faults, const wxString& path);

// Whether the table has at least one row; false also when it cannot be read.
bool TableHasRows(Database& database, const char* table);

#endif
