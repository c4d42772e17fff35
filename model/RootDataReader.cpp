#include "model/RootDataReader.h"

#include "data/Database.h"
#include "model/SourceValues.h"

RootDataReader::RootDataReader(Dataset* dataset, const char* table, const ProgressMonitor& monitor,
                               SourceShare* share) {
    ProgressMonitor progress(monitor);
    progress.SetDescription("Loading Root Data...");
    progress.SetTarget(5);
    progress.SetProgress(0);

    const Query all("SELECT * FROM %s", table);
    // One step tells what a missing or unreadable table gives, with the same log line as a
    // full query; the names come from the statement, so the table is not counted through.
    Statement first(*dataset->GetDatabase(), all.GetQuery());
    const bool hasRows = first.Step();
    if (!hasRows) first.LogFailure();
    const int columns = first.Ok() ? first.ColumnCount() : 0;
    numberOfTrees = columns > 3 ? columns - 3 : 0;
    xMinimum = xMaximum = yMinimum = yMaximum = gridWidth = 100000.0;
    // Rows name their columns after the table's (a view's go by the columns under it); an
    // empty table goes by the statement's own names.
    for (int i = 3; i < columns; ++i)
        treeNames.push_back(wxString::FromUTF8(hasRows ? first.ColumnOriginName(i) : first.ColumnName(i)));
    first.Reset();
    progress.IncProgress(1);

    std::vector<ExtentQuery> queries = {
        {Query("SELECT x_coord FROM %s ORDER BY x_coord ASC LIMIT 1", table), "x_coord", false, &xMinimum},
        {Query("SELECT x_coord FROM %s ORDER BY x_coord DESC LIMIT 1", table), "x_coord", true, &xMaximum},
        {Query("SELECT y_coord FROM %s ORDER BY y_coord ASC LIMIT 1", table), "y_coord", false, &yMinimum},
        {Query("SELECT y_coord FROM %s ORDER BY y_coord DESC LIMIT 1", table), "y_coord", true, &yMaximum},
    };
    ReadOrderedExtents(*dataset, table, queries, progress, share);
    gridWidth = xMaximum - xMinimum;
}
