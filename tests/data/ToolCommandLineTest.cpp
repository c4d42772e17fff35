// The four command-line tools read their options the same way: --help on stdout with
// status 0, --version, and a mistake as one line on stderr with status 1.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/common/TempDir.h"

namespace {

// Runs each tool through the shell in a temporary folder and compares its exit status and both
// output streams with fixed expectations. RunTool joins the quoted folder and tool path with the
// arguments, sends stdout and stderr to files there, and returns all three results in a ToolRun.
// Each test has its own TempDir, so a later stat can show whether a refused run left a database
// behind.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Inside single quotes the shell takes every character literally except the quote itself. Each one
// therefore closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The tools are built beside the test programs (ctest also names the build folder).
std::string ToolPath(const std::string& tool) {
    if (const char* binary = std::getenv("QF_BINARY_DIR")) return std::string(binary) + "/bin/" + tool;
    char self[4096];
    // readlink writes no terminating zero, so the string is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder = length > 0 ? std::string(self, static_cast<size_t>(length)) : "./x";
    return folder.substr(0, folder.rfind('/')) + "/" + tool;
}

// The arguments go in unquoted so that the shell splits them: "a b c d e f" reaches the tool as
// six. Every run in the same folder overwrites out.txt and err.txt, so they are read before
// returning.
ToolRun RunTool(const TempDir& dir, const std::string& tool, const std::string& args) {
    std::string command = "cd " + ShellQuoted(dir.Path()) + " && " + ShellQuoted(ToolPath(tool)) + " " + args +
                          " >out.txt 2>err.txt </dev/null";
    ToolRun run;
    int raw = std::system(command.c_str());
    // If the shell did not exit normally the status is -1, which matches neither 0 nor 1.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadFile(dir.File("out.txt"));
    run.err = ReadFile(dir.File("err.txt"));
    return run;
}

// Counts line ends, so an unterminated last line adds nothing: "a\nb" gives 1.
size_t Lines(const std::string& text) {
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

}  // namespace

TEST(ToolCommandLineTest, HelpVersionAndMistakesAlike) {
    TempDir dir;
    for (const char* tool : {"quillfen-gen", "quillfen-import", "quillfen-export", "quillfen-render"}) {
        SCOPED_TRACE(tool);
        struct stat info;
        if (stat(ToolPath(tool).c_str(), &info) != 0) {
            ADD_FAILURE() << ToolPath(tool) << " is not built";
            continue;
        }
        ToolRun help = RunTool(dir, tool, "--help");
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find("Usage: " + std::string(tool)), std::string::npos) << help.out;
        EXPECT_EQ(help.err, "");

        ToolRun version = RunTool(dir, tool, "--version");
        EXPECT_EQ(version.status, 0);
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        EXPECT_EQ(version.out.rfind(std::string(tool) + " ", 0), 0u) << version.out;
        EXPECT_EQ(Lines(version.out), 1u);

        for (const char* mistake : {"--no-such-option", "a b c d e f"}) {
            ToolRun wrong = RunTool(dir, tool, mistake);
            EXPECT_EQ(wrong.status, 1) << mistake;
            EXPECT_EQ(wrong.out, "") << mistake;
            EXPECT_EQ(wrong.err.rfind(std::string(tool) + ": ", 0), 0u) << wrong.err;
            EXPECT_EQ(Lines(wrong.err), 1u) << wrong.err;
        }
    }
    // Nothing was written by any of the refused runs.
    struct stat info;
    EXPECT_NE(stat(dir.File("small-set.db").c_str(), &info), 0);
}

TEST(ToolCommandLineTest, ImportAndExportFailuresAreOneLineWithStatusOne) {
    TempDir dir;
    std::string grid = dir.File("g.csv"), stem = dir.File("s.csv");
    {
        FILE* file = fopen(grid.c_str(), "w");
        fputs("gridcell_id;x_coord;y_coord;T1\n1;0,5;0,5;1,5\n2;1,5;0,5\n", file);
        fclose(file);
        file = fopen(stem.c_str(), "w");
        fputs("Tree;Xrot0;Yrot0\nT1;1;1\n", file);
        fclose(file);
    }
    ToolRun misaligned = RunTool(dir, "quillfen-import", "g.csv s.csv out.db");
    EXPECT_EQ(misaligned.status, 1);
    EXPECT_EQ(misaligned.err, "quillfen-import: g.csv line 3: 3 cells where the header has 4\n");

    ToolRun unknown = RunTool(dir, "quillfen-import", "g.csv s.csv out.db --separator pipe");
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("--separator"), std::string::npos) << unknown.err;

    ToolRun missing = RunTool(dir, "quillfen-export", "none.db out.csv");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "quillfen-export: none.db: no such file\n");
    struct stat info;
    EXPECT_NE(stat(dir.File("none.db").c_str(), &info), 0);
    EXPECT_NE(stat(dir.File("out.db").c_str(), &info), 0);
}
