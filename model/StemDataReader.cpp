#include "model/StemDataReader.h"

#include "data/Database.h"

StemDataReader::StemDataReader(Dataset* dataset, const char* table, const ProgressMonitor& monitor)
    : dataset(dataset), table(table) {
    ProgressMonitor progress(monitor);
    progress.SetDescription("Loading Stem Data...");
    progress.SetTarget(5);
    progress.SetProgress(0);
    Result stems = dataset->RunQuery(Query("SELECT * FROM %s", table));
    numberOfTrees = stems.NumRows();
    stems.Delete();
    xMinimum = xMaximum = yMinimum = yMaximum = 100000.0;
    progress.IncProgress(1);

    // One stem per tree: the table is small, so the plain ordered queries serve.
    struct Extent {
        const char* sql;
        const char* column;
        double* target;
    } extents[] = {
        {"SELECT Xrot0 FROM %s ORDER BY Xrot0 ASC LIMIT 1", "Xrot0", &xMinimum},
        {"SELECT Xrot0 FROM %s ORDER BY Xrot0 DESC LIMIT 1", "Xrot0", &xMaximum},
        {"SELECT Yrot0 FROM %s ORDER BY Yrot0 ASC LIMIT 1", "Yrot0", &yMinimum},
        {"SELECT Yrot0 FROM %s ORDER BY Yrot0 DESC LIMIT 1", "Yrot0", &yMaximum},
    };
    for (const Extent& extent : extents) {
        Result found = dataset->RunQuery(Query(extent.sql, table));
        if (found.HasMore()) *extent.target = found.Next().GetFloat(extent.column);
        found.Delete();
        progress.IncProgress(1);
    }
}
