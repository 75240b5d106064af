#!/usr/bin/env python3
"""The page's resampler is Debian's to the bit: tests/web/resampler_sweep.c
runs the cards' resampler at input rates from 4 000 to 50 000 Hz, once built
natively against Debian's libspeexdsp and once with emcc against the web
build's copy (build-web/cmake), run by node; the output of every rate must be
the same bytes.

    tests/web/test_resampler.py --site build-web

Exit 0 when equal, 1 when not, 77 (skipped) when gcc, emcc, node or
libspeexdsp-dev is missing."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SKIP = 77


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--site", required=True, help="the web build's folder (its CMake tree is cmake/ inside)")
    ap.add_argument("--native", help="not used (the test commands pass it to every web test)")
    args = ap.parse_args()
    for tool in ("gcc", "emcc", "node"):
        if not shutil.which(tool):
            print(f"skipped: {tool} is not installed")
            return SKIP
    if not os.path.exists("/usr/include/speex/speex_resampler.h"):
        print("skipped: libspeexdsp-dev is not installed")
        return SKIP
    tree = os.path.join(os.path.abspath(args.site), "cmake")
    library = os.path.join(tree, "libspeexdsp_resampler.a")
    include = os.path.join(tree, "speexdsp", "src", "include")
    if not os.path.exists(library):
        print(f"FAIL: no {library} (build the web version first: scripts/web.sh --build-only)")
        return 1
    source = os.path.join(HERE, "resampler_sweep.c")
    work = tempfile.mkdtemp(prefix="velmorak-resampler-")
    try:
        native = os.path.join(work, "sweep")
        subprocess.run(["gcc", "-O2", source, "-o", native, "-lspeexdsp"], check=True)
        script = os.path.join(work, "sweep.js")
        env = dict(os.environ, NODE_PATH="/usr/share/nodejs")
        # One file: this emscripten's loader cannot fetch a separate .wasm in
        # the node on Debian.
        subprocess.run(["emcc", "-O2", source, "-I", include, library, "-sSINGLE_FILE=1", "-o", script],
                       check=True, env=env)
        want = subprocess.run([native], capture_output=True, text=True, check=True).stdout.splitlines()
        got = subprocess.run(["node", script], capture_output=True, text=True, check=True).stdout.splitlines()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if len(want) < 100 or len(got) != len(want):
        print(f"FAIL: {len(got)} rates from the web build's resampler, {len(want)} from Debian's")
        return 1
    differ = [w.split()[0] for w, g in zip(want, got) if w != g]
    if differ:
        print(f"FAIL: the web build's resampler differs from Debian's at {len(differ)} of {len(want)} input rates "
              f"(the first: {differ[0]} Hz)")
        return 1
    print(f"PASS: the web build's resampler equals Debian's to the bit at {len(want)} input rates "
          f"({want[0].split()[0]} to {want[-1].split()[0]} Hz)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
