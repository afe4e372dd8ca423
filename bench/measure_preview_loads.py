"""Measures live-preview loads in the real window: the recording page's way of
showing a camera (one image element per camera, its address set to the
local-file URL of the preview plus "?t=<ms>"), two cameras at 125 ms each,
so 16 requests per second, for ten seconds, on a 640 x 360 JPEG written by
FFmpeg. Each load is timed in the page from setting the address to the load
event, so it covers the whole road: the scheme handler in the program, the
hand-over to the web process and the decoding of the picture.

    /usr/bin/python3 bench/measure_preview_loads.py build/src/shell/lumetra

Prints the median, 95th percentile and maximum in milliseconds.
"""

import os
import statistics
import subprocess
import sys
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402

LOADS = """
const [paths, count, period, done] = arguments;
const images = paths.map(() => new Image());
const took = [];
let failed = 0;
let sent = 0;
function next() {
  if (sent === count) return;
  const slot = sent % paths.length;
  const image = images[slot];
  const began = performance.now();
  image.onload = () => { took.push(performance.now() - began); finish(); };
  image.onerror = () => { failed += 1; finish(); };
  image.src = 'lumetra-file://localhost/' + encodeURIComponent(paths[slot]) + '?t=' + Date.now();
  sent += 1;
  setTimeout(next, period);
}
function finish() {
  if (took.length + failed === count) done({took, failed});
}
next();
"""


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else harness.PROGRAM
    xvfb = harness.Xvfb()
    data = harness.DataRoot()
    try:
        folder = os.path.join(data.root, "temp", str(uuid.uuid4()))
        os.makedirs(folder)
        paths = []
        for camera in ("cam1", "cam2"):
            path = os.path.join(folder, f"{camera}-preview.jpg")
            # The recorder's preview quality, with sensor-like noise (about 57 KB).
            subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                            "-i", "testsrc2=size=640x360:rate=1,noise=alls=12:allf=t",
                            "-frames:v", "1", "-q:v", "4", path], check=True)
            paths.append(path)
        size = os.path.getsize(paths[0])
        session = harness.Session(data.environment(xvfb.display), binary)
        try:
            harness.wait_until(lambda: session.execute(harness.UI_READY), what="the UI")
            # A short warm-up, then the measured run.
            session.execute_async(LOADS, paths, 16, 62.5)
            result = session.execute_async(LOADS, paths, 160, 62.5)
        finally:
            session.close()
    finally:
        data.remove()
        xvfb.stop()
    took = sorted(result["took"])
    print(f"JPEG {size} bytes; "
          f"{len(took)} loads, {result['failed']} failed")
    print(f"median {statistics.median(took):.2f} ms, p95 {took[len(took) * 95 // 100]:.2f} ms, "
          f"max {took[-1]:.2f} ms")


if __name__ == "__main__":
    main()
