#include "model/StemDataReader.h"

#include "data/Database.h"
#include "support/Log.h"

StemDataReader::StemDataReader(Dataset* dataset, const char* table, const ProgressMonitor& monitor) {
    ProgressMonitor progress(monitor);
    progress.SetDescription("Loading Stem Data...");
    progress.SetTarget(5);
    progress.SetProgress(0);
    Result stems = dataset->RunQuery(Query("SELECT * FROM %s", table));
    numberOfTrees = stems.NumRows();
    stems.Delete();
    xMinimum = xMaximum = yMinimum = yMaximum = 100000.0;
    progress.IncProgress(1);

    // One stem per tree: the table is small, so the plain ordered queries serve. A stem
    // without a position (NULL, which sorts first and would read as 0) is left out: it
    // would stretch the plot to the origin.
    struct Extent {
        const char* sql;
        const char* column;
        double* target;
    } extents[] = {
        {"SELECT Xrot0 FROM %s WHERE Xrot0 IS NOT NULL AND Yrot0 IS NOT NULL ORDER BY Xrot0 ASC LIMIT 1", "Xrot0",
         &xMinimum},
        {"SELECT Xrot0 FROM %s WHERE Xrot0 IS NOT NULL AND Yrot0 IS NOT NULL ORDER BY Xrot0 DESC LIMIT 1", "Xrot0",
         &xMaximum},
        {"SELECT Yrot0 FROM %s WHERE Xrot0 IS NOT NULL AND Yrot0 IS NOT NULL ORDER BY Yrot0 ASC LIMIT 1", "Yrot0",
         &yMinimum},
        {"SELECT Yrot0 FROM %s WHERE Xrot0 IS NOT NULL AND Yrot0 IS NOT NULL ORDER BY Yrot0 DESC LIMIT 1", "Yrot0",
         &yMaximum},
    };
    for (const Extent& extent : extents) {
        Result found = dataset->RunQuery(Query(extent.sql, table));
        if (found.HasMore()) *extent.target = found.Next().GetFloat(extent.column);
        found.Delete();
        progress.IncProgress(1);
    }

    Statement unplaced(*dataset->GetDatabase(),
                       Query("SELECT count(*) FROM %s WHERE Xrot0 IS NULL OR Yrot0 IS NULL", table).GetQuery());
    const int64_t withoutPosition = unplaced.Step() ? unplaced.ColumnInt(0) : 0;
    if (withoutPosition > 0)
        Logf(LOG_CONSOLE, "%lld of %d stems have no position (Xrot0 or Yrot0 is empty): they are not drawn.",
             static_cast<long long>(withoutPosition), numberOfTrees);
}
