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

#endif
