// The recent-datasets list: newest first, five at most, kept in its file between runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prefs/RecentDatasets.h"
#include "tests/common/TempDir.h"

TEST(RecentDatasetsTest, KeepsTheFiveNewestFirstAcrossRuns) {
    TempDir dir;
    const wxString file = wxString::FromUTF8(dir.File("config/quillfen/recent.conf").c_str());
    // The literal is split because a hex escape takes every hex digit that follows: the c of "che"
    // would otherwise become part of it.
    const wxString umlaut = wxString::FromUTF8("/data/Fl\xC3\xA4" "che \xE6\xA3\xAE.db");
    {
        RecentDatasets recent(file);
        EXPECT_TRUE(recent.Paths().empty());
        for (const char* path : {"/data/a.db", "/data/b.db", "/data/c.db", "/data/d.db", "/data/e.db"})
            recent.Add(path);
        // The list is now umlaut, e, d, c, b, and a has dropped out as the sixth. Adding c again
        // moves it to the front and drops nothing.
        recent.Add(umlaut);
        recent.Add("/data/c.db");  // opened again: moves up, not twice
    }
    RecentDatasets again(file);
    EXPECT_EQ(again.Paths(), (std::vector<wxString>{"/data/c.db", umlaut, "/data/e.db", "/data/d.db", "/data/b.db"}));
    again.Remove(umlaut);
    // Each check reads the file with a new object, while the one that removed the entry is still
    // alive: a removal is written at once, not when the list is destroyed.
    EXPECT_EQ(RecentDatasets(file).Paths().size(), 4u);
    EXPECT_EQ(RecentDatasets(file).Paths()[1], "/data/e.db");
}

TEST(RecentDatasetsTest, UsesTheUsualConfigurationFolder) {
    setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(RecentDatasets::DefaultConfigFile(), "/somewhere/config/quillfen/recent-datasets.conf");
    unsetenv("XDG_CONFIG_HOME");
    // Without the variable the path falls back to .config under the home folder, which differs
    // between machines, so only its end is compared.
    EXPECT_TRUE(RecentDatasets::DefaultConfigFile().EndsWith("/.config/quillfen/recent-datasets.conf"));
}
