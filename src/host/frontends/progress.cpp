/*
 * Builds and draws the one-line capture progress: formatClock and wholeClock turn seconds into
 * text, and formatProgress joins show time, percent, speed and time left from a ProgressState.
 * ProgressLine keeps that state, measures wall time from its own construction, and rewrites the
 * line in place, but only on a terminal.
 */
#include "host/frontends/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace host {

std::string formatClock(double seconds) {
    // The negated test also catches NaN, which a plain seconds <= 0 would let through; both become
    // 0.
    if (!(seconds > 0)) seconds = 0;
    // Truncates to tenths rather than rounding: 83.47 s is 834 tenths, printed 1:23.4.
    long tenths = std::lround(std::floor(seconds * 10.0));
    long minutes = tenths / 600;
    long rest = tenths % 600;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%ld:%02ld.%ld", minutes, rest / 10, rest % 10);
    return buf;
}

namespace {
std::string wholeClock(double seconds) {
    // Rounds up, so 0.2 s left reads 0:01 rather than 0:00; 3725 s reads 1:02:05.
    long s = std::lround(std::ceil(std::max(0.0, seconds)));
    char buf[40];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}
}  // namespace

std::string formatProgress(const ProgressState& st) {
    std::string line = "capture " + formatClock(st.showSeconds);
    bool known = st.totalSeconds > 0;
    if (known) {
        line += " / " + formatClock(st.totalSeconds);
        double pct = std::clamp(st.showSeconds / st.totalSeconds * 100.0, 0.0, 100.0);
        char buf[16];
        std::snprintf(buf, sizeof buf, "  %3d%%", static_cast<int>(pct));
        line += buf;
    }
    // Speed needs a little wall time behind it to mean anything.
    if (st.wallSeconds >= 0.2 && st.showSeconds > 0) {
        double speed = st.showSeconds / st.wallSeconds;
        char buf[40];
        std::snprintf(buf, sizeof buf, "  %.1fx real time", speed);
        line += buf;
        if (known) {
            // Assumes the speed so far holds: 42 s of 256.2 after 5.3 s of wall time is about
            // 7.92x, so 214.2 / 7.92 is about 27.03 s, shown as 0:28.
            double left = std::max(0.0, st.totalSeconds - st.showSeconds) / speed;
            line += "  " + wholeClock(left) + " left";
        }
    }
    return line;
}

ProgressLine::ProgressLine(std::FILE* out)
    : out_(out), terminal_(out && ::isatty(::fileno(out))), start_(std::chrono::steady_clock::now()) {}

double ProgressLine::wall() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void ProgressLine::update(double showSeconds, double totalSeconds) {
    state_.showSeconds = showSeconds;
    state_.totalSeconds = totalSeconds;
    if (!terminal_) return;
    double w = wall();
    // A lastDraw_ of -1 lets the first update draw at once; later ones wait 0.25 s after the last
    // draw, but the state is kept every time, so finish shows the latest numbers.
    if (lastDraw_ >= 0 && w - lastDraw_ < 0.25) return;
    lastDraw_ = w;
    draw();
}

void ProgressLine::draw() {
    state_.wallSeconds = wall();
    std::string line = formatProgress(state_);
    size_t width = line.size();
    // Blank out what is left of a longer previous line.
    if (width < lastWidth_) line.append(lastWidth_ - width, ' ');
    lastWidth_ = width;
    std::fprintf(out_, "\r%s", line.c_str());
    std::fflush(out_);
}

void ProgressLine::finish() {
    if (!terminal_) return;
    draw();
    std::fputc('\n', out_);
    std::fflush(out_);
}

}  // namespace host
