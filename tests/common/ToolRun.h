#ifndef QUILLFEN_TESTS_COMMON_TOOLRUN_H
#define QUILLFEN_TESTS_COMMON_TOOLRUN_H

#include <string>
#include <vector>

// One run of a command-line program: its exit status (-1 when it did not exit normally)
// and what it wrote to standard output and standard error.
struct ToolResult {
    int status = -1;
    std::string out, err;
};

// The path of a tool built beside the test programs (build/bin/NAME).
std::string BuiltToolPath(const std::string& name);

// Runs the program with the arguments, exactly as given (no shell), in the folder.
ToolResult RunProgram(const std::string& program, const std::string& folder,
                      const std::vector<std::string>& args);

// The lines of a text, without their line ends.
std::vector<std::string> TextLines(const std::string& text);

// The names in a folder, without "." and "..", sorted.
std::vector<std::string> FolderNames(const std::string& folder);

#endif
