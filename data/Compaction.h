#ifndef QUILLFEN_DATA_COMPACTION_H
#define QUILLFEN_DATA_COMPACTION_H

#include <functional>
#include <string>

#include "data/Untrusted.h"

// Gives the room of dropped tables back to the file system: SQLite keeps freed pages inside
// the file until it is rewritten. The file is copied without them (VACUUM INTO a hidden file
// beside it, which keeps every row's rowid, where a plain VACUUM would renumber the rows of
// tables without an INTEGER PRIMARY KEY), and the copy's pages then replace the file's in
// one transaction (SQLite's backup), unless another program wrote to the file in between.
// The connection keeps the rules of a stranger's file: no triggers of the file's own, and
// no SQL write into any of its tables. Only a file that passed the soundness check is
// rewritten, since every page is. Returns "" when done, otherwise why not, in words for the
// user ("the file is locked by another program"). stop ends it early, changing nothing.
// afterCopy, if given, runs once the copy is made, before it replaces the file (tests write
// to the file there).
std::string CompactDatasetFile(const std::string& path, const StopFlag& stop = nullptr,
                               const std::function<void()>& afterCopy = nullptr);

#endif
