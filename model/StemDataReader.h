#ifndef QUILLFEN_MODEL_STEMDATAREADER_H
#define QUILLFEN_MODEL_STEMDATAREADER_H

#include "data/Dataset.h"
#include "support/ProgressMonitor.h"

// Finds the extent of a stem table (Xrot0, Yrot0) and its number of trees (rows). Everything
// is read once, in the constructor.
class StemDataReader {
public:
    // The table name is kept as a pointer: the caller keeps it alive.
    StemDataReader(Dataset* dataset, const char* table, const ProgressMonitor& monitor);

    double getxMin() const { return xMinimum; }
    double getxMax() const { return xMaximum; }
    double getyMin() const { return yMinimum; }
    double getyMax() const { return yMaximum; }
    int getNumberOfTrees() const { return numberOfTrees; }

private:
    double xMinimum = 100000.0;
    double xMaximum = 100000.0;
    double yMinimum = 100000.0;
    double yMaximum = 100000.0;
    int numberOfTrees = 0;
    Dataset* dataset;
    const char* table;
};

#endif
