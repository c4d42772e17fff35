#ifndef QUILLFEN_TESTS_COMMON_COUNTEDSLEEPS_H
#define QUILLFEN_TESTS_COMMON_COUNTEDSLEEPS_H

// While one lives, every SQLite connection opened in the process (on the default file
// system layer) has its busy waits added up instead of slept: a wait for another
// connection's lock asks the layer for sleeps that sum to the busy timeout, so a test can
// tell how many times a lock was waited out without timing anything, and quickly.
class CountedSleeps {
public:
    CountedSleeps();
    ~CountedSleeps();
    CountedSleeps(const CountedSleeps&) = delete;
    CountedSleeps& operator=(const CountedSleeps&) = delete;

    // The sleeps asked for since construction, in milliseconds.
    long long RequestedMilliseconds() const;
};

#endif
