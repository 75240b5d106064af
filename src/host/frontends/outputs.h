// Front ends that write files: PNG frames, the trace CSV, a WAV file; and a
// composite that hands frames and sound to several front ends at once.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/machine/machine.h"
#include "host/options.h"

namespace host {

// Forwards everything to each of its front ends, in the order they were added.
class CompositeFrontEnd : public FrontEnd {
public:
    void add(std::unique_ptr<FrontEnd> frontEnd);  // owned
    void addBorrowed(FrontEnd* frontEnd);          // owned elsewhere
    bool empty() const { return all_.empty(); }

    void onFrame(const VideoFrame& frame) override;
    bool wantsPicture(const VideoFrame& frame) const override;
    void onAudio(const int16_t* stereo, size_t frames) override;
    void onExit(int code) override;
    bool failed() const override;
    int clockPpm() const override;  // the first that has one (one sound device at most)

private:
    std::vector<std::unique_ptr<FrontEnd>> owned_;
    std::vector<FrontEnd*> all_;
};

// Every Nth displayed frame (by frame number) as DIR/frame-NNNNNN.png.
class PngFrameWriter : public FrontEnd {
public:
    // Creates DIR if needed; false with a reason if it cannot.
    bool open(const std::string& dir, int step, std::string& error);
    void onFrame(const VideoFrame& frame) override;
    bool failed() const override { return failed_; }
    bool wantsPicture(const VideoFrame& frame) const override;
    uint64_t written() const { return written_; }

private:
    std::string dir_;
    int step_ = 1;
    bool failed_ = false;
    uint64_t written_ = 0;
};

// Writes 8-bit RGB rows to `path` as PNG; false with a reason on failure,
// and then no file is left behind.
bool writePng(const std::string& path, int width, int height, const uint8_t* rgb, std::string& error);

// frame,time_ms,position,song_ms,order,row,effect,ticks: one line per frame.
// A write or close that fails is one line on stderr naming the file, and
// nothing more is written.
class TraceWriter : public FrontEnd {
public:
    ~TraceWriter() override;
    bool open(const std::string& path, std::string& error);
    void onFrame(const VideoFrame& frame) override;
    bool wantsPicture(const VideoFrame&) const override { return false; }
    void onExit(int code) override;
    bool failed() const override { return failed_; }

private:
    void fail();
    std::string path_;
    FILE* file_ = nullptr;
    bool failed_ = false;
};

// 44 100 Hz 16-bit stereo PCM; the header's sizes are filled in at the end.
// Failures are reported as for the trace.
class WavWriter : public FrontEnd {
public:
    ~WavWriter() override;
    bool open(const std::string& path, std::string& error);
    bool wantsPicture(const VideoFrame&) const override { return false; }
    void onAudio(const int16_t* stereo, size_t frames) override;
    void onExit(int code) override;
    bool failed() const override { return failed_; }
    uint64_t framesWritten() const { return frames_; }

private:
    void close();
    void fail();
    std::string path_;
    FILE* file_ = nullptr;
    bool failed_ = false;
    uint64_t frames_ = 0;
};

// The file outputs the options ask for (--frames, --trace, --wav), added to
// `into`.  False with a one-line reason when one cannot be opened.
bool addFileOutputs(const HostOptions& options, CompositeFrontEnd& into, std::string& error);

}  // namespace host
