"""restart_app: the program comes back as the same program, with the same
arguments and data root, and its child processes do not outlive the old run."""

import os
import subprocess
import unittest

import harness
import x11

TITLE = "Quản lý đóng gói"


def children_of(pid):
    """Live child processes of `pid`, whichever of its threads started them."""
    found = set()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except (FileNotFoundError, ProcessLookupError):
            continue
        if int(fields[1]) == pid and fields[0] != "Z":
            found.add(int(entry))
    return found


def holds_file(pid, path):
    fd_dir = f"/proc/{pid}/fd"
    for fd in os.listdir(fd_dir):
        try:
            if os.readlink(os.path.join(fd_dir, fd)) == path:
                return True
        except OSError:
            pass
    return False


def program_pid(driver_pid):
    """The program that WebKitWebDriver started (its one child)."""
    pids = children_of(driver_pid)
    return pids.pop() if len(pids) == 1 else None


def environment_of(pid):
    with open(f"/proc/{pid}/environ", "rb") as env:
        pairs = [item.split(b"=", 1) for item in env.read().split(b"\0") if b"=" in item]
    return {k.decode(): v.decode(errors="replace") for k, v in pairs}


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


class RestartTest(harness.ProgramTestCase):
    binary = harness.TEST_PROGRAM

    def window_shown(self):
        return any(f["title"] == TITLE for f in x11.window_facts(self.xvfb.display))

    def test_restart_brings_the_program_back_without_its_children(self):
        self.wait_for_page()
        pid = program_pid(self.session.driver.pid)
        self.assertIsNotNone(pid)
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            arguments = cmdline.read()
        data_root = environment_of(pid)["PROGRAMDATA"]
        lock = os.path.join(os.path.realpath(data_root), "Corvantis", "lumetra.lock")
        harness.wait_until(lambda: holds_file(pid, lock), what="the first run's instance lock")
        recorder = self.session.invoke("e2e_spawn_child")["value"]
        self.assertTrue(alive(recorder))
        old_children = children_of(pid)
        self.assertIn(recorder, old_children)

        try:
            self.session.invoke("restart_app")
        except harness.WebDriverError:
            pass  # the page may go before its answer does

        # The new run starts web processes of its own and opens its window.
        harness.wait_until(lambda: children_of(pid) - old_children, what="the new run")
        harness.wait_until(self.window_shown, what="the window of the new run")
        # The lock went over to the new run through the exec, and its start-up holds it.
        self.assertIn("LUMETRA_INSTANCE_LOCK_FD", environment_of(pid))
        harness.wait_until(lambda: holds_file(pid, lock), what="the instance lock")
        self.assertFalse(children_of(pid) & old_children)
        # The same process runs the program again, with the same arguments and data root.
        self.assertEqual(program_pid(self.session.driver.pid), pid)
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            self.assertEqual(cmdline.read(), arguments)
        self.assertEqual(environment_of(pid)["PROGRAMDATA"], data_root)
        self.assertFalse(alive(recorder))


class MainThreadTest(unittest.TestCase):
    def test_work_posted_while_no_loop_runs_waits_for_the_main_thread(self):
        # A command that ends while the loop is down (the restart stops child
        # processes after the loop has ended) must not answer the page from
        # its worker thread: the web view is the main thread's alone.
        if not harness.TEST_PROGRAM:
            self.skipTest("no program to run")
        done = subprocess.run([harness.TEST_PROGRAM, "--probe-post-without-loop"],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual((done.returncode, done.stdout.strip()), (0, "main"), done.stderr)


if __name__ == "__main__":
    unittest.main()
