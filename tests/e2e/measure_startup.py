"""Measures the program's cold start to the page's first paint under Xvfb and
its resident memory after start, as the median of several runs.

    /usr/bin/python3 tests/e2e/measure_startup.py build/src/shell/lumetra [runs]

Each run gets a fresh display and data root. The clock starts when the
WebDriver session is requested (the driver launches the program then), so the
driver's own launch overhead counts against the program. First paint is the
page's first-contentful-paint (the start-up splash).
"""

import statistics
import sys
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
            harness.wait_until(lambda: session.execute(harness.UI_RENDERED), what="the UI")
            time.sleep(2)  # let start-up settle before reading memory
            [pid] = children_of(session.driver.pid)
            processes = [pid, *children_of(pid)]
            return (paint / 1000.0 - started, memory_kib(pid, "Rss"), memory_kib(pid, "Pss"),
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
    def line(label, paint, rss, pss, anon, total):
        print(f"{label}first paint {paint * 1000:.0f} ms; program RSS {rss / 1024:.1f} MiB "
              f"(PSS {pss / 1024:.1f} MiB, anonymous {anon / 1024:.1f} MiB); with its WebKit "
              f"processes PSS {total / 1024:.1f} MiB")

    for result in results:
        line("", *result)
    line(f"median of {runs}: ", *(statistics.median(r[i] for r in results) for i in range(5)))


if __name__ == "__main__":
    main()
