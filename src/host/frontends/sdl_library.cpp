/*
 * Resolves SDL 2 at run time. load() opens the shared library and looks up each function listed in
 * sdl_functions.inc into a local table, and copies it into the table api() returns only when every
 * lookup succeeds. The web build links SDL directly, and load() reports success there without
 * filling the table.
 */
#include "host/frontends/sdl_library.h"

#include <dlfcn.h>

namespace host::sdl {

namespace {
Api g_api;
bool g_loaded = false;
std::string g_error;
}  // namespace

bool load(std::string* why) {
#ifdef __EMSCRIPTEN__
    (void)why;
    return true;  // linked in
#else
    // A non-empty g_error means an earlier attempt failed: later calls repeat that reason instead
    // of trying again.
    if (!g_loaded && g_error.empty()) {
        void* lib = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* e = ::dlerror();
            g_error = std::string("cannot load SDL 2 (libsdl2-2.0-0): ") + (e ? e : "not found");
        } else {
            Api api;
            bool complete = true;
#define VELMORAK_SDL(name)                                                                         \
    api.name##_ = reinterpret_cast<decltype(api.name##_)>(::dlsym(lib, #name));                    \
    if (!api.name##_ && complete) {                                                                \
        complete = false;                                                                          \
        g_error = "the SDL 2 library here has no " #name " (SDL 2.0.18 or later is needed)";       \
    }
#include "host/frontends/sdl_functions.inc"
#undef VELMORAK_SDL
            // A partly resolved table is never published, so api() holds either all pointers or
            // none.
            if (complete) {
                g_api = api;
                g_loaded = true;
            } else {
                ::dlclose(lib);
            }
        }
    }
    if (!g_loaded && why) *why = g_error;
    return g_loaded;
#endif
}

const Api& api() { return g_api; }

}  // namespace host::sdl
