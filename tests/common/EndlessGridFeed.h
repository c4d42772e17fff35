#ifndef QUILLFEN_TESTS_COMMON_ENDLESSGRIDFEED_H
#define QUILLFEN_TESTS_COMMON_ENDLESSGRIDFEED_H

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

// Rows without end into a named pipe, until its reader goes or the feed is told to stop.
class EndlessGridFeed {
public:
    explicit EndlessGridFeed(std::string path) : path(std::move(path)) {
        signal(SIGPIPE, SIG_IGN);
        writer = std::thread([this] { Feed(); });
    }
    ~EndlessGridFeed() {
        stop = true;
        // Frees a writer still waiting for a reader to open the pipe.
        const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        writer.join();
        if (reader >= 0) close(reader);
    }

private:
    void Feed() {
        const int pipe = open(path.c_str(), O_WRONLY);
        if (pipe < 0) return;
        const std::string header = "gridcell_id,x_coord,y_coord,T1\n";
        bool open = write(pipe, header.data(), header.size()) == static_cast<ssize_t>(header.size());
        for (long row = 1; open && !stop; ++row) {
            const std::string line = std::to_string(row) + "," + std::to_string(row % 1000) + "," +
                                     std::to_string(row / 1000) + ",0.5\n";
            open = write(pipe, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        }
        close(pipe);
    }

    std::string path;
    std::atomic<bool> stop{false};
    std::thread writer;
};

#endif
