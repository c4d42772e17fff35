/*
 * Writes a small dataset straight into a database file, with tree names as column names of the
 * grid table and as text in the stem table. The column list and the placeholders grow together,
 * one of each per name, so the insert always fits the table.
 */
#include "tests/common/NamedPlot.h"

#include <algorithm>

#include "data/Database.h"
#include "tests/common/InsertRow.h"

const std::vector<std::string>& NonAsciiTreeNames() {
    // Some literals are split because a hex escape takes every hex digit after it: without the
    // split, the e of "e Buche" would join \x9F.
    static const std::vector<std::string> names = {
        "F\xC3\xB6hre",                // Föhre
        "Gro\xC3\x9F" "e Buche",       // Große Buche
        "\xE6\x9D\xBE\xE6\xA0\x91",    // 松树
        "\xF0\x9F\x8C\xB2 Tanne",      // an evergreen tree emoji
        "plain",
        // Long runs of such letters make the hash that names a tree's index table negative.
        "\xF0\x9F\x8C\xB2\xF0\x9F\x8C\xB2\xF0\x9F\x8C\xB2\xF0\x9F\x8C\xB2\xF0\x9F\x8C\xB2",
        "Kiefer \xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"
        "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4",
    };
    return names;
}

namespace {

// Doubles inner quotes, as SQL identifiers require: a"b becomes "a""b".
std::string QuotedName(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

void WriteNamedPlot(const std::string& path, const std::vector<std::string>& names) {
    Database database(path.c_str());
    std::string create = "CREATE TABLE grid (gridcell_id int, x_coord double, y_coord double";
    std::string insert = "INSERT INTO grid VALUES (?, ?, ?";
    for (const std::string& name : names) {
        create += ", " + QuotedName(name) + " double";
        insert += ", ?";
    }
    database.RunQueries((create + ")").c_str());
    database.RunQueries("CREATE TABLE stem (Tree text, Xrot0 double, Yrot0 double, Crown_d_m double, dbh double)");
    Transaction transaction(database);
    Statement cell(database, (insert + ")").c_str());
    int id = 1;
    // Every name needs its own diagonal cell: seven names give 7 x 7 cells, two names still 5 x 5.
    const int side = std::max(5, static_cast<int>(names.size()));
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            cell.BindInt(1, id++);
            cell.BindDouble(2, i * 10.0);
            cell.BindDouble(3, j * 10.0);
            // Parameters 1 to 3 hold the id and coordinates, so tree k is bound at 4 + k. Tree 2
            // gets its 5.0 at i = j = 2, the cell at (20, 20).
            for (size_t k = 0; k < names.size(); ++k)
                cell.BindDouble(4 + static_cast<int>(k), (i == j && static_cast<size_t>(i) == k) ? 5.0 : 0.0);
            cell.Step();
            cell.Reset();
        }
    Statement stem(database, "INSERT INTO stem VALUES (?, ?, ?, 2, 1)");
    for (size_t k = 0; k < names.size(); ++k) {
        const double at = 10.0 * static_cast<double>(k) + 2;
        InsertRow(stem, names[k], at, at);
    }
    transaction.Commit();
    database.Close();
}
