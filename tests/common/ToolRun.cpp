/*
 * Runs a program as a child process and gathers how it ended and what it printed. The child
 * redirects its streams into files, resets its signals and replaces itself with the program, while
 * the parent waits, either blocking or polling when a watch asks for something. The output is read
 * only after the child has been waited for, so it is complete. The remaining functions find the
 * program to run and turn its text and folder into lists a test can compare.
 */
#include "tests/common/ToolRun.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/common/TempDir.h"

std::string BuiltToolPath(const std::string& name) {
    if (const char* binary = std::getenv("QF_BINARY_DIR")) return std::string(binary) + "/bin/" + name;
    // Otherwise beside the running test program.
    char self[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return name;
    std::string path(self, static_cast<size_t>(length));
    // Cuts after the last slash: /b/bin/tests and the name tool give /b/bin/tool.
    return path.substr(0, path.rfind('/') + 1) + name;
}

ToolResult RunProgram(const std::string& program, const std::string& folder,
                      const std::vector<std::string>& args) {
    // A default watch has zero times and no file name, which selects the plain blocking wait.
    return RunProgramWatched(program, folder, args, RunWatch());
}

ToolResult RunProgramWatched(const std::string& program, const std::string& folder,
                             const std::vector<std::string>& args, const RunWatch& watch) {
    // Output goes to files of a folder of its own, so the run's folder holds only what the
    // program itself wrote there.
    TempDir captured;
    const std::string outPath = captured.File("out"), errPath = captured.File("err");
    ToolResult result;
    pid_t child = fork();
    if (child < 0) return result;
    if (child == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int none = open("/dev/null", O_RDONLY);
        // _exit ends the child without running the exit handlers or flushing the stream buffers it
        // copied from the test program. Status 127 stands for a setup or an execv that failed.
        if (out < 0 || err < 0 || none < 0 || chdir(folder.c_str()) != 0) _exit(127);
        dup2(none, 0);
        dup2(out, 1);
        dup2(err, 2);
        // A test started in the background may have SIGINT ignored; the program must not inherit that.
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        // The signal mask survives execv, so a signal blocked in the test program would otherwise
        // never reach the tool.
        sigset_t unblocked;
        sigemptyset(&unblocked);
        sigprocmask(SIG_SETMASK, &unblocked, nullptr);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int raw = 0;
    const std::string awaited = watch.interruptOnceExists.empty() || watch.interruptOnceExists[0] == '/'
                                    ? watch.interruptOnceExists
                                    : folder + "/" + watch.interruptOnceExists;
    if (watch.interruptAfter.count() == 0 && watch.limit.count() == 0 && awaited.empty()) {
        while (waitpid(child, &raw, 0) < 0 && errno == EINTR) {
        }
    } else {
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            // Returns 0 while the child runs. The loop ends as soon as the child is reaped, so the
            // signals below go only to a process id that is still its own.
            const pid_t ended = waitpid(child, &raw, WNOHANG);
            if (ended == child || (ended < 0 && errno != EINTR)) break;
            const auto running = std::chrono::steady_clock::now() - start;
            struct stat appeared;
            const bool exists = !awaited.empty() && stat(awaited.c_str(), &appeared) == 0;
            // The file and the time share one flag, so whichever comes first sends the signal and
            // the other sends none.
            if (exists && !result.interrupted) {
                kill(child, watch.signal);
                result.interrupted = true;
            }
            if (watch.interruptAfter.count() > 0 && !result.interrupted && running >= watch.interruptAfter) {
                kill(child, watch.signal);
                result.interrupted = true;
            }
            // Checked after an interrupt too, so a program that ignores the signal still ends
            // here. The wait that follows fills raw, giving status -1 and signal SIGKILL.
            if (watch.limit.count() > 0 && running >= watch.limit) {
                kill(child, SIGKILL);
                while (waitpid(child, &raw, 0) < 0 && errno == EINTR) {
                }
                result.hung = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // An exit with 3 gives status 3 and signal 0; death by SIGINT gives status -1 and signal
    // SIGINT.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

// Empty lines are kept, but a final line end adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) lines.push_back(line);
    return lines;
}

// A folder that cannot be opened gives an empty list. Sorting is needed because readdir promises
// no order.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}
