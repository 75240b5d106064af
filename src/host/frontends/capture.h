// The capture front end: every displayed frame and the card's sound go to the
// ffmpeg program through two pipes (video on its fd 3, audio on its fd 4),
// which encodes them into a video file.  The picture goes as the VGA holds
// it: one byte a pixel and the 256 colours of the DAC with every frame.
//
// The file is written under a temporary name beside the target and renamed
// only when ffmpeg has finished with success; a missing or failing ffmpeg is
// one clear line (and exit 2 from the program), never a half-written file.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/machine/machine.h"
#include "host/frontends/progress.h"

namespace host {

enum class Container { Matroska, Mp4 };
// By the file name's extension (.mkv, .mp4; any case).
std::optional<Container> containerFor(const std::string& path);

struct CaptureSettings {
    std::string path;              // .mkv: ZMBV + FLAC, lossless; .mp4: H.264 yuv420p + AAC
    int scale = 3;                 // nearest-neighbour enlargement
    int width = 320, height = 240; // the emulated picture
    int64_t rateNum = 60, rateDen = 1;  // frames per second, as a fraction
    std::string ffmpeg = "ffmpeg"; // program name (looked up in PATH) or path
};

// Checks what can be checked before anything starts; empty when fine.
std::string validateCapture(const CaptureSettings& settings);

// Where the file is written until it is complete: ".NAME.part" beside it.
std::string temporaryCapturePath(const std::string& path);

// How many times the capture enlarges the picture itself before it goes to
// ffmpeg: an encoder that keeps 8-bit pixels takes them at the final size
// (ffmpeg's scaler cannot write them); ffmpeg enlarges the rest.
int enlargedBeforeEncoder(const CaptureSettings& settings);

// The full ffmpeg command line (argv[0] first) writing to `output`.
std::vector<std::string> ffmpegArguments(const CaptureSettings& settings, const std::string& output);

// Whether `program` can be run (a path, or a name found in PATH).
bool programAvailable(const std::string& program);

// Audio frames (44 100 Hz) that belong with `frames` video frames.
int64_t audioFramesForVideo(int64_t frames, int64_t rateNum, int64_t rateDen);

class CaptureFrontEnd : public FrontEnd {
public:
    explicit CaptureFrontEnd(CaptureSettings settings);
    ~CaptureFrontEnd() override;  // an unfinished capture is abandoned
    CaptureFrontEnd(const CaptureFrontEnd&) = delete;
    CaptureFrontEnd& operator=(const CaptureFrontEnd&) = delete;

    // Starts ffmpeg.  False with `error` set (one line) if it cannot run.
    bool start(std::string& error);
    // Or let the first frame start it, with the frame rate asked of `rate`
    // then (the VGA's refresh once the show has set its mode).
    using RateSource = std::function<std::pair<uint64_t, uint64_t>()>;
    void startOnFirstFrame(RateSource rate) { rateSource_ = std::move(rate); }

    // The picture of `frame` as the VGA holds it: width * height DAC indices
    // in `pixels`, and the colour each shows as (r | g << 8 | b << 16).
    // Without a source (or when it returns false) the capture fails.
    using PictureSource = std::function<bool(const VideoFrame& frame, uint8_t* pixels, std::array<uint32_t, 256>& colours)>;
    void takePicturesFrom(PictureSource source) { pictures_ = std::move(source); }

    // The capture reads the indices, never the RGB scan-out.
    bool wantsPicture(const VideoFrame& frame) const override { (void)frame; return false; }
    void onFrame(const VideoFrame& frame) override;
    void onAudio(const int16_t* stereo, size_t frames) override;
    // Finishes the file; a failure goes to the failure handler.
    void onExit(int code) override;

    // Ends the input, waits for ffmpeg and renames the file into place.
    bool finish(std::string& error);
    // Stops ffmpeg and removes the partial file (unless `keepPart`).
    void abandon(bool keepPart = false);

    // Called with a one-line message when the capture fails while running or
    // at the end.  The default prints it and calls the stop function (which
    // ends the show in order); failed() then makes the program's exit 2.
    using FailureHandler = std::function<void(const std::string& message)>;
    void setFailureHandler(FailureHandler handler) { onFailure_ = std::move(handler); }
    void setStopShow(std::function<void()> stop) { stopShow_ = std::move(stop); }
    bool failed() const override { return failed_; }

    // Without an end of its own, the capture ends one pass of the end
    // scroller after the main song: `pressEsc` is called kScrollerFrames
    // frames after order 23 is first shown.
    static constexpr uint32_t kEndOrder = 23;
    static constexpr uint64_t kScrollerFrames = 2620;  // 131 lines, one every 20 frames
    void endAfterScroller(std::function<void()> pressEsc) { pressEsc_ = std::move(pressEsc); }
    // The show's length when known in advance (--seconds), for the progress line.
    void setLength(double seconds) { lengthSeconds_ = seconds; }
    // Draw the progress line on the terminal.
    void showProgress(bool show) { progressShown_ = show; }

    uint64_t framesWritten() const { return framesWritten_; }
    int64_t audioFramesWritten() const { return audioWritten_; }
    bool running() const { return pid_ > 0; }

private:
    void fail(const std::string& message);
    void report(const std::string& message);
    size_t frameBytes() const;
    bool writeVideo(const uint8_t* data);
    void makePicture(const std::array<uint32_t, 256>& colours);
    static constexpr size_t kVideoBacklogFrames = 64;  // 4.9 MB at scale 1, 44 MB at scale 3
    static constexpr int kStallSeconds = 60;            // an encoder this stuck has hung
    enum class Drain { None, Video, All };
    bool pump(Drain drain);
    void releaseAudio();
    std::string encoderMessage() const;
    double expectedEnd(const VideoFrame& frame) const;
    void closePipes();
    void reap(int& status);

    CaptureSettings settings_;
    std::string temp_;
    pid_t pid_ = -1;
    int videoFd_ = -1, audioFd_ = -1;
    std::string logPath_;
    bool failed_ = false, finished_ = false;
    FailureHandler onFailure_;
    std::function<void()> stopShow_;
    RateSource rateSource_;
    PictureSource pictures_;

    // Pending bytes on each pipe (written as ffmpeg takes them).
    std::vector<uint8_t> videoPending_;
    size_t videoSent_ = 0;
    std::vector<uint8_t> audioPending_;
    size_t audioSent_ = 0;

    bool started_ = false;           // first frame seen: audio counts from there
    uint64_t firstNumber_ = 0;
    uint64_t framesWritten_ = 0;
    std::vector<uint8_t> indices_;    // one frame from the source
    std::vector<uint8_t> picture_;    // as it goes to ffmpeg: pixels, then the palette
    bool havePicture_ = false;
    std::vector<int16_t> audioHeld_;  // sound beyond the video written so far
    int64_t audioWritten_ = 0;

    std::function<void()> pressEsc_;
    std::optional<uint64_t> endOrderFrame_;
    bool escPressed_ = false;
    double lengthSeconds_ = 0;
    double startSeconds_ = 0;
    bool progressShown_ = true;
    std::optional<ProgressLine> progress_;
};

}  // namespace host
