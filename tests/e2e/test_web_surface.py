"""The web surface without a browser: who gets in, what a page's messages do, and what bad input, floods and a
taken port do to the instrument. Bare WebSocket peers speak the surface's protocol, oscsend is the controller."""
import json
import os
import shutil
import socket
import stat
import struct
import time
import unittest

from lumen import DataFolder, OscDump, osc_bundle, osc_message, osc_send, wait_until
from webpeer import KEY, WebSocketPeer, free_tcp_port, http_status, osc_feedback, rss_kib, web_instrument


class WebSurfaceTest(unittest.TestCase):
    def setUp(self):
        self.data = DataFolder(images=3)
        self.addCleanup(self.data.remove)
        self.controller = OscDump(self.data["controlerPort"])
        self.addCleanup(self.controller.close)
        self.port = free_tcp_port()
        self.instrument = web_instrument(self.data, self.port)
        self.addCleanup(self.instrument.kill)
        self.instrument.wait_ready()
        self.out = self.instrument.out

    def page(self, **kwargs):
        peer = WebSocketPeer(self.port, **kwargs)
        self.addCleanup(peer.close)
        return peer

    def feedback_until(self, peer, predicate, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            opcode, payload = peer.read_frame()
            if opcode == 0x2 and predicate(osc_feedback(payload)):
                return
        raise AssertionError("the feedback never showed it")

    def test_refusals(self):
        origin = f"http://127.0.0.1:{self.port}"
        for path, expected in ((f"/?key={KEY}", 200), ("/?key=wrong", 403), ("/", 403), ("/nothing", 404)):
            with self.subTest(path=path):
                status, body = http_status(self.port, path)
                self.assertEqual(status, expected)
                if status == 403:
                    # A short word on what is missing, never the key itself.
                    self.assertIn(b"needs the control surface's key", body)
                    self.assertNotIn(KEY.encode(), body)
        self.assertEqual(http_status(self.port, f"/?key={KEY}", method="POST")[0], 405)
        for name, kwargs, expected in (("wrong key", dict(key="wrong", origin=origin), 403),
                                       ("no key", dict(key="", origin=origin), 403),
                                       ("cross-origin", dict(origin="http://evil.example"), 403),
                                       ("look-alike origin", dict(origin=f"http://127.0.0.1:{self.port}.evil"), 403),
                                       ("same origin", dict(origin=origin), 101),
                                       ("no origin: not a browser", dict(), 101)):
            with self.subTest(name):
                self.assertEqual(self.page(**kwargs).status, expected)

    def test_a_page_plays_through_the_osc_path_and_follows_the_state(self):
        peer = self.page()
        opcode, hello = peer.read_frame()
        self.assertEqual(opcode, 0x1)
        controls = json.loads(hello)["controls"]
        addresses = [c["address"] for c in controls]
        self.assertEqual(addresses[:3], ["/pad/1", "/pad/2", "/1/multifader1/1"])
        self.assertNotIn("/1/multixy1/1", addresses)
        self.assertEqual(len(addresses), 27)
        depth = next(c for c in controls if c["address"] == "/1/multifader1/3")
        self.assertEqual((depth["widget"], depth["low"], depth["high"]), ("fader", 0, 200))

        peer.send_frame(osc_bundle(osc_message("/1/multifader1/2", 0.999), osc_message("/foo", 0.5),
                                   osc_message("/brightness/1", float("nan"))))
        self.out.wait_for(r"^noiseFactor :199$")
        self.out.wait_for(r"^I don't know this message :/foo : 0.5$")
        self.out.wait_for(r"^ignored /brightness/1 : ")
        self.feedback_until(peer, lambda f: abs(f.get("/1/multifader1/2", 0) - 0.995) < 1e-6 and "/infos" in f)
        # The OSC controller moves a fader: the page follows; the controller's own feedback is unchanged.
        osc_send(self.data["receivePort"], "/link/2", "f", 0.25)
        self.feedback_until(peer, lambda f: abs(f.get("/link/2", 0) - 0.25) < 1e-6)
        self.controller.reader.wait_for(r"/link/2 f 0.25")
        # The camera echoes reach the page too.
        peer.send_frame(osc_message("/toggleCam", 1.0))
        self.out.wait_for(r"^cam enabled @ ")
        self.feedback_until(peer, lambda f: f.get("/camMove") == 0 and f.get("/xyLookat") == 0)

    def test_bad_input_closes_the_page_and_the_instrument_plays_on(self):
        cases = (("text", b"/pad/2", 0x1), ("not OSC", b"\x01\x02\x03", 0x2), ("over 64 KB", b"\0" * 70000, 0x2),
                 ("truncated OSC", osc_message("/pad/2", 0.5, 0.5)[:-3], 0x2), ("unknown opcode", b"x", 0x3))
        for name, payload, opcode in cases:
            with self.subTest(name):
                peer = self.page()
                peer.read_frame()
                peer.send_frame(payload, opcode=opcode)
                peer.read_until_closed()
        self.instrument.err.wait_for(r"closed \d+ page connection\(s\) for bad input")
        unmasked = self.page()
        unmasked.send_frame(osc_message("/pad/2", 0.5, 0.5), masked=False)
        unmasked.read_until_closed()
        osc_send(self.data["receivePort"], "/1/multifader1/2", "f", 0.5)
        self.out.wait_for(r"^noiseFactor :100$")
        self.assertIsNone(self.instrument.process.poll())

    def test_a_flooding_page_is_held_to_its_rate_and_the_controller_keeps_playing(self):
        flooder = self.page()
        flooder.read_frame()
        before = rss_kib(self.instrument.process.pid)
        message = osc_message("/link/1", 0.5)
        burst = b"".join(self._masked_frame(message) for _ in range(2000))
        deadline = time.monotonic() + 4
        while time.monotonic() < deadline:
            flooder.sock.sendall(burst)
        self.instrument.err.wait_for(r"dropped \d+ message\(s\) over a page's rate limit")
        osc_send(self.data["receivePort"], "/1/multifader1/2", "f", 0.25)
        self.out.wait_for(r"^noiseFactor :50$", timeout=5)
        other = self.page()
        other.read_frame()
        other.send_frame(osc_message("/1/multifader1/2", 0.75))
        self.out.wait_for(r"^noiseFactor :150$", timeout=5)
        # AddressSanitizer holds freed memory back on purpose (its quarantine), so a flood's worth of freed
        # messages stays resident there: the memory bound is judged on the normal build only.
        if not os.environ.get("ASAN_OPTIONS"):
            self.assertLess(rss_kib(self.instrument.process.pid) - before, 64 * 1024)

    @staticmethod
    def _masked_frame(payload):
        return struct.pack("!BB", 0x82, 0x80 | len(payload)) + b"\0\0\0\0" + payload


class WebSurfaceStartTest(unittest.TestCase):
    def setUp(self):
        self.data = DataFolder(images=3)
        self.addCleanup(self.data.remove)

    def start(self, port, **kwargs):
        instrument = web_instrument(self.data, port, **kwargs)
        self.addCleanup(instrument.kill)
        instrument.wait_ready()
        return instrument

    def test_a_taken_port_says_why_and_the_instrument_runs_on(self):
        taken = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
        self.addCleanup(taken.close)
        taken.bind(("::", 0))
        taken.listen()
        port = taken.getsockname()[1]
        instrument = self.start(port)
        instrument.err.wait_for(rf"cannot serve the control surface on TCP port {port}: address already in use")
        osc_send(self.data["receivePort"], "/1/multifader1/2", "f", 0.5)
        instrument.out.wait_for(r"^noiseFactor :100$")

    def test_the_key_is_kept_private_in_the_config_folder_and_survives_restarts(self):
        os.environ["XDG_CONFIG_HOME"] = os.path.join(self.data.path, "config")
        self.addCleanup(os.environ.pop, "XDG_CONFIG_HOME")
        key_file = os.path.join(self.data.path, "config", "lumenograph", "web-key")
        port = free_tcp_port()
        first = self.start(port, key=None)
        line = first.err.wait_for(r"^control surface at http://127\.0\.0\.1:")
        self.assertEqual(line, f"control surface at http://127.0.0.1:{port}/ (key in {key_file})")
        self.assertEqual(stat.S_IMODE(os.stat(key_file).st_mode), 0o600)
        with open(key_file) as kept:
            key = kept.read().strip()
        self.assertEqual(http_status(port, f"/?key={key}")[0], 200)
        status, body = http_status(port, "/")
        self.assertEqual(status, 403)
        self.assertIn(f"The key is kept in {key_file} on the instrument's machine.".encode(), body)
        self.assertNotIn(key.encode(), body)
        first.stop()
        second = self.start(port, key=None)
        second.err.wait_for(r"^control surface at ")
        self.assertEqual(http_status(port, f"/?key={key}")[0], 200)

    def test_a_key_file_another_user_could_have_planted_is_refused(self):
        config = os.path.join(self.data.path, "config")
        os.environ["XDG_CONFIG_HOME"] = config
        self.addCleanup(os.environ.pop, "XDG_CONFIG_HOME")
        folder = os.path.join(config, "lumenograph")
        key_file = os.path.join(folder, "web-key")
        elsewhere = os.path.join(self.data.path, "planted-key")

        def planted(mode=0o700, owner=None, link=False):
            def plant():
                os.makedirs(folder, exist_ok=True)
                os.chmod(folder, mode)
                target = elsewhere if link else key_file
                with open(target, "w") as out:
                    out.write("planted-key-0123456789\n")
                os.chmod(target, 0o600)
                if owner is not None:
                    os.chown(target, owner, owner)
                if link:
                    os.symlink(elsewhere, key_file)
            return plant

        cases = (("a folder others may write", planted(mode=0o777), r"its folder .* may be written by other users"),
                 ("another user's file", planted(owner=65534), r"it belongs to another user"),
                 ("a symbolic link", planted(link=True), r"it is a symbolic link"))
        for name, plant, reason in cases:
            with self.subTest(name):
                shutil.rmtree(config, ignore_errors=True)
                plant()
                port = free_tcp_port()
                instrument = self.start(port, key=None)
                instrument.err.wait_for(rf"^\[error\] web: cannot use the key file {key_file}: {reason}; "
                                        r"no control surface$")
                with self.assertRaises(ConnectionRefusedError):
                    http_status(port, "/?key=planted-key-0123456789")
                instrument.stop()


if __name__ == "__main__":
    unittest.main()
