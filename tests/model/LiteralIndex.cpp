/*
 * Builds a grid's neighbour index one SQL statement at a time, and reads a grid's extents with
 * four sorted queries. The build copies the source rows into a new table as position and count,
 * takes the cell spacing from the two largest x values, then walks that table and writes non-zero
 * counts into the rows beside each cell. The neighbour pass needs the copy to be complete, because
 * it only updates rows that already exist.
 */
#include "tests/model/LiteralIndex.h"

#include <cstdio>

LiteralExtents ReadLiteralExtents(Dataset& dataset, const char* source, const char* xColumn,
                                  const char* yColumn) {
    // These values remain wherever a query gives no row, so an empty source yields 100000.0 four
    // times.
    LiteralExtents extents{{100000.0, 100000.0, 100000.0, 100000.0}};
    const char* formats[4] = {"%s ORDER BY %s ASC LIMIT 1", "%s ORDER BY %s DESC LIMIT 1",
                              "%s ORDER BY %s ASC LIMIT 1", "%s ORDER BY %s DESC LIMIT 1"};
    for (int i = 0; i < 4; ++i) {
        // Queries 0 and 1 give the x minimum and maximum, 2 and 3 those of y.
        const char* column = i < 2 ? xColumn : yColumn;
        Result result = dataset.RunQuery(Query(formats[i], source, column));
        if (result.HasMore()) extents.value[i] = result.Next().GetFloat(column);
    }
    return extents;
}

void BuildLiteralIndex(Dataset& dataset, LiteralMeasure measure, const char* table, const char* source,
                       const char* xColumn, const char* yColumn) {
    const bool uptake = measure == LiteralMeasure::TotalUptake;
    if (uptake)
        dataset.RunQuery(Query("CREATE TABLE %s (`%s` double, `%s` double, `count` double, `n` double, "
                               "`e` double, `s` double, `w` double)",
                               table, xColumn, yColumn));
    else
        dataset.RunQuery(Query("CREATE TABLE %s (`%s` double, `%s` double, `count` int(11), `n` int(11), "
                               "`e` int(11), `s` int(11), `w` int(11))",
                               table, xColumn, yColumn));

    Result rows = dataset.RunQuery(Query("SELECT * FROM (%s) %s", source, ""));
    while (rows.HasMore()) {
        Row row = rows.Next();
        double total = 0.0;
        int count = 0;
        // The first three columns are taken as id, x and y, so values start at index 3. Values
        // 1.5, 0 and 2 give a total of 3.5 and a count of 2.
        for (int i = 3; i < row.NumColumns(); ++i) {
            total += row.GetFloat(i);
            if (row.GetFloat(i) > 0.0f) ++count;
        }
        const float x = row.GetFloat(xColumn);
        const float y = row.GetFloat(yColumn);
        if (uptake)
            dataset.RunQuery(Query("INSERT INTO %s VALUES(%f, %f, %f, 0, 0, 0, 0)", table, x, y, total));
        else
            dataset.RunQuery(Query("INSERT INTO %s VALUES(%f, %f, %d, 0, 0, 0, 0)", table, x, y, count));
    }

    // The statements create the table's SQL indexes before the neighbour pass; they change
    // how fast the updates find their rows, never which rows.
    dataset.RunQuery(Query("CREATE INDEX %s_location ON %s (%s, %s)", table, table, xColumn, yColumn));

    // The spacing is the gap between the two largest distinct x values: 10, 5, 0 gives 5. With
    // fewer than two distinct values it stays 1.
    double g = 1.0;
    Result distinct = dataset.RunQuery(Query("SELECT DISTINCT %s FROM %s ORDER BY %s DESC", xColumn, table, xColumn));
    if (distinct.NumRows() > 1) {
        const float first = distinct.Next().GetFloat(xColumn);
        g = first - static_cast<double>(distinct.Next().GetFloat(xColumn));
    }
    distinct.Delete();

    Result all = dataset.RunQuery(Query("SELECT * FROM %s", table));
    while (all.HasMore()) {
        Row row = all.Next();
        const float x = row.GetFloat(xColumn);
        const float y = row.GetFloat(yColumn);
        // The count as the statements print it: a total with "%f", a number of trees with "%d".
        char count[64];
        // A zero cell is skipped because its neighbours already hold the 0 they were inserted
        // with.
        if (uptake) {
            const float total = row.GetFloat("count");
            if (total == 0) continue;
            std::snprintf(count, sizeof count, "%f", total);
        } else {
            const int trees = row.GetInt("count");
            if (trees < 1) continue;
            std::snprintf(count, sizeof count, "%d", trees);
        }
        // This cell is the north neighbour of the row at y - g, the east one of x - g, and so on.
        // With g = 5, a count of 2 at (5, 5) sets n of (5, 0), e of (0, 5), s of (5, 10) and w of
        // (10, 5). At the grid's edge the UPDATE matches no row.
        dataset.RunQueries(Query(
            "UPDATE %s SET n = %s WHERE %s = %f AND %s = %f;\t\t\t UPDATE %s SET e = %s WHERE %s = %f AND %s = "
            "%f;\t\t\t UPDATE %s SET s = %s WHERE %s = %f AND %s = %f;\t\t\t UPDATE %s SET w = %s WHERE %s = %f "
            "AND %s = %f;",
            table, count, xColumn, x, yColumn, y - g, table, count, xColumn, x - g, yColumn, y, table, count,
            xColumn, x, yColumn, y + g, table, count, xColumn, x + g, yColumn, y));
    }
    all.Delete();
}
