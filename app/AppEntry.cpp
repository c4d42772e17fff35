// Program entry: the options are read before the toolkit starts, so --help, --version and
// a mistake need no display and open no window; then the toolkit creates the one VizApp
// and runs its start-up and main loop.
#include <string>

#include "app/Startup.h"
#include "tools/common/CommandLine.h"

wxIMPLEMENT_APP_NO_MAIN(VizApp);

int main(int argc, char** argv) {
    CLI::App app{"Desktop viewer for forest root data: shows a plot's dataset as layers.",
                 "quillfen"};
    std::string dataset;
    app.add_option("DATASET.db", dataset,
                   "The dataset to open; without one the viewer asks for it at start-up");
    const int status = ParseCommandLine(app, argc, argv);
    if (status >= 0) return status;

    // The toolkit sees only the file name, so that one starting with '-' (given after
    // "--") is not read as an option of its own.
    char* entryArgs[] = {argv[0], dataset.empty() ? nullptr : dataset.data(), nullptr};
    int entryCount = dataset.empty() ? 1 : 2;
    return wxEntry(entryCount, entryArgs);
}
