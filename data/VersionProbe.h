#ifndef QUILLFEN_DATA_VERSIONPROBE_H
#define QUILLFEN_DATA_VERSIONPROBE_H

#include <string>

// The format version recorded in the dataset at path, read on a read-only connection so
// that nothing is created or changed. A missing file, a file that is not SQLite, one
// without the grid, stem and _db_info tables, or one without a version row gives 0, what
// a dataset without a version row reports.
double ReadDatasetVersion(const std::string& path);

#endif
