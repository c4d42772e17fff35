#ifndef QUILLFEN_MODEL_LONGEXPORT_H
#define QUILLFEN_MODEL_LONGEXPORT_H

#include <string>

#include "data/Database.h"

class UptakeSource;

// Writes the long rows of a dataset of either layout into a new CSV file (never over an
// existing one; nothing is left of a failed write): the header
// "gridcell_id,x_coord,y_coord,Tree,uptake", then one line per cell and tree whose uptake is
// not 0, cells in the grid's order (UptakeSource::VisitLongRows), numbers written so that
// they read back exactly. False with a one-line error otherwise.
bool WriteLongRows(Database& database, const UptakeSource& source, const std::string& path, std::string& error);

#endif
