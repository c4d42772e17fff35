// A tree's cached uptake grid is used only while its index table is still its own.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "RenderTestSupport.h"
#include "data/Dataset.h"
#include "data/common.h"
#include "render/RenderHelper.h"
#include "render/StemSql.h"
#include "support/ProgressMonitor.h"
#include "tests/common/NamedPlot.h"
#include "tests/common/TempDir.h"

namespace {

std::unique_ptr<RenderHelper> OpenHelper(const std::string& path) {
    wxString file = wxString::FromUTF8(path.c_str());
    auto helper = std::make_unique<RenderHelper>(file, ProgressMonitor(0, 0));
    helper->setWindowXmin(helper->getPlotXmin());
    helper->setWindowXmax(helper->getPlotXmax());
    helper->setWindowYmin(helper->getPlotYmin());
    helper->setWindowYMax(helper->getPlotYMax());
    return helper;
}

wxImage TreeBlocks(RenderHelper& helper, const char* tree) { return Pixels(helper.getStemBitmap(1, tree, 100, 100)); }

TEST(StemGridTrust, ACachedTreeGridIsNotShownFromAnotherTreesRebuiltTable) {
    // Two names whose source texts have the same hash: the first registered takes the
    // plain registry name, the other a suffixed one.
    const char* first = "Oak aca";
    const char* second = "Oak bab";
    ASSERT_EQ(shash(StemSourceQuery(first).c_str()), shash(StemSourceQuery(second).c_str()));
    TempDir folder;
    ScopedWorkingDir cwd(folder.Path());
    const std::string path = folder.File("plot.db");
    WriteNamedPlot(path, {first, second});

    std::unique_ptr<RenderHelper> viewer = OpenHelper(path);
    const wxImage firstBefore = TreeBlocks(*viewer, first);
    const wxImage secondBefore = TreeBlocks(*viewer, second);
    ASSERT_GT(CountNonBlack(firstBefore), 0);
    ASSERT_FALSE(SamePixels(firstBefore, secondBefore));

    // Meanwhile another copy of the program deletes the indexes and builds the second
    // tree's first: it now owns the plain name the first tree's cached grid was built on.
    {
        std::unique_ptr<RenderHelper> other = OpenHelper(path);
        other->DropIndexTables();
    }
    {
        std::unique_ptr<RenderHelper> other = OpenHelper(path);
        TreeBlocks(*other, second);
    }

    EXPECT_TRUE(SamePixels(TreeBlocks(*viewer, first), firstBefore)) << "the first tree's own uptake";
    EXPECT_TRUE(SamePixels(TreeBlocks(*viewer, second), secondBefore));
}

}  // namespace
