#pragma once

// The name of a file layer for sqlite3_open_v2 that hands a database file's writes to the
// system in large runs instead of one page per call, with the same effect on the file at
// every point anything can observe it. Null if it could not be set up; the platform's own
// layer then serves as well, only slower.
const char* GatheredWritesLayer();
