#include "host/machine/machine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/prctl.h>
#endif

namespace host {

namespace {
Machine* g_current = nullptr;

// DPMI error codes a real host returns with the carry flag.
constexpr uint16_t kDpmiUnsupported = 0x8001;
constexpr uint16_t kDpmiNoPhysicalMemory = 0x8013;
constexpr uint16_t kDpmiInvalidValue = 0x8021;
constexpr uint16_t kDpmiInvalidHandle = 0x8023;
constexpr uint16_t kDosNoMemory = 0x0008;
constexpr uint16_t kDosBadBlock = 0x0009;
constexpr uint32_t kPage = 4096;  // DPMI hands out whole pages
}  // namespace

uint16_t Device::in16(uint16_t port) {
    uint16_t lo = in8(port);
    uint16_t hi = in8(static_cast<uint16_t>(port + 1));
    return static_cast<uint16_t>(lo | (hi << 8));
}

void Device::out16(uint16_t port, uint16_t value) {
    out8(port, static_cast<uint8_t>(value & 0xFF));
    out8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

Machine::Machine(const MachineConfig& config)
    : config_(config),
      conventional_(kConventionalSize),
      extended_(static_cast<size_t>(config.extendedMemoryMB) << 20) {
    scheduleBase_ = realBase_ = wallNow();
    if (!g_current) g_current = this;
}

Machine::~Machine() {
    if (g_current == this) g_current = nullptr;
}

Machine* Machine::current() { return g_current; }
void Machine::makeCurrent() { g_current = this; }

Time Machine::wallNow() const {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

Time Machine::now() {
    if (!config_.realTime) return virtualNow_;
    Time t = wallNow() - realBase_;
    // Real time never runs backwards behind what devices have already seen.
    if (t < virtualNow_) t = virtualNow_;
    // A host that fell behind (a stall, a busy core) does not make emulated
    // time jump past what the program had the chance to do: the PC runs late
    // from here on, as a slow PC would, and the cards never skip ahead of
    // what the program has refilled.
    if (t - virtualNow_ > kMaxRealTimeStep) runLate(t - virtualNow_ - kMaxRealTimeStep), t = virtualNow_ + kMaxRealTimeStep;
    virtualNow_ = t;
    return t;
}

void Machine::runLate(Time by) {
    realBase_ += by;
    scheduleBase_ += by;
    lateBy_ += by;
}

void Machine::setRealTime(bool realTime) {
    Time t = now();
    config_.realTime = realTime;
    virtualNow_ = t;
    if (realTime) scheduleBase_ = realBase_ = wallNow() - t;
    trimWall_ = 0;
}

void Machine::followFrontEndClock() {
    const Time wall = wallNow();
    const int ppm = frontEnd_ ? frontEnd_->clockPpm() : 0;
    if (ppm != 0 && trimWall_ != 0) {
        trimCarry_ += static_cast<double>(wall - trimWall_) * ppm * 1e-6;
        const auto whole = static_cast<Time>(trimCarry_);
        trimCarry_ -= static_cast<double>(whole);
        // A faster PC: emulated time 0 was earlier by the wall clock.
        realBase_ -= whole;
        scheduleBase_ -= whole;
    }
    trimWall_ = wall;
}

void Machine::sleepUntil(Time t) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    // The kernel may add its default 50 us of slack to every sleep.
    if (!slackSet_) prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL), slackSet_ = true;
#endif
    if (now() >= t) return;
    // The sound made so far goes out every few milliseconds, not only with
    // each frame: a sound device's ring then holds a short, even fill.
    constexpr Time kSlice = 4'000'000;
    if (virtualNow_ - lastFlush_ >= kSlice) flushAudioNow();
    // Sleep in slices so frames, keys and sound keep flowing during a long wait.
    for (;;) {
        const Time wall = wallNow();
        const Time due = scheduleBase_ + t;
        if (wall >= due) break;
        const Time wake = std::min(due, wall + kSlice);
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(wake)));
        if (wake < due) {
            advanceAll();
            flushAudioNow();
            // A front end may have switched to virtual time meanwhile (a
            // viewer's jump runs unseen as fast as it can).
            if (!config_.realTime) {
                virtualNow_ = std::max(virtualNow_, t);
                return;
            }
            if (now() >= t) return;
        }
    }
    // A sleep wakes up late by tens of microseconds, longer than some states
    // last (a vertical retrace is 64 us): the PC arrives right at t, and the
    // clock owes the host that much until a later wait pays it back.  A long
    // stall is owed only up to the most the clock may move at once; the
    // rest is the PC running late.
    const Time wall = wallNow();
    Time owed = wall - t - scheduleBase_;
    if (owed > kMaxRealTimeStep) runLate(owed - kMaxRealTimeStep);
    realBase_ = wall - t;
    virtualNow_ = t;
}

void Machine::flushAudioNow() {
    if (!frontEnd_ || advancing_ || !config_.realTime) return;
    followFrontEndClock();
    quietUntil_ = 0;
    advanceAll();
    flushAudio(virtualNow_);
    lastFlush_ = virtualNow_;
}

void Machine::waitUntil(Time t) {
    if (config_.realTime) {
        sleepUntil(t);
    } else if (t > virtualNow_) {
        virtualNow_ = t;
    }
    advanceAll();
}

void Machine::mapPorts(uint16_t first, uint16_t last, Device* device) {
    for (uint32_t p = first; p <= last; ++p) ports_[p] = device;
}

void Machine::advanceAll() {
    if (advancing_) return;
    Time t = now();
    if (t < quietUntil_) return;
    advancing_ = true;
    deliverDueKeys(t);
    for (auto& d : devices_)
        if (d.get() != video_) d->advanceTo(t);
    // The video device last: the frames it emits carry the sound up to their
    // time, which the other devices have produced by now.
    if (video_) video_->advanceTo(t);
    Time quiet = scheduledKeys_.empty() ? kNever : scheduledKeys_.front().time;
    for (auto& d : devices_) quiet = std::min(quiet, d->nextEvent());
    quietUntil_ = quiet;
    advancing_ = false;
}

void Machine::tick(Device* device) {
    ++portAccesses_;
    if (!config_.realTime) virtualNow_ += config_.portCost;
    advanceAll();
    // The others may rest until their next event; the device the access
    // reaches must know the time.
    if (device && !advancing_) device->advanceTo(virtualNow_);
}

void Machine::settle(Device* device) {
    if (device) quietUntil_ = std::min(quietUntil_, device->nextEvent());
}

void Machine::pollCheck(uint16_t port, uint16_t value) {
    if (lastReadPort_ == port && lastReadValue_ == value) {
        // The program is polling a status that has not changed: let time run
        // to the next instant at which it can change instead of spinning.
        if (Device* d = ports_[port]) {
            Time t = now();
            Time next = d->nextChange(port, t);
            if (next != kNever && next > t) waitUntil(next);
        }
    }
    lastReadPort_ = port;
    lastReadValue_ = value;
}

uint8_t Machine::in8(uint16_t port) {
    Device* d = ports_[port];
    tick(d);
    uint8_t v = d ? d->in8(port) : 0xFF;
    settle(d);
    if (observer_) observer_(port, v, false, 8);
    pollCheck(port, v);
    return v;
}

uint16_t Machine::in16(uint16_t port) {
    Device* d = ports_[port];
    tick(d);
    uint16_t v = d ? d->in16(port) : 0xFFFF;
    settle(d);
    if (observer_) observer_(port, v, false, 16);
    pollCheck(port, v);
    return v;
}

void Machine::out8(uint16_t port, uint8_t value) {
    Device* d = ports_[port];
    tick(d);
    lastReadPort_ = -1;
    if (observer_) observer_(port, value, true, 8);
    if (d) d->out8(port, value);
    settle(d);
}

void Machine::out16(uint16_t port, uint16_t value) {
    Device* d = ports_[port];
    tick(d);
    lastReadPort_ = -1;
    if (observer_) observer_(port, value, true, 16);
    if (d) d->out16(port, value);
    settle(d);
}

// --- memory -------------------------------------------------------------------

uint8_t* Machine::linear(uint32_t address) {
    if (address < kConventionalSize) return conventional_.data() + address;
    if (address >= kExtendedBase && address - kExtendedBase < extended_.size())
        return extended_.data() + (address - kExtendedBase);
    return nullptr;
}

uint32_t Machine::linearAddress(const void* pointer) const {
    auto p = static_cast<const uint8_t*>(pointer);
    if (p >= conventional_.data() && p < conventional_.data() + conventional_.size())
        return static_cast<uint32_t>(p - conventional_.data());
    if (p >= extended_.data() && p < extended_.data() + extended_.size())
        return kExtendedBase + static_cast<uint32_t>(p - extended_.data());
    return 0;
}

uint32_t Machine::extendedBytesInUse() const {
    uint32_t total = 0;
    for (const auto& [handle, block] : extBlocks_) total += block.size;
    return total;
}

void Machine::dpmi(pc::DpmiRegs& r) {
    tick(nullptr);
    r.carry = false;
    if (dpmiFilter_ && dpmiFilter_(r)) return;
    switch (r.ax) {
    case 0x0100: {  // allocate DOS memory block: bx paragraphs
        uint32_t want = r.bx;
        uint32_t seg = config_.dosFirstFreeSegment;
        uint32_t largest = 0;
        // First fit among the gaps between the blocks, in segment order.
        std::vector<DosBlock> used;
        for (const auto& [sel, b] : dosBlocks_) used.push_back(b);
        std::sort(used.begin(), used.end(),
                  [](const DosBlock& a, const DosBlock& b) { return a.segment < b.segment; });
        bool found = false;
        for (const auto& b : used) {
            if (b.segment + b.paragraphs <= seg) continue;
            uint32_t gap = b.segment > seg ? b.segment - seg : 0;
            largest = std::max(largest, gap);
            if (want > 0 && gap >= want) { found = true; break; }
            seg = std::max<uint32_t>(seg, b.segment + b.paragraphs);
        }
        if (!found) {
            uint32_t gap = config_.dosLastSegment > seg ? config_.dosLastSegment - seg : 0;
            largest = std::max(largest, gap);
            found = want > 0 && gap >= want;
        }
        if (!found) {
            r.carry = true;
            r.ax = kDosNoMemory;
            r.bx = static_cast<uint16_t>(std::min<uint32_t>(largest, 0xFFFF));
            return;
        }
        uint16_t selector = nextSelector_;
        nextSelector_ = static_cast<uint16_t>(nextSelector_ + 8);
        dosBlocks_[selector] = DosBlock{static_cast<uint16_t>(seg), static_cast<uint16_t>(want)};
        r.ax = static_cast<uint16_t>(seg);
        r.dx = selector;
        return;
    }
    case 0x0101: {  // free DOS memory block: dx selector
        auto it = dosBlocks_.find(r.dx);
        if (it == dosBlocks_.end()) {
            r.carry = true;
            r.ax = kDosBadBlock;
            return;
        }
        dosBlocks_.erase(it);
        return;
    }
    case 0x0501: {  // allocate memory block: bx:cx bytes
        uint32_t size = (static_cast<uint32_t>(r.bx) << 16) | r.cx;
        if (size == 0) {
            r.carry = true;
            r.ax = kDpmiInvalidValue;
            return;
        }
        uint64_t rounded = (static_cast<uint64_t>(size) + kPage - 1) / kPage * kPage;
        std::vector<ExtBlock> used;
        for (const auto& [h, b] : extBlocks_) used.push_back(b);
        std::sort(used.begin(), used.end(),
                  [](const ExtBlock& a, const ExtBlock& b) { return a.offset < b.offset; });
        uint64_t at = 0;
        for (const auto& b : used) {
            if (b.offset >= at + rounded) break;
            at = std::max<uint64_t>(at, b.offset + b.size);
        }
        if (at + rounded > extended_.size()) {
            r.carry = true;
            r.ax = kDpmiNoPhysicalMemory;
            return;
        }
        uint32_t handle = nextHandle_++;
        extBlocks_[handle] = ExtBlock{static_cast<uint32_t>(at), static_cast<uint32_t>(rounded)};
        uint32_t address = kExtendedBase + static_cast<uint32_t>(at);
        r.bx = static_cast<uint16_t>(address >> 16);
        r.cx = static_cast<uint16_t>(address & 0xFFFF);
        r.si = static_cast<uint16_t>(handle >> 16);
        r.di = static_cast<uint16_t>(handle & 0xFFFF);
        return;
    }
    case 0x0502: {  // free memory block: si:di handle
        uint32_t handle = (static_cast<uint32_t>(r.si) << 16) | r.di;
        auto it = extBlocks_.find(handle);
        if (it == extBlocks_.end()) {
            r.carry = true;
            r.ax = kDpmiInvalidHandle;
            return;
        }
        extBlocks_.erase(it);
        return;
    }
    default:
        r.carry = true;
        r.ax = kDpmiUnsupported;
        return;
    }
}

// --- console ---------------------------------------------------------------------

void Machine::pushKey(int ascii, int scan) {
    if (ascii != 0) {
        keyQueue_.push_back(ascii & 0xFF);
    } else {
        keyQueue_.push_back(0);
        keyQueue_.push_back(scan & 0xFF);
    }
}

void Machine::scheduleKey(Time t, int ascii, int scan) {
    ScheduledKey k{t, ascii, scan};
    auto it = std::upper_bound(scheduledKeys_.begin(), scheduledKeys_.end(), k,
                               [](const ScheduledKey& a, const ScheduledKey& b) { return a.time < b.time; });
    scheduledKeys_.insert(it, k);
    quietUntil_ = std::min(quietUntil_, t);
}

void Machine::deliverDueKeys(Time t) {
    size_t n = 0;
    while (n < scheduledKeys_.size() && scheduledKeys_[n].time <= t) {
        pushKey(scheduledKeys_[n].ascii, scheduledKeys_[n].scan);
        ++n;
    }
    if (n) scheduledKeys_.erase(scheduledKeys_.begin(), scheduledKeys_.begin() + static_cast<long>(n));
}

bool Machine::kbhit() {
    tick(nullptr);  // a BIOS keyboard call costs about as much as a port access
    return keyHead_ < keyQueue_.size();
}

int Machine::getch() {
    while (keyHead_ >= keyQueue_.size()) {
        if (!config_.realTime && !scheduledKeys_.empty()) {
            waitUntil(scheduledKeys_.front().time);
        } else {
            waitFor(1'000'000);
        }
    }
    int code = keyQueue_[keyHead_++];
    if (keyHead_ == keyQueue_.size()) {
        keyQueue_.clear();
        keyHead_ = 0;
    }
    return code;
}

// --- output --------------------------------------------------------------------------

void Machine::flushAudio(Time t) {
    int64_t end = audioSamplesBefore(t);
    if (end <= audioDone_) return;
    size_t frames = static_cast<size_t>(end - audioDone_);
    mixBuffer_.assign(frames * 2, 0);
    for (auto& d : devices_) d->renderAudio(audioDone_, frames, mixBuffer_.data());
    outBuffer_.resize(frames * 2);
    for (size_t i = 0; i < frames * 2; ++i)
        outBuffer_[i] = static_cast<int16_t>(std::clamp(mixBuffer_[i], -32768, 32767));
    audioDone_ = end;
    if (frontEnd_) frontEnd_->onAudio(outBuffer_.data(), frames);
}

void Machine::emitFrame(VideoFrame& frame) {
    flushAudio(frame.time);
    if (frontEnd_) frontEnd_->onFrame(frame);
}

void Machine::reportStep(const pc::StepReport& report) {
    lastStep_ = report;
    stepByPage_[report.drawPage] = report;
}

const pc::StepReport* Machine::stepForPage(uint32_t displayStart) const {
    auto it = stepByPage_.find(displayStart);
    return it == stepByPage_.end() ? nullptr : &it->second;
}

int Machine::finish(int code) {
    advanceAll();
    flushAudio(now());
    std::fflush(stdout);
    if (frontEnd_) frontEnd_->onExit(code);
    std::fflush(stdout);
    // A file output that failed turns success into the host's error code.
    if (code == 0 && frontEnd_ && frontEnd_->failed()) return 2;
    return code;
}

void Machine::exit(int code) {
    std::exit(finish(code));
}

}  // namespace host
