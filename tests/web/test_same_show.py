#!/usr/bin/env python3
"""The same show to the bit: the page's test mode (index.html?test=S) runs the
first S seconds in virtual time in headless Chromium; every frame and the
sound must equal the native build's --headless --frames --wav output byte for
byte (compared as SHA-256 of each frame's RGB pixels and of the 16-bit PCM),
with each card: the Gravis Ultrasound (44 100 Hz, its DAC at the output rate)
and the Sound Blaster (21 739 Hz, resampled by the DAC).  A second run from
half-way (from=S, unseen up to there) must show exactly the plain run's frames
from there on and play its sound from there on; so must a jump back to a later
point (seek=T) from a snapshot the page took of a plain run, restored into a
fresh instance of the program.

    tests/web/test_same_show.py --site build-web --native build [--seconds 30] [--card 1|2 ...]

Exit 0 when equal, 1 when not, 77 (skipped) when Chromium, ffmpeg or
python3-websocket is missing."""

import argparse
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from test_page import SKIP, tools_missing  # noqa: E402

FRAME_BYTES = 320 * 240 * 3


def wav_pcm(path):
    """The bytes of a WAV file's data chunk."""
    data = open(path, "rb").read()
    at = 12
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if kind == b"data":
            return data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    raise ValueError(f"{path}: no data chunk")


def native_run(native, seconds, card, work):
    frames_dir = os.path.join(work, "frames")
    wav = os.path.join(work, "show.wav")
    subprocess.run([os.path.join(native, "velmorak"), "--headless", "--seconds", str(seconds),
                    "--frames", frames_dir, "--wav", wav, card],
                   cwd=native, check=True, stdout=subprocess.DEVNULL)
    names = sorted(n for n in os.listdir(frames_dir) if n.startswith("frame-"))
    numbers = [int(n[6:12]) for n in names]
    if numbers != list(range(numbers[0], numbers[0] + len(numbers))):
        raise ValueError("the native frames are not numbered one after another")
    # One ffmpeg decodes them all, in the order of their numbers.
    raw = subprocess.run(["ffmpeg", "-v", "error", "-framerate", "60", "-start_number", str(numbers[0]),
                          "-i", os.path.join(frames_dir, "frame-%06d.png"), "-f", "rawvideo", "-pix_fmt", "rgb24",
                          "-"], capture_output=True, check=True).stdout
    if len(raw) != FRAME_BYTES * len(names):
        raise ValueError(f"ffmpeg gave {len(raw)} bytes for {len(names)} frames")
    hashes = [hashlib.sha256(raw[i * FRAME_BYTES:(i + 1) * FRAME_BYTES]).hexdigest() for i in range(len(names))]
    pcm = wav_pcm(wav)
    return list(zip(numbers, hashes)), pcm


CARDS = {"1": "Gravis Ultrasound", "2": "Sound Blaster"}


def page_run(server, query):
    """The page's test run: its result, or None when it did not finish."""
    import cdp
    browser = cdp.Browser()
    try:
        browser.navigate(server.url(f"index.html?{query}"))
        return browser.wait_for("window.velmorakTest && velmorakTest.done && velmorakTest", 600, poll=0.5)
    finally:
        browser.close()


def same_show(server, native, seconds, card, work):
    """Whether the page makes the native build's frames and sound with `card`."""
    name = CARDS[card]
    native_frames, native_pcm_bytes = native_run(native, seconds, card, work)
    native_pcm, native_samples = hashlib.sha256(native_pcm_bytes).hexdigest(), len(native_pcm_bytes) // 4
    result = page_run(server, f"test={seconds:g}&card={card}")
    if not result:
        print(f"FAIL ({name}): the page's test run did not finish")
        return False
    web_frames = [(int(f["number"]), f["hash"]) for f in result["frames"]]
    ok = True
    if len(web_frames) != len(native_frames):
        print(f"FAIL ({name}): {len(web_frames)} frames in the page, {len(native_frames)} in the native build")
        ok = False
    for (wn, wh), (nn, nh) in zip(web_frames, native_frames):
        if wn != nn or wh != nh:
            print(f"FAIL ({name}): frame {wn} of the page differs from the native frame {nn}")
            ok = False
            break
    if result["pcmFrames"] != native_samples or result["pcm"] != native_pcm:
        print(f"FAIL ({name}): the sound differs ({result['pcmFrames']} stereo frames in the page, "
              f"{native_samples} in the native build)")
        ok = False
    # A run that starts unseen at a point (from=S), and a jump back to a
    # point from a snapshot (seek=T): from there on, the plain run's frames
    # and the plain run's sound, no other.
    start, seek = round(seconds / 2, 3), round(seconds * 0.75, 3)
    tails = {}
    for what, query in ((f"from {start:g} s", f"from={start:g}"),
                        (f"the jump back to {seek:g} s", f"seek={seek:g}&snapshotEvery=5000")):
        result = page_run(server, f"test={seconds:g}&{query}&card={card}")
        if not result or result.get("code") != 0:
            print(f"FAIL ({name}): the page's test run, {what}, did not finish"
                  + (f" ({result.get('error')})" if result and result.get("error") else ""))
            ok = False
            continue
        tail = [(int(f["number"]), f["hash"]) for f in result["frames"]]
        first = next((i for i, (n, _) in enumerate(native_frames) if tail and n == tail[0][0]), None)
        if not tail or first is None or first == 0 or tail != native_frames[first:]:
            print(f"FAIL ({name}): {what}, the page shows {len(tail)} frames that are not the plain run's last ones")
            ok = False
        n = result["pcmFrames"]
        if not 0 < n < native_samples or result["pcm"] != hashlib.sha256(native_pcm_bytes[-4 * n:]).hexdigest():
            print(f"FAIL ({name}): {what}, the page's {n} stereo samples are not the plain run's last ones")
            ok = False
        if query.startswith("seek"):
            used = result.get("restoredFrom", -1)
            kept = [s for s in result["snapshots"] if s["timeMs"] < seek * 1000]
            # The latest before the point, kept as the blocks that differ
            # from the first copy.
            if not kept or used != kept[-1]["timeMs"] or kept[-1]["blocks"] < 0:
                print(f"FAIL ({name}): {what} began from the snapshot at {used} ms, not from the latest "
                      f"one before it ({kept[-1]['timeMs'] if kept else None} ms)")
                ok = False
            what += f" (from the snapshot at {used / 1000:.1f} s)"
        tails[what] = (len(tail), n)
    if ok:
        print(f"PASS ({name}): {len(web_frames)} frames and {native_samples} stereo samples "
              f"({seconds:g} s) equal the native build's to the bit; "
              + "; ".join(f"{what}: the plain run's last {f} frames and {n} stereo samples"
                          for what, (f, n) in tails.items()))
    return ok


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--site", required=True)
    ap.add_argument("--native", required=True)
    ap.add_argument("--seconds", type=float, default=30)
    ap.add_argument("--card", choices=sorted(CARDS), nargs="+", default=sorted(CARDS))
    args = ap.parse_args()
    missing = tools_missing()
    if missing:
        print(f"skipped: {missing} is not installed")
        return SKIP
    import cdp

    server = cdp.Server(os.path.abspath(args.site))
    try:
        ok = True
        for card in args.card:
            work = tempfile.mkdtemp(prefix="velmorak-same-show-")
            try:
                ok = same_show(server, os.path.abspath(args.native), args.seconds, card, work) and ok
            finally:
                shutil.rmtree(work, ignore_errors=True)
        return 0 if ok else 1
    finally:
        server.close()


if __name__ == "__main__":
    sys.exit(main())
