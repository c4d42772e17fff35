#ifndef QUILLFEN_DATA_DATASETIMPORT_H
#define QUILLFEN_DATA_DATASETIMPORT_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/Untrusted.h"

class Database;
class CsvRecordReader;
class UptakeStaging;

// Builds a new dataset file from a grid CSV (gridcell_id, x_coord, y_coord, one column per
// tree) and a stem CSV (Tree, Xrot0, Yrot0, attributes), as spreadsheets export them:
// quoted cells, comma, semicolon or tab separators, decimal commas with the latter two.
// The tables get proper column types: grid has gridcell_id INTEGER and REAL elsewhere;
// stem has Tree TEXT, REAL for numeric attributes (-1 marks an empty cell) and TEXT for
// the others (species, notes). Misaligned input is refused with the file and line. The
// bookkeeping tables are written as a dataset opened by the viewer has them. The file
// appears under its own name only once complete; an existing file is never touched.
//
// A grid CSV whose columns are gridcell_id, x_coord, y_coord, Tree, uptake (one row per
// cell and tree, the cell repeated on each) is written in the long layout: grid without
// tree columns, and tree_uptake(gridcell_id, Tree, uptake) with a row per uptake that is
// not 0. So is a grid CSV with more tree columns than a table takes. Either is read row by
// row, so memory does not grow with the file.
class DatasetImport {
public:
    // fraction is in [0, 1] for the named step ("grid", "stem", and "uptake" for the
    // ordering of the long layout's rows after the stems).
    typedef std::function<void(const char* step, double fraction)> ProgressCallback;
    // Asked between rows; true stops the import, which then writes nothing.
    typedef std::function<bool()> CancelCheck;

    DatasetImport(std::string gridFile, std::string stemFile, std::string outputFile);
    ~DatasetImport();

    void SetProgress(ProgressCallback callback) { progress = std::move(callback); }
    void SetCancelCheck(CancelCheck check) { cancelled = std::move(check); }
    // A flag that also stops the new file's statements in their middle (a Cancel button);
    // it is asked between rows too, with any check set before.
    void SetStopFlag(StopFlag flag);
    // 0 (the default) detects each file's separator from its header line.
    void SetSeparator(char separator) { requestedSeparator = separator; }
    // Decimal commas are read in semicolon- and tab-separated files; this reads them in
    // comma-separated files too (where such cells are quoted).
    void SetDecimalComma(bool on) { forceDecimalComma = on; }

    // True when the dataset was written; otherwise Error() says why in one line.
    bool Run();
    const std::string& Error() const { return error; }
    // What a written dataset may hold that the user should know, one line each: grid tree
    // columns and stem names that do not match (the dataset is written as given).
    const std::vector<std::string>& Warnings() const { return warnings; }

private:
    struct Header;
    bool Fail(const std::string& message);
    bool ImportGrid(Database& database);
    bool ImportStem(Database& database);
    bool ImportLongRows(CsvRecordReader& reader, const Header& header, UptakeStaging& staging);
    bool ImportWideAsLong(CsvRecordReader& reader, const Header& header, UptakeStaging& staging);
    // Reads the grid lines one at a time, checks each one's width, reads and stages its cell,
    // and hands the line to rest; ends with the reader's error, a cancel or the last progress.
    template <typename Rest>
    bool StageGridLines(CsvRecordReader& reader, const Header& header, UptakeStaging& rows, bool cellsRepeat,
                        Rest rest);
    bool ReadCell(const std::vector<std::string>& cells, const Header& header, long long line, bool decimalComma,
                  int64_t& id, double& x, double& y);
    bool StoreUptake();
    bool ReadHeader(CsvRecordReader& reader, const std::string& file, const char* table, size_t maxColumns,
                    const std::vector<std::string>& required, Header& header);
    bool CheckWidth(const std::string& file, long long line, const std::vector<std::string>& cells,
                    const Header& header);
    bool CreateTable(Database& database, const std::string& file, const char* table,
                     const std::vector<std::string>& names, const std::vector<const char*>& types);
    bool DecimalComma(const CsvRecordReader& reader) const;
    void Report(const char* step, const CsvRecordReader& reader, double from, double span, long long line,
                double& lastReported);
    bool Cancelled();
    // Compares the grid's tree columns with the stems' names, as the viewer pairs them.
    void NoteUnmatchedNames();
    void NoteUnmatchedLongNames();

    std::string gridFile;
    std::string stemFile;
    std::string outputFile;
    ProgressCallback progress;
    CancelCheck cancelled;
    StopFlag stopFlag;
    char requestedSeparator = 0;
    bool forceDecimalComma = false;
    std::string error;
    std::vector<std::string> warnings;
    std::vector<std::string> gridTrees;  // the grid's tree columns, in file order
    std::vector<std::string> stemNames;  // the stem file's Tree cells, in file order (wide grid files)
    bool longFile = false;               // the grid file holds Tree and uptake columns
    std::unique_ptr<UptakeStaging> staging;  // while a long layout is written
};

#endif
