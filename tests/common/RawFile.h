#ifndef QUILLFEN_TESTS_COMMON_RAWFILE_H
#define QUILLFEN_TESTS_COMMON_RAWFILE_H

#include <string>

// Fixtures that go around the program's own database layer, straight through SQLite and
// the file's bytes, so that what they set up does not depend on the code under test.

// Runs SQL on a file through a connection of the test's own; a failure fails the test.
void RawExec(const std::string& path, const std::string& sql);

// Breaks the last leaf page of a table (its page type becomes one no b-tree page has), so
// that reading the whole table meets SQLITE_CORRUPT while its first rows still read. The
// table must span more than one page.
void DamageLastPage(const std::string& path, const char* table);

// Writes the bytes over the file's own at the offset.
void PatchBytes(const std::string& path, long offset, const std::string& bytes);

// Leaves the file as a write stopped half-way leaves it: some pages of the change already
// in the file, the rollback journal with their old contents beside it (PATH-journal), which
// SQLite must play back before anything reads the file. The change must touch more pages
// than a cache of two holds.
void LeaveHotJournal(const std::string& path, const std::string& change);

#endif
