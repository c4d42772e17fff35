#include "tools/gen/Generator.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>

#include "data/SqlText.h"

namespace {

// SQLite's compile-time column limit is 2000; the grid spends three on id, x and y.
const int kMaxTrees = 1997;

struct Stem {
    std::string name;
    double x;
    double y;
    double dbh;           // stem diameter at breast height, metres
    double crownDiameter; // metres; -1 when missing
    double height;        // metres; -1 when missing
    double age;           // years; -1 when missing
    double reach;         // radius of the zone of influence, metres
    double strength;      // uptake at the stem itself
};

// A generator of uniform numbers in [0, 1) that gives the same sequence everywhere.
class Uniform {
public:
    explicit Uniform(unsigned int seed) : engine(seed) {}
    double operator()() { return engine() / 4294967296.0; }
    double between(double low, double high) { return low + (high - low) * (*this)(); }

private:
    std::mt19937 engine;
};

struct ConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;
using Prepared = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

bool Exec(sqlite3* db, const std::string& sql, std::string& error) {
    char* message = nullptr;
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
    const double half = cell * 5000.0;  // half a cell in ten-thousandths
    return std::isfinite(half) && half >= 1.0 && std::fabs(half - std::round(half)) <= 1e-6 * half;
}

std::vector<Stem> PlaceStems(const GenOptions& options) {
    Uniform uniform(options.seed);
    const std::vector<std::string> names = GeneratedTreeNames(options);
    const double plotSide = options.side * options.cell;
    std::vector<Stem> stems;
    stems.reserve(names.size());
    for (const std::string& name : names) {
        Stem stem;
        stem.name = name;
        stem.x = Round4(uniform.between(0.05, 0.95) * plotSide);
        stem.y = Round4(uniform.between(0.05, 0.95) * plotSide);
        // Many thin trees, few thick ones.
        const double size = uniform();
        stem.dbh = Round4(0.05 + 0.75 * size * size);
        const double crown = Round4(1.5 + 22.0 * stem.dbh + uniform.between(-0.5, 0.5));
        const double height = Round4(5.0 + 40.0 * std::sqrt(stem.dbh) + uniform.between(-2, 2));
        const double age = std::floor(20.0 + 250.0 * stem.dbh + uniform.between(0, 15));
        stem.crownDiameter = uniform() < 0.05 ? -1.0 : crown;
        stem.height = uniform() < 0.15 ? -1.0 : height;
        stem.age = uniform() < 0.25 ? -1.0 : age;
        stem.reach = 2.0 + 15.0 * stem.dbh;
        stem.strength = 0.5 + 8.0 * stem.dbh * stem.dbh;
        stems.push_back(stem);
    }
    return stems;
}

bool WriteStems(sqlite3* db, const std::vector<Stem>& stems, std::string& error) {
    if (!Exec(db,
              "CREATE TABLE stem (Tree TEXT, Xrot0 REAL, Yrot0 REAL, dbh REAL, "
              "Crown_d_m REAL, Height_m REAL, Age REAL)",
              error))
        return false;
    Prepared insert;
    if (!Prepare(db, "INSERT INTO stem VALUES (?, ?, ?, ?, ?, ?, ?)", insert, error)) return false;
    for (const Stem& stem : stems) {
        sqlite3_bind_text(insert.get(), 1, stem.name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert.get(), 2, stem.x);
        sqlite3_bind_double(insert.get(), 3, stem.y);
        sqlite3_bind_double(insert.get(), 4, stem.dbh);
        sqlite3_bind_double(insert.get(), 5, stem.crownDiameter);
        sqlite3_bind_double(insert.get(), 6, stem.height);
        sqlite3_bind_double(insert.get(), 7, stem.age);
        if (sqlite3_step(insert.get()) != SQLITE_DONE) {
            error = std::string("writing stems failed: ") + sqlite3_errmsg(db);
            return false;
        }
        sqlite3_reset(insert.get());
    }
    return true;
}

bool WriteGrid(sqlite3* db, const GenOptions& options, const std::vector<Stem>& stems,
               std::string& error) {
    std::string create = "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL";
    std::string insertSql = "INSERT INTO grid VALUES (?, ?, ?";
    for (const Stem& stem : stems) {
        create += ", " + QuotedIdentifier(stem.name) + " REAL";
        insertSql += ", ?";
    }
    create += ")";
    insertSql += ")";
    if (!Exec(db, create, error)) return false;
    Prepared insert;
    if (!Prepare(db, insertSql, insert, error)) return false;

    const long long total = static_cast<long long>(options.side) * options.side;
    const long long stride = std::max<long long>(1, total / 100);
    long long done = 0;
    std::vector<const Stem*> nearRow;
    for (int row = 0; row < options.side; ++row) {
        const double y = Round4((row + 0.5) * options.cell);
        // Only trees whose zone reaches this row can draw from its cells.
        nearRow.clear();
        for (const Stem& stem : stems)
            if (std::fabs(stem.y - y) < stem.reach) nearRow.push_back(&stem);
        for (int column = 0; column < options.side; ++column) {
            const double x = Round4((column + 0.5) * options.cell);
            sqlite3_bind_int64(insert.get(), 1, done + 1);
            sqlite3_bind_double(insert.get(), 2, x);
            sqlite3_bind_double(insert.get(), 3, y);
            for (size_t t = 0; t < stems.size(); ++t)
                sqlite3_bind_double(insert.get(), static_cast<int>(t) + 4, 0.0);
            for (const Stem* stem : nearRow) {
                const double distance = std::hypot(stem->x - x, stem->y - y);
                if (distance >= stem->reach) continue;
                const double falloff = 1.0 - distance / stem->reach;
                const double uptake = Round4(stem->strength * falloff * falloff);
                sqlite3_bind_double(insert.get(), static_cast<int>(stem - stems.data()) + 4,
                                    uptake);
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

std::vector<std::string> GeneratedTreeNames(const GenOptions& options) {
    std::vector<std::string> names;
    for (int i = 1; i <= options.trees; ++i) {
        char name[32];
        if (options.names == GenOptions::Names::Codes)
            std::snprintf(name, sizeof name, "P%03d", i);
        else
            std::snprintf(name, sizeof name, "%d", i);
        names.push_back(name);
    }
    return names;
}

bool GeneratePlot(const GenOptions& options, const std::string& path, std::string& error) {
    if (options.side < 1 || options.trees < 0 || !(options.cell > 0.0)) {
        error = "side must be at least 1, trees not negative and cell size positive";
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
    if (options.trees > kMaxTrees) {
        error = "at most 1997 trees fit into one grid table";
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
        written = Exec(db.get(), "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", error) &&
                  Exec(db.get(), "BEGIN", error);
        const std::vector<Stem> stems = PlaceStems(options);
        written = written && WriteStems(db.get(), stems, error) &&
                  WriteGrid(db.get(), options, stems, error) && Exec(db.get(), "COMMIT", error);
    }
    if (!written) unlink(path.c_str());
    return written;
}
