/*
 * Sits between the machine and the next front end, passing frames and audio on while following
 * which order is playing and when each order first came. A jump forward sets skipTo_, and frames
 * and audio are dropped until a frame reaches that order or kSkipLimit runs out. A jump back or a
 * restart is not done here: it is returned as a RestartRequest.
 */
#include "host/frontends/viewer_controls.h"

namespace host {

bool ViewerControls::endsSkip(const VideoFrame& frame) const {
    // endsSkip is called before onFrame updates order_, so order_ is still the previous frame's
    // order here, and a change of order can be seen.
    const bool newOrder = frame.hasStep && static_cast<int>(frame.step.order) != order_;
    const int order = frame.hasStep ? static_cast<int>(frame.step.order) : order_;
    // A jump over several orders goes on: each new order starts the clock anew.
    const Time startedAt = newOrder ? frame.time : skipStartedAt_;
    // With skipTo_ 5, frames of order 3 and 4 go on skipping and the first frame of order 5 ends
    // it. An order 4 that loops ends the skip 60 s after its own first frame.
    return order >= skipTo_ || frame.time - startedAt >= kSkipLimit;
}

void ViewerControls::onFrame(const VideoFrame& frame) {
    const bool skipEnds = skipping() && endsSkip(frame);
    lastFrameTime_ = frame.time;
    if (frame.hasStep) {
        const int order = static_cast<int>(frame.step.order);
        if (order != order_) {
            // Only an order's first arrival is recorded; a later return to the same order keeps
            // the earlier time.
            if (!starts_.count(order)) starts_[order] = frame.time;
            skipStartedAt_ = frame.time;
        }
        order_ = order;
    }
    if (skipping()) {
        // Frames inside a skip stop here; the frame that ends it clears skipTo_, calls the
        // callback and is passed on.
        if (!skipEnds) return;
        skipTo_ = -1;
        if (onSkipEnd_) onSkipEnd_();
    }
    next_.onFrame(frame);
}

void ViewerControls::onAudio(const int16_t* stereo, size_t frames) {
    if (!skipping()) next_.onAudio(stereo, frames);
}

std::optional<Time> ViewerControls::orderStart(int order) const {
    auto it = starts_.find(order);
    if (it == starts_.end()) return std::nullopt;
    return it->second;
}

std::optional<ViewerControls::RestartRequest> ViewerControls::jumpToOrder(int order) {
    // Forward needs at least one order seen and no skip already running; otherwise the request is
    // dropped without a restart.
    if (order > order_) {
        if (order_ >= 0 && !skipping()) {
            skipTo_ = order;
            skipStartedAt_ = lastFrameTime_;
            paused_ = false;
        }
        return std::nullopt;
    }
    paused_ = false;
    // Every order before the current one has come in this run.
    const std::optional<Time> start = order > 0 ? orderStart(order) : std::nullopt;
    return RestartRequest{static_cast<double>(start.value_or(0)) / kNsPerSecond, order > 0 ? order : -1};
}

std::optional<ViewerControls::RestartRequest> ViewerControls::apply(ViewerAction action) {
    switch (action) {
    case ViewerAction::TogglePause:
        paused_ = !paused_;
        return std::nullopt;
    case ViewerAction::NextOrder:
        return jumpToOrder(order_ + 1);
    case ViewerAction::PreviousOrder:
        return jumpToOrder(order_ - 1);
    case ViewerAction::Restart:
        paused_ = false;
        return RestartRequest{0};
    case ViewerAction::ToggleOverlay:
    case ViewerAction::None:
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace host
