/*
 * Runs the external ffmpeg program as the encoder for the emulated picture and sound. start()
 * checks the settings, makes two pipes whose read ends become ffmpeg's fds 3 and 4, sends ffmpeg's
 * own output to a temporary log, and installs SIGINT/SIGTERM handlers that kill the child and
 * delete the part file. onFrame builds each paletted frame and queues it, onAudio holds sound,
 * releaseAudio lets out only the sound the written video covers, and pump writes both queues
 * without blocking unless told to drain. finish() evens the sound to the video, drains, reaps
 * ffmpeg and renames the part file into place, while fail() and abandon() tear everything down.
 */
#include "host/frontends/capture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

// Handed to posix_spawnp so ffmpeg inherits this process's environment.
extern char** environ;

namespace host {

namespace fs = std::filesystem;

// The extension is lowercased first, so "out.Mp4" gives Mp4; a name with no extension or any other
// one gives nullopt.
std::optional<Container> containerFor(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".mkv") return Container::Matroska;
    if (ext == ".mp4") return Container::Mp4;
    return std::nullopt;
}

// Checks run in order and the first failure is returned. An empty parent path means the current
// directory and passes.
std::string validateCapture(const CaptureSettings& s) {
    if (s.path.empty()) return "no capture file given";
    if (!containerFor(s.path)) return s.path + ": the capture file must end in .mkv or .mp4";
    if (s.scale < 1 || s.scale > 16) return "--capture-scale must be 1 to 16";
    if (s.rateNum <= 0 || s.rateDen <= 0) return "bad frame rate";
    fs::path dir = fs::path(s.path).parent_path();
    std::error_code ec;
    // is_directory with an error code returns false on any error, so an unreadable parent is also
    // reported as missing.
    if (!dir.empty() && !fs::is_directory(dir, ec)) return s.path + ": no such directory";
    if (fs::is_directory(s.path, ec)) return s.path + ": is a directory";
    return {};
}

// "videos/demo.mkv" becomes "videos/.demo.mkv.part": a hidden name in the same directory, so the
// final rename never crosses directories.
std::string temporaryCapturePath(const std::string& path) {
    fs::path p(path);
    std::string name = ".";  // appended piecewise: GCC 12 at -O3 misreads "." + s as overlapping
    name += p.filename().string();
    name += ".part";
    return (p.parent_path() / name).string();
}

int enlargedBeforeEncoder(const CaptureSettings& s) {
    // At scale 3, a .mkv capture of 320x240 sends 960x720 pixels, while a .mp4 capture sends
    // 320x240 and the -vf scale filter enlarges it.
    return containerFor(s.path) == Container::Matroska ? s.scale : 1;
}

std::vector<std::string> ffmpegArguments(const CaptureSettings& s, const std::string& output) {
    // An unrecognised extension falls back to Matroska; validateCapture has already rejected those
    // names.
    Container c = containerFor(s.path).value_or(Container::Matroska);
    const int sent = enlargedBeforeEncoder(s);
    std::vector<std::string> a = {
        s.ffmpeg, "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
        // the picture as the VGA holds it, on fd 3: a byte a pixel, then the
        // 256 colours (1024 bytes) of each frame
        "-f", "rawvideo", "-pix_fmt", "pal8",
        "-video_size", std::to_string(s.width * sent) + "x" + std::to_string(s.height * sent),
        "-framerate", std::to_string(s.rateNum) + "/" + std::to_string(s.rateDen),
        "-thread_queue_size", "64", "-probesize", "32", "-analyzeduration", "0", "-i", "pipe:3",
        // the card's sound, on fd 4
        "-f", "s16le", "-ar", std::to_string(kAudioRate), "-ac", "2",
        "-thread_queue_size", "64", "-probesize", "32", "-analyzeduration", "0", "-i", "pipe:4",
        "-map", "0:v:0", "-map", "1:a:0"};
    // Used only by the .mp4 branch; flags=neighbor keeps each emulated pixel a sharp block.
    std::string scale = "scale=" + std::to_string(s.width * s.scale) + ":" +
                        std::to_string(s.height * s.scale) + ":flags=neighbor";
    if (c == Container::Matroska) {
        // ZMBV takes the pal8 frames as they are, with a keyframe every 300 frames and light
        // compression, and FLAC keeps the sound lossless.
        a.insert(a.end(), {"-c:v", "zmbv", "-me_range", "1", "-compression_level", "1", "-g", "300",
                           "-c:a", "flac", "-f", "matroska", output});
    } else {
        // Converts to limited-range BT.709 yuv420p and tags the stream with the same colour space
        // so players decode it as encoded.
        a.insert(a.end(), {"-vf", scale + ":out_color_matrix=bt709:out_range=tv,format=yuv420p",
                           "-c:v", "libx264", "-preset", "medium", "-crf", "16",
                           "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                           "-c:a", "aac", "-b:a", "256k", "-movflags", "+faststart", "-f", "mp4", output});
    }
    return a;
}

// A name containing '/' is checked directly; otherwise each PATH entry is tried, with
// "/usr/bin:/bin" when PATH is unset.
bool programAvailable(const std::string& program) {
    if (program.empty()) return false;
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    for (;;) {
        size_t colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        // An empty entry means the current directory, so PATH "/a::/b" tries /a/ffmpeg, ./ffmpeg
        // and /b/ffmpeg.
        fs::path candidate = dir.empty() ? fs::path(".") : fs::path(dir);
        candidate /= program;
        std::error_code ec;
        // The directory test is needed because access(X_OK) succeeds on a searchable directory.
        if (::access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate, ec)) return true;
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

int64_t audioFramesForVideo(int64_t frames, int64_t rateNum, int64_t rateDen) {
    // frames * den / num seconds, rounded to the nearest sample
    __int128 n = static_cast<__int128>(frames) * kAudioRate * rateDen;
    // 128-bit arithmetic keeps frames * 44100 * den from overflowing. Adding half of rateNum
    // rounds to nearest: one frame at 29/1 gives (44100 + 14) / 29 = 1521, not 1520.
    return static_cast<int64_t>((n + rateNum / 2) / rateNum);
}

// --- interrupted captures -------------------------------------------------------------

namespace {
// What a signal handler needs to leave no partial file behind.
char g_tempPath[4096];
// Read by the signal handler, so kept as plain globals: the path in a fixed buffer, the child pid
// volatile, and the previous actions for restoring.
volatile pid_t g_child = -1;
struct sigaction g_oldInt, g_oldTerm;
bool g_handlers = false;

// Kills the encoder outright and deletes the part file, then restores the default action and
// raises the signal again so the process still ends the way that signal ends it.
void onSignal(int sig) {
    if (g_child > 0) ::kill(g_child, SIGKILL);
    if (g_tempPath[0]) ::unlink(g_tempPath);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void installHandlers(const std::string& temp, pid_t child) {
    // Paths longer than 4095 characters are truncated here.
    std::snprintf(g_tempPath, sizeof g_tempPath, "%s", temp.c_str());
    g_child = child;
    struct sigaction sa {};
    sa.sa_handler = &onSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, &g_oldInt);
    ::sigaction(SIGTERM, &sa, &g_oldTerm);
    g_handlers = true;
}

// Restores the previous actions before clearing the pid and path; g_handlers makes a second call
// do nothing.
void removeHandlers() {
    if (!g_handlers) return;
    ::sigaction(SIGINT, &g_oldInt, nullptr);
    ::sigaction(SIGTERM, &g_oldTerm, nullptr);
    g_handlers = false;
    g_child = -1;
    g_tempPath[0] = '\0';
}

// Moves an fd to 10 or above so the dup2 onto 3 and 4 cannot clash.
int highFd(int fd) {
    // The copy is close-on-exec; only the dup2 onto 3 and 4 at spawn produces descriptors ffmpeg
    // keeps.
    int h = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return h;
}
}  // namespace

// --- the front end --------------------------------------------------------------------------

CaptureFrontEnd::CaptureFrontEnd(CaptureSettings settings) : settings_(std::move(settings)) {}

// A capture neither finished nor abandoned still stops ffmpeg and deletes its part file here.
CaptureFrontEnd::~CaptureFrontEnd() {
    if (!finished_) abandon();
}

bool CaptureFrontEnd::start(std::string& error) {
    error = validateCapture(settings_);
    if (!error.empty()) return false;
    temp_ = temporaryCapturePath(settings_.path);
    ::signal(SIGPIPE, SIG_IGN);  // a dead encoder shows as EPIPE, not as our death

    // Both pipes are close-on-exec so ffmpeg does not inherit the write ends; holding them would
    // keep it from ever seeing end of input.
    int vp[2], ap[2];
    if (::pipe2(vp, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    if (::pipe2(ap, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        ::close(vp[0]);
        ::close(vp[1]);
        return false;
    }
    int vRead = highFd(vp[0]), aRead = highFd(ap[0]);
    videoFd_ = vp[1];
    audioFd_ = ap[1];

    // ffmpeg's stdout and stderr go to this log so encoderMessage can quote its last line. If the
    // log cannot be made, ffmpeg writes to this process's terminal instead.
    char logName[] = "/tmp/velmorak-ffmpeg-XXXXXX";
    int logFd = ::mkostemp(logName, O_CLOEXEC);
    if (logFd >= 0) logPath_ = logName;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // ffmpeg's stdin is /dev/null, matching -nostdin.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (logFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, logFd, 1);
        posix_spawn_file_actions_adddup2(&actions, logFd, 2);
    }
    // dup2 clears close-on-exec on the new descriptor, so fds 3 and 4 survive the exec while the
    // high copies do not.
    posix_spawn_file_actions_adddup2(&actions, vRead, 3);
    posix_spawn_file_actions_adddup2(&actions, aRead, 4);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group: Ctrl+C reaches us, and we clean up after both.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);

    std::vector<std::string> args = ffmpegArguments(settings_, temp_);
    std::vector<char*> argv;
    // argv points into the strings of args, which must outlive the spawn call.
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, settings_.ffmpeg.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(vRead);
    ::close(aRead);
    if (logFd >= 0) ::close(logFd);
    // posix_spawnp returns its error number instead of setting errno.
    if (rc != 0) {
        if (rc == ENOENT)
            error = "cannot run " + settings_.ffmpeg + ": not found (the ffmpeg program encodes captures; install ffmpeg)";
        else
            error = "cannot run " + settings_.ffmpeg + ": " + std::strerror(rc);
        closePipes();
        if (!logPath_.empty()) ::unlink(logPath_.c_str());
        logPath_.clear();
        return false;
    }
    // Writes must never block: pump lets poll do all the waiting.
    pid_ = pid;
    ::fcntl(videoFd_, F_SETFL, ::fcntl(videoFd_, F_GETFL) | O_NONBLOCK);
    ::fcntl(audioFd_, F_SETFL, ::fcntl(audioFd_, F_GETFL) | O_NONBLOCK);
    // Handlers go in only once there is a child to kill.
    installHandlers(temp_, pid_);
    return true;
}

// Closing the write ends is what tells ffmpeg the input has ended; setting them to -1 makes a
// second call harmless.
void CaptureFrontEnd::closePipes() {
    if (videoFd_ >= 0) ::close(videoFd_);
    if (audioFd_ >= 0) ::close(audioFd_);
    videoFd_ = audioFd_ = -1;
}

// Retries waitpid when a signal interrupts it; status stays -1 when there is no child.
void CaptureFrontEnd::reap(int& status) {
    status = -1;
    if (pid_ <= 0) return;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    pid_ = -1;
}

// The last non-blank line of ffmpeg's log, taken as its reason; empty when there is no log.
std::string CaptureFrontEnd::encoderMessage() const {
    std::ifstream in(logPath_);
    std::string line, last;
    while (std::getline(in, line))
        if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
    return last;
}

// The pipes are closed before SIGTERM, and the wait runs before the part file is unlinked.
// finished_ then stops the destructor and onExit from acting again.
void CaptureFrontEnd::abandon(bool keepPart) {
    closePipes();
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status;
        reap(status);
    }
    if (!temp_.empty() && !keepPart) ::unlink(temp_.c_str());
    if (!logPath_.empty()) ::unlink(logPath_.c_str());
    logPath_.clear();
    removeHandlers();
    finished_ = true;
}

void CaptureFrontEnd::fail(const std::string& message) {
    // Only the first failure is handled and reported.
    if (failed_) return;
    failed_ = true;
    std::string full = message;
    // Read before abandon deletes the log.
    std::string why = encoderMessage();
    if (!why.empty()) full += ": " + why;
    // What the encoder wrote before it stopped stays under the part name,
    // never under the name asked for.
    std::error_code ec;
    // The error check matters: file_size reports an error as the largest uintmax_t, which would
    // pass the > 0 test.
    const bool keepPart = started_ && !temp_.empty() && fs::file_size(temp_, ec) > 0 && !ec;
    abandon(keepPart);
    if (keepPart) full += " (the part written is " + temp_ + ")";
    if (progress_) progress_->finish();
    report(full);
}

void CaptureFrontEnd::report(const std::string& message) {
    if (onFailure_) {
        onFailure_(message);
        return;
    }
    std::fprintf(stderr, "velmorak: capture failed: %s\n", message.c_str());
    if (stopShow_) stopShow_();
}

// Writes what ffmpeg will take: without waiting, until the video backlog is
// down to half its limit, or until everything is out.  False when the encoder is gone.
bool CaptureFrontEnd::pump(Drain drain) {
    // idleSeconds counts consecutive one-second polls with nothing taken; any successful write
    // resets it.
    int idleSeconds = 0;
    for (;;) {
        bool videoLeft = videoSent_ < videoPending_.size();
        bool audioLeft = audioSent_ < audioPending_.size();
        // More than half the limit in bytes: at scale 3 in .mkv a frame is 960 * 720 + 1024 =
        // 692224 bytes, so 32 frames is 22151168.
        bool videoBacklog = videoPending_.size() - videoSent_ > kVideoBacklogFrames / 2 * frameBytes();
        // Video waits until that backlog shrinks; All waits until both queues are empty.
        bool mustWait = (drain == Drain::Video && videoBacklog) || (drain == Drain::All && (videoLeft || audioLeft));
        pollfd fds[2];
        int n = 0;
        if (videoLeft) fds[n++] = pollfd{videoFd_, POLLOUT, 0};
        if (audioLeft) fds[n++] = pollfd{audioFd_, POLLOUT, 0};
        // Nothing left to write on either pipe ends the loop in every mode.
        if (n == 0) break;
        int r = ::poll(fds, static_cast<nfds_t>(n), mustWait ? 1000 : 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            fail(std::string("poll: ") + std::strerror(errno));
            return false;
        }
        if (r == 0) {
            if (!mustWait) break;
            // Nothing taken for a second: is the encoder still there?
            int status;
            // WNOHANG only asks whether ffmpeg has already exited.
            if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                fail("ffmpeg stopped early");
                return false;
            }
            if (++idleSeconds >= kStallSeconds) {
                fail("ffmpeg took no input for " + std::to_string(kStallSeconds) + " s");
                return false;
            }
            continue;
        }
        for (int i = 0; i < n; ++i) {
            // POLLERR and POLLHUP also lead to a write, so a closed reader shows up as EPIPE
            // below.
            if (!(fds[i].revents & (POLLOUT | POLLERR | POLLHUP))) continue;
            bool video = fds[i].fd == videoFd_;
            auto& buf = video ? videoPending_ : audioPending_;
            size_t& sent = video ? videoSent_ : audioSent_;
            ssize_t w = ::write(fds[i].fd, buf.data() + sent, buf.size() - sent);
            if (w < 0) {
                // EAGAIN means the pipe filled after poll; the next round retries.
                if (errno == EAGAIN || errno == EINTR) continue;
                fail(errno == EPIPE ? "ffmpeg stopped reading" : std::string("write: ") + std::strerror(errno));
                return false;
            }
            sent += static_cast<size_t>(w);
            idleSeconds = 0;
            // A fully sent queue is emptied so it does not keep growing.
            if (sent == buf.size()) {
                buf.clear();
                sent = 0;
            }
        }
        if (!mustWait) {
            // One round without waiting is enough.
            if (drain == Drain::None) break;
        }
    }
    return true;
}

// The pixels at the size sent plus 256 four-byte colours: 320 * 240 + 1024 = 77824 bytes when
// nothing is enlarged.
size_t CaptureFrontEnd::frameBytes() const {
    const auto n = static_cast<size_t>(enlargedBeforeEncoder(settings_));
    return static_cast<size_t>(settings_.width) * n * static_cast<size_t>(settings_.height) * n + 1024;
}

bool CaptureFrontEnd::writeVideo(const uint8_t* data) {
    const size_t bytes = frameBytes();
    // Drop what is already out before the buffer grows.
    if (videoSent_ > 0 && videoSent_ >= videoPending_.size() / 2) {
        videoPending_.erase(videoPending_.begin(), videoPending_.begin() + static_cast<long>(videoSent_));
        videoSent_ = 0;
    }
    videoPending_.insert(videoPending_.end(), data, data + bytes);
    ++framesWritten_;
    // Called after the count goes up, since the sound allowed depends on framesWritten_.
    releaseAudio();
    // ffmpeg opens its inputs one after the other and may want a stretch of
    // one before it reads the other: keep some frames here rather than
    // waiting for each to go out, and wait only when too many pile up.
    return pump(videoPending_.size() - videoSent_ > kVideoBacklogFrames * bytes ? Drain::Video : Drain::None);
}

// Hands ffmpeg the held sound that lies within the video written so far.
void CaptureFrontEnd::releaseAudio() {
    int64_t allowed = audioFramesForVideo(static_cast<int64_t>(framesWritten_), settings_.rateNum, settings_.rateDen);
    // audioHeld_ counts int16 samples, two per stereo frame. At 60/1 after two frames 1470 are
    // allowed; with 735 written and 1000 held, 735 are taken.
    int64_t take = std::min<int64_t>(allowed - audioWritten_, static_cast<int64_t>(audioHeld_.size() / 2));
    if (take <= 0) return;
    auto bytes = reinterpret_cast<const uint8_t*>(audioHeld_.data());
    // Each stereo frame is 4 bytes of raw samples.
    audioPending_.insert(audioPending_.end(), bytes, bytes + take * 4);
    audioHeld_.erase(audioHeld_.begin(), audioHeld_.begin() + take * 2);
    audioWritten_ += take;
}

void CaptureFrontEnd::onAudio(const int16_t* stereo, size_t frames) {
    // Sound before the first frame has no picture: the file starts with both.
    if (failed_ || finished_ || !started_ || pid_ <= 0) return;
    audioHeld_.insert(audioHeld_.end(), stereo, stereo + frames * 2);
    releaseAudio();
    pump(Drain::None);
}

// The frame as ffmpeg's 8-bit paletted frames are laid out: the pixels
// (enlarged here when the encoder keeps them at 8 bits), then 256 colours as
// 32-bit words 0xAARRGGBB in the machine's byte order.
void CaptureFrontEnd::makePicture(const std::array<uint32_t, 256>& colours) {
    // When n is 1 the indices are copied as they are. Otherwise each pixel becomes n copies and
    // the widened row is repeated n - 1 times: at scale 3 a pixel 5 becomes 5,5,5 and the 960-byte
    // row appears three times.
    const auto w = static_cast<size_t>(settings_.width), h = static_cast<size_t>(settings_.height);
    const auto n = static_cast<size_t>(enlargedBeforeEncoder(settings_));
    picture_.resize(frameBytes());
    uint8_t* out = picture_.data();
    if (n == 1) {
        std::memcpy(out, indices_.data(), w * h);
        out += w * h;
    } else {
        for (size_t y = 0; y < h; ++y) {
            uint8_t* line = out;
            const uint8_t* in = indices_.data() + y * w;
            for (size_t x = 0; x < w; ++x, out += n) std::memset(out, in[x], n);
            for (size_t k = 1; k < n; ++k, out += w * n) std::memcpy(out, line, w * n);
        }
    }
    for (uint32_t c : colours) {
        // Moves r into bits 16-23 and b into bits 0-7 and sets full alpha: pure red 0x0000FF
        // becomes 0xFFFF0000.
        const uint32_t argb = 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
        std::memcpy(out, &argb, 4);
        out += 4;
    }
    havePicture_ = true;
}

// A known length wins. Without an Esc hook there is no end; otherwise the end is counted from the
// end-order frame, then from the song position, and 0 means unknown.
double CaptureFrontEnd::expectedEnd(const VideoFrame& frame) const {
    double period = static_cast<double>(settings_.rateDen) / static_cast<double>(settings_.rateNum);
    double scroller = static_cast<double>(kScrollerFrames) * period;
    if (lengthSeconds_ > 0) return lengthSeconds_;
    if (!pressEsc_) return 0;
    double now = static_cast<double>(frame.time) / kNsPerSecond;
    if (endOrderFrame_)
        return now + static_cast<double>(*endOrderFrame_ + kScrollerFrames - frame.number) * period;
    if (frame.hasStep) {
        // The main song lasts about 212.4 s from song time 0.
        constexpr double kMainSongSeconds = 212.4;
        // now minus the song position is when the song started; at now 20.0 s with songMs 12400
        // that is 7.6 s, so the end is 7.6 + 212.4 + 2620 / 60, about 263.7 s.
        return now - frame.step.songMs / 1000.0 + kMainSongSeconds + scroller;
    }
    return 0;
}

void CaptureFrontEnd::onFrame(const VideoFrame& frame) {
    // Lazy start: only with a rate source and before anything has run, taking the rate and the
    // picture size from the first frame.
    if (rateSource_ && pid_ <= 0 && !started_ && !failed_ && !finished_) {
        auto [num, den] = rateSource_();
        settings_.rateNum = static_cast<int64_t>(num);
        settings_.rateDen = static_cast<int64_t>(den);
        settings_.width = frame.width;
        settings_.height = frame.height;
        std::string error;
        if (!start(error)) {
            fail(error);
            return;
        }
    }
    if (failed_ || finished_ || pid_ <= 0) return;
    // ffmpeg was given a fixed video_size, so any later size change ends the capture.
    if (frame.width != settings_.width || frame.height != settings_.height) {
        fail("the picture changed size");
        return;
    }
    const auto w = static_cast<size_t>(frame.width), h = static_cast<size_t>(frame.height);
    indices_.resize(w * h);
    std::array<uint32_t, 256> colours{};
    if (!pictures_ || !pictures_(frame, indices_.data(), colours)) {
        fail("no picture for frame " + std::to_string(frame.number));
        return;
    }
    // The first frame with a picture fixes the numbering base; sound before it was dropped by
    // onAudio.
    if (!started_) {
        started_ = true;
        firstNumber_ = frame.number;
        startSeconds_ = static_cast<double>(frame.time) / kNsPerSecond;
        if (progressShown_) progress_.emplace();
    }
    // A frame the VGA did not hand over keeps the picture before it on
    // screen: repeat that, so the file's timeline stays the machine's.
    uint64_t expected = firstNumber_ + framesWritten_;
    // With firstNumber_ 100 and 5 frames written, expected is 105; frame 108 first repeats the
    // previous picture for 105, 106 and 107.
    while (frame.number > expected && havePicture_) {
        if (!writeVideo(picture_.data())) return;
        ++expected;
    }
    makePicture(colours);
    if (!writeVideo(picture_.data())) return;

    if (pressEsc_) {
        // Remembers the first frame showing order 23 or later; Esc is pressed once, 2620 frames
        // after it.
        if (!endOrderFrame_ && frame.hasStep && frame.step.order >= kEndOrder) endOrderFrame_ = frame.number;
        if (endOrderFrame_ && !escPressed_ && frame.number >= *endOrderFrame_ + kScrollerFrames) {
            escPressed_ = true;
            pressEsc_();
        }
    }
    if (progress_) {
        double now = static_cast<double>(frame.time) / kNsPerSecond;
        double end = expectedEnd(frame);
        // A total of 0 means the end is not known yet.
        progress_->update(now - startSeconds_, end > startSeconds_ ? end - startSeconds_ : 0);
    }
}

bool CaptureFrontEnd::finish(std::string& error) {
    if (finished_) {
        error = "the capture was already closed";
        return false;
    }
    // The sound ends with the last frame: trim what came after, pad a gap.
    releaseAudio();
    int64_t total = audioFramesForVideo(static_cast<int64_t>(framesWritten_), settings_.rateNum, settings_.rateDen);
    if (audioWritten_ < total) {
        audioPending_.insert(audioPending_.end(), static_cast<size_t>(total - audioWritten_) * 4, 0);
        audioWritten_ = total;
    }
    audioHeld_.clear();
    if (!pump(Drain::All)) {
        error = "the encoder failed";
        return false;
    }
    // The input ends here, so ffmpeg finishes the file and exits before the wait.
    closePipes();
    int status;
    reap(status);
    finished_ = true;
    removeHandlers();
    // Read before the log is deleted below.
    std::string why = encoderMessage();
    if (!logPath_.empty()) ::unlink(logPath_.c_str());
    logPath_.clear();
    // On a failed or killed encoder the part file is deleted, never renamed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ::unlink(temp_.c_str());
        if (WIFEXITED(status))
            error = "ffmpeg failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
        else
            error = "ffmpeg was killed";
        if (!why.empty()) error += ": " + why;
        return false;
    }
    std::error_code ec;
    // Both names are in the same directory, so the complete file appears under the asked name in
    // one step.
    fs::rename(temp_, settings_.path, ec);
    if (ec) {
        ::unlink(temp_.c_str());
        error = settings_.path + ": " + ec.message();
        return false;
    }
    return true;
}

void CaptureFrontEnd::onExit(int code) {
    (void)code;
    if (failed_ || finished_) return;
    // Nothing was encoded, so the capture is dropped and no file is left.
    if (framesWritten_ == 0) {
        abandon();
        std::fprintf(stderr, "velmorak: no capture written: the show ended before its first frame\n");
        return;
    }
    if (progress_) progress_->finish();
    std::string error;
    if (!finish(error)) {
        // fail() has already reported this error through the same handler.
        if (failed_) return;  // already reported
        failed_ = true;
        report(error);
        return;
    }
    // 3600 frames at 60/1 give 60 seconds.
    double seconds = static_cast<double>(framesWritten_) * static_cast<double>(settings_.rateDen) /
                     static_cast<double>(settings_.rateNum);
    std::error_code ec;
    fs::path where = fs::absolute(settings_.path, ec);
    // The size reported is the final one after enlargement.
    std::fprintf(stderr, "velmorak: capture written to %s (%s, %llu frames of %dx%d)\n",
                 (ec ? settings_.path : where.string()).c_str(), formatClock(seconds).c_str(),
                 static_cast<unsigned long long>(framesWritten_), settings_.width * settings_.scale,
                 settings_.height * settings_.scale);
}

}  // namespace host
