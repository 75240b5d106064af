"""The system Firefox, headless, driven through WebDriver BiDi, with a sound
server of its own: the Firefox side of the page's tests (cdp.py has the
Chromium side, the http.server and what both share)."""

import base64
import json
import os
import shutil
import subprocess
import tempfile
import time

import websocket

from cdp import KEYS, BrowserProcess, Page


def find_firefox():
    for name in ("firefox-esr", "firefox"):
        path = shutil.which(name)
        if path:
            return path
    return None


# A fresh profile that stays off the network (updates, telemetry, remote
# settings, safe browsing) and asks nothing at start.
PREFS = {
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.newtabpage.enabled": False,
    "app.update.disabledForTesting": True,
    "app.normandy.enabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.enabled": False,
    "services.settings.server": "data:,#remote-settings-dummy/v1",
    "messaging-system.rsexperimentloader.enabled": False,
    "network.connectivity-service.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.dns.disablePrefetch": True,
    "network.prefetch-next": False,
    "browser.safebrowsing.update.enabled": False,
    "browser.safebrowsing.downloads.remote.enabled": False,
    "extensions.update.enabled": False,
    "extensions.getAddons.cache.enabled": False,
}


class SoundServer:
    """A PulseAudio daemon with only a null sink, on a socket in a temp dir:
    Firefox plays through a sound server (it has no silent output of its own
    as headless Chromium has), so its AudioContext runs on the sink's clock."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="velmorak-pulse-")
        self.socket = os.path.join(self.dir, "native")
        env = dict(os.environ, HOME=self.dir, XDG_RUNTIME_DIR=self.dir, XDG_CONFIG_HOME=self.dir)
        self.proc = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no",
             "--log-target=stderr", "-L", "module-null-sink sink_name=velmorak",
             "-L", f"module-native-protocol-unix socket={self.socket} auth-anonymous=1"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, start_new_session=True)
        deadline = time.monotonic() + 20
        while not os.path.exists(self.socket):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise RuntimeError("pulseaudio did not start")
            time.sleep(0.05)

    def address(self):
        return f"unix:{self.socket}"

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


class Firefox(Page):
    """One headless Firefox with one tab, talked to over WebDriver BiDi."""

    name = "firefox"

    def __init__(self, width=1280, height=900):
        self.sound = SoundServer()
        try:
            env = dict(os.environ, PULSE_SERVER=self.sound.address(), MOZ_CRASHREPORTER_DISABLE="1")
            self.process = BrowserProcess("firefox", [
                find_firefox(), "--headless", "--no-remote", "--profile", "{profile}",
                "--remote-debugging-port", "0", "about:blank"], env=env, files={"user.js": "".join(
                    f"user_pref({json.dumps(k)}, {json.dumps(v)});\n" for k, v in PREFS.items())})
        except BaseException:
            self.sound.close()
            raise
        self.ws = None
        try:
            port = json.loads(self.process.wait_for_file("WebDriverBiDiServer.json"))["ws_port"]
            self.ws = websocket.create_connection(f"ws://127.0.0.1:{port}/session", timeout=120,
                                                  suppress_origin=True)
            self.next_id = 0
            self.events = []
            self.send("session.new", capabilities={})
            self.send("session.subscribe", events=["log.entryAdded"])
            # A window of its own in the foreground: the first one of a
            # headless Firefox never has the focus, and an unfocused page is
            # refused full screen (as a visitor's background tab would be).
            self.context = self.send("browsingContext.create", type="window", background=False)["context"]
            self.send("browsingContext.setViewport", context=self.context,
                      viewport={"width": width, "height": height})
        except BaseException:
            self.close()
            raise

    def error_of(self, msg):
        return f"{msg.get('error')}: {msg.get('message')}" if msg.get("type") == "error" else None

    def is_event(self, msg):
        return msg.get("type") == "event"

    def evaluate(self, expression, await_promise=False):
        # The value comes back as JSON text: BiDi's own serialisation of
        # objects is a list of pairs.
        wrapped = f"Promise.resolve(({expression})).then((v) => JSON.stringify(v === undefined ? null : v))"
        r = self.send("script.evaluate", expression=wrapped, target={"context": self.context},
                      awaitPromise=True, resultOwnership="none")
        if r.get("type") == "exception":
            raise RuntimeError(f"{expression}: {r['exceptionDetails'].get('text')}")
        return json.loads(r["result"]["value"])

    def navigate(self, url):
        self.send("browsingContext.navigate", context=self.context, url=url, wait="complete")

    def screenshot(self):
        return base64.b64decode(self.send("browsingContext.captureScreenshot", context=self.context)["data"])

    def press(self, name):
        value = KEYS[name][4]
        self.send("input.performActions", context=self.context, actions=[{
            "type": "key", "id": "keyboard",
            "actions": [{"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]}])

    def click_at(self, x, y):
        self.send("input.performActions", context=self.context, actions=[{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": [{"type": "pointerMove", "x": x, "y": y}, {"type": "pointerDown", "button": 0},
                        {"type": "pointerUp", "button": 0}]}])

    def errors(self):
        """Exceptions the page's scripts threw."""
        return [e["params"] for e in self.events
                if e.get("method") == "log.entryAdded" and e["params"].get("type") == "javascript"]

    def close(self):
        if self.ws:
            try:
                self.ws.close()
            except OSError:
                pass
        self.process.close()
        self.sound.close()
