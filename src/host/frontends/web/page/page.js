// The page around the show: loads the program and the archive, starts a run
// with the card chosen, plays its frames on the canvas and its sound through
// an AudioWorklet, and turns keys and buttons into the viewer's controls.
//
// URL parameters: card=1|2 with autostart=1 starts without the start screen;
// from=S starts at S seconds of show time; latency=interactive asks the
// browser for its default sound buffer instead of the shortest one;
// test=S runs the first S seconds in virtual time as fast as the machine can
// and publishes SHA-256 hashes of every frame (RGB) and of the sound (16-bit
// PCM) in window.velmorakTest, to compare with the native build's output;
// with seek=T it then jumps back to T as a viewer's jump back does (from the
// latest snapshot before T, snapshotEvery=MS apart) and publishes that run's
// instead, to compare with the plain run's last frames and sound.
'use strict';

const RATE = 44100;
const params = new URLSearchParams(location.search);
const testSeconds = params.has('test') ? Number(params.get('test')) : 0;
const testSeek = testSeconds && params.has('seek') ? Number(params.get('seek')) : 0;
const $ = (id) => document.getElementById(id);
const canvas = $('screen');
// Desynchronized: the canvas goes to the screen without waiting for the rest
// of the page to be composited (less of the browser's work a frame).
const ctx2d = canvas.getContext('2d', {alpha: false, desynchronized: true});

// Host actions as the program numbers them (web_front_end.cpp).
const ACT = {pause: 1, next: 2, previous: 3, restart: 4, overlay: 5, toOrder: 1000, newRunAtOrder: 2000};

const state = {
  wasm: null,          // compiled once, instantiated for every run
  archive: null,       // velmorak.dat
  card: '1',
  audio: null,         // {ctx, node}
  run: null,           // the current run's bridge
  epoch: 0,
  paused: false,
  ended: false,
  orders: new Map(),   // order -> scene name, as the runs have shown them
  jumpingTo: -1,       // the order a jump forward is on its way to
  orderStarts: new Map(),  // order -> show time (ms) of its first frame
  snapshots: [],       // copies of runs, {card, timeMs, snap}, by time
  snapshotBases: new Map(),  // card -> the whole copy later copies are kept against
  loadStart: 0,
  firstFrameMs: -1,    // archive arrival to first frame on the canvas
  archiveAt: 0,
};
window.velmorakPage = state;

// --- console panel ---------------------------------------------------------
const consoleEl = $('console');
let consoleText = '';
function print(line) {
  consoleText += line + '\n';
  if (consoleText.length > 20000) consoleText = consoleText.slice(-16000);
  consoleEl.textContent = consoleText;
  consoleEl.scrollTop = consoleEl.scrollHeight;
}

// --- picture -----------------------------------------------------------------
function layout() {
  const stage = $('stage');
  const w = stage.clientWidth, h = stage.clientHeight;
  let k = Math.floor(Math.min(w / 320, h / 240));
  let cw, ch;
  if (k >= 1) { cw = 320 * k; ch = 240 * k; }
  else { const f = Math.min(w / 320, h / 240); cw = 320 * f; ch = 240 * f; }
  canvas.style.width = cw + 'px';
  canvas.style.height = ch + 'px';
  canvas.style.left = Math.floor((w - cw) / 2) + 'px';
  canvas.style.top = Math.floor((h - ch) / 2) + 'px';
}
window.addEventListener('resize', layout);
document.addEventListener('fullscreenchange', layout);

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else $('stage').requestFullscreen().catch(() => {});
}

// --- sound ---------------------------------------------------------------------
async function openAudio() {
  if (state.audio) return state.audio;
  try {
    // One render quantum: the shortest buffer the browser will give (Chromium
    // rounds any larger hint up to its default of about 10 ms plus a longer
    // output estimate).  latency=interactive in the URL asks for the default.
    const hint = params.get('latency') === 'interactive' ? 'interactive' : 128 / RATE;
    const ctx = new AudioContext({sampleRate: RATE, latencyHint: hint});
    await ctx.audioWorklet.addModule('audio.js');
    const node = new AudioWorkletNode(ctx, 'velmorak-audio', {numberOfInputs: 0, outputChannelCount: [2]});
    node.connect(ctx.destination);
    state.audio = {ctx, node, report: null};
    node.port.onmessage = (e) => {
      if (e.data.epoch === state.epoch) state.audio.report = e.data;
    };
    await ctx.resume();
  } catch (err) {
    print('(no sound: ' + err + ')');
    state.audio = null;
  }
  return state.audio;
}

// How many stereo frames of this run the listener has been played.  With a
// running AudioContext that is the worklet's count, moved on by the audio
// clock since its last report; without one, the wall clock stands in.
function makeClock(run) {
  let wallPlayed = 0, wallLast = performance.now();
  return () => {
    const a = state.audio;
    if (a && a.ctx.state === 'running' && !testSeconds) {
      const r = a.report;
      if (!r || r.epoch !== run.epoch) return run.unsent;
      const est = Math.min(run.unsent + r.consumed + Math.max(0, a.ctx.currentTime - r.time) * RATE, run.pushed);
      // The wall clock takes over from here while the context is suspended
      // or resuming (a pause): from a stale count it would put the show
      // seconds ahead of its listener, and the show would wait that long.
      wallPlayed = est;
      wallLast = performance.now();
      return est;
    }
    if (!run.frameSeen) wallPlayed = run.pushed;
    const now = performance.now();
    if (!state.paused) wallPlayed = Math.min(run.pushed, wallPlayed + (now - wallLast) * RATE / 1000);
    wallLast = now;
    return wallPlayed;
  };
}

// Read once, when the worklet has first reported (the output stream is then
// open).  Firefox asks the sound server for outputLatency under a lock its
// audio thread also takes: read each animation frame it blocked the page for
// good now and then, and even the one read did in 3 of 8 starts on a busy
// machine (with PulseAudio).  There the base latency has to do.
const outputLatencyBlocks = navigator.userAgent.includes('Firefox/');
function outputLatencyFrames() {
  const a = state.audio;
  if (!a || a.ctx.state !== 'running') return 0;
  if (a.latency === undefined) {
    if (!a.report) return 0;
    const output = outputLatencyBlocks ? 0 : a.ctx.outputLatency || 0;
    a.latency = ((a.ctx.baseLatency || 0) + output) * RATE;
  }
  return a.latency;
}

// --- a run ---------------------------------------------------------------------
// A fresh instance of the program (not started): its own memory, so every run
// begins from a cold PC.
function newModule() {
  const module = {
    noInitialRun: true,
    onPrint: () => {},
    print: (t) => module.onPrint(t),
    printErr: (t) => module.onPrint(t),
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(state.wasm, imports).then((inst) => receive(inst));
      return {};
    },
  };
  module.ready = createVelmorak(module).then(() => {
    if (state.archive) { module.FS.writeFile('/velmorak.dat', state.archive); module.archiveWritten = true; }
  });
  return module;
}

// --- snapshots ---------------------------------------------------------------------
// Now and then a run lets the page copy it (its whole memory) while it waits;
// a jump back (or forward past a copy) then restores the latest copy before
// the point into a fresh instance and runs on unseen from there, instead of
// from the show's start (or from where the run is).
// The show is deterministic, so every run of a card passes the same states:
// one copy per stretch of show time serves them all.
const SNAPSHOT_EVERY_MS = Number(params.get('snapshotEvery')) > 0 ? Number(params.get('snapshotEvery')) : 20000;

// The end scroller plays on for as long as nobody presses Esc: copies stop
// after some minutes of show time (every order has begun long before).
const SNAPSHOTS_MAX = 40;

// When a run at `timeMs` should next offer a copy: `timeMs` itself if its
// stretch has none yet, else the start of the next stretch without one.
function snapshotDue(timeMs) {
  const kept = state.snapshots.filter((s) => s.card === state.card);
  if (kept.length >= SNAPSHOTS_MAX) return Infinity;
  let slot = Math.floor(timeMs / SNAPSHOT_EVERY_MS);
  if (!kept.some((s) => s.slot === slot)) return timeMs;
  while (kept.some((s) => s.slot === slot)) slot++;
  return slot * SNAPSHOT_EVERY_MS;
}

// A copy is kept as the 16 KB blocks of memory that differ from a whole copy
// of the card's (most of the memory, the show's data and tables, does not
// change once loaded): some hundreds of KB each.  The first copy, and any copy
// that differs from that in more than a quarter of its blocks (one taken
// before the show had loaded, in a run that started unseen), is kept whole
// and serves the copies after it.
const SNAPSHOT_BLOCK = 16384;
function keepSnapshot(timeMs, snap) {
  const started = performance.now();
  const now = snap.memory;
  const base = state.snapshotBases.get(state.card);
  let blocks = null;
  if (base) {
    blocks = [];
    const b32 = new Int32Array(base.buffer, 0, base.length >> 2);
    const n32 = new Int32Array(now.buffer, now.byteOffset, now.length >> 2);
    for (let at = 0; at < now.length && blocks.length * 4 <= now.length / SNAPSHOT_BLOCK; at += SNAPSHOT_BLOCK) {
      const end = Math.min(at + SNAPSHOT_BLOCK, now.length);
      let same = end <= base.length && (end & 3) === 0;
      for (let i = at >> 2, e = end >> 2; same && i < e; i++) same = b32[i] === n32[i];
      if (!same) blocks.push({at, bytes: now.slice(at, end)});
    }
    if (blocks.length * 4 > now.length / SNAPSHOT_BLOCK) blocks = null;
  }
  if (blocks) {
    snap.memory = {base, length: now.length, blocks};
  } else {
    snap.memory = now.slice();
    state.snapshotBases.set(state.card, snap.memory);
  }
  state.snapshots.push({card: state.card, slot: Math.floor(timeMs / SNAPSHOT_EVERY_MS), timeMs, snap,
                        tookMs: performance.now() - started});
  state.snapshots.sort((a, b) => a.timeMs - b.timeMs);
}

function snapshotBefore(timeMs) {
  let best = null;
  for (const s of state.snapshots) if (s.card === state.card && s.timeMs < timeMs) best = s;
  return best;
}

// A fresh run's arguments: the card, and where the viewer starts watching.
function runArgs(fromSeconds) {
  const args = testSeconds ? ['--headless', '--seconds', String(testSeconds)] : [];
  if (fromSeconds > 0) args.push('--from', fromSeconds.toFixed(9));
  args.push(state.card);
  return args;
}

function startRun(args, prepared = null, restore = null) {
  const run = {
    epoch: ++state.epoch,
    pushed: 0,
    unsent: 0,          // sound before the first frame (loading): counted as played, not sent
    frameSeen: false,
    frames: [],         // waiting for their time: {at, rgb, w, h, info}
    keys: [],
    actions: [],
    lastOrder: -1,
    received: 0,        // frames the run has sent the page
    restored: restore ? restore.snapshot.timeMs : -1,
    dead: false,
    info: null,
    test: testSeconds ? {frames: [], pcm: [], pending: []} : null,
  };
  run.played = makeClock(run);
  if (state.run) state.run.dead = true;
  state.run = run;
  state.shown = null;
  state.ended = false;
  if (state.audio) state.audio.node.port.postMessage({epoch: run.epoch});

  const vm = {
    frame(ptr, w, h, number, timeMs, order, row, effect, ticks, hasStep) {
      if (run.dead) return;
      run.received++;
      const info = {number, timeMs, order, row, effect, ticks};
      if (hasStep && order >= 0 && !state.orders.has(order)) noteOrder(order, effect);
      // An order's start: its first frame, seen as the order changes (or
      // at its first row, where a run begins at it).
      if (hasStep && order >= 0 && !state.orderStarts.has(order) &&
          (row === 0 || (run.lastOrder >= 0 && run.lastOrder !== order))) state.orderStarts.set(order, timeMs);
      if (hasStep) run.lastOrder = order;
      if (!run.frameSeen) run.firstFrameAt = performance.now();
      run.frameSeen = true;
      const rgb = run.module.HEAPU8.subarray(ptr, ptr + w * h * 3);
      if (run.test) { testFrame(run, rgb, w, h, info); return; }
      // A plain copy into a pooled buffer (no allocation a frame); only the
      // frames that reach the screen are turned into RGBA.
      let copy = rgbPool.pop();
      if (!copy || copy.length !== rgb.length) copy = new Uint8Array(rgb.length);
      copy.set(rgb);
      run.frames.push({at: run.pushed, rgb: copy, w, h, info});
      if (run.frames.length > 16) rgbPool.push(run.frames.shift().rgb);
    },
    audio(ptr, frames) {
      if (run.dead) return;
      const src = run.module.HEAP16.subarray(ptr >> 1, (ptr >> 1) + frames * 2);
      run.pushed += frames;
      if (run.test) { run.test.pcm.push(new Int16Array(src)); return; }
      if (!state.audio) return;
      // Before the first picture the machine is loading: nobody waits for
      // that silence.
      if (!run.frameSeen) { run.unsent += frames; return; }
      // A copy goes to the worklet, which scales it to floats as it plays.
      const f = src.slice();
      state.audio.node.port.postMessage({epoch: run.epoch, samples: f}, [f.buffer]);
    },
    ahead() { return run.dead ? 0 : run.pushed - run.played(); },
    yieldToPage() { return new Promise((resolve) => { yielded.push(resolve); yieldChannel.port2.postMessage(0); }); },
    nextAction() { return run.actions.length ? run.actions.shift() : 0; },
    nextKey() { return run.keys.length ? run.keys.shift() : -1; },
    paused(p) { setPaused(!!p); },
    exit(code) { if (!run.dead) runEnded(run, code); },
    // A run that skipped to its point never saw the orders before it: the
    // page knows where they start from the runs that did.
    restart(fromSeconds, order) {
      if (run.dead) return;
      setPaused(false);  // a jump plays on, as in the window
      if (fromSeconds <= 0 && order > 0 && state.orderStarts.has(order)) fromSeconds = state.orderStarts.get(order) / 1000;
      const snapshot = fromSeconds > 0 ? snapshotBefore(fromSeconds * 1000) : null;
      if (snapshot) { startRun(null, null, {snapshot, seekSeconds: fromSeconds}); return; }
      startRun(runArgs(fromSeconds));
    },
    snapshotDue(timeMs) { return run.dead || (run.test && !testSeek) ? Infinity : snapshotDue(timeMs); },
    // Resolved in a later turn of the event loop, when the run has unwound.
    snapshotPoint(timeMs) {
      return new Promise((resolve) => {
        yielded.push(() => {
          if (!run.dead) keepSnapshot(timeMs, run.module.takeSnapshot());
          resolve(-1);
        });
        yieldChannel.port2.postMessage(0);
      });
    },
  };
  const start = (module) => {
    if (run.dead) return;
    run.module = module;
    module.vm = vm;
    module.onPrint = (t) => { if (!run.dead) print(t); };
    if (!module.archiveWritten) module.FS.writeFile('/velmorak.dat', state.archive);
    run.mainAt = performance.now();
    if (!restore) { module.callMain(args); return; }
    try {
      module.restoreSnapshot(restore.snapshot.snap, restore.seekSeconds);
    } catch (err) {
      // Not expected; the long way still gets there.
      print('(restoring a snapshot failed: ' + err + ')');
      if (run.test) { window.velmorakTest = {done: true, code: -1, error: 'restoring a snapshot failed: ' + err}; return; }
      state.snapshots = state.snapshots.filter((s) => s !== restore.snapshot);
      startRun(runArgs(restore.seekSeconds));
    }
  };
  if (prepared) {
    start(prepared);
  } else {
    const module = newModule();
    module.ready.then(() => start(module));
  }
  return run;
}

function noteOrder(order, effect) {
  state.orders.set(order, effect);
  const sel = $('scenes');
  const opts = [...state.orders.entries()].sort((a, b) => a[0] - b[0]);
  sel.innerHTML = '<option value="">scene ...</option>' +
    opts.map(([o, e]) => `<option value="${o}">order ${o}: ${e}</option>`).join('');
}

function runEnded(run, code) {
  state.ended = true;
  run.dead = true;
  run.frames = [];
  if (run.test) { finishTest(run, code); return; }
  $('ended-text').textContent = consoleText.split('\n').slice(-40).join('\n');
  $('ended').classList.remove('hidden');
  canvas.style.display = 'none';
  if (document.fullscreenElement) document.exitFullscreen();
}

function setPaused(p) {
  state.paused = p;
  $('b-pause').innerHTML = p ? '&gt; play' : '|| pause';
  const a = state.audio;
  if (a) { if (p) a.ctx.suspend(); else a.ctx.resume(); }
}

const rgbPool = [];
// vm.yieldToPage: a message to the page itself comes back after what is
// waiting in the event loop, without a timer's delay.
const yieldChannel = new MessageChannel(), yielded = [];
yieldChannel.port1.onmessage = () => yielded.shift()();
let picture = null;       // the canvas's ImageData, reused
let picture32 = null;     // the same pixels as 32-bit words

// RGB to the canvas: one write of a 32-bit word a pixel, one putImageData.
const littleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
function draw(rgb, w, h) {
  if (!picture || picture.width !== w || picture.height !== h) {
    picture = new ImageData(w, h);
    picture32 = new Uint32Array(picture.data.buffer);
  }
  const d = picture32, n = w * h;
  if (littleEndian) {
    for (let p = 0, i = 0; p < n; p++, i += 3) d[p] = 0xff000000 | (rgb[i + 2] << 16) | (rgb[i + 1] << 8) | rgb[i];
  } else {
    for (let p = 0, i = 0; p < n; p++, i += 3) d[p] = (rgb[i] << 24) | (rgb[i + 1] << 16) | (rgb[i + 2] << 8) | 0xff;
  }
  ctx2d.putImageData(picture, 0, 0);
}

// --- presenting ------------------------------------------------------------------
function present() {
  requestAnimationFrame(present);
  const run = state.run;
  if (!run || run.test || !run.frames.length) return;
  const due = run.played() - outputLatencyFrames();
  let show = null;
  while (run.frames.length && run.frames[0].at <= due) {
    if (show) rgbPool.push(show.rgb);
    show = run.frames.shift();
  }
  if (!show) return;
  draw(show.rgb, show.w, show.h);
  rgbPool.push(show.rgb);
  if (canvas.style.display !== 'block') { canvas.style.display = 'block'; layout(); }
  if (state.firstFrameMs < 0) state.firstFrameMs = performance.now() - state.archiveAt;
  run.info = show.info;
  state.shown = show.info;
  if (state.jumpingTo >= 0 && show.info.order >= state.jumpingTo) state.jumpingTo = -1;
  // The status line a few times a second: each change lays the page out anew.
  const now = performance.now();
  if (state.jumpingTo < 0 && now - (state.statusAt || 0) > 250) {
    state.statusAt = now;
    const i = show.info;
    $('status').textContent = i.order >= 0 ? `order ${i.order}  row ${i.row}  ${i.effect}  ${(i.timeMs / 1000).toFixed(1)} s` : '';
  }
}

// --- test mode ------------------------------------------------------------------
function hex(buf) { return [...new Uint8Array(buf)].map((b) => b.toString(16).padStart(2, '0')).join(''); }

function testFrame(run, view, w, h, info) {
  const rgb = view.slice();
  const slot = run.test.frames.length;
  run.test.frames.push(null);
  run.test.pending.push(crypto.subtle.digest('SHA-256', rgb).then((d) => { run.test.frames[slot] = {number: info.number, hash: hex(d)}; }));
  if (slot % 60 === 0) {
    draw(rgb, w, h);
    canvas.style.display = 'block';
    layout();
  }
}

async function finishTest(run, code) {
  await Promise.all(run.test.pending);
  let total = 0;
  for (const c of run.test.pcm) total += c.length;
  const pcm = new Int16Array(total);
  let at = 0;
  for (const c of run.test.pcm) { pcm.set(c, at); at += c.length; }
  const pcmBytes = new Uint8Array(pcm.buffer);  // little-endian, as in a WAV file
  const result = {
    done: true, code,
    frames: run.test.frames,
    pcmFrames: total / 2,
    pcm: hex(await crypto.subtle.digest('SHA-256', pcmBytes)),
  };
  if (!testSeek) { window.velmorakTest = result; return; }
  if (run.restored < 0) {
    // The plain run is done: now the jump back.
    const snapshot = snapshotBefore(testSeek * 1000);
    if (!snapshot) { window.velmorakTest = {done: true, code: -1, error: 'no snapshot before ' + testSeek + ' s'}; return; }
    startRun(null, null, {snapshot, seekSeconds: testSeek});
    return;
  }
  result.restoredFrom = run.restored;
  result.snapshots = state.snapshots.map((s) => ({timeMs: s.timeMs, blocks: s.snap.memory.base ? s.snap.memory.blocks.length : -1, tookMs: s.tookMs}));
  window.velmorakTest = result;
}

// --- input --------------------------------------------------------------------------
function action(a) {
  const run = state.run;
  if (!run || run.dead) return;
  const from = state.shown ? state.shown.order : -1;
  const to = a === ACT.next ? from + 1 : a >= ACT.toOrder ? a - ACT.toOrder : -1;
  if (from >= 0 && to > from) {
    // Forward to an order a run has shown, with a copy of the show between
    // here and there: a new run from the copy, instead of running there.
    const start = state.orderStarts.get(to);
    const copy = start !== undefined ? snapshotBefore(start) : null;
    if (copy && copy.timeMs > state.shown.timeMs) {
      a = ACT.newRunAtOrder + to;
    } else {
      // This run runs there unseen, a second or two for a far order: say so
      // meanwhile.
      state.jumpingTo = to;
      $('status').textContent = `jumping to order ${to} ...`;
    }
  }
  run.actions.push(a);
}
function showKey(ascii, scan = 0) {
  const run = state.run;
  if (!run || run.dead) return;
  run.keys.push(ascii | (scan << 8));
}

document.addEventListener('keydown', (e) => {
  if (e.target && e.target.tagName === 'SELECT') return;
  if (!state.run || e.ctrlKey || e.altKey || e.metaKey) return;
  let handled = true;
  switch (e.key) {
    case ' ': action(ACT.pause); break;
    case 'ArrowRight': action(ACT.next); break;
    case 'ArrowLeft': action(ACT.previous); break;
    case 'Home': action(ACT.restart); break;
    case 'F1': action(ACT.overlay); break;
    case 'f': case 'F': toggleFullscreen(); break;
    case 'Escape': showKey(27); break;
    case 'Enter': showKey(13); break;
    default:
      // Other printable keys reach the PC's keyboard as they would on DOS.
      if (e.key.length === 1 && e.key.charCodeAt(0) < 127) showKey(e.key.charCodeAt(0));
      else handled = false;
  }
  if (handled) e.preventDefault();
});

$('b-pause').onclick = () => action(ACT.pause);
$('b-next').onclick = () => action(ACT.next);
$('b-prev').onclick = () => action(ACT.previous);
$('b-restart').onclick = () => action(ACT.restart);
$('b-overlay').onclick = () => action(ACT.overlay);
$('b-full').onclick = toggleFullscreen;
$('b-esc').onclick = () => showKey(27);
$('scenes').onchange = (e) => {
  if (e.target.value !== '') action(ACT.toOrder + Number(e.target.value));
  e.target.value = '';
  e.target.blur();
};
$('again').onclick = () => {
  $('ended').classList.add('hidden');
  startRun(runArgs(0));
};

// --- loading and the start screen -------------------------------------------------------
async function fetchArchive() {
  const response = await fetch('velmorak.dat');
  if (!response.ok) throw new Error('velmorak.dat: ' + response.status);
  const total = Number(response.headers.get('Content-Length')) || 0;
  const reader = response.body.getReader();
  const parts = [];
  let got = 0;
  for (;;) {
    const {done, value} = await reader.read();
    if (done) break;
    parts.push(value);
    got += value.length;
    if (total) $('progress').value = got / total;
    $('loading').textContent = `Loading velmorak.dat ... ${Math.round(got / 1024)} KB` + (total ? ` of ${Math.round(total / 1024)} KB` : '');
  }
  const all = new Uint8Array(got);
  let at = 0;
  for (const p of parts) { all.set(p, at); at += p.length; }
  return all;
}

async function begin(card) {
  state.card = card;
  $('start').classList.add('hidden');
  const audio = testSeconds ? null : openAudio();
  consoleText = '';
  // from=S: start at S seconds of show time (run up to there unseen).
  const args = runArgs(Number(params.get('from')) || 0);
  const prepared = state.prepared;
  state.prepared = null;
  if (audio) await audio;
  startRun(args, prepared);
}

async function load() {
  state.loadStart = performance.now();
  layout();
  requestAnimationFrame(present);
  const wasm = WebAssembly.compileStreaming(fetch('velmorak.wasm'));
  // The banner as the DOS console shows it, printed by the program itself.
  state.wasm = await wasm;
  const first = newModule();
  const bannerLines = [];
  first.onPrint = (t) => bannerLines.push(t);
  await first.ready;
  first._velmorak_banner();
  $('banner').textContent = bannerLines.join('\n');
  state.archive = await fetchArchive();
  state.archiveAt = performance.now();
  first.FS.writeFile('/velmorak.dat', state.archive);
  first.archiveWritten = true;
  state.prepared = first;
  $('loading').textContent = `velmorak.dat loaded (${Math.round(state.archive.length / 1024)} KB)`;
  for (const [id, card] of [['card-gus', '1'], ['card-sb', '2']]) {
    $(id).disabled = false;
    $(id).onclick = () => begin(card);
  }
  $('card-gus').focus();
  document.addEventListener('keydown', function choose(e) {
    if (state.run) { document.removeEventListener('keydown', choose); return; }
    if (e.key === '1' || e.key === '2') { e.preventDefault(); document.removeEventListener('keydown', choose); begin(e.key); }
  });
  if (testSeconds || params.get('autostart') === '1') begin(params.get('card') === '2' ? '2' : '1');
}

load().catch((err) => {
  $('loading').textContent = 'Cannot load the show: ' + err;
  print(String(err));
});
