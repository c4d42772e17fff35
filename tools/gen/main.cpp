// quillfen-gen: writes a synthetic forest plot (stem and grid tables) for trying the viewer,
// for tests and for benchmarks.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/gen/Generator.h"

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: quillfen-gen [--side N] [--trees T] [--cell METRES] [--seed S]\n"
                 "                    [--names numbers|codes] [OUT.db]\n"
                 "Writes a new synthetic plot of N x N cells and T trees to OUT.db\n"
                 "(default small-set.db). An existing file is never overwritten.\n");
}

bool ParseInt(const char* text, long low, long high, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < low || parsed > high) return false;
    value = static_cast<int>(parsed);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    GenOptions options;
    options.side = 100;
    options.trees = 40;
    std::string out = "small-set.db";
    bool haveOut = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        bool ok = true;
        if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else if (arg == "--side" && hasValue) {
            ok = ParseInt(argv[++i], 1, 100000, options.side);
        } else if (arg == "--trees" && hasValue) {
            ok = ParseInt(argv[++i], 0, 1997, options.trees);
        } else if (arg == "--seed" && hasValue) {
            int seed = 0;
            ok = ParseInt(argv[++i], 0, 2147483647L, seed);
            options.seed = static_cast<unsigned int>(seed);
        } else if (arg == "--cell" && hasValue) {
            char* end = nullptr;
            options.cell = std::strtod(argv[++i], &end);
            ok = *end == '\0' && options.cell > 0.0 && options.cell < 1e6;
        } else if (arg == "--names" && hasValue) {
            const std::string style = argv[++i];
            if (style == "numbers") options.names = GenOptions::Names::Numbers;
            else if (style == "codes") options.names = GenOptions::Names::Codes;
            else ok = false;
        } else if (!arg.empty() && arg[0] != '-' && !haveOut) {
            out = arg;
            haveOut = true;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "quillfen-gen: bad argument near '%s'\n", arg.c_str());
            Usage();
            return 2;
        }
    }

    options.progress = [](long long done, long long total) {
        std::fprintf(stderr, "\rwriting cells: %3lld%%", done * 100 / total);
        if (done == total) std::fprintf(stderr, "\n");
    };
    std::string error;
    if (!GeneratePlot(options, out, error)) {
        std::fprintf(stderr, "quillfen-gen: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %s: %d x %d cells of %g m, %d trees, seed %u\n", out.c_str(),
                options.side, options.side, options.cell, options.trees, options.seed);
    return 0;
}
