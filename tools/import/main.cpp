// quillfen-import GRID.csv STEM.csv OUT.db: turns a grid and a stem spreadsheet export into
// a dataset file the viewer opens.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "data/DatasetImport.h"

namespace {

const long long kLargeFile = 4 * 1024 * 1024;  // smaller files finish before progress matters

long long FileSize(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 ? static_cast<long long>(info.st_size) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: quillfen-import GRID.csv STEM.csv OUT.db\n");
        return 1;
    }
    DatasetImport import(argv[1], argv[2], argv[3]);
    bool showProgress = FileSize(argv[1]) + FileSize(argv[2]) >= kLargeFile;
    int shown = -1;
    std::string shownStep;
    if (showProgress) {
        import.SetProgress([&](const char* step, double fraction) {
            int percent = static_cast<int>(fraction * 100.0);
            if (percent == shown && shownStep == step) return;
            shown = percent;
            shownStep = step;
            fprintf(stderr, "\rImporting %s table: %3d%%", step, percent);
            if (percent >= 100) fputc('\n', stderr);
            fflush(stderr);
        });
    }
    if (!import.Run()) {
        if (showProgress && shown >= 0 && shown < 100) fputc('\n', stderr);
        fprintf(stderr, "quillfen-import: %s\n", import.Error().c_str());
        return 1;
    }
    return 0;
}
