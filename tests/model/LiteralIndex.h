#ifndef QUILLFEN_TESTS_MODEL_LITERALINDEX_H
#define QUILLFEN_TESTS_MODEL_LITERALINDEX_H

#include "data/Dataset.h"

// The aggregation index built the slow, plain way: one autocommit INSERT per source row and
// a four-UPDATE script per cell, through the SQL layer's own RunQuery and RunQueries. It is
// the reference the fast build must match row for row. Writes into the table `table`.
enum class LiteralMeasure { TotalUptake, TreeCount };
void BuildLiteralIndex(Dataset& dataset, LiteralMeasure measure, const char* table, const char* source,
                       const char* xColumn, const char* yColumn);

// The extents as the four plain "ORDER BY ... LIMIT 1" queries over a source give them:
// {x minimum, x maximum, y minimum, y maximum}, each 100000.0 when the query has no row.
struct LiteralExtents {
    double value[4];
};
LiteralExtents ReadLiteralExtents(Dataset& dataset, const char* source, const char* xColumn,
                                  const char* yColumn);

#endif
