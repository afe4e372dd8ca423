"""A mixed stream of a few hundred commands from the page to the bridge, with
batches of 20, refusals, FFmpeg camera tests, an idle pause and a file chooser
held open past the 10 s after which WebKit drops its shared JavaScript
context: the program lives through it and answers every call once, with that
call's answer. Under glibc's checked heap, which turns a bad free on the
answer path into an abort at the culprit; stress_bridge.py runs the long form
under either allocator."""

import unittest

import stress_bridge


class CheckedHeapStreamTest(stress_bridge.BridgeStress):
    allocator = "checked"
    calls = 360
    # The pause and the hold come after a few hundred answers: that is when
    # a shell that answers with JavaScript values of its own has spoilt
    # enough of WebKit's heap for the dropped context to bring it down.
    long_steps = [(280, "pause"), (320, "chooser")]
    hold = 11.0
    camera_share = 0.3

    def test_every_call_answered_once(self):
        self.run_stream()


if __name__ == "__main__":
    unittest.main()
