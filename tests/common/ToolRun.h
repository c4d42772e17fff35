#ifndef QUILLFEN_TESTS_COMMON_TOOLRUN_H
#define QUILLFEN_TESTS_COMMON_TOOLRUN_H

#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

// One run of a command-line program: its exit status (-1 when it did not exit normally)
// and what it wrote to standard output and standard error.
struct ToolResult {
    int status = -1;
    int signal = 0;            // the signal that ended it, when one did
    bool interrupted = false;  // it was still running when the watch sent SIGINT
    bool hung = false;         // it was still running at the watch's limit and was killed
    std::string out, err;
};

// A watch over a run: SIGINT after interruptAfter (none when zero), and SIGKILL at limit
// (none when zero). The limit only catches hangs; it is no measure of speed.
struct RunWatch {
    std::chrono::milliseconds interruptAfter{0};
    std::chrono::seconds limit{0};
    // SIGINT once this file exists (a path in the run's folder; none when empty).
    std::string interruptOnceExists;
    // What the watch sends instead of SIGINT (SIGTERM, say).
    int signal = SIGINT;
};

// The path of a tool built beside the test programs (build/bin/NAME).
std::string BuiltToolPath(const std::string& name);

// Runs the program with the arguments, exactly as given (no shell), in the folder.
ToolResult RunProgram(const std::string& program, const std::string& folder,
                      const std::vector<std::string>& args);

// The same, under a watch.
ToolResult RunProgramWatched(const std::string& program, const std::string& folder,
                             const std::vector<std::string>& args, const RunWatch& watch);

// The lines of a text, without their line ends.
std::vector<std::string> TextLines(const std::string& text);

// The names in a folder, without "." and "..", sorted.
std::vector<std::string> FolderNames(const std::string& folder);

#endif
