#ifndef QUILLFEN_MODEL_CELLSINK_H
#define QUILLFEN_MODEL_CELLSINK_H

#include <memory>
#include <string>
#include <vector>

class GridCells;
class Statement;

// Where an export's cells go: a CSV file, a raster. Begin and every Cell come before
// Finish, which alone makes the output appear; a sink destroyed unfinished leaves nothing.
class CellSink {
public:
    virtual ~CellSink() = default;
    // The chosen trees' column names, and whether total_uptake and trees_drawing go out.
    virtual bool Begin(const std::vector<std::string>& trees, bool totals) = 0;
    virtual bool Cell(const GridCells& cell) = 0;
    virtual bool Finish() = 0;
    // One line saying why the last call failed.
    virtual std::string Error() const = 0;

    // A sink whose output does not depend on the order of the cells may take them from two
    // readers at once: Twin(), after Begin, gives a sink of the same kind for the second
    // reader, and Absorb takes the twin's cells back before Finish. nullptr: one reader.
    virtual std::unique_ptr<CellSink> Twin() const { return nullptr; }
    virtual void Absorb(CellSink&) {}
};

// Where the stem table goes, row by row, every column.
class StemSink {
public:
    virtual ~StemSink() = default;
    // The statement's columns are the stem table's.
    virtual bool Begin(Statement& stems) = 0;
    virtual bool Row(Statement& stems) = 0;
    virtual bool Finish() = 0;
    virtual std::string Error() const = 0;
};

#endif
