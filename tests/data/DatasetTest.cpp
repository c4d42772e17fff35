// Dataset bookkeeping: version, index-table registry, index sources and bad files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/string.h>

#include "data/Dataset.h"
#include "tests/common/TempDir.h"

namespace {

// Counts the places where piece starts, so a line that holds it twice counts twice. The callers
// pass texts that a log entry holds once, which makes the result a number of entries.
int CountLines(const std::string& text, const std::string& piece) {
    int count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

// Each test gets a new folder and a path in it where no database exists yet. The fixture opens no
// Dataset itself, because several tests open the same file twice or prepare it first.
class DatasetTest : public ::testing::Test {
protected:
    TempDir dir;
    // The tests read error.log and console.log by relative name, so the working directory has to
    // be the test's own folder. Declared after dir, it is built from a finished folder and
    // destroyed before it.
    ScopedWorkingDir cwd{dir.Path()};
    std::string path = dir.File("set.db");

    // Asks the schema table instead of selecting from the table itself, so a miss adds nothing to
    // error.log as HasTable would. Binding the name lets it hold quotes and blanks. There is no
    // filter on type, so a view of that name counts too.
    bool Exists(Dataset& dataset, const char* table) {
        Statement lookup(*dataset.GetDatabase(), "SELECT 1 FROM sqlite_master WHERE name = ?");
        lookup.BindText(1, table);
        return lookup.Step();
    }
    int Registrations(Dataset& dataset) { return dataset.RunQuery("SELECT * FROM _db_indexes").NumRows(); }
};

}  // namespace

TEST_F(DatasetTest, NewFileGetsBookkeepingOnceAndVersionPointOne) {
    {
        Dataset dataset(path.c_str());
        std::string log = ReadFile("error.log");
        // Dataset finds out that a bookkeeping table is missing by selecting from it, so a new
        // file logs one failure for each of the three.
        EXPECT_EQ(CountLines(log, "Problem compiling SQL statement: SELECT * FROM _db_"), 3) << log;
        EXPECT_NE(log.find("SELECT * FROM _db_info (1: no such table: _db_info)"), std::string::npos);
        for (const char* table : {"_db_info", "_db_aggregations", "_db_indexes"}) EXPECT_TRUE(dataset.HasTable(table));
        EXPECT_EQ(dataset.RunQuery("SELECT * FROM _db_info").NumRows(), 1);
        // The version is a float widened to double, about 0.1000000015, so comparing with the
        // double 0.1 would fail.
        EXPECT_EQ(dataset.GetVersion(), static_cast<double>(0.1f));
        // The table of index sources is not made on opening but by the first SetIndexSource.
        EXPECT_FALSE(Exists(dataset, "_db_index_sources"));
    }
    std::string before = ReadFile("error.log");
    Dataset again(path.c_str());
    // An unchanged log means the second opening found all three tables, and the single row below
    // means it added no second version.
    EXPECT_EQ(ReadFile("error.log"), before);
    EXPECT_EQ(again.RunQuery("SELECT * FROM _db_info").NumRows(), 1);
}

TEST_F(DatasetTest, VersionInsertedThenUpdated) {
    Dataset dataset(path.c_str());
    // Without a row the version reads as 0, and the next SetVersion has to insert. The one after
    // it must update that row, which the count of 1 confirms.
    dataset.RunQuery("DELETE FROM _db_info");
    EXPECT_EQ(dataset.GetVersion(), 0.0);
    dataset.SetVersion(2);
    EXPECT_EQ(dataset.GetVersion(), 2.0);
    dataset.SetVersion(3);
    EXPECT_EQ(dataset.GetVersion(), 3.0);
    EXPECT_EQ(dataset.RunQuery("SELECT * FROM _db_info").NumRows(), 1);
    // SQLite casts the real 3.0 to "3.0" but the integer 3 to "3", so this also checks the stored
    // type.
    EXPECT_STREQ(dataset.RunQuery("SELECT CAST(db_version AS text) AS db_version FROM _db_info").Next().GetText(0),
                 "3.0");
}

TEST_F(DatasetTest, HasTableTellsWhetherATableExists) {
    Dataset dataset(path.c_str());
    dataset.RunQuery("CREATE TABLE grid (gridcell_id integer)");
    EXPECT_TRUE(dataset.HasTable("grid"));
    wxString stem("stem");
    EXPECT_FALSE(dataset.HasTable(stem));
    // The lookup is a SELECT on the table, so a miss leaves this entry in the log.
    EXPECT_NE(ReadFile("error.log").find("SELECT * FROM stem (1: no such table: stem)"), std::string::npos);
}

// Names that are not plain identifiers name exactly their table: a blank, a quote, a
// minus sign or a word of SQL in the name neither hides the table nor finds another one.
TEST_F(DatasetTest, HasTableFindsTablesWhoseNamesNeedQuoting) {
    Dataset dataset(path.c_str());
    dataset.RunQuery("CREATE TABLE grid (gridcell_id integer)");
    dataset.RunQuery("CREATE TABLE \"my grid\" (gridcell_id integer)");
    dataset.RunQuery("CREATE TABLE \"_idx_grid_-12\" (gridcell_id integer)");
    dataset.RunQuery("CREATE TABLE \"say \"\"hi\"\"\" (gridcell_id integer)");
    struct Case {
        const char* name;
        bool exists;
    };
    // Unquoted, "grid g" would select from grid under the alias g and be found by mistake. The
    // name with two blanks must not match the one with a single blank.
    const Case cases[] = {
        {"my grid", true}, {"_idx_grid_-12", true}, {"say \"hi\"", true},
        {"grid g", false},  // not the table grid under another name
        {"my  grid", false}, {"grid; DROP TABLE grid", false},
    };
    for (const Case& c : cases) {
        wxString name = wxString::FromUTF8(c.name);
        EXPECT_EQ(dataset.HasTable(name), c.exists) << c.name;
        EXPECT_EQ(dataset.HasStoredTable(c.name), c.exists) << c.name;
    }
    // The table is still there, so the DROP inside the last name was not run.
    EXPECT_TRUE(dataset.HasTable("grid"));
}

TEST_F(DatasetTest, IndexTablesAreCreatedRegisteredAndFound) {
    Dataset dataset(path.c_str());
    EXPECT_STREQ(dataset.NewIndexTable("grid", "uptake_590", Query("gridcell_id integer, value real")),
                 "_idx_grid_uptake_590");
    EXPECT_TRUE(Exists(dataset, "_idx_grid_uptake_590"));
    EXPECT_TRUE(dataset.HasIndexTable("grid", "uptake_590"));
    Row registration = dataset.RunQuery("SELECT * FROM _db_indexes").Next();
    EXPECT_STREQ(registration.GetText("data_table"), "grid");
    EXPECT_STREQ(registration.GetText("name"), "uptake_590");
    EXPECT_STREQ(registration.GetText("index_table"), "_idx_grid_uptake_590");

    // A second request for a registered index returns an empty name and adds no row, even though
    // its column list differs.
    EXPECT_STREQ(dataset.NewIndexTable("grid", "uptake_590", Query("x integer")), "");
    EXPECT_EQ(Registrations(dataset), 1);
    // Plants a marker: a lookup that finds nothing must return an empty string of its own and
    // leave the text in tableName alone.
    strcpy(tableName, "untouched");
    EXPECT_STREQ(dataset.GetIndexTable("grid", "neighbor_1"), "");
    EXPECT_STREQ(tableName, "untouched");
    wxString grid("grid"), name("uptake_590");
    EXPECT_STREQ(dataset.GetIndexTable(grid, name), "_idx_grid_uptake_590");
}

TEST_F(DatasetTest, IndexNamesAreCutTo255Characters) {
    Dataset dataset(path.c_str());
    std::string name(300, 'n');
    // The row is written directly and its index_table says "whatever", yet the lookup below
    // returns a name built from its two arguments.
    dataset.RunQuery(Query("INSERT INTO _db_indexes VALUES (\"grid\", \"%s\", \"whatever\")", name.c_str()));
    const char* table = dataset.GetIndexTable("grid", name.c_str());
    // The prefix "_idx_grid_" has 10 characters, so the full name would have 310, and 245 of the
    // 300 letters remain after the cut.
    EXPECT_EQ(std::string(table), ("_idx_grid_" + name).substr(0, 255));
}

TEST_F(DatasetTest, LeftoverTableIsAdoptedButAFailedCreateIsNotRegistered) {
    Dataset dataset(path.c_str());
    // The table exists but has no registry row. NewIndexTable must take it over and register it
    // instead of failing on the name.
    dataset.RunQuery("CREATE TABLE _idx_grid_uptake_7 (v real)");
    EXPECT_STREQ(dataset.NewIndexTable("grid", "uptake_7", Query("v real")), "_idx_grid_uptake_7");
    EXPECT_TRUE(dataset.HasIndexTable("grid", "uptake_7"));

    // The column list is not valid SQL, so the CREATE fails and no registry row may be left
    // pointing to a missing table.
    dataset.NewIndexTable("grid", "uptake_8", Query("this is not ( a column list"));
    EXPECT_FALSE(dataset.HasIndexTable("grid", "uptake_8"));

    // A negative hash still names a real table.
    EXPECT_STREQ(dataset.NewIndexTable("grid", "uptake_-42", Query("v real")), "_idx_grid_uptake_-42");
    EXPECT_TRUE(Exists(dataset, "_idx_grid_uptake_-42"));
    EXPECT_TRUE(dataset.HasIndexTable("grid", "uptake_-42"));
}

TEST_F(DatasetTest, AnIndexTableIsRegisteredUnderItsOwnNameWhileAnotherThreadNamesOthers) {
    // The load names one index table while the index writer creates another: a create the
    // file refuses (a view holds the name) must not register the table the other one named.
    {
        Dataset setup(path.c_str());
        setup.RunQuery("CREATE VIEW _idx_grid_uptake_9 AS SELECT 1 AS v");
        // This index must be registered, because GetIndexTable puts a name together just for an
        // index it finds; otherwise the second thread would have nothing to interfere with.
        ASSERT_STREQ(setup.NewIndexTable("grid", "neighbor_9", Query("v real")), "_idx_grid_neighbor_9");
    }
    std::atomic<bool> done{false};
    std::thread naming([&] {
        // The thread opens a Dataset of its own, so the two threads share the file but not a
        // connection.
        Dataset other(path.c_str());
        while (!done.load()) other.GetIndexTable("grid", "neighbor_9");
    });
    Dataset dataset(path.c_str());
    // Each attempt fails on the view. The many rounds give the other thread's lookups a chance to
    // fall between the failed create and the check that decides on registering.
    for (int i = 0; i < 2000; ++i) dataset.NewIndexTable("grid", "uptake_9", Query("v real"));
    done.store(true);
    // The thread has ended before the registry is read, and the row counted below is the
    // neighbor_9 of the setup.
    naming.join();
    EXPECT_FALSE(dataset.HasIndexTable("grid", "uptake_9"));
    EXPECT_EQ(Registrations(dataset), 1);
}

TEST_F(DatasetTest, QuotesInNamesStayInsideTheirLiterals) {
    Dataset dataset(path.c_str());
    // Pasted unescaped between double quotes, this would close the literal and add OR "1"="1", a
    // condition true for each row.
    const char* hostile = "x\" OR \"1\"=\"1";
    EXPECT_FALSE(dataset.HasIndexTable("grid", hostile));
    dataset.NewIndexTable("grid", "uptake_1", Query("v real"));
    // The same check as before, but now there is a row that a leaking condition would match.
    EXPECT_FALSE(dataset.HasIndexTable("grid", hostile));
    dataset.DropIndexTable("grid", hostile);
    EXPECT_TRUE(dataset.HasIndexTable("grid", "uptake_1"));
    dataset.DropIndexTable(hostile);
    EXPECT_TRUE(dataset.HasIndexTable("grid", "uptake_1"));
    // No statement that mentions uptake_1 may have failed along the way.
    EXPECT_EQ(CountLines(ReadFile("error.log"), "uptake_1"), 0);
}

// In a double-quoted literal SQLite reads a value that names a column of _db_indexes as
// that column: "name" matched every registration, "data_table" every data table.
TEST_F(DatasetTest, RegistryValuesThatNameColumnsStayValues) {
    Dataset dataset(path.c_str());
    dataset.NewIndexTable("grid", "uptake_1", Query("v real"));
    dataset.NewIndexTable("stem", "uptake_2", Query("v real"));
    // If the value were read as the column, the test would be name = name, true for both
    // registrations.
    EXPECT_FALSE(dataset.HasIndexTable("grid", "name"));
    EXPECT_FALSE(dataset.HasIndexTable("data_table", "uptake_1"));
    EXPECT_STREQ(dataset.GetIndexTable("grid", "name"), "");

    // Read as columns, these two calls would drop the tables of other indexes, so both rows and
    // both tables are checked afterwards.
    dataset.DropIndexTable("grid", "name");
    dataset.DropIndexTable("data_table");
    EXPECT_EQ(Registrations(dataset), 2);
    EXPECT_TRUE(Exists(dataset, "_idx_grid_uptake_1"));
    EXPECT_TRUE(Exists(dataset, "_idx_stem_uptake_2"));

    // A registration really called "name" is one of its own.
    EXPECT_STREQ(dataset.NewIndexTable("grid", "name", Query("v real")), "_idx_grid_name");
    EXPECT_TRUE(dataset.HasIndexTable("grid", "name"));
    dataset.SetIndexSource("grid", "name", "SELECT 1");
    dataset.DropIndexTable("grid", "name");
    EXPECT_FALSE(Exists(dataset, "_idx_grid_name"));
    // Just the index called "name" went, together with its source; the first two registrations
    // remain.
    EXPECT_EQ(Registrations(dataset), 2);
    std::string source;
    EXPECT_FALSE(dataset.GetIndexSource("grid", "name", source));
}

// A registry or source write that fails is logged and reported, never taken for done.
TEST_F(DatasetTest, FailedRegistryWritesAreLogged) {
    Dataset dataset(path.c_str());
    // Constraints, not triggers: the file's triggers never run inside our writes.
    dataset.RunQueries(
        "CREATE TABLE _db_index_sources (data_table varchar(256), name varchar(256), source text, "
        "CONSTRAINT refused CHECK (0));"
        "DROP TABLE _db_indexes;"
        "CREATE TABLE _db_indexes (data_table varchar(256), name varchar(256), index_table varchar(256), "
        "CONSTRAINT refused CHECK (name <> 'uptake_9'));");
    // CHECK (0) refuses any row, so the source cannot be stored and the call has to return false.
    EXPECT_FALSE(dataset.SetIndexSource("grid", "uptake_1", "SELECT * FROM grid"));
    std::string source;
    EXPECT_FALSE(dataset.GetIndexSource("grid", "uptake_1", source));
    // The registry's constraint refuses this one name, so the failure comes from the registry
    // insert and not from the column list.
    dataset.NewIndexTable("grid", "uptake_9", Query("v real"));
    EXPECT_FALSE(dataset.HasIndexTable("grid", "uptake_9"));
    const std::string log = ReadFile("error.log");
    // One entry is from the source write and one from the registry insert. SQLite puts the
    // constraint's name in its message, which is why "refused" is counted as well.
    EXPECT_EQ(CountLines(log, "Error writing the index registry"), 2) << log;
    EXPECT_EQ(CountLines(log, "refused"), 2) << log;
}

TEST_F(DatasetTest, DroppingOneOrAllIndexesOfADataTable) {
    Dataset dataset(path.c_str());
    for (const char* name : {"uptake_1", "uptake_2", "neighbor_3"}) dataset.NewIndexTable("grid", name, Query("v real"));
    dataset.NewIndexTable("stem", "uptake_4", Query("v real"));

    dataset.DropIndexTable("grid", "uptake_2");
    EXPECT_FALSE(Exists(dataset, "_idx_grid_uptake_2"));
    EXPECT_FALSE(dataset.HasIndexTable("grid", "uptake_2"));
    EXPECT_EQ(Registrations(dataset), 3);
    // Dropping a name that was never registered must leave the three remaining rows as they are.
    dataset.DropIndexTable("grid", "never_registered");
    EXPECT_EQ(Registrations(dataset), 3);

    // A dropped name can be used again. Its table is back before the drop of the whole data table,
    // which has to take all three.
    dataset.NewIndexTable("grid", "uptake_2", Query("v real"));
    dataset.DropIndexTable("grid");
    for (const char* table : {"_idx_grid_uptake_1", "_idx_grid_uptake_2", "_idx_grid_neighbor_3"})
        EXPECT_FALSE(Exists(dataset, table)) << table;
    EXPECT_TRUE(Exists(dataset, "_idx_stem_uptake_4"));
    EXPECT_EQ(Registrations(dataset), 1);
    EXPECT_TRUE(dataset.HasIndexTable("stem", "uptake_4"));
}

TEST_F(DatasetTest, DropAllTakesEachRegistryValueAsOneTableName) {
    Dataset dataset(path.c_str());
    dataset.NewIndexTable("grid", "uptake_1", Query("v real"));
    dataset.RunQuery("CREATE TABLE \"we ird; \"\"x\" (v real)");
    dataset.RunQuery("CREATE TABLE keep (v real)");
    // The registry now points to a table outside the _idx_ naming scheme, with a blank, a
    // semicolon and a quote in its name.
    dataset.RunQuery("INSERT INTO _db_indexes VALUES ('grid', 'odd', 'we ird; \"x')");
    dataset.DropAllIndexTables();
    EXPECT_FALSE(Exists(dataset, "_idx_grid_uptake_1"));
    // Not a name this program gives an index table: the row is ignored, the table kept.
    EXPECT_TRUE(Exists(dataset, "we ird; \"x"));
    EXPECT_NE(ReadFile("error.log").find("ignoring the index registry row (grid, odd) naming \"we ird; \"x\""),
              std::string::npos);
    EXPECT_TRUE(Exists(dataset, "keep"));
    // The ignored row is cleared with the rest; being ignored just means its table is not dropped.
    EXPECT_EQ(Registrations(dataset), 0);
    EXPECT_EQ(ReadFile("console.log"), "");

    dataset.DropAllIndexTables();  // an empty registry runs an empty script
    // The empty script is counted as one query that failed, hence 1 of 1. The console log was
    // still empty after the first call, so this entry comes from the second.
    EXPECT_NE(ReadFile("console.log").find("RunQueries: 1 of 1 queries failed"), std::string::npos);
}

TEST_F(DatasetTest, IndexSourcesAreKeptBesideTheRegistry) {
    Dataset dataset(path.c_str());
    std::string source;
    EXPECT_FALSE(dataset.GetIndexSource("grid", "uptake_1", source));
    EXPECT_FALSE(Exists(dataset, "_db_index_sources"));  // files only read stay as they were

    dataset.NewIndexTable("grid", "uptake_1", Query("v real"));
    dataset.SetIndexSource("grid", "uptake_1", "SELECT * FROM grid WHERE \"a\" = 'b'");
    // Setting a source again replaces the earlier one. The first text holds both kinds of quotes,
    // which must not break the write.
    dataset.SetIndexSource("grid", "uptake_1", "SELECT * FROM grid");
    ASSERT_TRUE(dataset.GetIndexSource("grid", "uptake_1", source));
    EXPECT_EQ(source, "SELECT * FROM grid");
    EXPECT_FALSE(dataset.GetIndexSource("grid", "uptake_2", source));

    dataset.DropIndexTable("grid", "uptake_1");
    // Dropping an index removes its source too, so a later index of the same name does not inherit
    // an old one.
    EXPECT_FALSE(dataset.GetIndexSource("grid", "uptake_1", source));

    for (const char* name : {"uptake_5", "uptake_6"}) {
        dataset.NewIndexTable("grid", name, Query("v real"));
        dataset.SetIndexSource("grid", name, name);
    }
    dataset.NewIndexTable("stem", "uptake_7", Query("v real"));
    dataset.SetIndexSource("stem", "uptake_7", "s");
    // Dropping by data table removes the sources of grid and keeps those of stem.
    dataset.DropIndexTable("grid");
    EXPECT_FALSE(dataset.GetIndexSource("grid", "uptake_5", source));
    EXPECT_TRUE(dataset.GetIndexSource("stem", "uptake_7", source));
    dataset.DropAllIndexTables();
    EXPECT_FALSE(dataset.GetIndexSource("stem", "uptake_7", source));
}

TEST_F(DatasetTest, UnusableFilesNeitherCrashNorGiveAVersion) {
    std::string text = dir.File("notes.txt");
    std::ofstream(text) << "this is not a database, just some text that is long enough to have a header\n";
    std::string folder = dir.File("folder");
    mkdir(folder.c_str(), 0755);
    std::string readOnly = dir.File("readonly.db");
    // SQLite accepts an empty file as a new database, so here it is the file mode that prevents
    // the bookkeeping tables from being written.
    std::ofstream(readOnly).close();
    chmod(readOnly.c_str(), 0444);
    // SQLite creates a missing file but not a missing folder, so this path cannot be opened.
    std::string missing = dir.File("missing/set.db");

    std::vector<std::string> bad_files = {text, folder, missing};
    if (geteuid() != 0) bad_files.push_back(readOnly);  // root may write it anyway
    for (const std::string& bad : bad_files) {
        Dataset dataset(bad.c_str());
        EXPECT_EQ(dataset.GetVersion(), 0.0) << bad;
        EXPECT_STREQ(dataset.GetIndexTable("grid", "uptake_1"), "") << bad;
        std::string source;
        EXPECT_FALSE(dataset.GetIndexSource("grid", "uptake_1", source));
    }
    EXPECT_FALSE(ReadFile("error.log").empty());
    // The first 12 characters are enough to show that no database header was written over the
    // text.
    EXPECT_EQ(ReadFile(text).substr(0, 12), "this is not ");
}

TEST_F(DatasetTest, ToolkitPathsKeepTheirAccents) {
    // The literal is split before "e.db" because a hex escape takes all hex digits that follow,
    // and the e would become part of \x9F.
    wxString accented = wxString::FromUTF8(dir.File("Gr\xC3\xB6\xC3\x9F" "e.db").c_str());
    {
        Dataset dataset(accented);
        dataset.RunQuery("CREATE TABLE grid (v real)");
    }
    struct stat info;
    // Looks the file up by its UTF-8 bytes, so a name converted to another encoding on the way
    // would not be found.
    EXPECT_EQ(stat(accented.utf8_str().data(), &info), 0);
}

TEST_F(DatasetTest, WideSqlAndNamesReachTheFileAsUtf8) {
    Dataset dataset(path.c_str());
    // The names cover UTF-8 sequences of two, three and four bytes; the four-byte one, in the
    // column name, lies outside the range a single 16-bit unit can hold.
    wxString table = wxString::FromUTF8("B\xC3\xA4ume\xE6\x9D\xBE");
    wxString create = "CREATE TABLE \"" + table + "\" (\"" + wxString::FromUTF8("\xF0\x9F\x8C\xB2") + "\" real)";
    dataset.RunQueries(create);
    // Exists binds the raw bytes, so it finds the table just when the name was stored as exactly
    // this UTF-8.
    EXPECT_TRUE(Exists(dataset, "B\xC3\xA4ume\xE6\x9D\xBE"));
    EXPECT_TRUE(dataset.HasTable(table));
    wxString select = "SELECT * FROM \"" + table + "\"";
    Result rows = dataset.RunQuery(select);
    // The table has no rows, so the status is what tells a working SELECT from a failed one.
    EXPECT_NE(rows.GetStatus(), ResultError);
}
