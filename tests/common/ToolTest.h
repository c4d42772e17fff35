#ifndef QUILLFEN_TESTS_COMMON_TOOLTEST_H
#define QUILLFEN_TESTS_COMMON_TOOLTEST_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/TempDir.h"
#include "tests/common/ToolRun.h"

// One built command-line tool, run in a temporary folder of its own.
class ToolTest : public ::testing::Test {
protected:
    explicit ToolTest(const std::string& name) : name(name), tool(BuiltToolPath(name)) {}
    void SetUp() override;
    ToolResult Run(const std::vector<std::string>& args) { return RunProgram(tool, folder.Path(), args); }

    // A run the tool must refuse: what the case is, the arguments, and a part of the line
    // that says why.
    struct Refusal {
        const char* what;
        std::vector<std::string> args;
        const char* says;
    };
    // Every tool refuses the same way: status 1, nothing on standard output, one line on
    // standard error that starts with the tool's name and says why, and the folder left
    // exactly as it was.
    void ExpectRefusedInOneLine(const std::vector<Refusal>& refusals);

    const std::string name;
    const std::string tool;
    TempDir folder;
};

#endif
