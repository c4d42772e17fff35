/*
 * Turns a delimited grid file and a stem file into a new SQLite dataset. Run writes to a temporary
 * file in one transaction and publishes it under the final name only after the commit and the
 * close succeed. ImportGrid reads the grid header and picks the layout: one wide table with a
 * column per tree, or uptake rows collected in the shared staging object, in which case it also
 * imports the stems itself. Both importers read through CsvRecordReader, share the header and
 * width checks, and report failure by returning false with the message kept in error.
 */
#include "data/DatasetImport.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "data/CsvRecords.h"
#include "data/Database.h"
#include "data/DecimalText.h"
#include "data/OutputFile.h"
#include "data/SqlText.h"
#include "data/UptakeStaging.h"

namespace {

// The order matters: the INSERT needs the table made by the statement before it. Run executes the
// entries one by one inside the import's transaction.
const char* const kBookkeeping[] = {
    // The same statements and first row as a dataset opened by the viewer gets.
    "CREATE TABLE _db_info (db_version double)",
    "INSERT INTO _db_info (db_version) VALUES(0.100000)",
    "CREATE TABLE _db_aggregations (data_table varchar(256), agr_table varchar(256))",
    "CREATE TABLE _db_indexes (data_table varchar(256), name varchar(256), index_table varchar(256))",
};

// The order is relied on by position. ReadCell takes index 0 as the whole-number id, 1 as x and 2
// as y, and the wide table puts these three columns first in the same order.
const std::vector<std::string> kGridRequired = {"gridcell_id", "x_coord", "y_coord"};
// Position matters here too: ImportStem keeps index 0 as text and requires a number in every row
// for indexes 1 and 2.
const std::vector<std::string> kStemRequired = {"Tree", "Xrot0", "Yrot0"};
// The columns of a long grid file, after the three of every grid file.
const char* const kLongColumns[] = {"Tree", "uptake"};
// Tree columns a wide grid file may have once they go to the long layout: as many trees
// as the generator makes, and a bound on the header's names kept in memory.
const size_t kMaxWideFileTrees = 1000000;

// Only spaces count as blank, so a cell holding a tab is not blank. An empty cell is, because the
// search finds nothing in it.
bool IsBlank(const std::string& cell) {
    return cell.find_first_not_of(' ') == std::string::npos;
}

// SQLite compares column names ignoring ASCII case, so such names collide in one table.
std::string FoldCase(const std::string& name) {
    // Only the bytes A to Z change. The bytes of other UTF-8 characters stay as they are, so "É"
    // and "é" remain two different names, as they do for SQLite.
    std::string folded = name;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

std::string Quoted(const std::string& text) {
    return "\"" + CutForMessage(text) + "\"";
}

// The widest table the connection creates (SQLite's column limit, 2000 unless built otherwise).
size_t MaxColumns(Database& database) {
    // Passing -1 asks for the current limit without changing it.
    const int limit = sqlite3_limit(database.GetHandle(), SQLITE_LIMIT_COLUMN, -1);
    return limit > 0 ? static_cast<size_t>(limit) : std::numeric_limits<size_t>::max();
}

// "3 of 40 grid tree columns have ...", "1 of 40 stems has ..."
std::string Share(long long part, long long whole, const char* one, const char* many) {
    return std::to_string(part) + " of " + std::to_string(whole) + " " + (whole == 1 ? one : many) +
           (part == 1 ? " has" : " have");
}

std::string At(const std::string& file, long long line) {
    return file + " line " + std::to_string(line) + ": ";
}

// The connection must be closed before its file is renamed or removed; Database itself
// never closes.
class ConnectionCloser {
public:
    // Keeps a reference, so the Database must outlive this object. Run declares it right after the
    // Database, which makes it go first.
    explicit ConnectionCloser(Database& database) : database(database) {}
    ~ConnectionCloser() { Close(); }
    bool Close() {
        if (closed) return true;
        // Set before closing, so the connection is closed at most once: after an explicit Close
        // the destructor does nothing, even if that close failed. The result of the real close is
        // therefore seen only by the first caller.
        closed = true;
        return database.Close() == 0;
    }

private:
    Database& database;
    bool closed = false;
};

}  // namespace

// The named columns of a file's header line, and where the required ones are.
struct DatasetImport::Header {
    // Index i is column i of the file, with the empty columns at the right left off. Its size is
    // the width that CheckWidth holds each row to.
    std::vector<std::string> names;  // UTF-8, required columns spelled as the viewer reads them
    // In the order of the list given to ReadHeader, not of the file. For the header
    // "x_coord,gridcell_id,y_coord" the grid gets 1, 0, 2.
    std::vector<int> required;       // column of each required name
    long long line = 1;
};

DatasetImport::DatasetImport(std::string grid, std::string stem, std::string output)
    : gridFile(std::move(grid)), stemFile(std::move(stem)), outputFile(std::move(output)) {}

// Defined here because the staging pointer can be deleted only where UptakeStaging is a complete
// type.
DatasetImport::~DatasetImport() = default;

// Keeps the first message, so a more general failure reported later on the way out does not hide
// the cause. It returns false so that callers can write "return Fail(...)".
bool DatasetImport::Fail(const std::string& message) {
    if (error.empty()) error = message;
    return false;
}

// Adds the flag to whatever check is already in place instead of replacing it, so a second call
// makes both flags count. A null flag clears stopFlag but leaves the existing check alone.
void DatasetImport::SetStopFlag(StopFlag flag) {
    stopFlag = flag;
    if (!flag) return;
    // The old check is moved out first and captured by value. A lambda that read the member
    // instead would end up calling itself.
    CancelCheck before = std::move(cancelled);
    cancelled = [flag, before] { return flag->load() || (before && before()); };
}

bool DatasetImport::Cancelled() {
    if (cancelled && cancelled()) return Fail("the import was cancelled");
    return false;
}

// Decides whether a comma inside a number may be a decimal comma. With semicolons between cells
// "1,5" can be one number, while in a comma-separated file the same text is normally two cells, so
// there it takes forceDecimalComma.
bool DatasetImport::DecimalComma(const CsvRecordReader& reader) const {
    return forceDecimalComma || reader.Separator() != ',';
}

// Everything an earlier run left behind is cleared first, so one object can run again. Inside the
// block the order of declaration is part of the design: on any early return the transaction is
// destroyed first, then the staging object, then the connection is closed, and only after that
// does output go.
bool DatasetImport::Run() {
    error.clear();
    warnings.clear();
    gridTrees.clear();
    stemNames.clear();
    longFile = false;
    staging.reset();
    OutputFile output(outputFile);
    if (!output.Create()) return Fail(output.Error());
    {
        // All writing goes to the temporary path. The final name is not touched until Publish.
        Database database(output.TemporaryPath().c_str(), Database::Users::AnyThread, Database::Writes::PageByPage,
                          FileOrigin::CreatedHere);
        ConnectionCloser closer(database);
        // The long layout's statements end before the connection closes.
        struct StagingEnd {
            std::unique_ptr<UptakeStaging>& staging;
            ~StagingEnd() { staging.reset(); }
        } stagingEnd{staging};
        if (database.GetStatus() != DatabaseOpen) return Fail("cannot create " + output.TemporaryPath());
        database.WatchStopFlag(stopFlag);
        // The file is thrown away on any failure, so the engine need not journal or sync;
        // the finished file is synced as a whole before it is published. Temporary tables
        // (the long layout's rows before they are ordered) and sorts go to files, not memory.
        database.RunQueries("PRAGMA journal_mode=OFF;PRAGMA synchronous=OFF;PRAGMA cache_size=-65536;"
                            "PRAGMA locking_mode=EXCLUSIVE;PRAGMA temp_store=FILE;");
        Transaction transaction(database);
        for (const char* statement : kBookkeeping) {
            Statement bookkeeping(database, statement);
            // The comma operator runs Step only when the statement was prepared, and then tests
            // Done. A failure of either kind ends up in the same message.
            if (!bookkeeping.Ok() || (bookkeeping.Step(), !bookkeeping.Done()))
                return Fail(std::string("cannot write the bookkeeping tables: ") + bookkeeping.ErrorMessage());
        }
        // Must come first, because it decides the layout. When it sets staging, it has already
        // imported the stems, which is why the next step is skipped then; a second call would try
        // to create the stem table again.
        if (!ImportGrid(database)) return false;
        // The long layout takes the stems before the grid's rows.
        if (!staging && !ImportStem(database)) return false;
        // The staged rows can be finished only after the whole grid file has been read.
        if (staging && !StoreUptake()) return false;
        // Only a file with Tree and uptake columns takes its pairing from staging. A wide file
        // stored as uptake rows still fills gridTrees and stemNames, so it is compared like any
        // wide file.
        if (longFile)
            NoteUnmatchedLongNames();
        else
            NoteUnmatchedNames();
        // After the notes, which may read the staging object, and before the commit, so that its
        // statements are gone by then.
        staging.reset();
        if (!transaction.Commit()) return Fail("cannot finish writing " + outputFile + " (disk full?)");
        if (!closer.Close()) return Fail("cannot close " + output.TemporaryPath());
    }
    // Outside the block on purpose: the connection is closed and the Database destroyed before the
    // file gets its final name.
    if (!output.Publish()) return Fail(output.Error());
    return true;
}

// Opens the reader, checks the first line and fills header, leaving the reader at the first data
// row. Steps run from cheap to costly: empty columns at the right are dropped, the count is
// checked against maxColumns, then each name, then duplicates, then the required columns.
bool DatasetImport::ReadHeader(CsvRecordReader& reader, const std::string& file, const char* table,
                               size_t maxColumns, const std::vector<std::string>& required, Header& header) {
    if (!reader.Open()) return Fail(reader.Error());
    std::vector<std::string> cells;
    if (!reader.Next(cells, header.line))
        return Fail(reader.Error().empty() ? file + ": the first line holds no column names" : reader.Error());

    // Spreadsheets often carry empty columns at the right; they hold nothing.
    size_t named = cells.size();
    while (named > 0 && IsBlank(cells[named - 1])) --named;
    if (named == 0) return Fail(file + ": the first line holds no column names");
    // The engine would refuse the table anyway; a header of a million names is refused
    // before any work per name, in the words the engine uses.
    if (named > maxColumns)
        return Fail(file + ": cannot create table " + table + ": too many columns on " + table);
    header.names.clear();
    header.names.reserve(named);
    for (size_t i = 0; i < named; ++i) {
        if (IsBlank(cells[i]))
            return Fail(At(file, header.line) + "column " + std::to_string(i + 1) + " has no name");
        // Names are later passed on as C strings, which end at the first NUL, so the table would
        // get a shortened name.
        if (cells[i].find('\0') != std::string::npos)
            return Fail(At(file, header.line) + "column " + std::to_string(i + 1) + " has a NUL byte in its name");
        header.names.push_back(ToUtf8(cells[i]));
    }
    // Each folded name with the first column that has it.
    std::unordered_map<std::string, size_t> columns;
    columns.reserve(named);
    for (size_t i = 0; i < named; ++i) {
        // When the folded name is already there, emplace keeps the earlier entry and returns it.
        // With "Tree" in column 1 and "tree" in column 4 the message can thus name columns 1 and
        // 4.
        auto inserted = columns.emplace(FoldCase(header.names[i]), i);
        if (!inserted.second)
            return Fail(At(file, header.line) + "duplicate column name " + Quoted(header.names[i]) + " (columns " +
                        std::to_string(inserted.first->second + 1) + " and " + std::to_string(i + 1) +
                        "; names that differ only in case are the same column)");
    }

    header.required.clear();
    for (const std::string& column : required) {
        auto found = columns.find(FoldCase(column));
        if (found == columns.end()) return Fail(file + ": no " + column + " column");
        header.names[found->second] = column;  // the viewer reads it by this exact name
        header.required.push_back(static_cast<int>(found->second));
    }
    return true;
}

// After success cells holds at least as many entries as the header has names, so callers index it
// by header column without a further check. With 5 names, a row of 7 cells whose last two are
// blank passes; a row of 4 fails, and so does a row of 6 whose last cell holds text.
bool DatasetImport::CheckWidth(const std::string& file, long long line, const std::vector<std::string>& cells,
                               const Header& header) {
    size_t used = cells.size();
    // Trailing empty cells are the row's share of the header's empty columns.
    while (used > header.names.size() && IsBlank(cells[used - 1])) --used;
    if (used != header.names.size())
        return Fail(At(file, line) + std::to_string(used) + " cells where the header has " +
                    std::to_string(header.names.size()));
    for (size_t i = 0; i < used; ++i)
        if (cells[i].find('\0') != std::string::npos)
            return Fail(At(file, line) + "a NUL byte in column " + CutForMessage(header.names[i]) +
                        " (is this a text file?)");
    return true;
}

// Needs one type for each name, at the same index. Column names come from the file and are quoted;
// the table name is put in as it is, and callers pass fixed names.
bool DatasetImport::CreateTable(Database& database, const std::string& file, const char* table,
                                const std::vector<std::string>& names, const std::vector<const char*>& types) {
    std::string create = std::string("CREATE TABLE ") + table + " (";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) create += ", ";
        create += QuotedIdentifier(names[i].c_str()) + " " + types[i];
    }
    create += ")";
    Statement creating(database, create.c_str());
    if (creating.Ok()) creating.Step();
    if (!creating.Ok() || !creating.Done())
        return Fail(file + ": cannot create table " + table + ": " + creating.ErrorMessage());
    return true;
}

void DatasetImport::Report(const char* step, const CsvRecordReader& reader, double from, double span, long long line,
                           double& lastReported) {
    // Looks only at lines whose number is a multiple of 1024, which keeps the cost per row small.
    if (!progress || reader.FileSize() <= 0 || (line & 1023) != 0) return;
    // A pass covers the part of the bar from "from" to "from + span". Halfway through the second
    // stem pass, with 0.5 and 0.5, this gives 0.5 + 0.5 * 0.5 = 0.75.
    double fraction = from + span * static_cast<double>(reader.BytesRead()) / static_cast<double>(reader.FileSize());
    if (fraction > 1.0) fraction = 1.0;
    // Callers start lastReported at -1, so the first fraction is passed on even when it is close
    // to zero. Later ones need a gain of at least one percent.
    if (fraction - lastReported >= 0.01) {
        progress(step, fraction);
        lastReported = fraction;
    }
}

// Chooses between three routes: a Tree and uptake file goes to ImportLongRows, a header wider than
// a table may be goes to ImportWideAsLong, and anything else is stored below as one wide table.
// With a limit of 2000 columns, 1997 trees plus the three leading columns still fit, and 1998
// trees go to uptake rows.
bool DatasetImport::ImportGrid(Database& database) {
    const std::string& file = gridFile;
    CsvRecordReader reader(file, requestedSeparator);
    Header header;
    const size_t tableColumns = MaxColumns(database);
    // The bound is deliberately larger than the table limit, since a header too wide for a table
    // is still accepted and stored as rows.
    if (!ReadHeader(reader, file, "grid", std::max(tableColumns, kMaxWideFileTrees + 3), kGridRequired, header))
        return false;
    const bool decimalComma = DecimalComma(reader);

    // Names are unique after folding, so a count of 2 means that both columns are present. A file
    // with only one of them is treated as wide, and that column counts as a tree.
    size_t longColumns = 0;
    for (const std::string& name : header.names)
        for (const char* column : kLongColumns)
            if (FoldCase(name) == FoldCase(column)) ++longColumns;
    if (longColumns == 2 || header.names.size() > tableColumns) {
        longFile = longColumns == 2;
        // The three required columns plus Tree and uptake make five distinct names, so any other
        // size means there is an extra one. The loop finds the first of these to name it in the
        // message.
        if (longFile && header.names.size() != 5) {
            for (const std::string& name : header.names) {
                const std::string folded = FoldCase(name);
                if (folded != "gridcell_id" && folded != "x_coord" && folded != "y_coord" && folded != "tree" &&
                    folded != "uptake")
                    return Fail(At(file, header.line) + "a grid file with Tree and uptake columns has one row per cell "
                                "and tree and no other columns than gridcell_id, x_coord, y_coord, Tree, uptake; "
                                "found " + Quoted(name));
            }
        }
        // From here on a non-null staging also tells Run that the long layout is in use and that
        // the stems are dealt with here.
        staging.reset(new UptakeStaging(database, cancelled));
        if (!staging->Begin()) return Fail(file + ": " + staging->Error());
        // The rows of a cell are written in stem order: the stems go first.
        if (!ImportStem(database)) return false;
        if (!staging->StemsWritten()) return Fail(stemFile + ": " + staging->Error());
        return longFile ? ImportLongRows(reader, header, *staging) : ImportWideAsLong(reader, header, *staging);
    }

    // The viewer finds the id and coordinates in the first three columns.
    std::vector<int> order = header.required;
    // The remaining columns follow in file order. The header "A,gridcell_id,x_coord,y_coord,B"
    // gives the order 1, 2, 3, 0, 4.
    for (size_t i = 0; i < header.names.size(); ++i)
        if (i != static_cast<size_t>(header.required[0]) && i != static_cast<size_t>(header.required[1]) &&
            i != static_cast<size_t>(header.required[2]))
            order.push_back(static_cast<int>(i));
    std::vector<std::string> names;
    std::vector<const char*> types;
    std::string insert = "INSERT INTO grid VALUES (";
    for (size_t i = 0; i < order.size(); ++i) {
        names.push_back(header.names[static_cast<size_t>(order[i])]);
        types.push_back(i == 0 ? "INTEGER" : "REAL");
        insert += i ? ", ?" : "?";
    }
    insert += ")";
    // The first three names are the id and the coordinates; what is left are the tree names, kept
    // for NoteUnmatchedNames.
    gridTrees.assign(names.begin() + 3, names.end());
    // The table has no key, so lines that repeat a gridcell_id become separate rows here, whereas
    // ImportWideAsLong refuses them.
    if (!CreateTable(database, file, "grid", names, types)) return false;
    Statement inserting(database, insert.c_str());
    if (!inserting.Ok()) return Fail(file + ": cannot prepare the rows of grid: " + inserting.ErrorMessage());

    std::vector<std::string> cells;
    long long line = 0;
    double lastReported = -1;
    while (reader.Next(cells, line)) {
        if (!CheckWidth(file, line, cells, header)) return false;
        for (size_t i = 0; i < order.size(); ++i) {
            const std::string& cell = cells[static_cast<size_t>(order[i])];
            const std::string& column = names[i];
            // SQLite counts statement parameters from 1.
            const int position = static_cast<int>(i) + 1;
            if (IsBlank(cell)) {
                if (i < 3) return Fail(At(file, line) + "empty " + column + " value");
                inserting.BindDouble(position, 0.0);  // no uptake given means none
                continue;
            }
            if (i == 0) {
                long long id = 0;
                if (!ParseWholeNumber(cell, decimalComma, id))
                    return Fail(At(file, line) + "gridcell_id " + Quoted(cell) + " is not a whole number");
                inserting.BindInt(position, id);
                continue;
            }
            double value = 0;
            if (!ParseDecimal(cell, decimalComma, value))
                return Fail(At(file, line) + Quoted(cell) + " in column " + CutForMessage(column) + " is not a number");
            inserting.BindDouble(position, value);
        }
        inserting.Step();
        if (!inserting.Done()) return Fail(At(file, line) + "cannot store the row: " + inserting.ErrorMessage());
        // Makes the statement ready for the next row. Old values cannot carry over, because each
        // row binds every position.
        inserting.Reset();
        if ((line & 1023) == 0 && Cancelled()) return false;
        Report("grid", reader, 0.0, 1.0, line, lastReported);
    }
    // Next returns false at the end of the file and on a read error alike; only the message tells
    // them apart.
    if (!reader.Error().empty()) return Fail(reader.Error());
    if (Cancelled()) return false;
    if (progress) progress("grid", 1.0);
    return true;
}

void DatasetImport::NoteUnmatchedNames() {
    // A spreadsheet that dropped leading zeros ("1" for "0001") leaves trees whose uptake has
    // no stem, and stems without uptake; the viewer pairs them by exact name, case included.
    const std::unordered_set<std::string> stems(stemNames.begin(), stemNames.end());
    const std::unordered_set<std::string> columns(gridTrees.begin(), gridTrees.end());
    // Counts run over the lists, not the sets, so a stem given twice counts twice. With grid
    // columns "1" and "2" and stems "0001" and "2", the warning says that 1 of 2 grid tree columns
    // has no stem row and 1 of 2 stems has no grid column.
    size_t columnsAlone = 0, stemsAlone = 0;
    const std::string* columnExample = nullptr;
    const std::string* stemExample = nullptr;
    for (const std::string& tree : gridTrees)
        if (!stems.count(tree) && ++columnsAlone == 1) columnExample = &tree;
    for (const std::string& stem : stemNames)
        if (!columns.count(stem) && ++stemsAlone == 1) stemExample = &stem;
    if (!columnsAlone && !stemsAlone) return;
    auto share = Share;
    std::string parts;
    if (columnsAlone)
        parts += share(columnsAlone, gridTrees.size(), "grid tree column", "grid tree columns") +
                 " no stem row, e.g. " + Quoted(*columnExample);
    if (stemsAlone)
        parts += (parts.empty() ? "" : "; ") + share(stemsAlone, stemNames.size(), "stem", "stems") +
                 " no grid column, e.g. " + Quoted(*stemExample);
    warnings.push_back("tree names do not match: " + parts + "; imported as given");
}

// Reads the file twice, because the column types must be known for CREATE TABLE before any row
// goes in. A column with "12", "" and "oak" becomes TEXT; one with "12" and "" becomes REAL and
// stores -1 for the blank. A column that is blank throughout also stays REAL.
bool DatasetImport::ImportStem(Database& database) {
    const std::string& file = stemFile;
    CsvRecordReader reader(file, requestedSeparator);
    Header header;
    if (!ReadHeader(reader, file, "stem", MaxColumns(database), kStemRequired, header)) return false;
    const bool decimalComma = DecimalComma(reader);
    const size_t width = header.names.size();
    const size_t treeColumn = static_cast<size_t>(header.required[0]);
    std::vector<bool> requiredNumber(width, false);
    requiredNumber[static_cast<size_t>(header.required[1])] = true;
    requiredNumber[static_cast<size_t>(header.required[2])] = true;

    // First pass: check every row and find which attributes hold numbers only.
    std::vector<bool> numeric(width, true);
    // Tree names are text even when they all look like numbers; as REAL, "0001" and "1" would
    // become the same value.
    numeric[treeColumn] = false;
    std::vector<std::string> cells;
    long long line = 0;
    double lastReported = -1;
    while (reader.Next(cells, line)) {
        if (!CheckWidth(file, line, cells, header)) return false;
        for (size_t i = 0; i < width; ++i) {
            double value = 0;
            if (i == treeColumn) {
                if (IsBlank(cells[i])) return Fail(At(file, line) + "empty Tree name");
            } else if (IsBlank(cells[i])) {
                if (requiredNumber[i]) return Fail(At(file, line) + "empty " + header.names[i] + " value");
            } else if (numeric[i] && !ParseDecimal(cells[i], decimalComma, value)) {
                if (requiredNumber[i])
                    return Fail(At(file, line) + Quoted(cells[i]) + " in column " + CutForMessage(header.names[i]) +
                                " is not a number");
                // One cell that is not a number makes the whole column text, and its later cells
                // are no longer parsed. Required number columns never get here, as they have
                // already failed.
                numeric[i] = false;
            }
        }
        Report("stem", reader, 0.0, 0.5, line, lastReported);
    }
    if (!reader.Error().empty()) return Fail(reader.Error());
    if (Cancelled()) return false;

    std::vector<const char*> types;
    std::string insert = "INSERT INTO stem VALUES (";
    for (size_t i = 0; i < width; ++i) {
        types.push_back(numeric[i] ? "REAL" : "TEXT");
        insert += i ? ", ?" : "?";
    }
    insert += ")";
    if (!CreateTable(database, file, "stem", header.names, types)) return false;
    Statement inserting(database, insert.c_str());
    if (!inserting.Ok()) return Fail(file + ": cannot prepare the rows of stem: " + inserting.ErrorMessage());

    // Second pass: the rows were good a moment ago; a file changed in between is still
    // checked rather than trusted.
    if (!reader.Open()) return Fail(reader.Error());
    // Opening again starts at the top of the file. Rows are still held to the header and types
    // found in the first pass.
    reader.Next(cells, line);  // the header line
    while (reader.Next(cells, line)) {
        if (!CheckWidth(file, line, cells, header)) return false;
        for (size_t i = 0; i < width; ++i) {
            const int position = static_cast<int>(i) + 1;
            if (!numeric[i]) {
                std::string text = ToUtf8(cells[i]);
                inserting.BindText(position, text.c_str(), static_cast<int>(text.size()));
                // A long grid file names its trees as rows; they are paired in the dataset.
                if (i == treeColumn && !longFile) stemNames.push_back(std::move(text));
                continue;
            }
            double value = -1.0;  // the dataset's mark for a missing attribute
            if (!IsBlank(cells[i]) && !ParseDecimal(cells[i], decimalComma, value))
                return Fail(At(file, line) + Quoted(cells[i]) + " in column " + CutForMessage(header.names[i]) +
                            " is not a number");
            inserting.BindDouble(position, value);
        }
        inserting.Step();
        if (!inserting.Done()) return Fail(At(file, line) + "cannot store the row: " + inserting.ErrorMessage());
        inserting.Reset();
        // The second pass fills the upper half of the progress bar, after the first pass took the
        // lower half.
        Report("stem", reader, 0.5, 0.5, line, lastReported);
    }
    if (!reader.Error().empty()) return Fail(reader.Error());
    if (Cancelled()) return false;
    if (progress) progress("stem", 1.0);
    return true;
}

// Finds the id and coordinates wherever they stand in the file and returns them through id, x and
// y. On failure some of these may already be set, so the caller must not use them.
bool DatasetImport::ReadCell(const std::vector<std::string>& cells, const Header& header, long long line,
                             bool decimalComma, int64_t& id, double& x, double& y) {
    const std::string& file = gridFile;
    for (size_t k = 0; k < 3; ++k) {
        const std::string& cell = cells[static_cast<size_t>(header.required[k])];
        const std::string& column = kGridRequired[k];
        if (IsBlank(cell)) return Fail(At(file, line) + "empty " + column + " value");
        if (k == 0) {
            long long whole = 0;
            if (!ParseWholeNumber(cell, decimalComma, whole))
                return Fail(At(file, line) + "gridcell_id " + Quoted(cell) + " is not a whole number");
            id = whole;
            continue;
        }
        double& value = k == 1 ? x : y;
        if (!ParseDecimal(cell, decimalComma, value))
            return Fail(At(file, line) + Quoted(cell) + " in column " + column + " is not a number");
    }
    return true;
}

// The row loop shared by both ways into the long layout. It handles what they have in common, the
// width, the id, the coordinates and the cell, and leaves the tree values to rest, which returns
// false after setting the error. cellsRepeat is true where several lines may belong to one cell.
template <typename Rest>
bool DatasetImport::StageGridLines(CsvRecordReader& reader, const Header& header, UptakeStaging& rows,
                                   bool cellsRepeat, Rest rest) {
    const bool decimalComma = DecimalComma(reader);
    std::vector<std::string> cells;
    long long line = 0;
    double lastReported = -1;
    while (reader.Next(cells, line)) {
        if (!CheckWidth(gridFile, line, cells, header)) return false;
        int64_t id = 0;
        double x = 0, y = 0;
        if (!ReadCell(cells, header, line, decimalComma, id, x, y)) return false;
        UptakeStaging::Earlier earlier;
        // Comes before rest, because Uptake is given only a tree and a value: the cell they belong
        // to is the one passed here.
        const UptakeStaging::CellSeen seen = rows.Cell(id, x, y, line, earlier, cellsRepeat);
        if (seen == UptakeStaging::CellSeen::Failed) {
            if (Cancelled()) return false;
            return Fail(At(gridFile, line) + rows.Error());
        }
        if (!rest(cells, line, decimalComma, id, x, y, seen, earlier)) return false;
        if ((line & 1023) == 0 && Cancelled()) return false;
        Report("grid", reader, 0.0, 1.0, line, lastReported);
    }
    if (!reader.Error().empty()) return Fail(reader.Error());
    if (Cancelled()) return false;
    if (progress) progress("grid", 1.0);
    return true;
}

bool DatasetImport::ImportLongRows(CsvRecordReader& reader, const Header& header, UptakeStaging& rows) {
    const std::string& file = gridFile;
    // Both zeros are overwritten, since ImportGrid comes here only after finding both columns.
    size_t treeColumn = 0, uptakeColumn = 0;
    for (size_t i = 0; i < header.names.size(); ++i) {
        if (FoldCase(header.names[i]) == "tree") treeColumn = i;
        if (FoldCase(header.names[i]) == "uptake") uptakeColumn = i;
    }
    return StageGridLines(reader, header, rows, true,
                          [&](const std::vector<std::string>& cells, long long line, bool decimalComma, int64_t id,
                              double x, double y, UptakeStaging::CellSeen seen,
                              const UptakeStaging::Earlier& earlier) {
        if (seen == UptakeStaging::CellSeen::Moved)
            return Fail(At(file, line) + "cell " + std::to_string(id) + " lies at x_coord " + FormatDecimal(x) +
                        ", y_coord " + FormatDecimal(y) + " here but at " + FormatDecimal(earlier.x) + ", " +
                        FormatDecimal(earlier.y) + " on line " + std::to_string(earlier.line) +
                        "; the rows of a cell must agree on its coordinates");
        double uptake = 0;  // no uptake given means none
        const std::string& value = cells[uptakeColumn];
        if (!IsBlank(value) && !ParseDecimal(value, decimalComma, uptake))
            return Fail(At(file, line) + Quoted(value) + " in column uptake is not a number");
        // The cell itself is already staged at this point, so a line with blank Tree and uptake
        // still adds its cell. An uptake other than zero with no tree to give it to is an error.
        if (IsBlank(cells[treeColumn])) {
            // A row without a tree and without uptake gives a cell no tree draws from.
            if (uptake != 0.0) return Fail(At(file, line) + "empty Tree name");
        } else if (!rows.Uptake(ToUtf8(cells[treeColumn]), uptake)) {
            return Fail(At(file, line) + rows.Error());
        }
        return true;
    });
}

bool DatasetImport::ImportWideAsLong(CsvRecordReader& reader, const Header& header, UptakeStaging& rows) {
    const std::string& file = gridFile;
    std::vector<size_t> treeColumns;
    for (size_t i = 0; i < header.names.size(); ++i)
        if (std::find(header.required.begin(), header.required.end(), static_cast<int>(i)) == header.required.end()) {
            // treeColumns and gridTrees grow together, so index k means the same tree in both: its
            // column in the file and its name.
            treeColumns.push_back(i);
            gridTrees.push_back(header.names[i]);
        }
    return StageGridLines(reader, header, rows, false,
                          [&](const std::vector<std::string>& cells, long long line, bool decimalComma, int64_t id,
                              double, double, UptakeStaging::CellSeen seen, const UptakeStaging::Earlier& earlier) {
        // The long layout ties the uptake rows to the cells by id.
        if (seen != UptakeStaging::CellSeen::New)
            return Fail(At(file, line) + "gridcell_id " + std::to_string(id) + " is also on line " +
                        std::to_string(earlier.line) + "; a grid of " + std::to_string(treeColumns.size()) +
                        " trees is stored as uptake rows, which need one id per cell");
        for (size_t k = 0; k < treeColumns.size(); ++k) {
            const std::string& cell = cells[treeColumns[k]];
            if (IsBlank(cell)) continue;  // no uptake given means none
            double uptake = 0;
            if (!ParseDecimal(cell, decimalComma, uptake))
                return Fail(At(file, line) + Quoted(cell) + " in column " + CutForMessage(gridTrees[k]) +
                            " is not a number");
            // Zeros are left out, so a line with 0.5, 0 and a blank adds one uptake row. A tree
            // that is zero in every cell gets no row at all, but its name is still in gridTrees
            // for the comparison with the stems.
            if (uptake != 0.0 && !rows.Uptake(gridTrees[k], uptake)) return Fail(At(file, line) + rows.Error());
        }
        return true;
    });
}

bool DatasetImport::StoreUptake() {
    // Passes the fraction on under its own step name, "uptake", and does nothing when no progress
    // callback is set.
    auto report = [this](double fraction) {
        if (progress) progress("uptake", fraction);
    };
    if (!staging->Finish(report)) {
        if (cancelled && cancelled()) return Cancelled();
        return Fail(gridFile + ": " + staging->Error());
    }
    return true;
}

// Takes the counts from the staging object instead of the name lists, as ImportStem does not fill
// stemNames for a long file. It must run while staging still exists.
void DatasetImport::NoteUnmatchedLongNames() {
    const UptakeStaging::Pairing& pairing = staging->GetPairing();
    std::string parts;
    if (pairing.treesAlone)
        parts += Share(pairing.treesAlone, pairing.treesNamed, "tree of the grid file", "trees of the grid file") +
                 " no stem row, e.g. " + Quoted(pairing.treeExample);
    if (pairing.stemsAlone)
        parts += (parts.empty() ? "" : "; ") + Share(pairing.stemsAlone, pairing.stems, "stem", "stems") +
                 " no uptake row, e.g. " + Quoted(pairing.stemExample);
    if (!parts.empty()) warnings.push_back("tree names do not match: " + parts + "; imported as given");
    // Repeated pairs are a warning, not a failure. Two rows for the same cell and tree with 0.2
    // and 0.3 count as 0.5 together.
    if (pairing.repeatedPairs)
        warnings.push_back(std::to_string(pairing.repeatedPairs) +
                           (pairing.repeatedPairs == 1 ? " pair of cell and tree is" : " pairs of cell and tree are") +
                           " given on more than one row, e.g. cell " + std::to_string(pairing.repeatedCell) +
                           " and tree " + Quoted(pairing.repeatedTree) + "; their uptakes add up");
}
