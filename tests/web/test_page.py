#!/usr/bin/env python3
"""The show's page in a real browser: the system Chromium or Firefox, headless,
loads the page from a local http.server, starts the show with a click on the
Gravis Ultrasound and checks what a visitor sees: the start screen with the
banner, the logo on the canvas exactly as the native build draws that frame,
a page that is not blank, the sound worklet playing, the F1 overlay with
order, row, scene and ticks, F for full screen at a whole factor, Space
pausing picture and sound, Right and Left jumping between orders (a jump back
restored from the page's snapshot of the run, and a second one to an order
that restored run passed unseen), Home starting again, Esc ending the show
with the banner in the console panel; then, loaded again, a jump forward from
the scene list restored from a snapshot past the point the show is at.

    tests/web/test_page.py --site build-web --native build [--browser firefox]

Exit 0 when all checks pass, 1 when one fails, 77 (skipped) when the browser
(for Firefox also pulseaudio), ffmpeg or python3-websocket is missing."""

import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

SKIP = 77


def open_chromium():
    import cdp
    return cdp.Browser()


def open_firefox():
    import bidi
    return bidi.Firefox()


def chromium_missing():
    import cdp
    return None if cdp.find_chromium() else "chromium"


def firefox_missing():
    import bidi
    if not bidi.find_firefox():
        return "firefox-esr"
    return None if shutil.which("pulseaudio") else "pulseaudio"


# The browsers the page is tested in: how to find and start each.
BROWSERS = {
    "chromium": {"missing": chromium_missing, "open": open_chromium},
    "firefox": {"missing": firefox_missing, "open": open_firefox},
}


def tools_missing(browser="chromium"):
    try:
        import websocket  # noqa: F401
    except ImportError:
        return "python3-websocket"
    if not shutil.which("ffmpeg"):
        return "ffmpeg"
    return BROWSERS[browser]["missing"]()


class Failed(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failed(what)
    print(f"ok: {what}")


def canvas_rgb_hash(browser):
    """(frame info, SHA-256 of the canvas's RGB pixels) taken in one task."""
    return browser.evaluate("""(async () => {
        const c = document.getElementById('screen');
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        const s = velmorakPage.shown;
        const rgb = new Uint8Array(c.width * c.height * 3);
        for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) { rgb[i] = d[j]; rgb[i+1] = d[j+1]; rgb[i+2] = d[j+2]; }
        const h = new Uint8Array(await crypto.subtle.digest('SHA-256', rgb));
        return {shown: s, hash: Array.from(h).map(b => b.toString(16).padStart(2, '0')).join('')};
    })()""", await_promise=True)


def distinct_colours(rgb, step=97):
    return len({rgb[i:i + 3] for i in range(0, len(rgb) - 3, 3 * step)})


# The overlay's panel: lines of the host's 5 x 7 font in one light colour at
# (7, 7), 9 pixels apart, over the picture darkened to a quarter.  The text's
# colour is none a VGA palette's 6-bit DAC values give, so no pixel of the
# picture is read as text.
OVERLAY_SOURCE = os.path.join(HERE, "..", "..", "src", "host", "frontends", "overlay.cpp")
OVERLAY_TEXT = (255, 240, 160)
OVERLAY_AREA = (240, 48)


def overlay_font():
    """The glyphs as the overlay draws them, read from its source: rows of
    '#' and '.' -> character; an unknown character is drawn as a box (NUL here)."""
    src = open(OVERLAY_SOURCE).read()
    font = {}
    for c, rows in re.findall(r"\{'(\\'|.)', \{((?:\s*\"[.#]{5}\",?){7})\s*\}\}", src):
        font[tuple(re.findall(r"[.#]{5}", rows))] = c.replace("\\", "")
    font.setdefault(("#####",) + ("#...#",) * 5 + ("#####",), "\0")
    return font


def read_overlay(rgb, width, font):
    """The lines of text in the overlay's place in an RGB picture (empty when
    none is there)."""
    lit = lambda x, y: tuple(rgb[(y * width + x) * 3:(y * width + x) * 3 + 3]) == OVERLAY_TEXT
    lines = []
    for top in range(7, OVERLAY_AREA[1] - 7, 9):
        text = ""
        for left in range(7, OVERLAY_AREA[0] - 5, 6):
            cell = tuple("".join("#" if lit(left + x, top + y) else "." for x in range(5)) for y in range(7))
            text += font.get(cell, "\x7f")
        text = text.rstrip()
        if not text:
            break
        lines.append(text)
    return lines


def overlay_shot(browser):
    """(frame info, the overlay's lines) of what the canvas shows, taken in one task."""
    got = browser.evaluate(f"""(() => {{
        const d = document.getElementById('screen').getContext('2d').getImageData(0, 0, {OVERLAY_AREA[0]}, {OVERLAY_AREA[1]}).data;
        const rgb = [];
        for (let j = 0; j < d.length; j += 4) rgb.push(d[j], d[j+1], d[j+2]);
        return {{shown: velmorakPage.shown, rgb}};
    }})()""")
    return got["shown"], read_overlay(bytes(got["rgb"]), OVERLAY_AREA[0], overlay_font())


def overlay_expected(shown):
    scene = "".join(c if c == " " or c in "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:-+_/%()=!?'" else "\0"
                    for c in shown["effect"].upper())
    return [f"ORDER {shown['order']}  ROW {shown['row']}", f"SCENE {scene}", f"TICKS {shown['ticks']}"]


def check_overlay(browser):
    """F1 shows order, row, scene and ticks over the picture, as the frame on
    the canvas has them, and they change as the show moves; F1 again hides it."""
    def wait_overlay(want, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            shown, lines = overlay_shot(browser)
            if want(shown, lines):
                return shown, lines
            time.sleep(0.05)
        return shown, lines

    browser.press("F1")
    first, lines = wait_overlay(lambda s, l: bool(l))
    check(lines[:3] == overlay_expected(first),
          f"F1 shows order, row, scene and ticks of the frame shown ({lines} at frame {first['number']})")
    then, lines = wait_overlay(lambda s, l: s["ticks"] != first["ticks"] and bool(l))
    check(then["ticks"] != first["ticks"] and lines[:3] == overlay_expected(then),
          f"the overlay follows the show ({lines} at frame {then['number']})")
    browser.press("F1")
    _, lines = wait_overlay(lambda s, l: not l)
    check(not lines, "F1 again hides the overlay")


def check_sound(browser):
    """The AudioWorklet plays: the context runs and the position it reports moves on."""
    state = browser.wait_for("velmorakPage.audio && velmorakPage.audio.ctx.state", 10)
    check(state == "running", f"the AudioContext runs ({state})")
    before = browser.wait_for("velmorakPage.audio.report && velmorakPage.audio.report.consumed", 10)
    time.sleep(1.0)
    after = browser.evaluate("velmorakPage.audio.report.consumed")
    check(before and after > before,
          f"the sound worklet plays (its position moved {after - (before or 0)} frames in a second)")


def check_jump_forward_from_a_copy(browser, server):
    """Copies every 5 s: after Home, order 2 chosen in the scene list (a run
    has shown it) comes from the copy of the show at 10 s, by a new run,
    instead of by this run running there unseen."""
    browser.navigate(server.url("index.html?card=1&snapshotEvery=5000"))
    check(browser.wait_for("!document.getElementById('card-gus').disabled", 60), "the page loads again")
    browser.click("card-gus")
    check(browser.wait_for("velmorakPage.shown && velmorakPage.shown.order >= 2", 60), "the show plays to order 2")
    epoch = browser.evaluate("velmorakPage.run.epoch")
    browser.press("Home")
    check(browser.wait_for(f"velmorakPage.run.epoch > {epoch} && velmorakPage.shown && "
                           f"velmorakPage.shown.order === 0", 30), "Home starts the show again")
    epoch, at = browser.evaluate("[velmorakPage.run.epoch, velmorakPage.shown.timeMs]")
    browser.evaluate("""(() => { const s = document.getElementById('scenes');
        s.value = '2'; s.dispatchEvent(new Event('change')); })()""")
    shown = browser.wait_for(f"velmorakPage.run.epoch > {epoch} && velmorakPage.shown", 30, poll=0.01)
    restored, start = browser.evaluate("[velmorakPage.run.restored, velmorakPage.orderStarts.get(2)]")
    check(shown and shown["order"] == 2 and shown["row"] < 8 and at < restored < start,
          f"the scene list jumps forward from {at / 1000:.1f} s to order 2 ({start / 1000:.1f} s) from the copy "
          f"at {restored / 1000:.1f} s (first frame shown: {shown})")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--site", required=True, help="the web build's folder (index.html, velmorak.js, ...)")
    ap.add_argument("--native", required=True, help="the native build folder (velmorak, velmorak.dat)")
    ap.add_argument("--browser", choices=sorted(BROWSERS), default="chromium")
    args = ap.parse_args()

    missing = tools_missing(args.browser)
    if missing:
        print(f"skipped: {missing} is not installed")
        return SKIP
    import cdp
    print(f"in {args.browser}")

    site = os.path.abspath(args.site)
    native = os.path.abspath(args.native)
    for f in ("index.html", "velmorak.js", "velmorak.wasm", "velmorak.dat"):
        if not os.path.exists(os.path.join(site, f)):
            print(f"FAIL: {site}/{f} is missing: build the web version first (scripts/web.sh --build-only)")
            return 1

    frames_dir = tempfile.mkdtemp(prefix="velmorak-native-frames-")
    server = browser = None
    try:
        server = cdp.Server(site)
        browser = BROWSERS[args.browser]["open"]()
        # One snapshot only, near the start: every jump back then runs unseen
        # over orders it must still know the start of.
        browser.navigate(server.url("index.html?card=1&snapshotEvery=1000000000"))

        # The start screen: the banner as the program prints it, then the card buttons.
        ready = browser.wait_for("!document.getElementById('card-gus').disabled", 60)
        check(ready, "the start screen offers the cards once the archive is loaded")
        banner = browser.evaluate("document.getElementById('banner').textContent")
        check("VELMORAK - for Tidemark 2022" in banner and "#######" in banner,
              "the start screen shows the banner")
        browser.click("card-gus")

        # The logo, at the frame the native build draws it, pixel for pixel.
        shown = browser.wait_for("velmorakPage.shown && velmorakPage.shown.timeMs > 3000 && velmorakPage.shown", 60)
        check(shown, "the show plays on the canvas")
        taken = canvas_rgb_hash(browser)
        number = int(taken["shown"]["number"])
        check(taken["shown"]["effect"] == "logo", f"frame {number} ({taken['shown']['timeMs'] / 1000:.2f} s) is the logo")
        seconds = taken["shown"]["timeMs"] / 1000 + 0.5
        subprocess.run([os.path.join(native, "velmorak"), "--headless", "--seconds", f"{seconds:.2f}",
                        "--frames", frames_dir, "1"], cwd=native, check=True, stdout=subprocess.DEVNULL)
        png = open(os.path.join(frames_dir, f"frame-{number:06d}.png"), "rb").read()
        native_hash = hashlib.sha256(cdp.png_to_rgb(png)).hexdigest()
        check(taken["hash"] == native_hash, f"the canvas shows frame {number} exactly as the native build draws it")

        # What the visitor sees is not blank.
        shot = browser.screenshot()
        w, h = cdp.png_size(shot)
        colours = distinct_colours(cdp.png_to_rgb(shot))
        check(colours > 20, f"a screenshot of the page is not blank ({colours} colours in a sample)")

        check_sound(browser)
        check_overlay(browser)

        # F: full screen, the picture at a whole factor of 320 x 240 inside it; F again leaves.
        browser.press("f")
        full = browser.wait_for("""document.fullscreenElement && (() => {
            const c = document.getElementById('screen'), st = document.getElementById('stage');
            return [parseFloat(c.style.width), parseFloat(c.style.height), st.clientWidth, st.clientHeight]; })()""", 10)
        check(full and full[0] % 320 == 0 and full[0] / 320 == full[1] / 240 and full[0] <= full[2]
              and full[1] <= full[3] and (full[0] + 320 > full[2] or full[1] + 240 > full[3]),
              f"F shows the picture full screen at the largest whole factor ({full})")
        browser.press("f")
        check(browser.wait_for("!document.fullscreenElement", 10), "F again leaves full screen")

        # Space pauses picture and sound.
        browser.press("Space")
        check(browser.wait_for("velmorakPage.paused", 10), "Space pauses")
        time.sleep(0.3)
        audio_state = browser.evaluate("velmorakPage.audio ? velmorakPage.audio.ctx.state : 'none'")
        check(audio_state in ("suspended", "none"), f"the sound stops with the picture (AudioContext {audio_state})")
        a = browser.screenshot()
        frame_a = browser.evaluate("velmorakPage.shown.number")
        time.sleep(1.0)
        b = browser.screenshot()
        frame_b = browser.evaluate("velmorakPage.shown.number")
        check(a == b and frame_a == frame_b, f"two screenshots a second apart are equal while paused (frame {frame_a})")
        browser.press("Space")
        resumed = time.monotonic()
        moved = browser.wait_for(f"!velmorakPage.paused && velmorakPage.shown.number > {frame_b} + 10", 20)
        check(moved, f"Space again plays on (10 frames on after {time.monotonic() - resumed:.2f} s)")

        # Right: the next order, without waiting for it.
        browser.wait_for("velmorakPage.shown && velmorakPage.shown.order >= 2", 30)
        order = browser.evaluate("velmorakPage.shown.order")
        browser.press("ArrowRight")
        check(browser.wait_for(f"velmorakPage.shown && velmorakPage.shown.order === {order + 1} "
                               f"&& velmorakPage.shown.row < 8", 30),
              f"Right jumps from order {order} to the start of order {order + 1}")
        # Left: back to the start of the order before, from the snapshot; the
        # new run's first picture is already there (a run that started over
        # would come to it by playing on).
        def first_shown_after(key):
            epoch = browser.evaluate("velmorakPage.run.epoch")
            browser.press(key)
            return browser.wait_for(f"velmorakPage.run.epoch > {epoch} && velmorakPage.shown", 30, poll=0.01)

        # (from a pause: the jump plays on)
        browser.press("Space")
        check(browser.wait_for("velmorakPage.paused", 10), "Space pauses again")
        shown = first_shown_after("ArrowLeft")
        check(shown and shown["order"] == order and shown["row"] < 8,
              f"Left jumps back to the start of order {order} (first frame shown: {shown})")
        check(browser.wait_for(f"!velmorakPage.paused && velmorakPage.shown.number > {shown['number']} + 10", 20),
              "the show plays on after the jump back from a pause")
        restored = browser.evaluate("velmorakPage.run.restored")
        check(restored >= 0, f"the jump back began from a snapshot of the run ({restored} ms)")
        # Left again: the restored run never showed order - 1, yet lands at its start.
        shown = first_shown_after("ArrowLeft")
        check(shown and shown["order"] == order - 1 and shown["row"] < 8,
              f"Left again jumps back to the start of order {order - 1} (first frame shown: {shown})")
        # Right from there: the frames of the rest of order - 1 never reach the
        # page (a show that only played on would send them all).
        before = browser.evaluate("[velmorakPage.run.received, velmorakPage.shown.number]")
        browser.press("ArrowRight")
        shown = browser.wait_for(f"velmorakPage.shown && velmorakPage.shown.order === {order} && velmorakPage.shown",
                                 30, poll=0.01)
        received = browser.evaluate("velmorakPage.run.received") - before[0]
        passed = shown["number"] - before[1] if shown else 0
        check(shown and shown["row"] < 8 and passed > 100 and received < passed / 4,
              f"Right skips the rest of order {order - 1}: {received} of the {passed} frames on the way reached the page")

        # Home: from the very start, by a fresh run.
        epoch = browser.evaluate("velmorakPage.run.epoch")
        browser.wait_for("velmorakPage.shown.timeMs > 9000", 30)
        browser.press("Home")
        check(browser.wait_for(f"velmorakPage.run.epoch > {epoch} && velmorakPage.shown && "
                               f"velmorakPage.shown.order === 0 && velmorakPage.shown.timeMs < 3000", 30),
              "Home starts the show again")

        # Esc ends the show; the console panel shows the banner again.
        browser.press("Escape")
        check(browser.wait_for("velmorakPage.ended", 20), "Esc ends the show")
        console = browser.evaluate("document.getElementById('console').textContent")
        after = console.split("Loading..")[-1]
        check("VELMORAK - for Tidemark 2022" in after, "the console panel shows the banner after Esc")
        check(browser.evaluate("!document.getElementById('ended').classList.contains('hidden')"),
              "the end screen shows the console text")
        errors = browser.errors()
        check(not errors, "no script errors on the page" + (f": {errors[0]}" if errors else ""))

        check_jump_forward_from_a_copy(browser, server)
        errors = browser.errors()
        check(not errors, "no script errors on the page loaded again" + (f": {errors[0]}" if errors else ""))
        print("PASS")
        return 0
    except Failed as f:
        print(f"FAIL: {f}")
        return 1
    finally:
        if browser:
            browser.close()
        if server:
            server.close()
        shutil.rmtree(frames_dir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
