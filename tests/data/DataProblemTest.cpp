/*
 * Checks which message a user is given about a dataset's state, at load and afterwards, and how a
 * table is tested for rows. The message tests work on fault flags and compare with text built by
 * DatasetFaultReason, so they pin down which fault is chosen and not its wording. Only the last
 * test opens a database.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/DataProblem.h"
#include "data/Database.h"
#include "data/SqlReport.h"
#include "tests/common/TempDir.h"

namespace {

const char kPath[] = "/somewhere/plot.db";

wxString Reason(unsigned faults, bool indexesMissing) {
    return wxString::FromUTF8(DatasetFaultReason(faults, indexesMissing, kPath).c_str());
}

// Which fault a load's state is told as: a missing index counts only where the file
// refused it (locked, read-only, or not writable at all).
TEST(LoadDataProblem, TellsTheFaultTheStateCallsFor) {
    // The second and third rows differ only in writable: with no fault and no stored indexes, a
    // writable file gives no message, while one that cannot be written is told as read-only with
    // its index missing.
    const struct {
        const char* what;
        unsigned faults;
        bool indexesStored, writable;
        unsigned toldFaults;
        bool toldMissing;
    } cases[] = {
        {"all well", 0, true, true, 0, false},
        {"an index not built for want of columns", 0, false, true, 0, false},
        {"an index a file that cannot be written refused", 0, false, false, FaultReadOnly, true},
        {"an index a locked file refused", FaultLocked, false, true, FaultLocked, true},
        {"an index a read-only file refused", FaultReadOnly, false, true, FaultReadOnly, true},
        {"a damaged file, whatever its indexes", FaultDamaged, false, false, FaultDamaged, false},
        {"a lock met with the indexes stored", FaultLocked, true, true, FaultLocked, false},
    };
    for (const auto& c : cases) {
        int asked = 0;
        // The callback counts its calls before it answers, so the test sees whether the question
        // was put at all.
        const wxString told = LoadDataProblem(
            c.faults, c.indexesStored, [&] { return ++asked, c.writable; }, kPath);
        EXPECT_EQ(told, Reason(c.toldFaults, c.toldMissing)) << c.what;
        // Asking may wait for a write lock: only where nothing else tells the reason.
        const bool needed = !c.indexesStored && !(c.faults & (FaultDamaged | FaultLocked | FaultReadOnly));
        // The second row has no fault and no stored indexes, so it expects one call; the locked
        // rows expect none, their fault being the reason already.
        EXPECT_EQ(asked, needed ? 1 : 0) << c.what;
    }
    EXPECT_TRUE(LoadDataProblem(0, true, [] { return true; }, kPath).empty());
    EXPECT_FALSE(LoadDataProblem(FaultDamaged, true, [] { return true; }, kPath).empty());
}

// An error from the load wins even over a damaged file reported later.
TEST(LaterDataProblem, KeepsTheLoadsErrorElseTellsTheFaultsSince) {
    EXPECT_EQ(LaterDataProblem("The load failed.", FaultDamaged, kPath), "The load failed.");
    EXPECT_EQ(LaterDataProblem("", FaultLocked, kPath), Reason(FaultLocked, false));
    EXPECT_TRUE(LaterDataProblem("", 0, kPath).empty());
}

// A table that does not exist answers false, just as an empty one does.
TEST(TableHasRows, OnlyATableWithARow) {
    TempDir folder;
    Database database(folder.File("rows.db").c_str());
    ASSERT_EQ(database.RunQueries("CREATE TABLE empty (a); CREATE TABLE one (a); INSERT INTO one VALUES (1);"), 0);
    EXPECT_FALSE(TableHasRows(database, "empty"));
    EXPECT_TRUE(TableHasRows(database, "one"));
    EXPECT_FALSE(TableHasRows(database, "missing"));
}

}  // namespace
