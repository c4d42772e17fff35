#ifndef QUILLFEN_DATA_UPTAKESTAGING_H
#define QUILLFEN_DATA_UPTAKESTAGING_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Database;
class Statement;

// Writes the long uptake layout of a new dataset: grid(gridcell_id, x_coord, y_coord) and
// tree_uptake(gridcell_id, Tree, uptake). The uptake rows arrive in any order; they wait in
// temporary tables (on disk, so memory stays flat however many rows and trees there are)
// until the stem table is written, and then go to tree_uptake in the order readers sum
// them: cells in grid order, and within a cell the trees in stem order.
class UptakeStaging {
public:
    explicit UptakeStaging(Database& database);
    ~UptakeStaging();
    UptakeStaging(const UptakeStaging&) = delete;
    UptakeStaging& operator=(const UptakeStaging&) = delete;

    // Creates grid, tree_uptake and the temporary tables.
    bool Begin();

    // What Cell() found for a cell id.
    enum class CellSeen {
        New,       // first seen: its grid row is written
        Again,     // seen before at the same place
        Moved,     // seen before at other coordinates (see Earlier())
        Failed,    // the engine failed (see Error())
    };
    struct Earlier {
        double x = 0;
        double y = 0;
        long long line = 0;
    };
    // Makes the cell current for the Uptake() and Name() calls that follow.
    CellSeen Cell(int64_t id, double x, double y, long long line, Earlier& earlier);

    // An uptake of a tree in the current cell; a row of 0 is only noted as naming the tree.
    bool Uptake(const std::string& tree, double uptake);

    // Writes tree_uptake. stemCount is the number of rows of the stem table just written.
    typedef std::function<void(double fraction)> ProgressCallback;
    typedef std::function<bool()> CancelCheck;
    bool Finish(const ProgressCallback& progress, const CancelCheck& cancelled);

    // After Finish: how the names of the grid file pair with the stems.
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

    Database& database;
    std::unique_ptr<Statement> findCell, addCell, addGrid, addRow, addName;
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
