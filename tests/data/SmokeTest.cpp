// Quick end-to-end checks of the foundation: a dataset file made, filled and read back.
#include <gtest/gtest.h>

#include "data/Dataset.h"
#include "data/OmniString.h"
#include "data/common.h"
#include "support/Log.h"
#include "support/ProgressMonitor.h"
#include "prefs/Preferences.h"
#include "tests/common/TempDir.h"

// The three objects are destroyed in reverse order: the dataset goes first, then the working
// directory, and the folder last.
TEST(Smoke, DatasetRoundTrip) {
    TempDir dir;
    ScopedWorkingDir cwd(dir.Path());
    Dataset dataset(dir.File("set.db").c_str());
    EXPECT_FLOAT_EQ(static_cast<float>(dataset.GetVersion()), 0.1f);
    // A statement that succeeds without giving rows has a status of its own, apart from the
    // ResultEmpty of a default-made result.
    EXPECT_EQ(dataset.RunQuery("CREATE TABLE t (a integer, b real, c text)").GetStatus(), ResultNoRows);
    dataset.RunQuery("INSERT INTO t VALUES (1, 2.5, 'x')");
    Result result = dataset.RunQuery("SELECT * FROM t");
    ASSERT_EQ(result.GetStatus(), ResultRows);
    EXPECT_EQ(result.NumRows(), 1);
    Row row = result.Next();
    EXPECT_EQ(row.GetInt("a"), 1);
    EXPECT_FLOAT_EQ(row.GetFloat("b"), 2.5f);
    EXPECT_STREQ(row.GetText("c"), "x");
    EXPECT_FALSE(result.HasMore());
    EXPECT_EQ(shash("abc"), 590);
    EXPECT_EQ(shash("SELECT * FROM grid"), 13365);
}

TEST(Smoke, MonitorAndPrefs) {
    ProgressMonitor monitor(0, 0);
    // The copy shares its state with the original: target and progress are set on the copy and
    // read from the first monitor. One step of three is 33.3 percent, cut to 33.
    ProgressMonitor copy(monitor);
    copy.SetTarget(3);
    copy.IncProgress(1);
    EXPECT_EQ(monitor.GetPercentage(), 33);
    Preferences prefs;
    EXPECT_EQ(prefs.GetColorSteps(), 5);
    // A colour given by three components is opaque, so it equals the default with alpha 255.
    EXPECT_EQ(prefs.GetLowColor(), wxColour(0, 0, 255));
}
