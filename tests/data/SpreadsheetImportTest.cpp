// Spreadsheet exports as LibreOffice and Excel write them, in English and German locales:
// they all give the same dataset, and misaligned files are refused with the line.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "data/CsvRecords.h"
#include "data/Database.h"
#include "data/DatasetImport.h"
#include "data/DecimalText.h"
#include "data/OutputFile.h"
#include "tests/common/TempDir.h"
#include "tests/data/ImportFixture.h"

namespace {

// Adds a check of the folder after a refusal, with names and not just a count, so a failed test
// shows which file was left.
class SpreadsheetImportTest : public ImportTest {
protected:
    // What a refused import leaves in the folder beside its inputs and the error log.
    std::vector<std::string> LeftBehind() {
        std::vector<std::string> names;
        for (const std::string& name : Files())
            if (name.find(".csv") == std::string::npos && name != "error.log") names.push_back(name);
        return names;
    }
};

// Every value of a table with its storage type, one row a line.
std::string Dump(const std::string& path, const char* sql) {
    // The type is written before each value because the number alone would not show it: 30 held as
    // REAL is formatted as "30", just like an integer.
    Database database(path.c_str());
    Statement select(database, sql);
    std::string text;
    while (select.Step()) {
        for (int i = 0; i < select.ColumnCount(); ++i) {
            if (i) text += " | ";
            // These are SQLite's own codes for integer, float and text. Whatever is left, NULL
            // included, is shown as null.
            switch (select.ColumnType(i)) {
            case 1: text += "int " + std::to_string(select.ColumnInt(i)); break;
            case 2: text += "real " + FormatDecimal(select.ColumnDouble(i)); break;
            case 3: text += std::string("text ") + select.ColumnText(i); break;
            default: text += "null"; break;
            }
        }
        text += "\n";
    }
    database.Close();
    return text;
}

// The names come from the prepared statement without stepping it, so an empty table works too.
// They are joined with commas, so a column called "T,2" looks like two names in the result.
std::string ColumnNames(const std::string& path, const char* table) {
    Database database(path.c_str());
    Statement select(database, (std::string("SELECT * FROM ") + table).c_str());
    std::string names;
    for (int i = 0; i < select.ColumnCount(); ++i) names += std::string(i ? "," : "") + select.ColumnName(i);
    database.Close();
    return names;
}

// The second row's last cell is empty in all the input files and is stored as 0, which is how an
// empty uptake is read.
const char* const kExpectedGrid =
    "int 1 | real 0.5 | real 0.5 | real 0 | real 0.25\n"
    "int 2 | real 1.5 | real 0.5 | real 0.5 | real 0\n";
// The second tree has no dbh and gets -1, not the 0 of an empty grid cell. The notes keep their
// quotes and their line break.
const char* const kExpectedStem =
    "text T1 | real 1 | real 2 | real 30 | text Oak, old | text said \"hi\"\n"
    "text T,2 | real 3 | real 4.5 | real -1 | text Buche \xC3\x84 | text two\nlines\n";

}  // namespace

TEST_F(SpreadsheetImportTest, ExportsOfBothSpreadsheetsInBothLocalesGiveTheSameDataset) {
    // All cases describe the same two cells and two trees. They differ in separator, decimal mark,
    // quoting, line ends and encoding, and the two files of a case need not agree in these. The
    // single byte C4 of the Windows-1252 file must arrive as the two UTF-8 bytes C3 84, and the
    // unnamed empty columns at the end must vanish.
    struct Case {
        const char* name;
        std::string grid, stem;
    } cases[] = {
        {"LibreOffice, English: comma, decimal point, quoted only where needed",
         "gridcell_id,x_coord,y_coord,T1,\"T,2\"\n1,0.5,0.5,0,0.25\n2,1.5,0.5,0.5,\n",
         "Tree,Xrot0,Yrot0,dbh,species,notes\nT1,1,2,30,\"Oak, old\",\"said \"\"hi\"\"\"\n"
         "\"T,2\",3,4.5,,Buche \xC3\x84,\"two\nlines\"\n"},
        {"LibreOffice, German: semicolon, decimal comma, every text cell quoted",
         "\"gridcell_id\";\"x_coord\";\"y_coord\";\"T1\";\"T,2\"\n1;0,5;0,5;0;0,25\n2;1,5;0,5;0,5;\n",
         "\"Tree\";\"Xrot0\";\"Yrot0\";\"dbh\";\"species\";\"notes\"\n\"T1\";1;2;30;\"Oak, old\";\"said \"\"hi\"\"\"\n"
         "\"T,2\";3;4,5;;\"Buche \xC3\x84\";\"two\nlines\"\n"},
        {"Excel, English, CSV UTF-8: byte order mark, CRLF, trailing empty columns",
         "\xEF\xBB\xBFgridcell_id,x_coord,y_coord,T1,\"T,2\",,\r\n1,0.5,0.5,0,0.25,,\r\n2,1.5,0.5,0.5,,,\r\n",
         "\xEF\xBB\xBFTree,Xrot0,Yrot0,dbh,species,notes,\r\nT1,1,2,30,\"Oak, old\",\"said \"\"hi\"\"\",\r\n"
         "\"T,2\",3,4.5,,Buche \xC3\x84,\"two\nlines\",\r\n"},
        {"Excel, German, plain CSV: semicolon, decimal comma, CRLF, Windows-1252 text",
         "gridcell_id;x_coord;y_coord;T1;T,2\r\n1;0,5;0,5;0;0,25\r\n2;1,5;0,5;0,5;\r\n",
         "Tree;Xrot0;Yrot0;dbh;species;notes\r\nT1;1;2;30;Oak, old;\"said \"\"hi\"\"\"\r\n"
         "T,2;3;4,5;;Buche \xC4;\"two\nlines\"\r\n"},
        {"Excel with a sep= line, and a classic Mac file with CR line ends",
         "sep=;\r\ngridcell_id;x_coord;y_coord;T1;T,2\r\n1;0,5;0,5;0;0,25\r\n2;1,5;0,5;0,5;\r\n",
         "Tree,Xrot0,Yrot0,dbh,species,notes\rT1,1,2,30,\"Oak, old\",\"said \"\"hi\"\"\"\r"
         "\"T,2\",3,4.5,,Buche \xC3\x84,\"two\nlines\"\r"},
        {"tab-separated text from either, decimal commas",
         "gridcell_id\tx_coord\ty_coord\tT1\tT,2\n1\t0,5\t0,5\t0\t0,25\n2\t1,5\t0,5\t0,5\t\n",
         "Tree\tXrot0\tYrot0\tdbh\tspecies\tnotes\nT1\t1\t2\t30\tOak, old\t\"said \"\"hi\"\"\"\n"
         "T,2\t3\t4,5\t\tBuche \xC3\x84\t\"two\nlines\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must build its own dataset, since a file left by the case before would hold
        // the very rows expected here.
        unlink(out.c_str());
        // Neither separator nor decimal mark is given, so both have to be found from the files.
        ASSERT_EQ(Import(Write("g.csv", c.grid), Write("s.csv", c.stem)), "");
        EXPECT_EQ(ColumnNames(out, "grid"), "gridcell_id,x_coord,y_coord,T1,T,2");
        EXPECT_EQ(Dump(out, "SELECT * FROM grid ORDER BY gridcell_id"), kExpectedGrid);
        EXPECT_EQ(ColumnNames(out, "stem"), "Tree,Xrot0,Yrot0,dbh,species,notes");
        EXPECT_EQ(Dump(out, "SELECT * FROM stem ORDER BY Xrot0"), kExpectedStem);
    }
}

TEST_F(SpreadsheetImportTest, StemAttributesKeepTheirKind) {
    // A column is numeric only when every filled cell is a number; one word makes it text.
    std::string stem = Write("s.csv",
                             "Tree,Xrot0,Yrot0,dbh,code,height\n"
                             "T1,1,2,30,12,\n"
                             "T2,3,4,,A7,5.5\n");
    ASSERT_EQ(Import(Write("g.csv", "gridcell_id,x_coord,y_coord,T1\n1,0.5,0.5,1\n"), stem), "");
    // typeof gives a word, so each result is dumped as text. An empty cell does not count against
    // a number column: dbh and height each have one and are still real.
    EXPECT_EQ(Dump(out, "SELECT typeof(dbh), typeof(code), typeof(height) FROM stem LIMIT 1"),
              "text real | text text | text real\n");
    // The 12 in code is text because A7 stands in the same column. The empty dbh and height are
    // stored as -1.
    EXPECT_EQ(Dump(out, "SELECT dbh, code, height FROM stem ORDER BY Tree"),
              "real 30 | text 12 | real -1\nreal -1 | text A7 | real 5.5\n");
}

TEST_F(SpreadsheetImportTest, MisalignedOrMalformedInputIsRefusedWithItsLine) {
    const std::string stem = Write("s.csv", "Tree,Xrot0,Yrot0\nT1,1,2\n");
    const std::string head = "gridcell_id,x_coord,y_coord,T1\n";
    // Longer than a message quotes: of these 80 letters the expected text has 60, followed by
    // three dots.
    const std::string longText(80, 'w');
    struct Case {
        std::string grid;
        std::string expected;
    } cases[] = {
        {"gridcell_id,x_coord,y_coord,T1,t1\n1,2,3,4,5\n", "g.csv line 1: duplicate column name \"t1\""},
        {"gridcell_id,X_COORD,y_coord,x_coord\n1,2,3,4\n", "line 1: duplicate column name \"x_coord\""},
        {"gridcell_id,x_coord,,y_coord\n1,2,3,4\n", "line 1: column 3 has no name"},
        {head + "1,2,3,4\n2,2,3\n", "g.csv line 3: 3 cells where the header has 4"},
        {head + "1,2,3,4,5\n", "line 2: 5 cells where the header has 4"},
        {"gridcell_id,x_coord,y_coord,T1,,\n1,2,3,4,,9\n", "line 2: 6 cells where the header has 4"},
        {head + "1,2,3,0,5\n", "line 2: 5 cells where the header has 4"},  // a decimal comma, unquoted
        {head + "1,2,3,0x1A\n", "line 2: \"0x1A\" in column T1 is not a number"},
        {head + "1,2,3,inf\n", "line 2: \"inf\" in column T1 is not a number"},
        {head + "1,2,3,nan\n", "line 2: \"nan\" in column T1 is not a number"},
        {head + "1,2,3,1.5.2\n", "line 2: \"1.5.2\" in column T1 is not a number"},
        {head + "1,2,3,1e999\n", "line 2: \"1e999\" in column T1 is not a number"},
        {head + "1,2,3," + longText + "\n",
         "line 2: \"" + std::string(60, 'w') + "...\" in column T1 is not a number"},
        {head + "1,2,3,4" + std::string(1, '\0') + "7\n", "line 2: a NUL byte in column T1"},
        {head + "1,2,3,4\n\"2,2,3,4\n", "g.csv line 3: a quoted cell is never closed"},
        {head + "1,2,3,4 \"x\"\n", "line 2: a quote in the wrong place"},
        {head + "1,2,3,\"4\" 5\n", "line 2: a quote in the wrong place"},
        {head + "1,2,3,\"multi\nline\"\n2,2,3,x\n", "line 2: \"multi\\nline\" in column T1 is not a number"},
        {head + "1,2,3,\"4\"\n\n2,2,3,\"a\nb\"\n3,1,1,z\n", "line 4: \"a\\nb\" in column T1 is not a number"},
        {head + "7.5,2,3,4\n", "line 2: gridcell_id \"7.5\" is not a whole number"},
        // Messages are UTF-8 on one line whatever the file holds.
        {head + "1,2,3,Buche \xC4\n", "line 2: \"Buche \xC3\x84\" in column T1 is not a number"},
        {"gridcell_id,x_coord,y_coord,\"T\n1\"\n1,2,3,x\n", "line 3: \"x\" in column T\\n1 is not a number"},
        {"gridcell_id,x_coord,y_coord,\"T\r1\"\n1,2,3,4" + std::string(1, '\0') + "\n", "line 3: a NUL byte in column T\\r1"},
    };
    for (const Case& c : cases) {
        std::string message = Import(Write("g.csv", c.grid), stem);
        EXPECT_NE(message.find(c.expected), std::string::npos) << "expected: " << c.expected << "\ngot: " << message;
        // Cells and column names can hold line breaks, so the message must show them as a
        // backslash and a letter. The doubled backslashes in the expected texts stand for that.
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        // A message can quote bytes from a Windows-1252 file, which are not valid UTF-8 until they
        // are converted.
        EXPECT_TRUE(IsValidUtf8(message)) << message;
        // Some cases fail only after good rows have been read, so this also covers an import that
        // stops midway.
        EXPECT_EQ(LeftBehind(), std::vector<std::string>()) << c.expected;
    }
}

TEST_F(SpreadsheetImportTest, SeparatorAndDecimalCommaCanBeGiven) {
    const std::string stem = Write("s.csv", "Tree,Xrot0,Yrot0\nT1,1,2\n");
    // Decimal commas in a comma-separated file come quoted; they are read only when asked.
    const std::string quoted = Write("q.csv", "gridcell_id,x_coord,y_coord,T1\n1,\"0,5\",0.5,\"1,25\"\n");
    // The same file is refused first and accepted next, so the flag alone makes the difference.
    EXPECT_NE(Import(quoted, stem).find("\"0,5\" in column x_coord is not a number"), std::string::npos);
    // A separator of 0 means it is detected, and the last argument turns on decimal commas. The y
    // coordinate in this file is written 0.5 and still has to be read, so a decimal point stays
    // valid.
    ASSERT_EQ(Import(quoted, stem, 0, true), "");
    EXPECT_EQ(Dump(out, "SELECT x_coord, T1 FROM grid"), "real 0.5 | real 1.25\n");
    unlink(out.c_str());

    // A header whose names hold more commas than semicolons: detection would guess wrong.
    const std::string semicolons = Write("sc.csv", "gridcell_id;x_coord;y_coord;a,b,c,d,e\n1;0,5;0,5;2\n");
    const std::string semicolonStem = Write("ss.csv", "Tree;Xrot0;Yrot0\nT1;1;2\n");
    // The header has three semicolons and four commas. Split at commas, its first name is
    // "gridcell_id;x_coord;y_coord;a", so no gridcell_id column is found.
    EXPECT_NE(Import(semicolons, semicolonStem).find("no gridcell_id column"), std::string::npos);
    // With the semicolon given, the coordinates written 0,5 are read although decimal commas were
    // not asked for.
    ASSERT_EQ(Import(semicolons, semicolonStem, ';'), "");
    EXPECT_EQ(ColumnNames(out, "grid"), "gridcell_id,x_coord,y_coord,a,b,c,d,e");
}

TEST_F(SpreadsheetImportTest, OutputGetsTheUsualModeAndAnyAcceptedName) {
    const std::string grid = Write("g.csv", "gridcell_id,x_coord,y_coord,T1\n1,0.5,0.5,1\n");
    const std::string stem = Write("s.csv", "Tree,Xrot0,Yrot0\nT1,1,2\n");
    // The expected mode is 0666 with the umask's bits taken away: 022 leaves 0644, 027 leaves 0640
    // and 002 leaves 0664. A temporary file made private and then renamed would keep 0600 and
    // fail.
    struct Case {
        mode_t umask;
        mode_t expected;
    } cases[] = {{022, 0644}, {027, 0640}, {002, 0664}};
    for (const Case& c : cases) {
        unlink(out.c_str());
        // The umask belongs to the whole process. It is put back right after the import and before
        // the assertion, which would leave the test on failure and let the changed mask reach
        // later tests.
        mode_t previous = umask(c.umask);
        std::string message = Import(grid, stem);
        umask(previous);
        ASSERT_EQ(message, "");
        struct stat info;
        ASSERT_EQ(stat(out.c_str(), &info), 0);
        // st_mode also holds the file type, so only the permission bits are compared.
        EXPECT_EQ(info.st_mode & 0777, c.expected) << std::oct << c.umask;
    }
    // The longest name a file system takes: a temporary name built from it would not fit.
    out = dir.File(std::string(251, 'n') + ".db");
    // The name has 251 + 3 = 254 bytes. Adding the five of ".part" would make 259, beyond the 255
    // that common Linux file systems allow.
    EXPECT_EQ(Import(grid, stem), "");
    struct stat info;
    EXPECT_EQ(stat(out.c_str(), &info), 0);
}

TEST_F(SpreadsheetImportTest, OverlongLinesAreRefusedWithoutReadingThem) {
    std::string path = dir.File("long.csv");
    {
        // The inner block flushes and closes the file before the import opens it.
        std::ofstream file(path, std::ios::binary);
        file << "gridcell_id,x_coord,y_coord,T1\n1,2,3,";
        std::string block(1 << 20, '7');
        // The loop tests the amount written before each block and runs on while it equals the
        // limit, so the last block always carries the line past it. The file is written in blocks
        // of 1 MiB so that the test need not hold the whole line in memory.
        for (size_t written = 0; written <= CsvRecordReader::kMaxRecordBytes; written += block.size()) file << block;
        file << "\n";
    }
    std::string message = Import(path, Write("s.csv", "Tree,Xrot0,Yrot0\nT1,1,2\n"));
    EXPECT_NE(message.find("long.csv line 2 is longer than 64 MB"), std::string::npos) << message;
}

// Long cells come out whole, however many lines they span. (Growing the parser's cell
// buffer in small fixed steps made such cells quadratic under the sanitizers' allocator;
// the test program's timeout is the guard.)
TEST_F(SpreadsheetImportTest, LongCellsAreReadWhole) {
    // One cell of 32 MiB, which stays under the limit for a record that the test above goes
    // beyond.
    const std::string wide(32 << 20, 'w');
    std::string tall;
    // The other extreme: only 600000 bytes, but spread over 300000 line breaks inside one pair of
    // quotes.
    for (int i = 0; i < 300000; ++i) tall += "t\n";
    const std::string path = Write("cells.csv", "a,b\n\"" + wide + "\",1\n2,\"" + tall + "\"\nend,3\n");
    CsvRecordReader reader(path, 0);
    ASSERT_TRUE(reader.Open()) << reader.Error();
    std::vector<std::string> cells;
    long long line = 0;
    using Cells = std::vector<std::string>;
    ASSERT_TRUE(reader.Next(cells, line));
    EXPECT_EQ(cells, (Cells{"a", "b"}));
    ASSERT_TRUE(reader.Next(cells, line));
    // Compared through EXPECT_TRUE because EXPECT_EQ would print both cells on failure, here 32
    // MiB each. The sizes are enough to see what was lost.
    EXPECT_TRUE(cells == (Cells{wide, "1"})) << cells.size() << " cells, the first of " << cells[0].size() << " bytes";
    ASSERT_TRUE(reader.Next(cells, line));
    EXPECT_EQ(line, 3);
    EXPECT_TRUE(cells == (Cells{"2", tall})) << cells.size() << " cells, the last of " << cells.back().size() << " bytes";
    ASSERT_TRUE(reader.Next(cells, line));
    EXPECT_EQ(line, 300004);
    EXPECT_EQ(cells, (Cells{"end", "3"}));
    // Next returns false at the end of the file and also on an error, so the empty error text is
    // what shows that the whole file was read.
    EXPECT_FALSE(reader.Next(cells, line));
    EXPECT_EQ(reader.Error(), "");
}

TEST_F(SpreadsheetImportTest, RecordsKnowTheLineTheyStartOn) {
    std::string path = Write("r.csv", "a,b\r\n\"x\r\ny\",1\r\n\r\n   \r\n2,\"\"\"q\"\"\"\r\nlast,3");
    CsvRecordReader reader(path, 0);
    ASSERT_TRUE(reader.Open()) << reader.Error();
    // The reader was given 0 as separator, so this comma is the one it detected.
    EXPECT_EQ(reader.Separator(), ',');
    std::vector<std::string> cells;
    long long line = 0;
    std::vector<std::pair<long long, std::vector<std::string>>> records;
    while (reader.Next(cells, line)) records.emplace_back(line, cells);
    EXPECT_EQ(reader.Error(), "");
    using Cells = std::vector<std::string>;
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0], std::make_pair(1LL, Cells{"a", "b"}));
    // The CR and LF inside the quotes are kept as they are, not turned into a single line feed.
    EXPECT_EQ(records[1], std::make_pair(2LL, Cells{"x\r\ny", "1"}));
    EXPECT_EQ(records[2], std::make_pair(6LL, Cells{"2", "\"q\""}));
    EXPECT_EQ(records[3], std::make_pair(7LL, Cells{"last", "3"}));
}

TEST_F(SpreadsheetImportTest, NumbersAreReadWithoutTheLocale) {
    // The flag adds the decimal comma and keeps the point, so "0.5" is read either way. Both marks
    // in one number are refused: "1.234,5" is not taken as thousands and a fraction. Spaces are
    // accepted around a number but not inside it, and words, hexadecimal and an exponent without
    // digits are no numbers.
    struct Case {
        const char* text;
        bool decimalComma;
        bool ok;
        double value;
    } cases[] = {
        {"0.5", false, true, 0.5},     {" -1.25e2 ", false, true, -125},   {".5", false, true, 0.5},
        {"-.5", false, true, -0.5},    {"0,5", false, false, 0},          {"0,5", true, true, 0.5},
        {"0.5", true, true, 0.5},      {"1.234,5", true, false, 0},       {"0x1A", false, false, 0},
        {"1e", false, false, 0},       {"+7", false, true, 7},            {"-", false, false, 0},
        {"1 2", false, false, 0},      {"Infinity", false, false, 0},     {"", false, false, 0},
    };
    for (const Case& c : cases) {
        double value = 0;
        EXPECT_EQ(ParseDecimal(c.text, c.decimalComma, value), c.ok) << c.text;
        // The value is compared only after a success; what a refused text leaves in it is not part
        // of the check.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    // The comparison is exact, so the text must carry enough digits to give back the same double,
    // even for 1.0 / 3.0, which has no finite decimal form.
    for (double value : {0.1, 1.0 / 3.0, -1e-300, 123456789.123456789, 0.0})
        EXPECT_EQ(std::stod(FormatDecimal(value)), value);
}

TEST_F(SpreadsheetImportTest, SignalsRemoveThePartFile) {
    const std::string target = dir.File("signalled.db");
    const std::string ready = dir.File("ready");
    for (int signalNumber : {SIGINT, SIGTERM}) {
        // The signal has to end a process, so the import's side runs in a child and the test
        // program stays alive to look at the folder.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The handlers are installed in the child only, and before the part file exists, so no
            // signal can come while the file is there and nothing would remove it.
            RemovePartFilesOnSignals();
            OutputFile output(target);
            // _exit ends the child without running the exit handlers it inherited or returning
            // into the test framework, which would run the remaining tests a second time.
            if (!output.Create()) _exit(3);
            // Tells the parent that the part file exists and what it is called. The temporary
            // stream is closed at the end of the statement, so the path is written out before the
            // child goes to sleep.
            std::ofstream(ready) << output.TemporaryPath();
            // pause returns after a handled signal, so the loop keeps the child from leaving this
            // block and going on with the parent's code.
            for (;;) pause();
        }
        // Wait for the child to have made its file (no fixed sleep: poll with a generous limit).
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ReadFile(ready).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::string part = ReadFile(ready);
        ASSERT_FALSE(part.empty());
        EXPECT_EQ(part.substr(part.size() - 5), ".part");
        struct stat info;
        // Without this check, the one for a missing file at the end would also pass if the part
        // file had never been there.
        EXPECT_EQ(stat(part.c_str(), &info), 0);
        kill(child, signalNumber);
        int status = 0;
        // Waits until the child is gone, so the checks below cannot look at the folder while its
        // handler is still at work.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The child must die of the signal itself. A handler that removed the file and then called
        // exit would hide from a shell or calling program that the run was interrupted.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber);
        EXPECT_NE(stat(part.c_str(), &info), 0) << part;
        EXPECT_NE(stat(target.c_str(), &info), 0);
        // The second round waits for this file to have contents, so a file left from the first
        // would make it go on at once with the path of a part file already removed.
        unlink(ready.c_str());
    }
}
