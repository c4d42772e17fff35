#include "model/SourceValues.h"

#include <cstdlib>
#include <string>

#include "model/SourceRead.h"

namespace {
// SQLite storage classes.
const int kStorageInteger = 1;
const int kStorageFloat = 2;
}  // namespace

int RowKindOf(int storageClass) {
    if (storageClass == kStorageInteger) return ColumnInt;
    if (storageClass == kStorageFloat) return ColumnFloat;
    return ColumnText;  // text, blob and NULL are all read as text
}

float ReadAsRowFloat(const Statement& statement, int column, int kind) {
    switch (kind) {
    case ColumnInt:
        // The SQL layer keeps a 32-bit integer reading of the value.
        return static_cast<float>(static_cast<int>(statement.ColumnInt(column)));
    case ColumnFloat:
        return static_cast<float>(statement.ColumnDouble(column));
    default:
        return static_cast<float>(std::atof(statement.ColumnText(column)));
    }
}

void RowKinds::Capture(const Statement& statement) {
    const int count = statement.ColumnCount();
    kinds.assign(static_cast<size_t>(count), ColumnText);
    for (int i = 0; i < count; ++i) kinds[static_cast<size_t>(i)] = RowKindOf(statement.ColumnType(i));
}

float RowKinds::Float(const Statement& statement, int column) const {
    if (column < 0 || static_cast<size_t>(column) >= kinds.size()) return 0.0f;
    return ReadAsRowFloat(statement, column, kinds[static_cast<size_t>(column)]);
}

int RowKinds::Int(const Statement& statement, int column) const {
    if (column < 0 || static_cast<size_t>(column) >= kinds.size()) return 0;
    switch (kinds[static_cast<size_t>(column)]) {
    case ColumnInt:
        return static_cast<int>(statement.ColumnInt(column));
    case ColumnFloat: {
        // Truncation toward zero of the single-precision value, clamped like the SQL layer.
        const float value = static_cast<float>(statement.ColumnDouble(column));
        if (!(value == value)) return 0;
        if (value >= 2147483647.0f) return 2147483647;
        if (value <= -2147483648.0f) return -2147483647 - 1;
        return static_cast<int>(value);
    }
    default:
        return std::atoi(statement.ColumnText(column));
    }
}

namespace {

void RunLiteralExtents(Dataset& dataset, std::vector<ExtentQuery>& queries, ProgressMonitor& progress) {
    for (ExtentQuery& query : queries) {
        Result result = dataset.RunQuery(query.literal);
        if (result.HasMore()) {
            Row row = result.Next();
            *query.target = row.GetFloat(query.column);
        }
        result.Delete();
        progress.IncProgress(1);
    }
}

}  // namespace

int64_t ReadOrderedExtents(Dataset& dataset, const char* from, std::vector<ExtentQuery>& queries,
                           ProgressMonitor& progress, SourceShare* share) {
    Database& database = *dataset.GetDatabase();
    bool compiles = true;
    for (const ExtentQuery& query : queries) compiles = compiles && Statement(database, query.literal.GetQuery()).Ok();

    // count(*) tells whether there is a row at all; count(column) < count(*) means a NULL,
    // which sorts first in ascending order and reads as 0.
    std::string sql = "SELECT count(*)";
    for (const ExtentQuery& query : queries)
        sql += std::string(", ") + (query.descending ? "max(" : "min(") + query.column + "), count(" +
               query.column + ")";
    sql += std::string(" FROM ") + from;
    // The root reader and both grids of one load ask the same of unchanged data. The kept
    // values are the extents followed by the row count.
    std::vector<double> values;
    if (share) share->Refresh(database);
    const auto kept = share ? share->extents.find(sql) : std::map<std::string, std::vector<double>>::iterator();
    if (compiles && share && kept != share->extents.end() && kept->second.size() == queries.size() + 1) {
        for (size_t i = 0; i < queries.size(); ++i) {
            *queries[i].target = kept->second[i];
            progress.IncProgress(1);
        }
        return static_cast<int64_t>(kept->second.back());
    }
    Statement aggregate(database, sql.c_str());
    if (!compiles || !aggregate.Ok() || !aggregate.Step()) {
        RunLiteralExtents(dataset, queries, progress);
        return -1;
    }
    const int64_t rows = aggregate.ColumnInt(0);
    values.clear();
    for (size_t i = 0; i < queries.size(); ++i) {
        const int valueColumn = 1 + 2 * static_cast<int>(i);
        const int64_t nonNull = aggregate.ColumnInt(valueColumn + 1);
        if (rows > 0) {
            const bool nullFirst = queries[i].descending ? nonNull == 0 : nonNull < rows;
            *queries[i].target =
                nullFirst ? 0.0
                          : ReadAsRowFloat(aggregate, valueColumn, RowKindOf(aggregate.ColumnType(valueColumn)));
        }
        values.push_back(*queries[i].target);
        progress.IncProgress(1);
    }
    values.push_back(static_cast<double>(rows));
    // With no rows the targets kept what the caller started them with: nothing to share.
    if (rows > 0 && share) share->extents[sql] = values;
    return rows;
}
