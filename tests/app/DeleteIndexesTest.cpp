// Delete Index Tables asks first, and afterwards nothing is drawn from the dropped tables
// and nothing reads them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "data/Dataset.h"
#include "render/RenderHelper.h"
#include "tests/app/LoadFixture.h"

namespace {

long long FileBytes(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

int IndexTablesIn(Dataset* dataset) {
    Result rows = dataset->RunQuery(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE '\\_idx\\_%' ESCAPE '\\'");
    return rows.GetStatus() == ResultRows ? rows.NumRows() : 0;
}

class DeleteIndexesTest : public LoadingTest {};

TEST_F(DeleteIndexesTest, AsksFirstThenDrawsNothingFromTheDroppedTables) {
    std::string path = NewPlot("plot.db");
    const long long unindexed = FileBytes(path);
    ASSERT_TRUE(Load(path));
    Dataset* dataset = window->GetRenderHelper()->GetDataset();
    for (int bit : {1, 2, 4, 16, 32}) Box(bit, 1)->SetValue(true);  // blocks, clouds, isolines, stems
    for (int bit : {1, 2, 4}) Box(bit, 2)->SetValue(true);
    SendListEvent(window->GetStemList(), 2, true);
    const int stored = IndexTablesIn(dataset);
    ASSERT_GE(stored, 3);

    // Answered No: nothing happens.
    prompts->confirmAnswer = false;
    Menu(ID_DELETE_INDEXES);
    ASSERT_EQ(prompts->questions.size(), 1u);
    EXPECT_TRUE(prompts->messages.empty());
    EXPECT_EQ(IndexTablesIn(dataset), stored);
    EXPECT_GT(OpaquePixels(window->GetPlotCache(1)), 0);

    // Answered Yes: the tables go, and the message says how to get them back.
    prompts->confirmAnswer = true;
    const long long indexed = FileBytes(path);
    ASSERT_GT(indexed, unindexed);
    const size_t errorsBefore = LogMessages("error.log").size();
    Menu(ID_DELETE_INDEXES);
    // The file is made smaller behind the progress window; the message comes after.
    ASSERT_TRUE(RunLoopUntil([this] { return !window->IsBusyWithFiles() && !ProgressWindowOpen(); }, 60000));
    EXPECT_EQ(prompts->questions.size(), 2u);
    ASSERT_EQ(prompts->messages.size(), 1u);
    EXPECT_NE(prompts->messages[0].text.find("Open Dataset"), wxString::npos) << prompts->messages[0].text;
    EXPECT_EQ(IndexTablesIn(dataset), 0);
    // The tables' room is given back: the file is about as large as before it was indexed
    // (its bookkeeping tables take a page each).
    EXPECT_LT(FileBytes(path), indexed);
    EXPECT_LE(FileBytes(path), unindexed + 4 * 4096) << "indexed " << indexed << ", unindexed " << unindexed;
    // The view shows nothing of them at once; the stems still show.
    EXPECT_EQ(OpaquePixels(window->GetPlotCache(1)), 0);
    EXPECT_EQ(OpaquePixels(window->GetPlotCache(2)), 0);
    EXPECT_GT(OpaquePixels(window->GetPlotCache(16)), 0);

    // Panning, zooming and selecting other stems read no dropped table and build none.
    window->OnMoveView(4, 4);
    ZoomEvent in;
    in.SetZoomDirection(1);
    window->GetEventHandler()->ProcessEvent(in);
    SendListEvent(window->GetStemList(), 5, true);
    EXPECT_EQ(window->GetSelectedStems().size(), 2u);
    EXPECT_EQ(OpaquePixels(window->GetPlotCache(1)), 0);
    EXPECT_EQ(IndexTablesIn(dataset), 0);
    const std::vector<std::string> errors = LogMessages("error.log");
    for (size_t i = errorsBefore; i < errors.size(); ++i) ADD_FAILURE() << "logged: " << errors[i];

    // Reopening builds them again.
    ASSERT_TRUE(Load(path));
    EXPECT_GE(IndexTablesIn(window->GetRenderHelper()->GetDataset()), 2);
    EXPECT_GT(OpaquePixels(window->GetPlotCache(1)), 0);
}

}  // namespace
