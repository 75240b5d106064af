// The progress line of a capture: show time, percent, speed against real
// time and time left, redrawn in place on the terminal.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace host {

struct ProgressState {
    double showSeconds = 0;   // emulated time reached
    double totalSeconds = 0;  // expected end; 0 or less when not known
    double wallSeconds = 0;   // real time spent so far
};

// "1:23.4" style time, minutes not wrapped.
std::string formatClock(double seconds);
// One line, no newline, e.g.
// "capture 0:42.0 / 4:16.2  16%  7.9x real time  0:27 left"
std::string formatProgress(const ProgressState& state);

class ProgressLine {
public:
    // Redraws on `out` only when it is a terminal, at most a few times a second.
    explicit ProgressLine(std::FILE* out = stderr);
    void update(double showSeconds, double totalSeconds);
    // Final redraw and a newline.
    void finish();

private:
    double wall() const;
    void draw();

    std::FILE* out_;
    bool terminal_;
    std::chrono::steady_clock::time_point start_;
    double lastDraw_ = -1;
    ProgressState state_;
    size_t lastWidth_ = 0;
};

}  // namespace host
