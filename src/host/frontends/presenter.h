// How the window's picture reaches the screen.  Two ways:
//  - the renderer: a 32-bit streaming texture the GPU scales, presented in
//    step with the display's refresh (tear-free);
//  - the window surface: the picture scaled here by duplicating pixels and
//    rows into the window's own pixels, then handed to the display server.
// A renderer whose OpenGL runs in software (no GPU) samples every pixel of
// the window on the CPU each frame, many times the cost of copying rows:
// there the window surface is used.  Such a renderer has no synchronised
// present to lose.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/frontends/window.h"

namespace host {

// Where red, green and blue sit in a 32-bit output pixel; `alpha` is set
// in every pixel (opaque).
struct PixelLayout {
    int rShift = 16, gShift = 8, bShift = 0;
    uint32_t alpha = 0;
};

// Writes the 24-bit picture `rgb` (srcW x srcH) into the 32-bit pixels `out`
// (outW x outH, `pitch` bytes a row) at `v`: whole factors by repeating each
// pixel and row, smaller sizes (scale 0) by nearest neighbour.  With `bars`
// the rest of `out` is painted black; without, it is left as it is.
void scalePicture(const uint8_t* rgb, int srcW, int srcH, uint8_t* out, int outW, int outH, int pitch,
                  const Viewport& v, PixelLayout layout, bool bars);

// Whether an OpenGL renderer string names a rasteriser that runs on the CPU.
bool softwareGl(const std::string& glRenderer);

class Presenter {
public:
    enum class Path { None, Renderer, Surface };

    Presenter(int width, int height) : width_(width), height_(height) {}
    ~Presenter() { close(); }
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Chooses the way for `window`.  VELMORAK_PRESENT=renderer or =surface
    // forces one.  False with `error` set when neither works.
    bool open(SDL_Window* window, std::string& error);
    void close();

    // Shows `rgb` (width x height, 24-bit).
    void present(const uint8_t* rgb);
    // The window's size or contents may have changed (resize, expose, full
    // screen): the next present repaints all of it.
    void invalidate() { fresh_ = false; }
    // False until a present has drawn the whole window since the last
    // invalidate: a present is then due even if the picture is the same.
    bool upToDate() const { return fresh_; }

    Path path() const { return path_; }
    // One line on what was chosen and why (for --stats).
    const std::string& description() const { return description_; }

private:
    bool openRenderer(std::string& error);
    void presentRenderer(const uint8_t* rgb);
    void presentSurface(const uint8_t* rgb);

    int width_, height_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    Path path_ = Path::None;
    std::string description_;
    bool fresh_ = false;
    // The surface last painted: a new one (resize) needs its bars again.
    SDL_Surface* lastSurface_ = nullptr;
    int lastW_ = 0, lastH_ = 0;
};

}  // namespace host
