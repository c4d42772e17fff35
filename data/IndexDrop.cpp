/*
 * Deletes a dataset file's index tables in one transaction, so a drop that fails or is stopped is
 * rolled back as a whole. The result is a phrase for a message, empty on success, chosen from the
 * database's fault bits.
 */
#include "data/IndexDrop.h"

#include <memory>

#include "data/Database.h"
#include "data/Dataset.h"
#include "data/Statement.h"

namespace {

// Several bits can be set at once and the first match wins, so a stop hides the faults that came
// with it.
std::string Reason(unsigned faults) {
    if (faults & FaultStopped) return "it was stopped";
    if (faults & FaultLocked) return "the file is locked by another program";
    if (faults & (FaultReadOnly | FaultHotJournal)) return "the file or its folder cannot be written";
    if (faults & FaultDamaged) return "the file is damaged";
    return "not every index table could be deleted (error.log says why)";
}

}  // namespace

std::string DropIndexTablesInFile(const std::string& path, const StopFlag& stop,
                                  const std::function<void()>& beforeCommit) {
    Database database(path.c_str(), Database::Users::OneThreadAtATime);
    std::string reason;
    if (database.GetStatus() != DatabaseOpen) {
        reason = "the file cannot be opened";
    } else {
        if (stop) database.WatchStopFlag(stop);
        // Bookkeeping left as it is: a file without it has nothing to drop.
        Dataset dataset(&database, Dataset::Bookkeeping::AtFirstWrite);
        Transaction transaction(database, Transaction::Immediate);
        if (!transaction.Began()) {
            reason = Reason(database.GetFaults());
        } else {
            dataset.DropAllIndexTables();
            // Everything registered must be gone; a drop refused without a fault leaves a row.
            const bool left = database.HasSchemaTable("_db_indexes") &&
                              SingleInteger(database, "SELECT count(*) FROM _db_indexes") != 0;
            // Runs even after a failed drop, with the transaction still open; the stop flag is
            // read afterwards, so a stop raised meanwhile still prevents the commit.
            if (beforeCommit) beforeCommit();
            if (database.GetFaults() != 0 || left || (stop && stop->load()))
                reason = Reason(database.GetFaults() | (stop && stop->load() ? FaultStopped : 0u));
            else if (!transaction.Commit())
                reason = Reason(database.GetFaults());
        }  // not committed: rolled back here
    }
    // The transaction has left its scope by now, so a rollback happens before the database closes.
    database.Close();
    return reason;
}
