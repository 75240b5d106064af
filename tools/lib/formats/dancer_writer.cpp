#include "formats/dancer_writer.h"

#include <map>

namespace formats {

std::vector<uint8_t> encodeDancerFrame(const art::Mask& mask) {
    int first = -1, last = -1;
    for (int y = 0; y < mask.height && y < 256; ++y) {
        for (int x = 0; x < mask.width; ++x) {
            if (mask.at(x, y)) {
                if (first < 0) first = y;
                last = y;
                break;
            }
        }
    }
    std::vector<uint8_t> out;
    if (first < 0) {
        out = {0, 0};
        return out;
    }
    out.push_back(static_cast<uint8_t>(first));
    out.push_back(static_cast<uint8_t>(last + 1));
    const int width = mask.width;
    for (int y = first; y <= last; ++y) {
        // Runs of the row: covered, gap, covered, ... starting at the first covered column.
        std::vector<int> runs;
        int start = -1;
        int x = 0;
        while (x < width && !mask.at(x, y)) ++x;
        if (x < width) start = x;
        while (x < width) {
            const bool covered = mask.at(x, y) != 0;
            int len = 0;
            while (x < width && (mask.at(x, y) != 0) == covered) {
                ++x;
                ++len;
            }
            if (!covered && x >= width) break;  // a trailing gap changes nothing
            // A run of more than 255 becomes 255, gap 0, the rest.
            while (len > 255) {
                runs.push_back(255);
                runs.push_back(0);
                len -= 255;
            }
            runs.push_back(len);
        }
        // The start column is one byte: a row whose first pixel lies past 255
        // starts at 255 with a leading run of 0 and a gap to the pixel.
        if (start > 255) {
            runs.insert(runs.begin(), {0, start - 255});
            start = 255;
        }
        if (start < 0 || runs.empty()) {
            out.push_back(0);
            continue;
        }
        // The span count is one byte too; silhouettes never come near it.
        if (runs.size() > 255) runs.resize(255);
        out.push_back(static_cast<uint8_t>(runs.size()));
        out.push_back(static_cast<uint8_t>(start));
        for (int r : runs) out.push_back(static_cast<uint8_t>(r));
    }
    return out;
}

DancerFiles encodeDancerAnimation(const std::vector<art::Mask>& masks) {
    DancerFiles files;
    std::map<std::vector<uint8_t>, uint32_t> seen;
    for (const art::Mask& m : masks) {
        std::vector<uint8_t> record = encodeDancerFrame(m);
        auto it = seen.find(record);
        uint32_t offset;
        if (it != seen.end()) {
            offset = it->second;
        } else {
            offset = static_cast<uint32_t>(files.frames.size());
            files.frames.insert(files.frames.end(), record.begin(), record.end());
            seen.emplace(std::move(record), offset);
        }
        for (int i = 0; i < 4; ++i) files.offsets.push_back(static_cast<uint8_t>(offset >> (8 * i)));
    }
    return files;
}

}  // namespace formats
