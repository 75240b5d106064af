// The --trace file of the built program: one row per displayed frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace testpc {

constexpr const char* kTraceHeader = "frame,time_ms,position,song_ms,order,row,effect,ticks";

struct TraceRow {
    uint64_t frame = 0;
    double timeMs = 0;
    uint32_t position = 0, songMs = 0, order = 0;
    int32_t row = 0;
    std::string effect;
    int32_t ticks = 0;
};

// The rows of a trace; empty when the file is missing or its header is not
// the trace's, and cut short at the first line that does not read.
inline std::vector<TraceRow> readTrace(const std::string& path) {
    std::vector<TraceRow> rows;
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line) || line != kTraceHeader) return rows;
    while (std::getline(in, line)) {
        TraceRow r;
        unsigned long long frame = 0;
        char effect[32] = {};
        int used = 0;
        if (std::sscanf(line.c_str(), "%llu,%lf,%u,%u,%u,%d,%31[^,],%d%n", &frame, &r.timeMs, &r.position, &r.songMs,
                        &r.order, &r.row, effect, &r.ticks, &used) != 8 ||
            static_cast<size_t>(used) != line.size())
            break;
        r.frame = frame;
        r.effect = effect;
        rows.push_back(r);
    }
    return rows;
}

}  // namespace testpc
