// The emulated PC behind src/pc.
//
// One Machine owns the clock, the memory, the DPMI host, the console and the
// devices on the I/O bus.  Devices are advanced to "now" whenever any port is
// touched (render up to now), so a device never has to guess what happened
// between two accesses.
//
// Two clocks:
//  - virtual time: now moves only by what the program does: a fixed cost per
//    port access, pc::delay, and waits for the next change of a polled status
//    bit.  A run is a pure function of its inputs and runs as fast as the host.
//  - real time: now is the wall clock; a poll wait sleeps instead of spinning.
#pragma once

#include <cstdint>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/machine/zero_pages.h"
#include "pc/pc.h"

namespace host {

// Emulated time in nanoseconds since the machine was created.
using Time = int64_t;
constexpr Time kNever = INT64_MAX;
constexpr Time kNsPerSecond = 1'000'000'000;
constexpr int kAudioRate = 44100;  // every card's output is mixed at this rate

// Output sample k of the 44 100 Hz stream belongs to time k * 1e9 / 44100 ns.
// The number of whole samples that lie before `t`.  Whole seconds and the rest
// apart, so no product overflows however long the machine runs.
inline int64_t audioSamplesBefore(Time t) {
    if (t <= 0) return 0;
    const int64_t seconds = t / kNsPerSecond, rest = t % kNsPerSecond;
    return seconds * kAudioRate + (rest * kAudioRate + kNsPerSecond - 1) / kNsPerSecond;
}

class Machine;

// A device on the I/O bus.  The machine calls advanceTo(now) on every device
// before any port access reaches any of them, so reads see the state at now.
class Device {
public:
    virtual ~Device() = default;

    // Bring the device's state up to `now` (monotonic).
    virtual void advanceTo(Time now) { (void)now; }
    // The earliest time from which advanceTo() may do more than note the
    // time (a frame, a sample, a DMA transfer falls due); 0 when unknown.
    // Until then the machine advances only the device a port access reaches.
    virtual Time nextEvent() const { return 0; }

    virtual uint8_t in8(uint16_t port) { (void)port; return 0xFF; }
    virtual void out8(uint16_t port, uint8_t value) { (void)port; (void)value; }
    // Default word access: low byte at port, high byte at port + 1.
    virtual uint16_t in16(uint16_t port);
    virtual void out16(uint16_t port, uint16_t value);

    // For poll waits: the earliest time after `now` at which a read of `port`
    // may return something else, or kNever if nothing but a write changes it.
    virtual Time nextChange(uint16_t port, Time now) { (void)port; (void)now; return kNever; }

    // Audio: add this device's output for the 44 100 Hz stereo output samples
    // [first, first + frames) into `accum` (interleaved left, right).  Called
    // in increasing, contiguous order, after advanceTo() has reached the time
    // of the last of those samples.
    virtual void renderAudio(int64_t first, size_t frames, int32_t* accum) {
        (void)first; (void)frames; (void)accum;
    }

    Machine* machine = nullptr;  // set by Machine::attach
};

// One displayed frame, as the VGA scans it out.
struct VideoFrame {
    uint64_t number = 0;      // from 0 at the first frame after Mode X is set
    Time time = 0;            // start of the frame's active display
    int width = 320, height = 240;
    const uint8_t* rgb = nullptr;  // width * height * 3 bytes, 8 bits a component
    // Which scan-out `rgb` is: frames that show an unchanged picture share
    // one (the VGA scans again only after something on screen changed);
    // 0: not known.
    uint64_t pictureId = 0;
    bool hasStep = false;     // whether `step` describes the picture shown
    pc::StepReport step;      // the frame-loop step whose picture this is
};

// Where frames and sound go: the window, the capture, or nothing (headless).
class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    virtual void onFrame(const VideoFrame& frame) { (void)frame; }
    // Whether onFrame will look at the picture of `frame` (asked before the
    // scan-out: number, time and step are set, rgb is not).  A frame no front
    // end looks at is not scanned out.
    virtual bool wantsPicture(const VideoFrame& frame) const { (void)frame; return true; }
    // Interleaved stereo at kAudioRate, in order, without gaps.
    virtual void onAudio(const int16_t* stereo, size_t frames) { (void)stereo; (void)frames; }
    // The program is about to end with `code` (pc::exit or a normal return).
    virtual void onExit(int code) { (void)code; }
    // An output of this front end could not be written (it said so on
    // stderr): the program ends with exit 2 instead of success.
    virtual bool failed() const { return false; }
    // How much faster than the host's clock the emulated PC should run, in
    // ppm: a sound device with a crystal of its own paces the PC, as the
    // card's clock does on a real one, so its sound plays exactly as made.
    virtual int clockPpm() const { return 0; }
};

struct MachineConfig {
    bool realTime = false;
    Time portCost = 1000;          // one ISA I/O cycle, ns of virtual time
    uint32_t extendedMemoryMB = 16;
    uint16_t dosFirstFreeSegment = 0x2000;
    uint16_t dosLastSegment = 0xA000;   // conventional memory ends at 640 KB
};

class Machine {
public:
    explicit Machine(const MachineConfig& config = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The machine that src/pc talks to.
    static Machine* current();
    void makeCurrent();

    const MachineConfig& config() const { return config_; }

    // --- clock --------------------------------------------------------------
    Time now();
    bool realTime() const { return config_.realTime; }
    // Switch clocks at the current instant (used by --from): virtual time goes
    // on from where it is, paced by the wall clock from now on.
    void setRealTime(bool realTime);
    // In real time, the most emulated time may move between two looks at the
    // clock: a longer host stall makes the PC run late instead (well under
    // the quickest card's half ring, 94 ms, and above a sleep slice).
    static constexpr Time kMaxRealTimeStep = 50'000'000;
    // How far real time has slipped behind the wall clock that way.
    Time lateBy() const { return lateBy_; }
    // Real time: the steady-clock ns at which emulated time t is (was) now.
    Time wallClockAt(Time t) const { return realBase_ + t; }
    // Let virtual time pass (delays); in real time, sleep until then.
    void waitUntil(Time t);
    void waitFor(Time duration) { waitUntil(now() + duration); }

    // --- devices --------------------------------------------------------------
    // The machine owns attached devices; `first`..`last` are the ports that
    // reach it.  A later mapping of a port replaces an earlier one.
    template <class D>
    D& attach(std::unique_ptr<D> device) {
        D& ref = *device;
        ref.machine = this;
        devices_.push_back(std::move(device));
        return ref;
    }
    void mapPorts(uint16_t first, uint16_t last, Device* device);
    Device* deviceAt(uint16_t port) const { return ports_[port]; }
    // Advance every device to now (also fires what is due: frames, keys).
    void advanceAll();
    // A device's next event may have moved earlier than it said.
    void wake() { quietUntil_ = 0; }

    uint8_t in8(uint16_t port);
    uint16_t in16(uint16_t port);
    void out8(uint16_t port, uint8_t value);
    void out16(uint16_t port, uint16_t value);
    uint64_t portAccesses() const { return portAccesses_; }

    // Optional observer of every port access (tests record driver sequences).
    // `write` false for reads, `width` 8 or 16.
    using PortObserver = std::function<void(uint16_t port, uint16_t value, bool write, int width)>;
    void setPortObserver(PortObserver observer) { observer_ = std::move(observer); }

    // The VGA window and the video BIOS are served by a device registered here.
    class VideoDevice : public Device {
    public:
        virtual void setMode(uint8_t mode) = 0;
        virtual void cpuWrite(uint32_t offset, const uint8_t* data, size_t size) = 0;
        virtual void cpuFill(uint32_t offset, uint8_t value, size_t size) = 0;
    };
    void setVideo(VideoDevice* video) { video_ = video; }
    VideoDevice* video() const { return video_; }

    // --- memory -----------------------------------------------------------------
    static constexpr uint32_t kConventionalSize = 0x100000;
    static constexpr uint32_t kExtendedBase = 0x110000;  // above the HMA
    uint8_t* conventional() { return conventional_.data(); }
    uint8_t* linear(uint32_t address);
    uint32_t linearAddress(const void* pointer) const;
    void dpmi(pc::DpmiRegs& regs);
    // Tests: sees every DPMI call first; returning true means it answered it
    // (a host that refuses a request now and then, or a call recorder).
    using DpmiFilter = std::function<bool(pc::DpmiRegs& regs)>;
    void setDpmiFilter(DpmiFilter filter) { dpmiFilter_ = std::move(filter); }
    uint32_t extendedBytesInUse() const;
    // Bytes of conventional and extended memory the program has touched.
    size_t residentMemoryBytes() const { return conventional_.residentBytes() + extended_.residentBytes(); }

    // --- console ------------------------------------------------------------------
    // A key arrives now (ascii, or an extended key as 0 then `scan`).
    void pushKey(int ascii, int scan = 0);
    // A key that arrives at emulated time `t` (scripts, --seconds).
    void scheduleKey(Time t, int ascii, int scan = 0);
    bool kbhit();
    int getch();

    // --- interrupt flag -------------------------------------------------------------
    bool interruptsEnabled() const { return interruptsEnabled_; }
    void setInterruptsEnabled(bool enabled) { interruptsEnabled_ = enabled; }

    // --- output -----------------------------------------------------------------------
    void setFrontEnd(FrontEnd* frontEnd) { frontEnd_ = frontEnd; }
    FrontEnd* frontEnd() const { return frontEnd_; }
    // Called by the video device for every displayed frame: first the sound up
    // to the frame's time goes out, then the picture, so both stay in step.
    void emitFrame(VideoFrame& frame);
    // Whether the front end will look at the picture of this frame.
    bool wantsPicture(const VideoFrame& frame) const { return frontEnd_ && frontEnd_->wantsPicture(frame); }
    // Mix every device's sound up to time t and hand it to the front end.
    void flushAudio(Time t);
    int64_t audioSamplesOut() const { return audioDone_; }

    // What the frame loop last reported, and the report for each page offset.
    void reportStep(const pc::StepReport& report);
    const pc::StepReport* stepForPage(uint32_t displayStart) const;
    const pc::StepReport& lastStep() const { return lastStep_; }

    // Program end: the last sound goes out and the front end is told.  The
    // exit code to use: `code`, or 2 when a front end's output failed.
    int finish(int code);
    // Process end from inside the program: finish(code), then leave.
    [[noreturn]] void exit(int code);

private:
    void tick(Device* device);       // one port access worth of time, reaching `device`
    void settle(Device* device);     // after the access: what it changed may fall due sooner
    void pollCheck(uint16_t port, uint16_t value);
    Time wallNow() const;
    void sleepUntil(Time t);
    void runLate(Time by);
    // Real time: the clock moves by the front end's rate since the last call.
    void followFrontEndClock();
    // Real time: every device to now and its sound out, between frames.
    void flushAudioNow();
    void deliverDueKeys(Time t);

    MachineConfig config_;
    Time virtualNow_ = 0;
    Time realBase_ = 0;              // wall-clock ns at which emulated time was 0
    Time scheduleBase_ = 0;          // the same without what a late wake-up owes (<= realBase_)
    [[maybe_unused]] bool slackSet_ = false;  // Linux only: timer slack asked for
    Time lastFlush_ = 0;             // real time: when flushAudioNow last ran
    Time lateBy_ = 0;
    Time trimWall_ = 0;              // wall clock when followFrontEndClock last ran (0: not yet)
    double trimCarry_ = 0;           // ns of that following not yet applied
    bool advancing_ = false;
    Time quietUntil_ = 0;            // no device nor key falls due before this

    std::vector<std::unique_ptr<Device>> devices_;
    Device* ports_[0x10000] = {};
    VideoDevice* video_ = nullptr;
    PortObserver observer_;
    uint64_t portAccesses_ = 0;

    // poll-wait detection: the same port read twice in a row, same value
    int32_t lastReadPort_ = -1;
    uint16_t lastReadValue_ = 0;

    ZeroPages conventional_;  // both mapped lazily: pages exist once written
    ZeroPages extended_;
    struct DosBlock { uint16_t segment, paragraphs; };
    std::map<uint16_t, DosBlock> dosBlocks_;     // by selector
    uint16_t nextSelector_ = 0x100;
    struct ExtBlock { uint32_t offset, size; };
    std::map<uint32_t, ExtBlock> extBlocks_;     // by handle
    uint32_t nextHandle_ = 1;
    DpmiFilter dpmiFilter_;

    struct ScheduledKey { Time time; int ascii, scan; };
    std::vector<ScheduledKey> scheduledKeys_;    // sorted by time
    std::vector<int> keyQueue_;                  // codes as getch delivers them
    size_t keyHead_ = 0;

    bool interruptsEnabled_ = true;
    FrontEnd* frontEnd_ = nullptr;
    int64_t audioDone_ = 0;
    std::vector<int32_t> mixBuffer_;
    std::vector<int16_t> outBuffer_;

    pc::StepReport lastStep_;
    std::map<uint32_t, pc::StepReport> stepByPage_;
};

}  // namespace host
