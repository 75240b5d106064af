/*
 * Puts the emulated RGB picture in an SDL window by one of two paths chosen in open: an SDL
 * renderer with a streaming texture that it scales, or the host's own nearest-pixel scaling
 * straight into the window surface. scalePicture does the pixel work for both: for the renderer it
 * only turns RGB bytes into 32-bit pixels at 1:1, for the surface it also scales, places and draws
 * black bars. An environment variable can force the path; otherwise a renderer that scales in
 * software gives way to the surface, and an unusable surface to a renderer. present needs a
 * successful open; close resets all state.
 */
#include "host/frontends/presenter.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "host/frontends/sdl_library.h"  // last: SDL calls go through the loaded library

namespace host {

void scalePicture(const uint8_t* rgb, int srcW, int srcH, uint8_t* out, int outW, int outH, int pitch,
                  const Viewport& v, PixelLayout layout, bool bars) {
    // Each output pixel is a 32-bit word with the three channels at the layout's shifts and the
    // layout's alpha OR'd in.
    auto row = [&](int y) { return reinterpret_cast<uint32_t*>(out + static_cast<ptrdiff_t>(y) * pitch); };
    auto pixel = [&](const uint8_t* p) {
        return layout.alpha | uint32_t{p[0]} << layout.rShift | uint32_t{p[1]} << layout.gShift |
               uint32_t{p[2]} << layout.bShift;
    };
    // A viewport outside the output draws nothing of the picture; with bars the whole output turns
    // black.
    const bool fits = v.w > 0 && v.h > 0 && v.x >= 0 && v.y >= 0 && v.x + v.w <= outW && v.y + v.h <= outH;
    if (bars) {
        const uint32_t black = layout.alpha;
        for (int y = 0; y < outH; ++y) {
            uint32_t* r = row(y);
            // Rows outside the viewport are black all across; rows inside get only their left and
            // right margins filled.
            if (!fits || y < v.y || y >= v.y + v.h) {
                std::fill_n(r, outW, black);
            } else {
                std::fill_n(r, v.x, black);
                std::fill_n(r + v.x + v.w, outW - v.x - v.w, black);
            }
        }
    }
    if (!fits) return;
    const int k = v.scale;
    // Exact integer scale: each source row is widened once, then copied k - 1 times below, e.g.
    // 320 x 200 at k 3 fills 960 x 600.
    if (k >= 1 && v.w == srcW * k && v.h == srcH * k) {
        const size_t bytes = static_cast<size_t>(v.w) * 4;
        for (int sy = 0; sy < srcH; ++sy) {
            const uint8_t* s = rgb + static_cast<size_t>(sy) * static_cast<size_t>(srcW) * 3;
            uint32_t* first = row(v.y + sy * k) + v.x;
            uint32_t* d = first;
            if (k == 1) {
                for (int x = 0; x < srcW; ++x, s += 3) *d++ = pixel(s);
            } else {
                for (int x = 0; x < srcW; ++x, s += 3) {
                    const uint32_t c = pixel(s);
                    for (int i = 0; i < k; ++i) *d++ = c;
                }
            }
            for (int i = 1; i < k; ++i) std::memcpy(row(v.y + sy * k + i) + v.x, first, bytes);
        }
        return;
    }
    // Smaller than the picture: the nearest source pixel for each.
    for (int y = 0; y < v.h; ++y) {
        // Integer division picks the source pixel: with srcW 320 and v.w 200, x 199 reads source
        // column 199 * 320 / 200 = 318.
        const uint8_t* s = rgb + static_cast<size_t>(y * srcH / v.h) * static_cast<size_t>(srcW) * 3;
        uint32_t* d = row(v.y + y) + v.x;
        for (int x = 0; x < v.w; ++x) d[x] = pixel(s + static_cast<size_t>(x * srcW / v.w) * 3);
    }
}

bool softwareGl(const std::string& glRenderer) {
    std::string s = glRenderer;
    // Lower-cased first, so the names match in any case; "swr " counts only at the very start.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* name : {"llvmpipe", "softpipe", "software rasterizer", "swrast"})
        if (s.find(name) != std::string::npos) return true;
    return s.rfind("swr ", 0) == 0;
}

namespace {

// 32-bit surfaces with 8 bits a component: anything else goes the
// renderer's way.
bool layoutOf(const SDL_PixelFormat* f, PixelLayout& layout) {
    if (!f || f->BytesPerPixel != 4) return false;
    // Each mask shifted down must be exactly 0xFF, e.g. an Rmask of 0x00FF0000 with Rshift 16.
    if ((f->Rmask >> f->Rshift) != 0xFF || (f->Gmask >> f->Gshift) != 0xFF || (f->Bmask >> f->Bshift) != 0xFF)
        return false;
    layout.rShift = f->Rshift;
    layout.gShift = f->Gshift;
    layout.bShift = f->Bshift;
    layout.alpha = f->Amask;
    return true;
}

}  // namespace

bool Presenter::openRenderer(std::string& error) {
    // With vsync first, then with no flags at all.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) {
        error = std::string("no renderer: ") + SDL_GetError();
        return false;
    }
    // 32 bits a pixel: what the GPU keeps; a 24-bit texture is converted by
    // the driver at every upload.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width_, height_);
    if (!texture_) {
        error = std::string("no texture: ") + SDL_GetError();
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        return false;
    }
    return true;
}

bool Presenter::open(SDL_Window* window, std::string& error) {
    close();
    window_ = window;
    const char* forced = std::getenv("VELMORAK_PRESENT");
    // Unset or empty leaves the choice to open; "renderer" makes any renderer failure final,
    // "surface" skips the renderer.
    const std::string want = forced ? forced : "";
    if (!want.empty() && want != "renderer" && want != "surface") {
        error = "VELMORAK_PRESENT is " + want + ", not renderer or surface";
        return false;
    }
    std::string why;
    if (want != "surface") {
        if (!openRenderer(error)) {
            if (want == "renderer") return false;
            why = error;
        } else {
            SDL_RendererInfo info{};
            SDL_GetRendererInfo(renderer_, &info);
            const std::string name = info.name ? info.name : "";
            std::string gl;
            // Only renderers whose name starts with "opengl" are asked for the GL renderer string,
            // through SDL's lookup of glGetString.
            if (name.rfind("opengl", 0) == 0) {
                // The renderer's context is current on this thread.
                using GetString = const unsigned char* (*)(unsigned);
                auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
                const unsigned char* s = getString ? getString(0x1F01) : nullptr;  // GL_RENDERER
                if (s) gl = reinterpret_cast<const char*>(s);
            }
            const bool software = name == "software" || softwareGl(gl);
            const bool vsync = info.flags & SDL_RENDERER_PRESENTVSYNC;
            std::string what = "renderer " + name + (gl.empty() ? "" : " on " + gl);
            // Kept when forced or not in software; otherwise its description becomes the reason
            // shown with the surface path, and it is torn down first.
            if (want == "renderer" || !software) {
                path_ = Path::Renderer;
                description_ = what + (vsync ? ", presents in step with the display" : ", presents without vsync");
                return true;
            }
            why = what + " scales in software";
            SDL_DestroyTexture(texture_);
            SDL_DestroyRenderer(renderer_);
            texture_ = nullptr;
            renderer_ = nullptr;
        }
    }
    // Without this SDL would put the window surface through a renderer again.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    PixelLayout layout;
    if (surface && layoutOf(surface->format, layout)) {
        path_ = Path::Surface;
        description_ = "own scaling into the window surface" + (why.empty() ? std::string() : " (" + why + ")");
        return true;
    }
    const std::string surfaceError = surface ? "the window surface is not 32-bit" : SDL_GetError();
    // The renderer as a last resort unless the surface was forced; a failure here overwrites
    // error, then the surface reason replaces it.
    if (want != "surface" && openRenderer(error)) {
        path_ = Path::Renderer;
        description_ = "renderer, as " + surfaceError;
        return true;
    }
    error = "no window surface: " + surfaceError;
    return false;
}

void Presenter::close() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    path_ = Path::None;
    // fresh_ false makes the next surface present redraw the bars over the whole surface.
    fresh_ = false;
    lastSurface_ = nullptr;
}

void Presenter::present(const uint8_t* rgb) {
    if (path_ == Path::Renderer) presentRenderer(rgb);
    if (path_ == Path::Surface) presentSurface(rgb);
}

void Presenter::presentRenderer(const uint8_t* rgb) {
    void* pixels = nullptr;
    int pitch = 0;
    // A texture that cannot be locked drops this frame.
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
    // A 1:1 copy into the texture with a default PixelLayout and no bars; the renderer then scales
    // it into the fitted rectangle, the black clear making the bars.
    scalePicture(rgb, width_, height_, static_cast<uint8_t*>(pixels), width_, height_, pitch,
                 Viewport{0, 0, width_, height_, 1}, PixelLayout{}, false);
    SDL_UnlockTexture(texture_);
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    Viewport v = fitViewport(ow, oh, width_, height_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_Rect dst{v.x, v.y, v.w, v.h};
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    SDL_RenderPresent(renderer_);
    fresh_ = true;
}

void Presenter::presentSurface(const uint8_t* rgb) {
    SDL_Surface* s = SDL_GetWindowSurface(window_);  // a new one after a resize
    PixelLayout layout;
    if (!s || !layoutOf(s->format, layout)) return;
    // A full redraw on the first frame after open, on a new surface, or when its size changes;
    // otherwise only the picture is redrawn.
    const bool whole = !fresh_ || s != lastSurface_ || s->w != lastW_ || s->h != lastH_;
    Viewport v = fitViewport(s->w, s->h, width_, height_);
    scalePicture(rgb, width_, height_, static_cast<uint8_t*>(s->pixels), s->w, s->h, s->pitch, v, layout, whole);
    // The bars stay black in the surface: only the picture goes out again.
    SDL_Rect r{v.x, v.y, v.w, v.h};
    // An empty viewport sends the whole surface rather than an empty rectangle.
    if (whole || v.w <= 0 || v.h <= 0)
        SDL_UpdateWindowSurface(window_);
    else
        SDL_UpdateWindowSurfaceRects(window_, &r, 1);
    fresh_ = true;
    lastSurface_ = s;
    lastW_ = s->w;
    lastH_ = s->h;
}

}  // namespace host
