// The page's sound card output: plays the 44 100 Hz stereo the emulated cards
// made (16-bit, interleaved), in order, and tells the page how far it has
// played (the clock that paces the show).  A message {epoch} starts a fresh
// run: what is queued goes.
class VelmorakAudio extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];
    this.offset = 0;        // samples of queue[0] already played (interleaved)
    this.consumed = 0;      // stereo frames played in this epoch
    this.underruns = 0;
    this.epoch = 0;
    this.quanta = 0;
    this.port.onmessage = (e) => {
      const m = e.data;
      if (m.epoch !== undefined && m.epoch !== this.epoch) {
        this.epoch = m.epoch;
        this.queue = [];
        this.offset = 0;
        this.consumed = 0;
        this.report();
      }
      if (m.samples) this.queue.push(m.samples);
    };
  }

  process(inputs, outputs) {
    const left = outputs[0][0], right = outputs[0][1] || outputs[0][0];
    let played = 0;
    for (let i = 0; i < left.length; i++) {
      if (!this.queue.length) break;
      const chunk = this.queue[0];
      left[i] = chunk[this.offset] / 32768;
      right[i] = chunk[this.offset + 1] / 32768;
      this.offset += 2;
      played++;
      if (this.offset >= chunk.length) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    if (played < left.length) {
      left.fill(0, played);
      right.fill(0, played);
      if (this.consumed > 0) this.underruns++;
    }
    this.consumed += played;
    // About every 46 ms, and at once for a new run: where playback stands,
    // and when.  The page moves it on by the audio clock in between, so the
    // reports only need to catch under-runs (each one wakes the page).
    if (++this.quanta % 16 === 0) this.report();
    return true;
  }

  report() {
    this.port.postMessage({epoch: this.epoch, consumed: this.consumed, time: currentTime, underruns: this.underruns});
  }
}

registerProcessor('velmorak-audio', VelmorakAudio);
