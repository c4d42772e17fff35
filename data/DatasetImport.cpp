#include "data/DatasetImport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <wx/string.h>

#include "data/CSVReader.h"
#include "data/Database.h"
#include "data/SqlText.h"

namespace {

bool PathExists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

std::string Utf8(const wxString& text) {
    wxScopedCharBuffer utf8 = text.utf8_str();
    return utf8.data() ? std::string(utf8.data(), utf8.length()) : std::string();
}

// The whole cell must be a finite number; surrounding blanks are allowed.
bool ParseNumber(const std::string& cell, double& value) {
    const char* text = cell.c_str();
    while (*text == ' ') ++text;
    if (!*text) return false;
    char* end = nullptr;
    value = strtod(text, &end);
    if (end == text) return false;
    while (*end == ' ' || *end == '\r') ++end;
    return *end == '\0' && std::isfinite(value);
}

bool ParseInteger(const std::string& cell, long long& value) {
    const char* text = cell.c_str();
    while (*text == ' ') ++text;
    if (!*text) return false;
    char* end = nullptr;
    errno = 0;
    value = strtoll(text, &end, 10);
    if (end == text || errno == ERANGE) return false;
    while (*end == ' ') ++end;
    if (*end == '\0') return true;
    // Spreadsheets like to write whole numbers as 12.0.
    double real = 0;
    if (!ParseNumber(cell, real) || real != std::floor(real) || std::fabs(real) > 9.0e15) return false;
    value = static_cast<long long>(real);
    return true;
}

bool IsBlank(const std::string& cell) {
    return cell.find_first_not_of(" ") == std::string::npos;
}

const char* const kBookkeeping[] = {
    // The same statements and first row as a dataset opened by the viewer gets.
    "CREATE TABLE _db_info (db_version double)",
    "INSERT INTO _db_info (db_version) VALUES(0.100000)",
    "CREATE TABLE _db_aggregations (data_table varchar(256), agr_table varchar(256))",
    "CREATE TABLE _db_indexes (data_table varchar(256), name varchar(256), index_table varchar(256))",
};

// Removes the temporary file unless the import got as far as publishing it.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path(std::move(path)) {}
    ~TemporaryFile() {
        if (!kept) {
            unlink(path.c_str());
            unlink((path + "-journal").c_str());
        }
    }
    void Keep() { kept = true; }
    const std::string& Path() const { return path; }

private:
    std::string path;
    bool kept = false;
};

// The connection must be closed before its file is renamed or removed; Database itself
// never closes.
class ConnectionCloser {
public:
    explicit ConnectionCloser(Database& database) : database(database) {}
    ~ConnectionCloser() { Close(); }
    bool Close() {
        if (closed) return true;
        closed = true;
        return database.Close() == 0;
    }

private:
    Database& database;
    bool closed = false;
};

}  // namespace

DatasetImport::DatasetImport(std::string grid, std::string stem, std::string output)
    : gridFile(std::move(grid)), stemFile(std::move(stem)), outputFile(std::move(output)) {}

bool DatasetImport::Fail(const std::string& message) {
    if (error.empty()) error = message;
    return false;
}

bool DatasetImport::Run() {
    error.clear();
    if (PathExists(outputFile)) return Fail(outputFile + " already exists; the importer never overwrites a file");

    std::string folder = ".";
    size_t slash = outputFile.rfind('/');
    if (slash != std::string::npos) folder = slash == 0 ? "/" : outputFile.substr(0, slash);
    std::string pattern = outputFile + ".part-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int descriptor = mkstemp(name.data());
    if (descriptor < 0) return Fail("cannot write in " + folder + ": " + strerror(errno));
    close(descriptor);
    TemporaryFile temporary(name.data());

    {
        Database database(temporary.Path().c_str());
        ConnectionCloser closer(database);
        if (database.GetStatus() != DatabaseOpen) return Fail("cannot create " + temporary.Path());
        // The file is thrown away on any failure, so the engine need not journal or sync.
        database.RunQueries("PRAGMA journal_mode=OFF;PRAGMA synchronous=OFF;PRAGMA cache_size=-65536;"
                            "PRAGMA locking_mode=EXCLUSIVE;");
        Transaction transaction(database);
        for (const char* statement : kBookkeeping) {
            Statement bookkeeping(database, statement);
            if (!bookkeeping.Ok() || (bookkeeping.Step(), !bookkeeping.Done()))
                return Fail(std::string("cannot write the bookkeeping tables: ") + bookkeeping.ErrorMessage());
        }
        if (!ImportTable(database, gridFile, true)) return false;
        if (!ImportTable(database, stemFile, false)) return false;
        if (!transaction.Commit()) return Fail("cannot finish writing " + temporary.Path() + " (disk full?)");
        if (!closer.Close()) return Fail("cannot close " + temporary.Path());
    }

    // link() refuses to replace a file that appeared meanwhile; rename() would not.
    if (link(temporary.Path().c_str(), outputFile.c_str()) == 0) return true;  // the temporary name goes
    if (errno == EEXIST || PathExists(outputFile))
        return Fail(outputFile + " already exists; the importer never overwrites a file");
    // File systems without hard links: the check above is the best left to do.
    if (rename(temporary.Path().c_str(), outputFile.c_str()) != 0)
        return Fail("cannot create " + outputFile + ": " + strerror(errno));
    temporary.Keep();
    return true;
}

bool DatasetImport::ImportTable(Database& database, const std::string& file, bool isGrid) {
    const char* table = isGrid ? "grid" : "stem";
    FILE* probe = fopen(file.c_str(), "rb");
    if (!probe) return Fail("cannot open " + file + ": " + strerror(errno));
    fclose(probe);
    struct stat info;
    if (stat(file.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return Fail(file + " is a folder, not a CSV file");

    CSVReader reader(file.c_str(), "", true);
    if (!reader.IsOk()) return Fail(file + ": no tab or comma separator in its first line");
    std::vector<std::string> headers;
    for (const wxString& header : reader.GetHeaderNames()) headers.push_back(Utf8(header));
    if (headers.empty()) return Fail(file + ": the first line holds no column names");

    // Required columns, in the order the grid must have them first.
    std::vector<std::string> required = isGrid ? std::vector<std::string>{"gridcell_id", "x_coord", "y_coord"}
                                               : std::vector<std::string>{"Tree", "Xrot0", "Yrot0"};
    std::vector<int> order;  // CSV column of each table column
    for (const std::string& column : required) {
        int found = -1;
        for (size_t i = 0; i < headers.size(); ++i)
            if (headers[i] == column) found = static_cast<int>(i);
        if (found < 0) return Fail(file + ": no " + column + " column");
        order.push_back(found);
    }
    if (isGrid) {
        // The viewer finds the id and coordinates in the first three columns.
        for (size_t i = 0; i < headers.size(); ++i)
            if (headers[i] != "gridcell_id" && headers[i] != "x_coord" && headers[i] != "y_coord")
                order.push_back(static_cast<int>(i));
    } else {
        order.clear();
        for (size_t i = 0; i < headers.size(); ++i) order.push_back(static_cast<int>(i));
    }

    const std::string textColumn = isGrid ? "gridcell_id" : "Tree";
    std::string create = std::string("CREATE TABLE ") + table + " (";
    std::string insert = std::string("INSERT INTO ") + table + " VALUES (";
    for (size_t i = 0; i < order.size(); ++i) {
        const std::string& header = headers[static_cast<size_t>(order[i])];
        if (i) {
            create += ", ";
            insert += ", ";
        }
        const char* type = header == textColumn ? (isGrid ? "INTEGER" : "TEXT") : "REAL";
        create += QuotedIdentifier(header.c_str()) + " " + type;
        insert += "?";
    }
    create += ")";
    insert += ")";
    {
        Statement creating(database, create.c_str());
        if (!creating.Ok()) return Fail(file + ": cannot create table " + table + ": " + creating.ErrorMessage());
        creating.Step();
        if (!creating.Done()) return Fail(file + ": cannot create table " + table + ": " + creating.ErrorMessage());
    }
    Statement inserting(database, insert.c_str());
    if (!inserting.Ok()) return Fail(file + ": cannot prepare the rows of " + table + ": " + inserting.ErrorMessage());

    const bool tabs = reader.GetSeparator() == "\t";
    const double size = static_cast<double>(reader.FileSize());
    std::vector<std::string> cells;
    reader.NextCells(cells);  // the header line
    long long line = 1;
    double lastReported = -1;
    while (reader.NextCells(cells)) {
        ++line;
        if (reader.LastLineWasEmpty()) continue;
        if (cells.size() > headers.size() || (tabs && cells.size() != headers.size()))
            return Fail(file + " line " + std::to_string(line) + ": " + std::to_string(cells.size()) +
                        " cells where the header has " + std::to_string(headers.size()) +
                        (tabs ? " (an empty cell in a tab-separated file cannot be told apart)" : ""));
        for (size_t i = 0; i < order.size(); ++i) {
            const size_t source = static_cast<size_t>(order[i]);
            static const std::string empty;
            const std::string& cell = source < cells.size() ? cells[source] : empty;
            const std::string& header = headers[source];
            const int position = static_cast<int>(i) + 1;
            const bool requiredColumn = isGrid ? i < 3 : (header == "Tree" || header == "Xrot0" || header == "Yrot0");
            if (header == textColumn && !isGrid) {
                if (IsBlank(cell)) return Fail(file + " line " + std::to_string(line) + ": empty Tree name");
                inserting.BindText(position, cell.c_str(), static_cast<int>(cell.size()));
                continue;
            }
            if (IsBlank(cell)) {
                if (requiredColumn)
                    return Fail(file + " line " + std::to_string(line) + ": empty " + header + " value");
                // No uptake means none (0); a missing stem attribute is marked with -1.
                inserting.BindDouble(position, isGrid ? 0.0 : -1.0);
                continue;
            }
            if (header == textColumn) {
                long long id = 0;
                if (!ParseInteger(cell, id))
                    return Fail(file + " line " + std::to_string(line) + ": gridcell_id \"" + cell +
                                "\" is not a whole number");
                inserting.BindInt(position, id);
                continue;
            }
            double value = 0;
            if (!ParseNumber(cell, value))
                return Fail(file + " line " + std::to_string(line) + ": \"" + cell + "\" in column " + header +
                            " is not a number");
            inserting.BindDouble(position, value);
        }
        inserting.Step();
        if (!inserting.Done())
            return Fail(file + " line " + std::to_string(line) + ": cannot store the row: " + inserting.ErrorMessage());
        inserting.Reset();

        if (progress && size > 0 && (line & 1023) == 0) {
            double fraction = static_cast<double>(reader.BytesRead()) / size;
            if (fraction - lastReported >= 0.01) {
                progress(table, fraction);
                lastReported = fraction;
            }
        }
    }
    if (progress) progress(table, 1.0);
    return true;
}
