#include "model/RootDataReader.h"

#include "data/Database.h"
#include "model/SourceValues.h"

RootDataReader::RootDataReader(Dataset* dataset, const char* table, const ProgressMonitor& monitor,
                               SourceShare* share)
    : dataset(dataset), table(table) {
    ProgressMonitor progress(monitor);
    progress.SetDescription("Loading Root Data...");
    progress.SetTarget(5);
    progress.SetProgress(0);

    const Query all("SELECT * FROM %s", table);
    Result cells = dataset->RunQuery(all);
    // An empty table reports no result columns; its schema still names the trees.
    Statement schema(*dataset->GetDatabase(), all.GetQuery());
    const int columns = schema.Ok() ? schema.ColumnCount() : 0;
    numberOfTrees = columns > 3 ? columns - 3 : 0;
    xMinimum = xMaximum = yMinimum = yMaximum = gridWidth = 100000.0;
    if (cells.NumColumns() > 0) {
        const std::vector<Column> names = cells.GetColumns();
        for (size_t i = 3; i < names.size(); ++i) treeNames.push_back(wxString::FromUTF8(names[i].name));
    } else {
        for (int i = 3; i < columns; ++i) treeNames.push_back(wxString::FromUTF8(schema.ColumnName(i)));
    }
    cells.Delete();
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
