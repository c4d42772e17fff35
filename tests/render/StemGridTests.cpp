// A tree's cached uptake grid is used only while its index table is still its own, and one
// built through the rows read ahead stores what a read of the whole grid stores.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "data/Dataset.h"
#include "data/Statement.h"
#include "data/common.h"
#include "model/TreeRowsReadAhead.h"
#include "model/UptakeGridData.h"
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

// Every row of a table in rowid order, doubles in hex so that one bit of difference shows.
std::vector<std::string> TableRows(Database& database, const std::string& table) {
    std::vector<std::string> rows;
    Statement read(database, ("SELECT * FROM \"" + table + "\" ORDER BY rowid").c_str());
    while (read.Step()) {
        std::string row;
        for (int i = 0; i < read.ColumnCount(); ++i) {
            char number[64];
            std::snprintf(number, sizeof number, "%d:%a|", read.ColumnType(i), read.ColumnDouble(i));
            row += number;
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(StemGridReadAhead, ATreesFirstGridThroughItsRowsStoresWhatTheWholeGridGives) {
    const std::vector<std::string> names = {"Buche \xc3\xa4 \"1\"", "\xe5\x90\x8d `tick`", "Oak's \xf0\x9f\x8c\xb2"};
    TempDir folder;
    ScopedWorkingDir cwd(folder.Path());
    const std::string viewed = folder.File("viewed.db"), plain = folder.File("plain.db");
    WriteNamedPlot(viewed, names);
    WriteNamedPlot(plain, names);

    std::unique_ptr<RenderHelper> viewer = OpenHelper(viewed);
    std::shared_ptr<TreeRowsReadAhead> treeRows = viewer->GetTreeRowsReadAhead();
    ASSERT_TRUE(treeRows);
    treeRows->Wait();
    ASSERT_TRUE(treeRows->Completed());
    Database viewedFile(viewed.c_str());
    Database plainFile(plain.c_str());
    Dataset plainData(&plainFile);
    for (const std::string& text : names) {
        SCOPED_TRACE(text);
        const wxString name = wxString::FromUTF8(text.c_str());
        std::string condition;
        ASSERT_TRUE(treeRows->RowCondition(SqlBackquotedName(name), condition));
        ASSERT_GT(CountNonBlack(Pixels(viewer->getStemBitmap(StemLayerBlocks, name, 100, 100))), 0);
        UptakeGridData whole(&plainData, Query("%s", StemSourceQuery(name).c_str()), "grid", "x_coord", "y_coord",
                             ProgressMonitor(0, 0));
        const std::string table = whole.GetIndexTable();
        const std::vector<std::string> expected = TableRows(plainFile, table);
        ASSERT_FALSE(expected.empty());
        // Registered under the same name in both files, for the same source.
        Statement registered(viewedFile, "SELECT index_table FROM _db_indexes WHERE name = ?1");
        registered.BindText(1, whole.GetRegistryName().c_str());
        ASSERT_TRUE(registered.Step());
        EXPECT_EQ(TableRows(viewedFile, registered.ColumnText(0)), expected);
    }
    plainFile.Close();
    viewedFile.Close();
}

}  // namespace
