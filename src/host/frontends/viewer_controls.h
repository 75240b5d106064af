// A viewer's controls, the same in the window and in the browser page: pause,
// next and previous order, restart.  They sit between the machine and the
// front end and never reach the show.
//
// The show cannot seek.  A jump forward lets the machine run on unseen and
// unheard until the next order begins; a jump back (and Home) is a fresh run
// from the start, in virtual time and unseen up to the start of the order
// asked for, as --from does: the host starts it (RestartRequest).  The page
// starts it from its latest copy of a run before that point instead.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "host/machine/machine.h"

namespace host {

enum class ViewerAction { None, TogglePause, NextOrder, PreviousOrder, Restart, ToggleOverlay };

class ViewerControls : public FrontEnd {
public:
    explicit ViewerControls(FrontEnd& next) : next_(next) {}

    void onFrame(const VideoFrame& frame) override;
    // While skipping, only the frame that ends the skip is scanned out.
    bool wantsPicture(const VideoFrame& frame) const override {
        return (!skipping() || endsSkip(frame)) && next_.wantsPicture(frame);
    }
    void onAudio(const int16_t* stereo, size_t frames) override;
    void onExit(int code) override { next_.onExit(code); }

    // A fresh run from the start, unseen up to `fromSeconds` of show time,
    // which is the first frame of `order` in a run on the same clock (the
    // page's); a window's run names the order itself (`order` < 0: none).
    struct RestartRequest {
        double fromSeconds = 0;
        int order = -1;
    };
    // Carries out an action.  A jump back or a restart cannot happen inside
    // this run: it comes back as a request for the host to start a new one.
    std::optional<RestartRequest> apply(ViewerAction action);
    // To the start of `order`: forward by running on unseen, back (or to the
    // current order's own start) by a fresh run.
    std::optional<RestartRequest> jumpToOrder(int order);

    bool paused() const { return paused_; }
    void setPaused(bool paused) { paused_ = paused; }
    // While skipping, nothing is shown or heard and the machine should run
    // as fast as it can (virtual time).
    bool skipping() const { return skipTo_ >= 0; }
    // Drops a skip under way without ending it (a run restored from a
    // snapshot taken while skipping seeks instead).
    void cancelSkip() { skipTo_ = -1; }
    // Called when a skip ends (the window goes back to the wall clock).
    void onSkipEnd(std::function<void()> callback) { onSkipEnd_ = std::move(callback); }

    // The order of the last frame seen (shown or skipped); -1 before any.
    int currentOrder() const { return order_; }
    // Emulated time at which an order's first frame came, if it has come.  A
    // run always starts at the beginning, so every order before the current
    // one has come (seen or not).
    std::optional<Time> orderStart(int order) const;
    const std::map<int, Time>& orderStarts() const { return starts_; }

    // Longest stretch a jump forward runs unseen in one order before it gives
    // up (the end scroller loops without a next order).
    static constexpr Time kSkipLimit = 60 * kNsPerSecond;

private:
    // Whether `frame`, coming next, ends the current skip (see onFrame).
    bool endsSkip(const VideoFrame& frame) const;

    FrontEnd& next_;
    bool paused_ = false;
    int order_ = -1;
    int skipTo_ = -1;
    Time skipStartedAt_ = 0;
    Time lastFrameTime_ = 0;
    std::map<int, Time> starts_;
    std::function<void()> onSkipEnd_;
};

}  // namespace host
