#ifndef QUILLFEN_BENCH_COMMON_BENCHSUPPORT_H
#define QUILLFEN_BENCH_COMMON_BENCHSUPPORT_H

// What the drawing benchmarks share: the toolkit started without a window, and the median
// of repeated timings.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "prefs/Preferences.h"

// The toolkit, started for drawing into bitmaps (no window is shown) with the preferences
// the renderers read; stopped with the object. Figures appear as they are measured, also
// when the output goes to a file.
class DrawingToolkit {
public:
    DrawingToolkit(const char* program, char* argv0) {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        wxApp::SetInstance(new BenchApp);
        int toolkitArgc = 1;
        char* toolkitArgv[] = {argv0, nullptr};
        started = wxEntryStart(toolkitArgc, toolkitArgv);
        if (!started) {
            std::fprintf(stderr, "%s: no X display; run it under xvfb-run -a\n", program);
            return;
        }
        delete wxLog::SetActiveTarget(new wxLogStderr);
        wxTheApp->CallOnInit();
        gPrefs = new Preferences;
    }
    ~DrawingToolkit() {
        if (!started) return;
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
    DrawingToolkit(const DrawingToolkit&) = delete;
    DrawingToolkit& operator=(const DrawingToolkit&) = delete;

    bool Ok() const { return started; }

private:
    class BenchApp : public wxApp {
    public:
        bool OnInit() override { return true; }
    };
    bool started = false;
};

// The median wall time of `repeats` runs of the work, in milliseconds.
inline double MedianMilliseconds(int repeats, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

#endif
