#include "tools/gen/Generator.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>

#include "data/SqlText.h"

namespace {

// What the grid needs of a stem, kept for every tree while the cells are written.
struct Zone {
    double x;
    double y;
    double reach;     // radius of the zone of influence, metres
    double strength;  // uptake at the stem itself
    char name[16];    // "1000000" and "P1000000" fit
};

// A generator of uniform numbers in [0, 1) that gives the same sequence everywhere.
class Uniform {
public:
    explicit Uniform(unsigned int seed) : engine(seed) {}
    // The engine yields 32-bit integers, and dividing by 2^32 keeps the result below 1. The
    // standard fixes mt19937's output but not that of its distributions, which may differ between
    // libraries.
    double operator()() { return engine() / 4294967296.0; }
    double between(double low, double high) { return low + (high - low) * (*this)(); }

private:
    std::mt19937 engine;
};

struct ConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
// Statements have to be finalized before their connection closes, or sqlite3_close refuses with
// SQLITE_BUSY. The writers hold them as locals, so they are gone by then.
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;
using Prepared = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

bool Exec(sqlite3* db, const std::string& sql, std::string& error) {
    char* message = nullptr;
    // SQLite allocates the message, so it goes back through sqlite3_free. The SQL is cut to 200
    // characters because a grid statement can name almost two thousand columns.
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        error = std::string("SQL failed: ") + (message ? message : "unknown error") + " in: " +
                sql.substr(0, 200);
        sqlite3_free(message);
        return false;
    }
    return true;
}

bool Prepare(sqlite3* db, const std::string& sql, Prepared& statement, std::string& error) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        error = std::string("SQL failed: ") + sqlite3_errmsg(db);
        return false;
    }
    statement.reset(raw);
    return true;
}

// Rounds to four decimals so that stored values read like field measurements.
double Round4(double value) { return std::round(value * 10000.0) / 10000.0; }

// Cell centres, (k + 0.5) * cell, are stored rounded to four decimals. They stay evenly
// spaced, cell apart, only when half a cell is a whole number of ten-thousandths; any other
// size would be written as something else (1e-7 m cells all at 0.0) while reported as asked.
bool CellSizeIsWritable(double cell) {
    // A cell of 0.5 m gives 2500 and passes; 0.0003 m gives 1.5 and is refused. The tolerance
    // absorbs the binary rounding of decimals such as 0.0002.
    const double half = cell * 5000.0;  // half a cell in ten-thousandths
    return std::isfinite(half) && half >= 1.0 && std::fabs(half - std::round(half)) <= 1e-6 * half;
}

int RowsOf(const GenOptions& options) { return options.rows > 0 ? options.rows : options.side; }

void NameTree(const GenOptions& options, int number, char (&name)[16]) {
    if (options.names == GenOptions::Names::Codes)
        std::snprintf(name, sizeof name, "P%03d", number);
    else
        std::snprintf(name, sizeof name, "%d", number);
}

// Draws the stems (every tree takes the same draws in the same order, whatever the plot's
// size or layout), writes them and keeps what the cells need.
bool WriteStems(sqlite3* db, const GenOptions& options, std::vector<Zone>& zones, std::string& error) {
    if (!Exec(db,
              "CREATE TABLE stem (Tree TEXT, Xrot0 REAL, Yrot0 REAL, dbh REAL, "
              "Crown_d_m REAL, Height_m REAL, Age REAL)",
              error))
        return false;
    Prepared insert;
    if (!Prepare(db, "INSERT INTO stem VALUES (?, ?, ?, ?, ?, ?, ?)", insert, error)) return false;
    Uniform uniform(options.seed);
    const double plotWidth = options.side * options.cell;
    const double plotHeight = RowsOf(options) * options.cell;
    zones.clear();
    zones.reserve(static_cast<size_t>(options.trees));
    for (int number = 1; number <= options.trees; ++number) {
        Zone zone;
        NameTree(options, number, zone.name);
        zone.x = Round4(uniform.between(0.05, 0.95) * plotWidth);
        zone.y = Round4(uniform.between(0.05, 0.95) * plotHeight);
        // Many thin trees, few thick ones.
        const double size = uniform();
        const double dbh = Round4(0.05 + 0.75 * size * size);
        const double crown = Round4(1.5 + 22.0 * dbh + uniform.between(-0.5, 0.5));
        const double height = Round4(5.0 + 40.0 * std::sqrt(dbh) + uniform.between(-2, 2));
        const double age = std::floor(20.0 + 250.0 * dbh + uniform.between(0, 15));
        const double crownDiameter = uniform() < 0.05 ? -1.0 : crown;
        const double heightStored = uniform() < 0.15 ? -1.0 : height;
        const double ageStored = uniform() < 0.25 ? -1.0 : age;
        zone.reach = 2.0 + 15.0 * dbh;
        zone.strength = 0.5 + 8.0 * dbh * dbh;
        sqlite3_bind_text(insert.get(), 1, zone.name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert.get(), 2, zone.x);
        sqlite3_bind_double(insert.get(), 3, zone.y);
        sqlite3_bind_double(insert.get(), 4, dbh);
        sqlite3_bind_double(insert.get(), 5, crownDiameter);
        sqlite3_bind_double(insert.get(), 6, heightStored);
        sqlite3_bind_double(insert.get(), 7, ageStored);
        if (sqlite3_step(insert.get()) != SQLITE_DONE) {
            error = std::string("writing stems failed: ") + sqlite3_errmsg(db);
            return false;
        }
        sqlite3_reset(insert.get());
        zones.push_back(zone);
    }
    return true;
}

// The cells a zone may touch along one axis, widened by a cell on each side so that the
// exact distance test below decides alone; clamped to [0, count - 1] (empty when outside).
void CellSpan(double centre, double reach, double cell, int count, int& first, int& last) {
    const double low = std::floor((centre - reach) / cell - 0.5) - 1.0;
    const double high = std::ceil((centre + reach) / cell - 0.5) + 1.0;
    first = static_cast<int>(std::max(0.0, std::min(low, static_cast<double>(count))));
    last = static_cast<int>(std::max(-1.0, std::min(high, static_cast<double>(count - 1))));
}

// Writes the cells row by row. A tree draws from a cell when the cell's centre lies within
// its reach; only the zones that can reach a row, and within it a column, are tried, so the
// work follows the number of uptake values rather than cells times trees. Within a cell the
// trees are taken in stem order.
bool WriteGrid(sqlite3* db, const GenOptions& options, const std::vector<Zone>& zones, bool longLayout,
               std::string& error) {
    const int columns = options.side;
    const int rows = RowsOf(options);
    std::string create = "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL";
    std::string insertSql = "INSERT INTO grid VALUES (?, ?, ?";
    if (!longLayout) {
        for (const Zone& zone : zones) {
            create += ", " + QuotedIdentifier(zone.name) + " REAL";
            insertSql += ", ?";
        }
    }
    create += ")";
    insertSql += ")";
    if (!Exec(db, create, error)) return false;
    Prepared insert, uptakeInsert;
    if (!Prepare(db, insertSql, insert, error)) return false;
    if (longLayout) {
        if (!Exec(db, "CREATE TABLE tree_uptake (gridcell_id INTEGER, Tree TEXT, uptake REAL)", error) ||
            !Prepare(db, "INSERT INTO tree_uptake VALUES (?, ?, ?)", uptakeInsert, error))
            return false;
    }

    // The zones by the first row they may reach, for a sweep from the bottom row up.
    const size_t count = zones.size();
    std::vector<int> firstRow(count), lastRow(count), firstColumn(count), lastColumn(count);
    std::vector<size_t> rowStart(static_cast<size_t>(rows) + 1, 0);
    for (size_t t = 0; t < count; ++t) {
        CellSpan(zones[t].y, zones[t].reach, options.cell, rows, firstRow[t], lastRow[t]);
        CellSpan(zones[t].x, zones[t].reach, options.cell, columns, firstColumn[t], lastColumn[t]);
        if (firstRow[t] <= lastRow[t]) ++rowStart[static_cast<size_t>(firstRow[t]) + 1];
    }
    for (int row = 0; row < rows; ++row) rowStart[static_cast<size_t>(row) + 1] += rowStart[static_cast<size_t>(row)];
    std::vector<int> byFirstRow(rowStart.back());
    {
        std::vector<size_t> next(rowStart.begin(), rowStart.end() - 1);
        for (size_t t = 0; t < count; ++t)
            if (firstRow[t] <= lastRow[t]) byFirstRow[next[static_cast<size_t>(firstRow[t])]++] = static_cast<int>(t);
    }

    const long long total = static_cast<long long>(columns) * rows;
    const long long stride = std::max<long long>(1, total / 100);
    long long done = 0;
    std::vector<int> active, nearRow, candidates;
    std::vector<size_t> columnStart(static_cast<size_t>(columns) + 1), columnNext;
    for (int row = 0; row < rows; ++row) {
        const double y = Round4((row + 0.5) * options.cell);
        for (size_t k = rowStart[static_cast<size_t>(row)]; k < rowStart[static_cast<size_t>(row) + 1]; ++k)
            active.push_back(byFirstRow[k]);
        active.erase(std::remove_if(active.begin(), active.end(), [&](int t) { return lastRow[t] < row; }),
                     active.end());
        // Only trees whose zone reaches this row can draw from its cells.
        nearRow.clear();
        for (int t : active)
            if (std::fabs(zones[static_cast<size_t>(t)].y - y) < zones[static_cast<size_t>(t)].reach)
                nearRow.push_back(t);
        std::sort(nearRow.begin(), nearRow.end());
        // Each column's candidates, in stem order.
        std::fill(columnStart.begin(), columnStart.end(), 0);
        for (int t : nearRow)
            for (int c = firstColumn[t]; c <= lastColumn[t]; ++c) ++columnStart[static_cast<size_t>(c) + 1];
        for (int c = 0; c < columns; ++c) columnStart[static_cast<size_t>(c) + 1] += columnStart[static_cast<size_t>(c)];
        candidates.resize(columnStart.back());
        columnNext.assign(columnStart.begin(), columnStart.end() - 1);
        for (int t : nearRow)
            for (int c = firstColumn[t]; c <= lastColumn[t]; ++c) candidates[columnNext[static_cast<size_t>(c)]++] = t;

        for (int column = 0; column < columns; ++column) {
            const double x = Round4((column + 0.5) * options.cell);
            const long long id = done + 1;
            sqlite3_bind_int64(insert.get(), 1, id);
            sqlite3_bind_double(insert.get(), 2, x);
            sqlite3_bind_double(insert.get(), 3, y);
            if (!longLayout)
                for (size_t t = 0; t < count; ++t) sqlite3_bind_double(insert.get(), static_cast<int>(t) + 4, 0.0);
            for (size_t k = columnStart[static_cast<size_t>(column)]; k < columnStart[static_cast<size_t>(column) + 1];
                 ++k) {
                const Zone& zone = zones[static_cast<size_t>(candidates[k])];
                const double distance = std::hypot(zone.x - x, zone.y - y);
                if (distance >= zone.reach) continue;
                const double falloff = 1.0 - distance / zone.reach;
                const double uptake = Round4(zone.strength * falloff * falloff);
                if (!longLayout) {
                    sqlite3_bind_double(insert.get(), candidates[k] + 4, uptake);
                    continue;
                }
                if (uptake == 0.0) continue;  // a missing row reads as no uptake
                sqlite3_bind_int64(uptakeInsert.get(), 1, id);
                sqlite3_bind_text(uptakeInsert.get(), 2, zone.name, -1, SQLITE_STATIC);
                sqlite3_bind_double(uptakeInsert.get(), 3, uptake);
                if (sqlite3_step(uptakeInsert.get()) != SQLITE_DONE) {
                    error = std::string("writing uptake rows failed: ") + sqlite3_errmsg(db);
                    return false;
                }
                sqlite3_reset(uptakeInsert.get());
            }
            if (sqlite3_step(insert.get()) != SQLITE_DONE) {
                error = std::string("writing cells failed: ") + sqlite3_errmsg(db);
                return false;
            }
            sqlite3_reset(insert.get());
            ++done;
            if (options.progress && (done % stride == 0 || done == total))
                options.progress(done, total);
        }
    }
    return true;
}

bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

}  // namespace

bool GeneratesLongLayout(const GenOptions& options) {
    switch (options.layout) {
    case GenOptions::Layout::Long: return true;
    case GenOptions::Layout::Wide: return false;
    case GenOptions::Layout::Automatic: break;
    }
    return options.trees > kMaxWideTrees;
}

std::vector<std::string> GeneratedTreeNames(const GenOptions& options) {
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(std::max(0, options.trees)));
    for (int i = 1; i <= options.trees; ++i) {
        char name[16];
        NameTree(options, i, name);
        names.push_back(name);
    }
    return names;
}

bool GeneratePlot(const GenOptions& options, const std::string& path, std::string& error) {
    if (options.side < 1 || options.rows < 0 || options.trees < 0 || !(options.cell > 0.0)) {
        error = "side must be at least 1, rows and trees not negative and cell size positive";
        return false;
    }
    if (!CellSizeIsWritable(options.cell)) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", options.cell);
        error = std::string("cell size ") + text +
                " m cannot be written: cell centres lie half a cell apart from the cell edges and are "
                "stored with four decimals, so the cell size must be a multiple of 0.0002 m";
        return false;
    }
    if (options.trees > kMaxGeneratedTrees) {
        error = "at most " + std::to_string(kMaxGeneratedTrees) + " trees can be generated";
        return false;
    }
    const bool longLayout = GeneratesLongLayout(options);
    if (!longLayout && options.trees > kMaxWideTrees) {
        error = "at most 1997 trees fit into one grid table; more need the long layout";
        return false;
    }
    if (FileExists(path)) {
        error = "refusing to overwrite existing file " + path;
        return false;
    }
    sqlite3* raw = nullptr;
    // SQLite reads a name starting "file:" as a URI naming another file: open it as a path.
    const std::string literal = path.compare(0, 5, "file:") == 0 ? "./" + path : path;
    if (sqlite3_open_v2(literal.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        error = "cannot create " + path + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory");
        sqlite3_close(raw);
        return false;
    }
    bool written;
    {
        Connection db(raw);
        // The file is new: if the machine stops half-way the file is simply written again.
        // A large cache keeps the pages of millions of uptake rows off the disk until they
        // are complete; it lasts only as long as the connection.
        written = Exec(db.get(),
                       "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -131072; "
                       "PRAGMA locking_mode = EXCLUSIVE",
                       error) &&
                  Exec(db.get(), "BEGIN", error);
        std::vector<Zone> zones;
        written = written && WriteStems(db.get(), options, zones, error) &&
                  WriteGrid(db.get(), options, zones, longLayout, error) && Exec(db.get(), "COMMIT", error);
    }
    if (!written) unlink(path.c_str());
    return written;
}
