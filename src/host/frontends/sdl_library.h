// SDL is loaded when a window opens, not when the program starts: a headless
// run or a capture never maps SDL and the forty-odd libraries behind it
// (4 MB resident).  A file that includes this after <SDL.h> calls SDL
// through pointers that sdl::load() fills; sdl_functions.inc lists them, and
// a function missing there is a link error, not a silent fault.
#pragma once

#include <SDL.h>

#include <string>

namespace host::sdl {

// Holds one pointer per function in sdl_functions.inc, each typed by decltype from the declaration
// in <SDL.h>, so a mismatched signature fails to compile. Every pointer stays null until load()
// succeeds.
struct Api {
#define VELMORAK_SDL(name) decltype(&::name) name##_ = nullptr;
#include "host/frontends/sdl_functions.inc"
#undef VELMORAK_SDL
};

// Loads the SDL library once; false with the reason in `why` when it cannot.
bool load(std::string* why = nullptr);
// Precondition for every call through the macros below: load() must have returned true, since
// before that each pointer in the table is null.
const Api& api();

}  // namespace host::sdl

#ifndef __EMSCRIPTEN__
// Outside the web build each SDL name below becomes a read of its table member, so SDL_Init(flags)
// expands to (::host::sdl::api().SDL_Init_)(flags). Because <SDL.h> is included first, its
// declarations keep their real names and only later uses are redirected.
#define SDL_Init (::host::sdl::api().SDL_Init_)
#define SDL_InitSubSystem (::host::sdl::api().SDL_InitSubSystem_)
#define SDL_QuitSubSystem (::host::sdl::api().SDL_QuitSubSystem_)
#define SDL_Quit (::host::sdl::api().SDL_Quit_)
#define SDL_WasInit (::host::sdl::api().SDL_WasInit_)
// SDL_GetError goes through the table as well, so even the reason for a failed SDL call needs the
// library loaded first.
#define SDL_GetError (::host::sdl::api().SDL_GetError_)
#define SDL_SetHint (::host::sdl::api().SDL_SetHint_)
#define SDL_GetHint (::host::sdl::api().SDL_GetHint_)
#define SDL_Delay (::host::sdl::api().SDL_Delay_)
#define SDL_GetTicks (::host::sdl::api().SDL_GetTicks_)
#define SDL_GetTicks64 (::host::sdl::api().SDL_GetTicks64_)
#define SDL_GetPerformanceCounter (::host::sdl::api().SDL_GetPerformanceCounter_)
#define SDL_GetPerformanceFrequency (::host::sdl::api().SDL_GetPerformanceFrequency_)
#define SDL_GetCurrentVideoDriver (::host::sdl::api().SDL_GetCurrentVideoDriver_)
#define SDL_GetNumVideoDisplays (::host::sdl::api().SDL_GetNumVideoDisplays_)
#define SDL_GetDesktopDisplayMode (::host::sdl::api().SDL_GetDesktopDisplayMode_)
#define SDL_GetCurrentDisplayMode (::host::sdl::api().SDL_GetCurrentDisplayMode_)
#define SDL_GetWindowDisplayIndex (::host::sdl::api().SDL_GetWindowDisplayIndex_)
#define SDL_GetWindowDisplayMode (::host::sdl::api().SDL_GetWindowDisplayMode_)
// Window calls, including the window surface pair used when pixels are scaled on the CPU and
// handed to the display server.
#define SDL_CreateWindow (::host::sdl::api().SDL_CreateWindow_)
#define SDL_DestroyWindow (::host::sdl::api().SDL_DestroyWindow_)
#define SDL_ShowWindow (::host::sdl::api().SDL_ShowWindow_)
#define SDL_RaiseWindow (::host::sdl::api().SDL_RaiseWindow_)
#define SDL_SetWindowMinimumSize (::host::sdl::api().SDL_SetWindowMinimumSize_)
#define SDL_SetWindowFullscreen (::host::sdl::api().SDL_SetWindowFullscreen_)
#define SDL_GetWindowFlags (::host::sdl::api().SDL_GetWindowFlags_)
#define SDL_GetWindowSize (::host::sdl::api().SDL_GetWindowSize_)
#define SDL_SetWindowSize (::host::sdl::api().SDL_SetWindowSize_)
#define SDL_SetWindowTitle (::host::sdl::api().SDL_SetWindowTitle_)
#define SDL_GetWindowSurface (::host::sdl::api().SDL_GetWindowSurface_)
#define SDL_UpdateWindowSurface (::host::sdl::api().SDL_UpdateWindowSurface_)
#define SDL_UpdateWindowSurfaceRects (::host::sdl::api().SDL_UpdateWindowSurfaceRects_)
// SDL_GL_GetProcAddress gives OpenGL functions without linking OpenGL, for example to read the
// renderer string that tells a software rasteriser apart.
#define SDL_GL_GetProcAddress (::host::sdl::api().SDL_GL_GetProcAddress_)
// Renderer and texture calls used on the path where the GPU scales a streaming texture and
// presents it in step with the display.
#define SDL_CreateRenderer (::host::sdl::api().SDL_CreateRenderer_)
#define SDL_DestroyRenderer (::host::sdl::api().SDL_DestroyRenderer_)
#define SDL_GetRendererInfo (::host::sdl::api().SDL_GetRendererInfo_)
#define SDL_GetRendererOutputSize (::host::sdl::api().SDL_GetRendererOutputSize_)
#define SDL_SetRenderDrawColor (::host::sdl::api().SDL_SetRenderDrawColor_)
#define SDL_RenderClear (::host::sdl::api().SDL_RenderClear_)
#define SDL_RenderCopy (::host::sdl::api().SDL_RenderCopy_)
#define SDL_RenderPresent (::host::sdl::api().SDL_RenderPresent_)
#define SDL_RenderSetVSync (::host::sdl::api().SDL_RenderSetVSync_)
#define SDL_RenderSetLogicalSize (::host::sdl::api().SDL_RenderSetLogicalSize_)
#define SDL_RenderSetIntegerScale (::host::sdl::api().SDL_RenderSetIntegerScale_)
#define SDL_CreateTexture (::host::sdl::api().SDL_CreateTexture_)
#define SDL_DestroyTexture (::host::sdl::api().SDL_DestroyTexture_)
#define SDL_UpdateTexture (::host::sdl::api().SDL_UpdateTexture_)
#define SDL_LockTexture (::host::sdl::api().SDL_LockTexture_)
#define SDL_UnlockTexture (::host::sdl::api().SDL_UnlockTexture_)
// Event calls: polling, waiting with a timeout, and pushing events back into the queue.
#define SDL_PollEvent (::host::sdl::api().SDL_PollEvent_)
#define SDL_WaitEventTimeout (::host::sdl::api().SDL_WaitEventTimeout_)
#define SDL_PushEvent (::host::sdl::api().SDL_PushEvent_)
#define SDL_GetModState (::host::sdl::api().SDL_GetModState_)
#define SDL_GetKeyName (::host::sdl::api().SDL_GetKeyName_)
// Audio device calls. Lock and Unlock keep the device's callback from running while shared data
// changes.
#define SDL_OpenAudioDevice (::host::sdl::api().SDL_OpenAudioDevice_)
#define SDL_CloseAudioDevice (::host::sdl::api().SDL_CloseAudioDevice_)
#define SDL_PauseAudioDevice (::host::sdl::api().SDL_PauseAudioDevice_)
#define SDL_GetAudioDeviceStatus (::host::sdl::api().SDL_GetAudioDeviceStatus_)
#define SDL_LockAudioDevice (::host::sdl::api().SDL_LockAudioDevice_)
#define SDL_UnlockAudioDevice (::host::sdl::api().SDL_UnlockAudioDevice_)
// Queued audio pushes samples from the caller's thread instead of a callback; GetQueuedAudioSize
// tells how far playback lags behind.
#define SDL_QueueAudio (::host::sdl::api().SDL_QueueAudio_)
#define SDL_GetQueuedAudioSize (::host::sdl::api().SDL_GetQueuedAudioSize_)
#define SDL_ClearQueuedAudio (::host::sdl::api().SDL_ClearQueuedAudio_)
#define SDL_GetCurrentAudioDriver (::host::sdl::api().SDL_GetCurrentAudioDriver_)
// An audio stream converts rate and format between what is put in and what is taken out; Flush
// makes the samples it still holds available.
#define SDL_NewAudioStream (::host::sdl::api().SDL_NewAudioStream_)
#define SDL_AudioStreamPut (::host::sdl::api().SDL_AudioStreamPut_)
#define SDL_AudioStreamGet (::host::sdl::api().SDL_AudioStreamGet_)
#define SDL_AudioStreamAvailable (::host::sdl::api().SDL_AudioStreamAvailable_)
#define SDL_AudioStreamFlush (::host::sdl::api().SDL_AudioStreamFlush_)
#define SDL_AudioStreamClear (::host::sdl::api().SDL_AudioStreamClear_)
#define SDL_FreeAudioStream (::host::sdl::api().SDL_FreeAudioStream_)
#endif
