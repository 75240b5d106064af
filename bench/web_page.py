#!/usr/bin/env python3
"""Whole-page figures of the web version, in the system's headless Chromium:

  - what a visitor downloads besides the archive, gzip-compressed (target < 1 MB);
  - time from the archive's arrival to the first frame on the canvas (target < 1 s);
  - CPU while the show plays, all of Chromium's processes and the page's renderer
    alone, in % of one core (target: at most 15 %), next to the browser's own
    floor for the same kind of work: a page that only draws a new 320x240
    picture on every animation frame and plays an empty AudioWorklet with the
    same sound buffer;
  - the sound's lead over the audio clock (the worklet's queue plus the context's
    own latency; target at most 50 ms);
  - a jump forward to order 21 and a jump back to order 20 (a fresh instance
    restored from the page's latest snapshot before it, unseen from there), from
    the key to the first frame shown (target < 2 s), and what the snapshots
    cost: memory kept, time the page is held for each.

    bench/web_page.py --site build-web [--seconds 20] [--latency shortest|interactive] [--from S]

--latency interactive measures the page with the browser's default sound
buffer (URL parameter latency=interactive) instead of the shortest one;
--from S measures the CPU from S seconds of show time on (the logo at the
start repeats most of its pictures, the effects later draw every frame).
"""

import argparse
import gzip
import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import cdp  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def tree(root):
    """The pids of `root` and all its descendants."""
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            ppid = int(open(f"/proc/{name}/stat").read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(name))
    out, todo = [], [root]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def cpu_seconds(pid):
    try:
        fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS
    except (OSError, IndexError, ValueError):
        return 0.0


def is_renderer(pid):
    try:
        return b"--type=renderer" in open(f"/proc/{pid}/cmdline", "rb").read()
    except OSError:
        return False


FLOOR_PAGE = """<!doctype html>
<body style="margin:0;background:#000">
<canvas id="c" width="320" height="240" style="width:960px;height:720px;image-rendering:pixelated"></canvas>
<script>
const ctx = document.getElementById('c').getContext('2d', {alpha: false, desynchronized: true});
const picture = new ImageData(320, 240), words = new Uint32Array(picture.data.buffer);
let k = 0;
function frame() {
  requestAnimationFrame(frame);
  k++;
  for (let i = 0; i < words.length; i++) words[i] = 0xff000000 | ((i + k) & 0xffffff);
  ctx.putImageData(picture, 0, 0);
}
requestAnimationFrame(frame);
window.startSound = async (hint) => {
  const src = "registerProcessor('p', class extends AudioWorkletProcessor { process() { return true; } });";
  const ctx = new AudioContext({sampleRate: 44100, latencyHint: hint});
  await ctx.audioWorklet.addModule(URL.createObjectURL(new Blob([src], {type: 'text/javascript'})));
  new AudioWorkletNode(ctx, 'p', {numberOfInputs: 0, outputChannelCount: [2]}).connect(ctx.destination);
  await ctx.resume();
  return true;
};
</script>
"""


def process_cpu(b, seconds):
    """(all of Chromium, its renderers) in % of a core over `seconds`."""
    pids = tree(b.pid())
    t0 = time.monotonic()
    c0 = {p: cpu_seconds(p) for p in pids}
    time.sleep(seconds)
    wall = time.monotonic() - t0
    used = {p: cpu_seconds(p) - c0.get(p, 0.0) for p in tree(b.pid())}
    return 100 * sum(used.values()) / wall, 100 * sum(v for p, v in used.items() if is_renderer(p)) / wall


def browser_floor(seconds, latency):
    """process_cpu() of FLOOR_PAGE: what the browser spends on a picture a
    frame and a running AudioWorklet, before any of the show's work."""
    work = tempfile.mkdtemp(prefix="velmorak-floor-")
    with open(os.path.join(work, "index.html"), "w") as f:
        f.write(FLOOR_PAGE)
    server = cdp.Server(work)
    b = cdp.Browser()
    try:
        b.navigate(server.url("index.html"))
        hint = "'interactive'" if latency == "interactive" else "128 / 44100"
        b.evaluate(f"startSound({hint})", await_promise=True)
        time.sleep(1)
        return process_cpu(b, seconds)
    finally:
        b.close()
        server.close()
        shutil.rmtree(work, ignore_errors=True)


def download_size(site):
    total = 0
    for f in ("index.html", "page.js", "audio.js", "velmorak.js", "velmorak.wasm"):
        total += len(gzip.compress(open(os.path.join(site, f), "rb").read(), 9))
    return total


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--site", required=True)
    ap.add_argument("--seconds", type=float, default=20, help="how long to measure CPU while playing")
    ap.add_argument("--latency", choices=("shortest", "interactive"), default="shortest",
                    help="the sound buffer: the shortest (the page's own choice) or the browser's default")
    ap.add_argument("--from", dest="start", type=float, default=0,
                    help="where in the show (seconds) the CPU is measured from")
    args = ap.parse_args()
    if not cdp.find_chromium():
        print("chromium is not installed")
        return 2
    site = os.path.abspath(args.site)
    print(f"download besides the archive (gzip -9): {download_size(site) / 1024:.0f} KB  (target < 1024 KB)")

    server = cdp.Server(site)
    try:
        firsts = []
        for _ in range(3):
            b = cdp.Browser()
            try:
                b.navigate(server.url("index.html?autostart=1&card=1"))
                v = b.wait_for("velmorakPage.firstFrameMs >= 0 && velmorakPage.firstFrameMs", 60)
                firsts.append(v)
            finally:
                b.close()
        print(f"archive arrival to first frame: median {statistics.median(firsts):.0f} ms "
              f"(runs: {', '.join(f'{x:.0f}' for x in firsts)})  (target < 1000 ms)")

        floor_total, floor_renderer = browser_floor(args.seconds, args.latency)
        b = cdp.Browser()
        try:
            latency = "&latency=interactive" if args.latency == "interactive" else ""
            start = f"&from={args.start:g}" if args.start > 0 else ""
            b.navigate(server.url(f"index.html?autostart=1&card=1{latency}{start}"))
            b.wait_for(f"velmorakPage.shown && velmorakPage.shown.timeMs > {args.start * 1000 + 3000}", 60)
            pids = tree(b.pid())
            t0 = time.monotonic()
            c0 = {p: cpu_seconds(p) for p in pids}
            leads = []
            end = t0 + args.seconds
            while time.monotonic() < end:
                leads.append(b.evaluate("""(() => { const r = velmorakPage.run, a = velmorakPage.audio;
                    return [(r.pushed - r.played()) / 44.1, a ? ((a.ctx.baseLatency || 0) + (a.ctx.outputLatency || 0)) * 1000 : 0,
                            a ? (a.ctx.baseLatency || 0) * 1000 : 0];
                })()"""))
                time.sleep(0.25)
            wall = time.monotonic() - t0
            pids = tree(b.pid())
            used = {p: cpu_seconds(p) - c0.get(p, 0.0) for p in pids}
            total = sum(used.values())
            renderer = sum(v for p, v in used.items() if is_renderer(p))
            underruns = b.evaluate("velmorakPage.audio && velmorakPage.audio.report ? velmorakPage.audio.report.underruns : -1")
            shown = b.evaluate("velmorakPage.shown.timeMs") / 1000
            print(f"CPU while playing ({wall:.0f} s, up to {shown:.0f} s of show time): all of Chromium {100 * total / wall:.1f} % of a core, "
                  f"the page's renderer {100 * renderer / wall:.1f} %  (target <= 15 %)")
            print(f"  the browser's floor (a 320x240 picture every animation frame, an empty AudioWorklet, "
                  f"{args.latency} buffer): all of Chromium {floor_total:.1f} %, the renderer {floor_renderer:.1f} %")
            total_ms = [q + c for q, c, _ in leads]
            print(f"sound ahead of the speaker: mean {statistics.mean(total_ms):.1f} ms, max {max(total_ms):.1f} ms "
                  f"(target <= 50 ms): the page's queue mean {statistics.mean(q for q, _, _ in leads):.1f} ms, "
                  f"the browser's {leads[-1][1]:.1f} ms (AudioContext baseLatency {leads[-1][2]:.1f} ms + "
                  f"outputLatency {leads[-1][1] - leads[-1][2]:.1f} ms); worklet under-runs so far: {underruns}")

            # The first jump back also waits for the browser to finish compiling the
            # hot code (it starts in its baseline compiler); the later ones do not.
            order = b.evaluate("velmorakPage.shown.order")
            fwds, backs, back_cpus = [], [], []
            for _ in range(3):
                t = time.monotonic()
                b.evaluate("velmorakPage.run.actions.push(1000 + 21)")
                b.wait_for("velmorakPage.shown && velmorakPage.shown.order === 21", 120, poll=0.02)
                fwds.append(time.monotonic() - t)
                renderers = [p for p in tree(b.pid()) if is_renderer(p)]
                r0 = sum(cpu_seconds(p) for p in renderers)
                epoch = b.evaluate("velmorakPage.run.epoch")
                t = time.monotonic()
                b.evaluate("velmorakPage.run.actions.push(1000 + 20)")
                b.wait_for(f"velmorakPage.run.epoch > {epoch} && velmorakPage.shown && velmorakPage.shown.order === 20",
                           120, poll=0.02)
                backs.append(time.monotonic() - t)
                back_cpus.append(sum(cpu_seconds(p) for p in renderers) - r0)
            start20 = b.evaluate("velmorakPage.shown.timeMs") / 1000
            restored = b.evaluate("velmorakPage.run.restored") / 1000
            print(f"jump from order {order} forward to order 21: {fwds[0]:.2f} s; back to order 20 (at "
                  f"{start20:.0f} s of show time, from the snapshot at {restored:.0f} s), three times: "
                  f"{', '.join(f'{x:.2f}' for x in backs)} s, "
                  f"{', '.join(f'{x:.2f}' for x in back_cpus)} s of the renderer's CPU  (target < 2 s)")
            snaps = b.evaluate("""velmorakPage.snapshots.map((s) => [s.timeMs,
                s.snap.memory.base ? s.snap.memory.blocks.reduce((n, b) => n + b.bytes.length, 0) : s.snap.memory.length,
                s.tookMs])""")
            later = snaps[1:] or [[0, 0, 0]]
            print(f"snapshots: {len(snaps)} up to {snaps[-1][0] / 1000:.0f} s of show time, the first "
                  f"{snaps[0][1] / 2**20:.1f} MB whole, the others {statistics.mean(x[1] for x in later) / 1024:.0f} KB "
                  f"each on average ({sum(x[1] for x in snaps) / 2**20:.1f} MB in all); the page held for "
                  f"{statistics.median(x[2] for x in snaps):.0f} ms (median), {max(x[2] for x in snaps):.0f} ms (max) each")
            print(f"load average while measuring: {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
        finally:
            b.close()
    finally:
        server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
