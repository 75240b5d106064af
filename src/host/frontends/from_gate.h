// --from S, --from-order N: the show runs from its start in virtual time,
// unseen and unheard, and the front end behind the gate sees it only from the
// first frame at or after S seconds of emulated time and, with an order, of
// that order or a later one.  Nothing in the show seeks.
#pragma once

#include "host/machine/machine.h"

namespace host {

class FromGate : public FrontEnd {
public:
    // `realTimeAfter`: switch the machine to the wall clock at the crossing
    // (the window); a capture stays in virtual time.
    // `order` < 0: no condition on the order.
    FromGate(Machine& machine, Time from, FrontEnd& next, bool realTimeAfter, int order = -1)
        : machine_(machine), from_(from), order_(order), next_(next), realTimeAfter_(realTimeAfter) {}

    void onFrame(const VideoFrame& frame) override {
        if (!open_) {
            if (!reached(frame)) return;
            open_ = true;
            if (realTimeAfter_) machine_.setRealTime(true);
        }
        next_.onFrame(frame);
    }
    bool wantsPicture(const VideoFrame& frame) const override {
        return (open_ || reached(frame)) && next_.wantsPicture(frame);
    }
    // Sound arrives before the frame it leads up to: what comes before the
    // first frame passed through has no picture and stays out.
    void onAudio(const int16_t* stereo, size_t frames) override {
        if (open_) next_.onAudio(stereo, frames);
    }
    void onExit(int code) override { next_.onExit(code); }
    bool failed() const override { return next_.failed(); }
    int clockPpm() const override { return open_ ? next_.clockPpm() : 0; }

    bool open() const { return open_; }
    // Everything passes from here on.
    void openNow() { open_ = true; }
    // Closed again until `from` (the page seeks a run restored from a snapshot
    // this way).
    void closeUntil(Time from) {
        from_ = from;
        order_ = -1;
        open_ = false;
    }

private:
    // An order is a deterministic point of the show; a show time is one only
    // between runs on the same clock (a window's run loads in less emulated
    // time than a virtual one).
    bool reached(const VideoFrame& frame) const {
        if (frame.time < from_) return false;
        return order_ < 0 || (frame.hasStep && static_cast<int>(frame.step.order) >= order_);
    }

    Machine& machine_;
    Time from_;
    int order_;
    FrontEnd& next_;
    bool realTimeAfter_;
    bool open_ = false;
};

}  // namespace host
