/*
 * Implements the file-writing front ends and the composite that hands each call to several front
 * ends. addFileOutputs opens each requested writer before the show, so a bad path stops setup with
 * a reason; afterwards a writer reports its first write failure once on stderr, sets its failed
 * flag and writes no more, while the show goes on. The composite calls its members in add order,
 * owning only those that came through add. onExit is where the trace and WAV writers flush and
 * close, the WAV writer also rewriting its header with the final size.
 */
#include "host/frontends/outputs.h"

#include <png.h>

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>

namespace host {

// --- composite ----------------------------------------------------------------

void CompositeFrontEnd::add(std::unique_ptr<FrontEnd> frontEnd) {
    // The raw pointer goes into all_ before the unique_ptr moves into owned_, so owned and
    // borrowed members share one call order.
    all_.push_back(frontEnd.get());
    owned_.push_back(std::move(frontEnd));
}

void CompositeFrontEnd::addBorrowed(FrontEnd* frontEnd) { all_.push_back(frontEnd); }

void CompositeFrontEnd::onFrame(const VideoFrame& frame) {
    for (FrontEnd* f : all_) f->onFrame(frame);
}

// True as soon as one member wants the picture; an empty composite wants none.
bool CompositeFrontEnd::wantsPicture(const VideoFrame& frame) const {
    for (const FrontEnd* f : all_)
        if (f->wantsPicture(frame)) return true;
    return false;
}

void CompositeFrontEnd::onAudio(const int16_t* stereo, size_t frames) {
    for (FrontEnd* f : all_) f->onAudio(stereo, frames);
}

void CompositeFrontEnd::onExit(int code) {
    for (FrontEnd* f : all_) f->onExit(code);
}

// One failed member makes the whole composite failed.
bool CompositeFrontEnd::failed() const {
    for (const FrontEnd* f : all_)
        if (f->failed()) return true;
    return false;
}

// Zero means no clock figure; the first non-zero value wins, so add order decides if two members
// report one.
int CompositeFrontEnd::clockPpm() const {
    for (const FrontEnd* f : all_)
        if (int ppm = f->clockPpm()) return ppm;
    return 0;
}

namespace {
// One line naming the file and the system's reason.
void reportWriteFailure(const std::string& path, int err) {
    std::fprintf(stderr, "velmorak: cannot write %s: %s\n", path.c_str(), std::strerror(err));
}

// A write to `file` failed: say so once, close it and write no more.
void abandonFile(FILE*& file, const std::string& path, bool& failed) {
    // errno is read first, while it still holds the failed call's reason and before fclose can
    // change it.
    reportWriteFailure(path, errno);
    failed = true;
    if (file) std::fclose(file);
    file = nullptr;
}
}  // namespace

// --- PNG ---------------------------------------------------------------------------

bool writePng(const std::string& path, int width, int height, const uint8_t* rgb, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(f);
        error = "cannot write " + path + ": out of memory";
        return false;
    }
    // Rows point into the caller's buffer width * 3 bytes apart, e.g. width 320 puts row 2 at byte
    // 1920; libpng only reads them when writing, and const_cast just matches its pointer type.
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(rgb + static_cast<size_t>(y) * width * 3);
    // libpng's errors jump back here: everything made so far is released and the partial file
    // removed.
    if (setjmp(png_jmpbuf(png))) {
        // libpng gives up on a short fwrite: errno still says why.
        const int err = errno;
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::remove(path.c_str());
        error = "cannot write " + path + ": " + (err ? std::strerror(err) : "PNG encoding failed");
        return false;
    }
    // Cleared so that a failure with no system cause shows as "PNG encoding failed" rather than a
    // stale errno.
    errno = 0;
    png_init_io(png, f);
    // Fast deflate: frames come at 60 a second.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The last bytes may sit in the stdio buffer: fflush and fclose say
    // whether they reached the file.
    const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
    // Kept before fclose, which may set errno again.
    const int flushErr = errno;
    const bool closed = std::fclose(f) == 0;
    if (!flushed || !closed) {
        const int err = !flushed ? flushErr : errno;
        std::remove(path.c_str());
        error = "cannot write " + path + ": " + std::strerror(err);
        return false;
    }
    return true;
}

bool PngFrameWriter::open(const std::string& dir, int step, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir)) {
        error = "cannot create directory " + dir + (ec ? ": " + ec.message() : std::string());
        return false;
    }
    dir_ = dir;
    // A step below 1 becomes 1 (every frame), so the modulo in wantsPicture never divides by zero.
    step_ = step < 1 ? 1 : step;
    return true;
}

bool PngFrameWriter::wantsPicture(const VideoFrame& frame) const {
    // With step 3, frames 0, 3, 6 and so on are taken; after a failure none is.
    return !failed_ && frame.number % static_cast<uint64_t>(step_) == 0;
}

void PngFrameWriter::onFrame(const VideoFrame& frame) {
    // A frame that carries no RGB pixels is skipped even when its number is wanted.
    if (!frame.rgb || !wantsPicture(frame)) return;
    char name[32];
    // Six digits with zero padding, wider for larger numbers; 32 bytes hold the slash, prefix,
    // twenty digits, ".png" and the NUL.
    std::snprintf(name, sizeof name, "/frame-%06" PRIu64 ".png", frame.number);
    std::string error;
    if (!writePng(dir_ + name, frame.width, frame.height, frame.rgb, error)) {
        // Say it once and stop trying; the show goes on.
        std::fprintf(stderr, "velmorak: %s\n", error.c_str());
        failed_ = true;
        return;
    }
    ++written_;
}

// --- trace ----------------------------------------------------------------------------

TraceWriter::~TraceWriter() {
    // Closes without checking; the checked close is in onExit.
    if (file_) std::fclose(file_);
}

bool TraceWriter::open(const std::string& path, std::string& error) {
    path_ = path;
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // A failed header write abandons the file yet open still returns true; the failure shows
    // through failed().
    if (std::fprintf(file_, "frame,time_ms,position,song_ms,order,row,effect,ticks\n") < 0) fail();
    return true;
}

void TraceWriter::fail() { abandonFile(file_, path_, failed_); }

void TraceWriter::onFrame(const VideoFrame& frame) {
    if (!file_) return;
    // A frame without a step report prints a default StepReport's fields and the effect "none".
    const pc::StepReport none;
    const pc::StepReport& s = frame.hasStep ? frame.step : none;
    // Time divided by 1e6 gives the millisecond column, e.g. 16666667 prints as 16.667.
    if (std::fprintf(file_, "%" PRIu64 ",%.3f,%" PRIu32 ",%" PRIu32 ",%" PRIu32 ",%" PRId32 ",%s,%" PRId32 "\n",
                     frame.number, static_cast<double>(frame.time) / 1e6, s.position, s.songMs, s.order, s.row,
                     frame.hasStep && s.effect ? s.effect : "none", s.ticks) < 0)
        fail();
}

void TraceWriter::onExit(int) {
    if (!file_) return;
    if (std::fflush(file_) != 0 || std::ferror(file_)) {
        fail();
        return;
    }
    // file_ is cleared before fclose so nothing touches the closed handle, whether or not fclose
    // succeeds.
    FILE* f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0) {
        reportWriteFailure(path_, errno);
        failed_ = true;
    }
}

// --- WAV ---------------------------------------------------------------------------------

namespace {
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// The 44-byte header of a PCM WAV holding `dataBytes` of samples.
void wavHeader(uint8_t h[44], uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);                       // PCM
    put16(h + 22, 2);                       // stereo
    put32(h + 24, kAudioRate);
    put32(h + 28, kAudioRate * 4);          // bytes a second
    put16(h + 32, 4);                       // bytes a frame
    put16(h + 34, 16);                      // bits a sample
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, dataBytes);
}
}  // namespace

WavWriter::~WavWriter() { close(); }

bool WavWriter::open(const std::string& path, std::string& error) {
    path_ = path;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    uint8_t h[44];
    // Sizes of zero for now; close writes the real ones once frames_ is known.
    wavHeader(h, 0);
    if (std::fwrite(h, 1, sizeof h, file_) != sizeof h) fail();
    return true;
}

void WavWriter::fail() { abandonFile(file_, path_, failed_); }

void WavWriter::onAudio(const int16_t* stereo, size_t frames) {
    if (!file_) return;
    uint8_t buf[4096];
    size_t done = 0;
    // frames * 2 samples, two channels each; they go out in chunks of 2048 samples per 4096-byte
    // buffer, e.g. 1500 frames are 3000 samples: 2048, then 952.
    while (done < frames * 2) {  // little-endian whatever the host
        size_t n = std::min<size_t>(frames * 2 - done, sizeof buf / 2);
        for (size_t i = 0; i < n; ++i) put16(buf + 2 * i, static_cast<uint16_t>(stereo[done + i]));
        if (std::fwrite(buf, 2, n, file_) != n) {
            fail();
            return;
        }
        done += n;
    }
    // Counted only after the whole call was written.
    frames_ += frames;
}

void WavWriter::onExit(int) { close(); }

void WavWriter::close() {
    if (!file_) return;
    // A RIFF size is 32 bits: past 4 GB the header says as much as fits.
    const uint64_t bytes = std::min<uint64_t>(frames_ * 4, 0xFFFFFFFFull - 36);
    uint8_t h[44];
    wavHeader(h, static_cast<uint32_t>(bytes));
    if (std::fflush(file_) != 0) {
        fail();
        return;
    }
    // A pipe cannot seek: the stream keeps its header of unknown length.
    if (std::fseek(file_, 0, SEEK_SET) == 0) {
        if (std::fwrite(h, 1, sizeof h, file_) != sizeof h || std::fflush(file_) != 0) {
            fail();
            return;
        }
    } else if (errno != ESPIPE) {
        fail();
        return;
    }
    FILE* f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0) {
        reportWriteFailure(path_, errno);
        failed_ = true;
    }
}

// Writers open in order; when one fails, those opened before it stay in `into`.
bool addFileOutputs(const HostOptions& options, CompositeFrontEnd& into, std::string& error) {
    if (!options.framesDir.empty()) {
        auto png = std::make_unique<PngFrameWriter>();
        if (!png->open(options.framesDir, options.frameStep, error)) return false;
        into.add(std::move(png));
    }
    if (!options.traceFile.empty()) {
        auto trace = std::make_unique<TraceWriter>();
        if (!trace->open(options.traceFile, error)) return false;
        into.add(std::move(trace));
    }
    if (!options.wavFile.empty()) {
        auto wav = std::make_unique<WavWriter>();
        if (!wav->open(options.wavFile, error)) return false;
        into.add(std::move(wav));
    }
    return true;
}

}  // namespace host
