"""Measures the program's cold start under Xvfb: to the page's first paint and
to the sign-in form being ready for typing, and its resident memory after
start, as the median of several runs; then the size of the built UI, raw and
Brotli-compressed as the program embeds it.

    /usr/bin/python3 tests/e2e/measure_startup.py build/src/shell/lumetra [runs]

Each run gets a fresh display and data root (so the form is the first
administrator's, after the database has been created). The clock starts when
the WebDriver session is requested (the driver launches the program then), so
the driver's own launch overhead counts against the program. First paint is
the page's first-contentful-paint (the start-up splash); the form is ready
when its code field has the focus and the core has answered the UI.
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

import harness


def memory_kib(pid, field):
    """A field of /proc/PID/smaps_rollup ("Rss", "Pss", "Anonymous"), in KiB."""
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        for line in rollup:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def children_of(pid):
    import os
    found = set()
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    if int(stat.read().rsplit(")", 1)[1].split()[1]) == pid:
                        found.add(int(entry))
            except (FileNotFoundError, ProcessLookupError):
                pass
    return found


def one_run(binary):
    xvfb = harness.Xvfb()
    data = harness.DataRoot()
    try:
        started = time.time()
        session = harness.Session(data.environment(xvfb.display), binary)
        try:
            paint = harness.wait_until(lambda: session.execute(
                "const e = performance.getEntriesByType('paint')"
                "  .find((p) => p.name === 'first-contentful-paint');"
                "return e ? performance.timeOrigin + e.startTime : null;"), what="first paint")
            rendered = harness.wait_until(lambda: session.execute(
                harness.UI_RENDERED[:-1] + " ? performance.timeOrigin + performance.now() : null;"),
                interval=0.005, what="the UI's first render")
            form = harness.wait_until(lambda: session.execute(
                "const e = document.activeElement;"
                "return e && e.matches('.auth-form-panel input') && !e.disabled"
                "  ? performance.timeOrigin + performance.now() : null;"),
                interval=0.005, what="the sign-in form")
            time.sleep(2)  # let start-up settle before reading memory
            [pid] = children_of(session.driver.pid)
            processes = [pid, *children_of(pid)]
            return (paint / 1000.0 - started, rendered / 1000.0 - started,
                    form / 1000.0 - started, memory_kib(pid, "Rss"), memory_kib(pid, "Pss"),
                    memory_kib(pid, "Anonymous"),
                    sum(memory_kib(p, "Pss") for p in processes))
        finally:
            session.close()
    finally:
        xvfb.stop()
        data.remove()


def main():
    binary = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    results = [one_run(binary) for _ in range(runs)]
    def line(label, paint, rendered, form, rss, pss, anon, total):
        print(f"{label}first paint {paint * 1000:.0f} ms; UI rendered {rendered * 1000:.0f} ms; "
              f"sign-in form {form * 1000:.0f} ms; "
              f"program RSS {rss / 1024:.1f} MiB "
              f"(PSS {pss / 1024:.1f} MiB, anonymous {anon / 1024:.1f} MiB); with its WebKit "
              f"processes PSS {total / 1024:.1f} MiB")

    for result in results:
        line("", *result)
    line(f"median of {runs}: ", *(statistics.median(r[i] for r in results) for i in range(7)))
    ui_size(os.path.join(os.path.dirname(binary), "..", "..", "ui-dist"))


def ui_size(dist):
    """The built UI's files, raw and compressed as the build compresses them."""
    raw = packed = 0
    rows = []
    with tempfile.TemporaryDirectory() as scratch:
        for folder, _, files in os.walk(dist):
            for name in sorted(files):
                path = os.path.join(folder, name)
                out = os.path.join(scratch, "x.br")
                subprocess.run(["brotli", "--quality=11", "--force", f"--output={out}", path],
                               check=True)
                rows.append((os.path.relpath(path, dist), os.path.getsize(path),
                             os.path.getsize(out)))
    for rel, size, small in rows:
        raw += size
        packed += small
        print(f"  {rel}: {size} B raw, {small} B compressed")
    print(f"built UI: {len(rows)} files, {raw / 1024:.1f} KiB raw, "
          f"{packed / 1024:.1f} KiB compressed")


if __name__ == "__main__":
    main()
