#ifndef QUILLFEN_DATA_DATASETIMPORT_H
#define QUILLFEN_DATA_DATASETIMPORT_H

#include <functional>
#include <string>

// Builds a new dataset file from a grid CSV (gridcell_id, x_coord, y_coord, one column per
// tree) and a stem CSV (Tree, Xrot0, Yrot0, attributes). The tables get proper column
// types: grid has gridcell_id INTEGER and REAL elsewhere, stem has Tree TEXT and REAL
// elsewhere; the bookkeeping tables are written as a dataset opened by the viewer has
// them. The file is written under a temporary name beside the output and appears under
// its own name only once complete; an existing output file is never touched.
class DatasetImport {
public:
    // fraction is in [0, 1] for the named step ("grid", "stem").
    typedef std::function<void(const char* step, double fraction)> ProgressCallback;

    DatasetImport(std::string gridFile, std::string stemFile, std::string outputFile);

    void SetProgress(ProgressCallback callback) { progress = std::move(callback); }

    // True when the dataset was written; otherwise Error() says why in one line.
    bool Run();
    const std::string& Error() const { return error; }

private:
    bool Fail(const std::string& message);
    bool ImportTable(class Database& database, const std::string& file, bool isGrid);

    std::string gridFile;
    std::string stemFile;
    std::string outputFile;
    ProgressCallback progress;
    std::string error;
};

#endif
