#ifndef QUILLFEN_MODEL_STEMDATAREADER_H
#define QUILLFEN_MODEL_STEMDATAREADER_H

#include "data/Dataset.h"
#include "model/TableExtent.h"
#include "support/ProgressMonitor.h"

// Finds the extent of a stem table (Xrot0, Yrot0) and its number of trees (rows). Everything
// is read once, in the constructor.
class StemDataReader : public TableExtent {
public:
    StemDataReader(Dataset* dataset, const char* table, const ProgressMonitor& monitor);
};

#endif
