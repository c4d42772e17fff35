#ifndef QUILLFEN_TOOLS_COMMON_COMMANDLINE_H
#define QUILLFEN_TOOLS_COMMON_COMMANDLINE_H

// The command-line tools share one way of reading their options (CLI11): --help and
// --version print to stdout and end with status 0; a mistake is one line on stderr,
// "<program>: <what is wrong> (see --help)", with status 1.
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#ifndef QF_VERSION
#define QF_VERSION "unknown"
#endif

// Returns -1 when the program should go on, otherwise its exit status.
inline int ParseCommandLine(CLI::App& app, int argc, char** argv) {
    app.set_version_flag("--version", app.get_name() + " " + QF_VERSION);
    try {
        app.parse(argc, argv);
        return -1;
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), stdout);
        return 0;
    } catch (const CLI::CallForVersion& e) {
        std::printf("%s\n", e.what());
        return 0;
    } catch (const CLI::ParseError& e) {
        std::string message = e.what();
        for (char& c : message)
            if (c == '\n' || c == '\r') c = ' ';
        std::fprintf(stderr, "%s: %s (see --help)\n", app.get_name().c_str(), message.c_str());
        return 1;
    }
}

// A one-line failure of the tool's own work, with status 1.
inline int ToolFailure(const CLI::App& app, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", app.get_name().c_str(), message.c_str());
    return 1;
}

#endif
