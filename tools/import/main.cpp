// quillfen-import GRID.csv STEM.csv OUT.db: turns a grid and a stem spreadsheet export into
// a dataset file the viewer opens.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "data/DatasetImport.h"
#include "data/OutputFile.h"
#include "tools/common/CommandLine.h"
#include "tools/common/Interrupted.h"

namespace {

const long long kLargeFile = 4 * 1024 * 1024;  // smaller files finish before progress matters

long long FileSize(const std::string& path) {
    struct stat info;
    // A file that cannot be examined counts as empty, which affects only whether progress is
    // shown.
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
}

// "comma", "semicolon", "tab" or the character itself.
bool SeparatorFromName(const std::string& name, char& separator) {
    // The separator is written only when the name is known. A tab may also be typed as a backslash
    // followed by t, since shells often pass that on unchanged.
    if (name == "comma" || name == ",") separator = ',';
    else if (name == "semicolon" || name == ";") separator = ';';
    else if (name == "tab" || name == "\t" || name == "\\t") separator = '\t';
    else return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("Turns a grid and a stem spreadsheet export (CSV) into a dataset file the viewer opens.\n"
                 "The separator (comma, semicolon or tab) is found from each file's header line;\n"
                 "semicolon- and tab-separated files may use decimal commas (0,5).\n"
                 "A long grid file (Tree and uptake columns) or one of more than 1997 tree columns\n"
                 "is stored in the long layout: a tree_uptake table of a row per uptake that is not 0.\n"
                 "An existing OUT.db is never overwritten.",
                 "quillfen-import");
    std::string grid, stem, out, separatorName;
    bool decimalComma = false;
    app.add_option("GRID.csv", grid,
                   "grid cells: gridcell_id, x_coord, y_coord and one column per tree, or a long file of "
                   "gridcell_id, x_coord, y_coord, Tree, uptake (a row per cell and tree)")
        ->required();
    app.add_option("STEM.csv", stem, "trees: Tree, Xrot0, Yrot0, attributes")->required();
    app.add_option("OUT.db", out, "the new dataset file")->required();
    app.add_option("--separator", separatorName, "cell separator of both files: comma, semicolon or tab")
        ->check([](const std::string& name) {
            char separator = 0;
            return SeparatorFromName(name, separator) ? std::string() : "must be comma, semicolon or tab";
        });
    app.add_flag("--decimal-comma", decimalComma, "read 0,5 as a half in comma-separated files too");
    int status = ParseCommandLine(app, argc, argv);
    if (status >= 0) return status;

    char separator = 0;
    if (!separatorName.empty()) SeparatorFromName(separatorName, separator);
    RemovePartFilesOnSignals();
    // The first signal stops the import at its next row or statement; a second one ends
    // the program through the handlers above.
    StopWorkOnSignals();
    DatasetImport import(grid, stem, out);
    import.SetCancelCheck([] { return EverythingStopped(); });
    import.SetSeparator(separator);
    import.SetDecimalComma(decimalComma);
    bool showProgress = FileSize(grid) + FileSize(stem) >= kLargeFile;
    int shown = -1;
    std::string shownStep;
    if (showProgress) {
        import.SetProgress([&](const char* step, double fraction) {
            int percent = static_cast<int>(fraction * 100.0);
            if (percent == shown && shownStep == step) return;
            shown = percent;
            shownStep = step;
            if (std::string(step) == "uptake")
                fprintf(stderr, "\rOrdering the uptake rows: %3d%%", percent);
            else
                fprintf(stderr, "\rImporting %s table: %3d%%", step, percent);
            if (percent >= 100) fputc('\n', stderr);
            fflush(stderr);
        });
    }
    if (!import.Run()) {
        if (showProgress && shown >= 0 && shown < 100) fputc('\n', stderr);
        if (EverythingStopped()) return InterruptedExit(app.get_name());
        return ToolFailure(app, import.Error());
    }
    // A signal after the last row: the new file goes again, as on any stop.
    if (EverythingStopped()) {
        std::remove(out.c_str());
        return InterruptedExit(app.get_name());
    }
    // The dataset is written; what it holds that the user should check is said, not refused.
    for (const std::string& warning : import.Warnings())
        fprintf(stderr, "%s: warning: %s\n", app.get_name().c_str(), warning.c_str());
    return 0;
}
