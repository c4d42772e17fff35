#ifndef QUILLFEN_DATA_UPTAKESTAGING_H
#define QUILLFEN_DATA_UPTAKESTAGING_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class Database;
class Statement;

// Writes the long uptake layout of a new dataset: grid(gridcell_id, x_coord, y_coord) and
// tree_uptake(gridcell_id, Tree, uptake), in the order readers sum the rows: cells in grid
// order, and within a cell the trees in stem order. The stem table is written first. While
// each cell's rows come together, a cell's rows are ordered in memory and written at once;
// once a cell comes back after others, every row goes to a temporary table (on disk, so
// memory stays flat however many rows and trees there are) and is ordered at the end.
class UptakeStaging {
public:
    typedef std::function<bool()> CancelCheck;
    // cancelled (may be empty) stops long statements: the copy into the temporary table
    // and the final ordering.
    // A cell of more than maxCellRows rows is ordered on disk too.
    UptakeStaging(Database& database, CancelCheck cancelled, size_t maxCellRows = size_t(1) << 20);
    ~UptakeStaging();
    UptakeStaging(const UptakeStaging&) = delete;
    UptakeStaging& operator=(const UptakeStaging&) = delete;

    // Creates grid, tree_uptake and the temporary tables.
    bool Begin();
    // Takes the order of the stems; called once the stem table is written, before Cell().
    bool StemsWritten();

    // What Cell() found for a cell id.
    enum class CellSeen {
        New,       // first seen: its grid row is written
        Again,     // seen before at the same place
        Moved,     // seen before at other coordinates (given in earlier)
        Failed,    // the engine failed (see Error())
    };
    struct Earlier {
        double x = 0;
        double y = 0;
        long long line = 0;
    };
    // Makes the cell current for the Uptake() calls that follow.
    // cellsMayReturn false: a cell seen before is only reported (the caller refuses it).
    CellSeen Cell(int64_t id, double x, double y, long long line, Earlier& earlier, bool cellsMayReturn);

    // An uptake of a tree in the current cell; a row of 0 is only noted as naming the tree.
    bool Uptake(const std::string& tree, double uptake);

    // Writes what is left of tree_uptake (all of it when the cells came scattered).
    typedef std::function<void(double fraction)> ProgressCallback;
    bool Finish(const ProgressCallback& progress);

    // After Finish: how the names of the grid file pair with the stems, and repeated rows.
    struct Pairing {
        long long treesNamed = 0;  // distinct tree names in the grid file
        long long treesAlone = 0;  // of those, names no stem has
        std::string treeExample;
        long long stems = 0;       // stem rows
        long long stemsAlone = 0;  // stems whose name the grid file never gives
        std::string stemExample;
        long long repeatedPairs = 0;  // (cell, tree) pairs given on more than one row
        int64_t repeatedCell = 0;
        std::string repeatedTree;
    };
    const Pairing& GetPairing() const { return pairing; }

    long long Cells() const { return cells; }
    long long Rows() const { return rows; }
    const std::string& Error() const { return error; }

private:
    bool Fail(const std::string& message, const Statement* statement = nullptr);
    bool Run(const char* sql);
    bool PairNames();
    bool FlushCell();
    bool StartStaging();
    bool StageRow(int64_t cellSeq, int64_t id, const std::string& tree, double uptake);
    bool NoteName(const std::string& tree);
    bool NoteRow(int64_t cellSeq, int64_t id, const std::string& tree, int64_t stemPosition);
    bool StemPosition(const std::string& tree, int64_t& position);

    // A row of the current cell while the cells come together.
    struct Pending {
        int64_t stem;  // stem position, or a large number for a tree no stem has
        std::string tree;
        double uptake;
        size_t arrival;
    };

    Database& database;
    CancelCheck cancelled;
    size_t maxCellRows;
    std::unique_ptr<Statement> findCell, addCell, addGrid, addRow, addName, findStem, addUptake;
    bool staged = false;            // a cell came back after others: rows wait in qf_rows
    std::vector<Pending> pending;   // the current cell's rows, while not staged
    // Stem positions looked up lately: neighbouring cells share most of their trees. Capped,
    // so that memory does not grow with the number of trees.
    std::unordered_map<std::string, int64_t> recentStems;
    int64_t previousCell = -1;      // the last row written, to find repeated pairs
    std::string previousTree;
    bool previousRepeated = false;
    int64_t currentId = 0;
    long long currentSeq = 0;
    double currentX = 0, currentY = 0;
    long long currentLine = 0;
    bool haveCurrent = false;
    std::string lastName;  // the last name noted from a row of 0, to skip repeats cheaply
    bool haveLastName = false;
    long long cells = 0;
    long long rows = 0;
    std::vector<bool> stemSeen;  // by stem rowid: a bit per stem
    Pairing pairing;
    std::string error;
};

#endif
