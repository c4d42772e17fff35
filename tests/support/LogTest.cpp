// Log lines: format, targets, erasing, and files that cannot be opened.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>
#include <string>

#include "support/Log.h"
#include "tests/common/TempDir.h"

namespace {

// Exercises logging through real files: each test enters a temporary directory of its own, calls
// Logf or EraseLog, then looks at error.log, run.log and console.log by relative name. Targets are
// bits in a mask, so one call can reach several files. The working directory is the state they
// share, so it has to be switched before the first line is logged.
const char* const kStamp = R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\])";

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

}  // namespace

TEST(Log, LineFormatIsStampTagMessageNewline) {
    TempDir dir;
    ScopedWorkingDir cwd(dir.Path());
    Logf(LOG_RUN, "Stem selected: %d", 17);
    // regex_match must cover the whole file, so a stray second line would fail too.
    EXPECT_TRUE(std::regex_match(ReadFile("run.log"), std::regex(std::string(kStamp) + R"( \(run\) Stem selected: 17\n)")))
        << ReadFile("run.log");
    Logf(LOG_ERROR, "%s", "");
    EXPECT_TRUE(std::regex_match(ReadFile("error.log"), std::regex(std::string(kStamp) + R"( \(error\) \n)")));
    Logf(LOG_ERROR, "Error opening database.\n");
    std::string lines = ReadFile("error.log");
    // The 26 characters are the leading space, 23 of text and two newlines: Logf adds its own
    // newline even when the message already ends in one.
    EXPECT_EQ(lines.substr(lines.size() - 26), " Error opening database.\n\n");
}

TEST(Log, TargetsSelectFilesInFixedOrder) {
    TempDir dir;
    ScopedWorkingDir cwd(dir.Path());
    for (int ignored : {0, 1, 16}) Logf(ignored, "nothing %d", ignored);
    EXPECT_FALSE(Exists("error.log") || Exists("run.log") || Exists("console.log"));

    Logf(6, "banner");
    std::string error = ReadFile("error.log");
    std::string run = ReadFile("run.log");
    EXPECT_FALSE(Exists("console.log"));
    // A stamp takes 21 characters: two brackets, ten for the date, a space and eight for the time.
    ASSERT_GE(error.size(), 21u);
    EXPECT_EQ(error.substr(0, 21), run.substr(0, 21));  // one stamp for both files
    EXPECT_NE(error.find("(error) banner\n"), std::string::npos);
    EXPECT_NE(run.find("(run) banner\n"), std::string::npos);

    Logf("to the console %s", "only");
    EXPECT_NE(ReadFile("console.log").find("(console) to the console only\n"), std::string::npos);
    EXPECT_EQ(ReadFile("run.log"), run);
}

TEST(Log, EraseEmptiesErrorAndRunButNeverConsole) {
    TempDir dir;
    ScopedWorkingDir cwd(dir.Path());
    Logf(LOG_ERROR | LOG_RUN | LOG_CONSOLE, "line");
    EraseLog(8);
    EXPECT_FALSE(ReadFile("console.log").empty());
    EXPECT_FALSE(ReadFile("run.log").empty());
    EraseLog(6);
    EXPECT_TRUE(ReadFile("error.log").empty());
    EXPECT_TRUE(ReadFile("run.log").empty());
    EXPECT_FALSE(ReadFile("console.log").empty());

    TempDir fresh;
    ScopedWorkingDir inFresh(fresh.Path());
    // Erasing a target that does not exist yet creates it empty, while error.log, not selected
    // here, stays absent.
    EraseLog(LOG_RUN);
    EXPECT_TRUE(Exists("run.log"));
    EXPECT_FALSE(Exists("error.log"));
}

TEST(Log, UnopenableFileIsSkippedOthersStillWritten) {
    TempDir dir;
    ScopedWorkingDir cwd(dir.Path());
    ASSERT_EQ(mkdir("run.log", 0755), 0);  // a folder in the way
    // The mask 12 selects run.log as well as console.log, so the blocked file is really attempted.
    Logf(12, "still here");
    EXPECT_NE(ReadFile("console.log").find("(console) still here\n"), std::string::npos);
}
