#ifndef QUILLFEN_DATA_INDEXDROP_H
#define QUILLFEN_DATA_INDEXDROP_H

#include <functional>
#include <string>

#include "data/Untrusted.h"

// Drops every index table of the dataset file at path (and the SQL indexes this program put
// on the file's own tables: Dataset::DropAllIndexTables) in one transaction, on a connection
// of its own, keeping the rules of a stranger's file. stop ends it early, also in the middle
// of a statement; then, as on any failure, the transaction rolls back and the file is as it
// was, tables and all. Returns "" once the drop is committed, otherwise why not, in words
// for the user. beforeCommit, if given, runs once everything is dropped, before the commit
// (tests cancel there).
std::string DropIndexTablesInFile(const std::string& path, const StopFlag& stop = nullptr,
                                  const std::function<void()>& beforeCommit = nullptr);

#endif
