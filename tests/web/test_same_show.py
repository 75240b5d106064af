#!/usr/bin/env python3
"""The same show to the bit: the page's test mode (index.html?test=S) runs the
first S seconds in virtual time in headless Chromium; every frame and the
sound must equal the native build's --headless --frames --wav output byte for
byte (compared as SHA-256 of each frame's RGB pixels and of the 16-bit PCM),
with each card: the Gravis Ultrasound (44 100 Hz, its DAC at the output rate)
and the Sound Blaster (21 739 Hz, resampled by the DAC).  A second run from
half-way (from=S, as a jump back starts) must show exactly the plain run's
frames from there on.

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
    return list(zip(numbers, hashes)), hashlib.sha256(pcm).hexdigest(), len(pcm) // 4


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
    native_frames, native_pcm, native_samples = native_run(native, seconds, card, work)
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
    # A jump back is a fresh run unseen up to a point (from=S): what it
    # shows from there must be the plain run's frames, no other.
    start = round(seconds / 2, 3)
    result = page_run(server, f"test={seconds:g}&from={start:g}&card={card}")
    if not result:
        print(f"FAIL ({name}): the page's test run from {start:g} s did not finish")
        return False
    tail = [(int(f["number"]), f["hash"]) for f in result["frames"]]
    first = next((i for i, (n, _) in enumerate(native_frames) if tail and n == tail[0][0]), None)
    if not tail or first is None or first == 0 or tail != native_frames[first:]:
        print(f"FAIL ({name}): the run from {start:g} s shows {len(tail)} frames that are not the plain run's last ones")
        ok = False
    if ok:
        print(f"PASS ({name}): {len(web_frames)} frames and {native_samples} stereo samples "
              f"({seconds:g} s) equal the native build's to the bit; from {start:g} s the page "
              f"shows the plain run's last {len(tail)} frames")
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
