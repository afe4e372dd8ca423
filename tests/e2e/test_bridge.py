"""Commands, shell services and events through the page's bridge."""

import json
import os
import unittest

import harness
import x11


class BridgeTest(harness.ProgramTestCase):
    # The real shell with a few test commands of its own (e2e_app.cpp).
    binary = harness.TEST_PROGRAM

    def test_command_value_round_trips(self):
        self.wait_for_page()
        reply = self.session.invoke("e2e_echo", {"text": "SPX-Đơn 1", "times": 3, "extra": [1]})
        self.assertEqual(reply, {"ok": True, "value": {"text": "SPX-Đơn 1", "times": 3}})

    def test_replies_are_json_text_in_the_records_key_order(self):
        self.wait_for_page()
        text = self.session.post_raw({"kind": "invoke", "cmd": "e2e_echo",
                                      "args": {"times": 3, "text": "Đơn"}})
        self.assertEqual(text, '{"ok":true,"value":{"text":"Đơn","times":3}}')

    def test_names_are_matched_exactly(self):
        self.wait_for_page()
        for name in ("foo", "E2e_echo", "e2e_echo ", " e2e_echo", "restart_App", ""):
            with self.subTest(name=name):
                self.assertEqual(self.session.invoke(name, {}),
                                 {"ok": False, "error": f"Command {name} not found"})

    def test_argument_refusals_are_the_whole_reply(self):
        self.wait_for_page()
        cases = [
            ({}, "invalid args `text` for command `e2e_echo`: "
                 "command e2e_echo missing required key text"),
            ({"text": 5, "times": 1}, "invalid args `text` for command `e2e_echo`: "
                                      "invalid type: integer `5`, expected a string"),
            ({"text": "a", "times": -1}, "invalid args `times` for command `e2e_echo`: "
                                         "invalid value: integer `-1`, expected u32"),
            ({"text": "a", "times": 4294967296}, "invalid args `times` for command `e2e_echo`: "
                                                 "invalid value: integer `4294967296`, expected u32"),
            ({"text": "a", "times": 1.5}, "invalid args `times` for command `e2e_echo`: "
                                          "invalid type: floating point `1.5`, expected u32"),
        ]
        for args, refusal in cases:
            with self.subTest(args=args):
                self.assertEqual(self.session.invoke("e2e_echo", args),
                                 {"ok": False, "error": refusal})

    def test_error_objects_reach_the_page_unchanged(self):
        self.wait_for_page()
        self.assertEqual(self.session.invoke("e2e_fail_object"), {"ok": False, "error": {
            "code": "PIN_INVALID", "message": "PIN invalid", "recoverable": True}})

    def test_replies_arrive_in_completion_order(self):
        self.wait_for_page()
        # Three calls block in their tasks; opening their gates in another order
        # (through further calls, which blocked tasks must not hold up) decides
        # the order of the replies.
        order = self.session.execute_async(
            "const done = arguments[0]; const order = [];"
            f"const post = {harness.BRIDGE_POST};"
            "const call = (cmd, gate) => post({kind: 'invoke', cmd, args: {gate}});"
            "const waits = ['a', 'b', 'c'].map((g) => call('e2e_gate_wait', g)"
            "  .then((r) => { order.push(JSON.parse(r).value); }));"
            "(async () => {"
            "  for (const g of ['c', 'a', 'b']) {"
            "    const before = order.length;"
            "    await call('e2e_gate_open', g);"
            "    while (order.length === before) await new Promise((r) => setTimeout(r, 5));"
            "  }"
            "  await Promise.all(waits); done(order);"
            "})();")
        self.assertEqual(order, ["c", "a", "b"])

    def test_an_answer_to_a_page_that_has_reloaded_is_dropped(self):
        self.wait_for_page()
        # The old page's call waits in its task while the page reloads; its
        # answer then has nowhere to go, and neither the program nor the new
        # page may notice it.
        self.session.execute(f"{harness.BRIDGE_POST}({{kind: 'invoke', cmd: 'e2e_gate_wait',"
                             " args: {gate: 'old-page'}});")
        self.reload_page()
        self.assertEqual(self.session.invoke("e2e_gate_open", {"gate": "old-page"}),
                         {"ok": True, "value": None})
        self.assertEqual(self.session.invoke("e2e_gate_wait", {"gate": "old-page"}),
                         {"ok": True, "value": "old-page"})
        self.assertEqual(self.session.invoke("e2e_echo", {"text": "sau", "times": 1}),
                         {"ok": True, "value": {"text": "sau", "times": 1}})

    def test_the_bridge_takes_posts_only(self):
        self.wait_for_page()
        answers = self.session.execute_async(
            "const done = arguments[0];"
            "Promise.all(['GET', 'PUT'].map((method) => fetch('lumetra://localhost/bridge',"
            "  {method, body: method === 'GET' ? undefined : '{\"kind\":\"version\"}'})"
            "  .then((r) => [r.status, r.headers.get('Allow')], (e) => String(e))))"
            ".then(done);")
        self.assertEqual(answers, [[405, "POST"], [405, "POST"]])
        for body in ("", "{ok", "[1]", '{"kind": 5}'):
            with self.subTest(body=body):
                text = self.session.execute_async(
                    "const done = arguments[1];"
                    "fetch('lumetra://localhost/bridge', {method: 'POST', body: arguments[0]})"
                    ".then((r) => r.text()).then(done, (e) => done(String(e)));", body)
                self.assertEqual(json.loads(text), {
                    "ok": False, "error": "The Lumetra shell received a message without a kind"})

    def test_shell_services(self):
        self.wait_for_page()
        self.assertEqual(self.session.post({"kind": "version"}), {"ok": True, "value": "0.4.0"})
        for kind in ("save", "message", "ask", "confirm", "fs", None):
            with self.subTest(kind=kind):
                reply = self.session.post({"kind": kind, "cmd": "e2e_echo"})
                self.assertFalse(reply["ok"])

    def test_library_warnings_reach_the_log_file(self):
        self.wait_for_page()
        self.session.invoke("e2e_glib_warning", {"text": "cảnh báo thử"})
        logs = os.path.join(self.data.root, "logs")

        def warning_lines():
            lines = []
            for name in os.listdir(logs):
                with open(os.path.join(logs, name), encoding="utf-8") as log:
                    lines += [l for l in log.read().splitlines() if "cảnh báo thử" in l]
            return lines

        [line] = harness.wait_until(warning_lines, what="the warning in the log")
        self.assertRegex(line, r"^\S+Z  WARN Lumetra-e2e: cảnh báo thử$")

    def test_open_dialog_shows_a_native_chooser(self):
        self.wait_for_page()
        self.session.execute(
            f"{harness.BRIDGE_POST}({{kind: 'dialog',"
            "  options: {directory: true, title: 'Chọn thư mục lưu video'}});")
        harness.wait_until(lambda: any(f["title"] == "Chọn thư mục lưu video"
                                       for f in x11.window_facts(self.xvfb.display)),
                           what="the folder chooser")

    def test_events_reach_subscribed_pages_only(self):
        self.wait_for_page()
        self.session.execute(
            "window.__seen = []; const previous = window.__lumetraEvent;"
            "window.__lumetraEvent = (name, payload) => { window.__seen.push([name, payload]);"
            "  previous(name, payload); };")
        # Nobody listens to this one yet (the UI itself listens only to the
        # recording status): the event is not delivered.
        self.assertEqual(self.session.invoke("e2e_emit", {"event": "e2e://status",
                                                          "payload": {"sessionId": "s0"}}),
                         {"ok": True, "value": None})
        listen = self.session.post({"kind": "listen", "event": "e2e://status"})
        self.assertTrue(listen["ok"])
        payload = {"sessionId": "s1", "status": "Processing", "message": "Đang ghép video…"}
        self.session.invoke("e2e_emit", {"event": "e2e://status", "payload": payload})
        seen = harness.wait_until(lambda: self.session.execute("return window.__seen;"),
                                  what="the event")
        self.assertEqual(seen, [["e2e://status", payload]])

        self.session.post({"kind": "unlisten", "event": "e2e://status",
                           "id": listen["value"]})
        self.session.invoke("e2e_emit", {"event": "e2e://status", "payload": payload})
        # Events reach the page in the order they are emitted: once a later
        # event has arrived, the unsubscribed one would have arrived before it.
        self.session.post({"kind": "listen", "event": "marker"})
        self.session.invoke("e2e_emit", {"event": "marker", "payload": 1})
        seen = harness.wait_until(
            lambda: (lambda s: s if len(s) > 1 else None)(self.session.execute(
                "return window.__seen;")), what="the marker event")
        self.assertEqual(seen, [["e2e://status", payload], ["marker", 1]])

if __name__ == "__main__":
    unittest.main()
