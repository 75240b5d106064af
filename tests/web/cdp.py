"""The system Chromium, headless, driven through its DevTools protocol, and a
local http.server for the page: just what the page's tests and benchmark need.
BrowserProcess and Page are shared with the Firefox driver (bidi.py)."""

import base64
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import sys
import time
import urllib.request

import websocket


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Server:
    """python3 -m http.server on a free port of 127.0.0.1, serving `root`."""

    def __init__(self, root):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        self.proc = subprocess.Popen(
            [sys.executable, "-m", "http.server", str(self.port), "--bind", "127.0.0.1", "--directory", root],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while True:
            try:
                urllib.request.urlopen(self.url("index.html"), timeout=2).read()
                break
            except OSError:
                if self.proc.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError("http.server did not come up")
                time.sleep(0.1)

    def url(self, path=""):
        return f"http://127.0.0.1:{self.port}/{path}"

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


# Keys the tests press: name -> (DOM key, DOM code, Windows key code, text,
# WebDriver's key value).
KEYS = {
    "Space": (" ", "Space", 32, " ", " "),
    "f": ("f", "KeyF", 70, "f", "f"),
    "F1": ("F1", "F1", 112, None, "\uE031"),
    "Escape": ("Escape", "Escape", 27, None, "\uE00C"),
    "Home": ("Home", "Home", 36, None, "\uE011"),
    "ArrowLeft": ("ArrowLeft", "ArrowLeft", 37, None, "\uE012"),
    "ArrowRight": ("ArrowRight", "ArrowRight", 39, None, "\uE014"),
}


class BrowserProcess:
    """A browser started with a fresh profile in a temp dir, in a session of
    its own so that closing ends all its processes, and the profile removed.
    `files` are written into the profile before the start ({name: text});
    "{profile}" in `args` stands for its path."""

    def __init__(self, name, args, env=None, files=None):
        self.profile = tempfile.mkdtemp(prefix=f"velmorak-{name}-")
        self.name = name
        for file, text in (files or {}).items():
            with open(os.path.join(self.profile, file), "w") as f:
                f.write(text)
        self.proc = subprocess.Popen([a.replace("{profile}", self.profile) for a in args],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True, env=env)

    def wait_for_file(self, name, timeout=30):
        """The contents of a file the browser writes into its profile."""
        path = os.path.join(self.profile, name)
        deadline = time.monotonic() + timeout
        while not os.path.exists(path) or os.path.getsize(path) == 0:
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"{self.name} did not start")
            time.sleep(0.1)
        time.sleep(0.05)  # written in one go, but not atomically
        return open(path).read()

    def close(self):
        try:
            os.killpg(self.proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


class Page:
    """What the tests do with a page, whichever protocol drives the browser:
    subclasses provide evaluate, screenshot, press, click_at, errors, close."""

    def wait_for(self, expression, timeout, poll=0.1):
        """Polls until `expression` is truthy; its value, or None at the timeout."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = self.evaluate(expression)
            if value:
                return value
            time.sleep(poll)
        return None

    def click(self, element_id):
        """A real mouse click in the middle of the element (a user gesture)."""
        x, y = self.evaluate(f"""(() => {{ const r = document.getElementById({json.dumps(element_id)})
            .getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]; }})()""")
        self.click_at(x, y)

    def pid(self):
        return self.process.proc.pid

    def send(self, method, **params):
        """One command over the websocket; its result, or RuntimeError.  What
        else arrives meanwhile is kept in self.events."""
        self.next_id += 1
        my = self.next_id
        self.ws.send(json.dumps({"id": my, "method": method, "params": params}))
        while True:
            msg = json.loads(self.ws.recv())
            if msg.get("id") == my:
                error = self.error_of(msg)
                if error:
                    raise RuntimeError(f"{method}: {error}")
                return msg.get("result", {})
            if self.is_event(msg):
                self.events.append(msg)

    # The two protocols mark errors and events differently.
    def error_of(self, msg):
        return msg.get("error")

    def is_event(self, msg):
        return True


class Browser(Page):
    """One headless Chromium with one page, talked to over a websocket."""

    name = "chromium"

    def __init__(self, width=1280, height=900, extra_args=()):
        args = [find_chromium(), "--headless=new", "--remote-debugging-port=0",
                "--user-data-dir={profile}", f"--window-size={width},{height}",
                "--no-first-run", "--no-default-browser-check", "--disable-gpu",
                "--autoplay-policy=no-user-gesture-required", "--mute-audio",
                "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                "--disable-backgrounding-occluded-windows", *extra_args, "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        self.process = BrowserProcess("chromium", args)
        port = int(self.process.wait_for_file("DevToolsActivePort").split()[0])
        targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json", timeout=10))
        page = next(t for t in targets if t["type"] == "page")
        self.ws = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=120,
                                              suppress_origin=True)
        self.next_id = 0
        self.events = []
        self.send("Runtime.enable")

    def evaluate(self, expression, await_promise=False):
        r = self.send("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=await_promise)
        if "exceptionDetails" in r:
            raise RuntimeError(f"{expression}: {r['exceptionDetails']}")
        return r["result"].get("value")

    def navigate(self, url):
        self.send("Page.enable")
        self.send("Page.navigate", url=url)
        if not self.wait_for(f"location.href === {json.dumps(url)} && document.readyState === 'complete'", 30):
            raise RuntimeError(f"{url} did not load")

    def screenshot(self):
        data = self.send("Page.captureScreenshot", format="png")["data"]
        return base64.b64decode(data)

    def press(self, name):
        key, code, key_code, text, _ = KEYS[name]
        down = {"type": "keyDown", "key": key, "code": code, "windowsVirtualKeyCode": key_code}
        if text:
            down["text"] = text
        self.send("Input.dispatchKeyEvent", **down)
        self.send("Input.dispatchKeyEvent", type="keyUp", key=key, code=code, windowsVirtualKeyCode=key_code)

    def click_at(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)

    def errors(self):
        """Exceptions the page's scripts threw."""
        return [e["params"] for e in self.events if e.get("method") == "Runtime.exceptionThrown"]

    def close(self):
        try:
            self.ws.close()
        except OSError:
            pass
        self.process.close()


def png_size(png):
    """Width and height from a PNG's header."""
    return int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")


def png_to_rgb(png):
    """The pixels of a PNG as 8-bit RGB rows (decoded by ffmpeg)."""
    out = subprocess.run(["ffmpeg", "-v", "error", "-f", "png_pipe", "-i", "-", "-f", "rawvideo",
                          "-pix_fmt", "rgb24", "-"], input=png, capture_output=True, check=True)
    return out.stdout
