"""The performer plays the instrument over OSC: liblo's oscsend as the controller, oscdump as the sound
engine and as the controller's feedback port, Pure Data as a real sound engine."""
import os
import re
import subprocess
import unittest

from lumen import (REPO, DataFolder, Instrument, LineReader, OscDump, enter_network_namespace, osc_bundle, osc_message,
                   osc_send, send_datagram, udp_port_bound, wait_until)


def setUpModule():
    """The sound engine's `abl_link~` joins the Ableton Link session of the network it runs on: the suite
    keeps it in a network namespace of its own."""
    enter_network_namespace()


class ControlTest(unittest.TestCase):
    def setUp(self):
        self.data = DataFolder(images=3)
        self.addCleanup(self.data.remove)
        self.engine = OscDump(self.data["sendPort"])
        self.addCleanup(self.engine.close)
        self.controller = OscDump(self.data["controlerPort"])
        self.addCleanup(self.controller.close)
        self.instrument = Instrument(self.data)
        self.addCleanup(self.instrument.kill)
        self.instrument.wait_ready()
        self.port = self.data["receivePort"]
        self.out = self.instrument.out

    def test_pads_spawn_where_touched(self):
        osc_send(self.port, "/pad/1", "ff", 0.25, 0.5)
        self.out.wait_for(r"^newBall 0 : \[512,576,0\] synth :[0-2]$")
        self.assertEqual(self.engine.wait_for("/newBall"), ("/newBall", "f", ["1.000000"]))
        osc_send(self.port, "/pad/1", "ff", 0.25, 0.5)  # same place again: nothing
        for _ in range(3):
            osc_send(self.port, "/pad/2", "ff", 0.25, 0.5)
        for ref in (1, 2, 3):
            self.out.wait_for(rf"^newBall {ref} : \[512,576,0\] synth :[0-2]$")
        self.out.drain()
        self.assertEqual([m for m in self.engine.messages() if m[0] == "/newBall"], [("/newBall", "f", ["1.000000"])])
        self.controller.reader.wait_for(r'/infos s "4 balls @ ')

    def test_faders_and_buttons(self):
        osc_send(self.port, "/1/multifader1/2", "f", 0.999)
        self.out.wait_for(r"^noiseFactor :199$")
        osc_send(self.port, "/toggleLink", "i", 1)
        self.out.wait_for(r"^toggleLinks$")
        osc_send(self.port, "/1/multifader1/1", "f", 0.5)
        self.out.wait_for(r"^lifeSpeed :0.95$")
        self.engine.reader.wait_for(r"/LinkGeneral fff 0.950000 199.000000 0.000000")
        self.controller.reader.wait_for(r"/1/multifader1/1 f 0.50000")
        osc_send(self.port, "/foo", "f", 0.5)
        self.out.wait_for(r"^I don't know this message :/foo : 0.5$")

    def test_pad_then_reset_in_one_frame_leaves_no_ball(self):
        before = self.controller.mark()
        send_datagram(self.port, osc_bundle(osc_message("/pad/1", 0.4, 0.6), osc_message("/reset")))
        self.out.wait_for(r"^newBall \d+ : ")
        self.out.wait_for(r"^all ball  unloaded$")
        self.out.wait_for(r"^END OF INIT$")
        self.controller.wait_for("/infos", after=self.controller.sync())
        for _ in range(2):  # three frames drawn after the reset
            self.controller.wait_for("/infos")
        infos = [m[2][0] for m in self.controller.messages(after=before) if m[0] == "/infos"]
        self.assertGreaterEqual(len(infos), 3)
        self.assertTrue(all(text.startswith("0 balls @ ") for text in infos), infos)

    def test_camera_switch_echoes_to_the_controller_in_order(self):
        osc_send(self.port, "/xyPos", "ff", 0.5, 0.25)
        osc_send(self.port, "/toggleCam", "f", 1.0)
        self.out.wait_for(r"^cam enabled @ 0.5, 0.25, 0 viewing 0, 0, 0$")
        self.controller.wait_for("/camMove")
        echoes = [m for m in self.controller.messages()
                  if m[0] in ("/xyPos", "/xyLookat", "/zPos", "/zLookat", "/camMove")]
        self.assertEqual(echoes, [
            ("/xyPos", "ff", ["0.000000", "0.000000"]), ("/xyLookat", "ff", ["0.000000", "0.000000"]),
            ("/zPos", "f", ["0.000000"]), ("/zLookat", "ff", ["0.000000", "0.000000"]),
            ("/camMove", "f", ["0.000000"])])
        osc_send(self.port, "/camMove", "f", 0.0)
        self.out.wait_for(r"^camera Stoped$")
        self.assertEqual(self.controller.wait_for("/camSpeed"), ("/camSpeed", "f", ["0.000000"]))

    def test_hostile_datagrams_leave_it_running(self):
        for junk in (b"", b"\x00" * 3, b"#bundle\x00" + b"\xff" * 12, b"/x\x00\x00,b\x00\x00\x7f\xff\xff\xff",
                     os.urandom(1000), osc_message("/pad/2", float("nan"), 0.5), osc_message("/pad/1", "a", "b")):
            send_datagram(self.port, junk)
        flood = osc_bundle(*[osc_message("/1/multifader1/3", i / 3000) for i in range(3000)][:1000])
        send_datagram(self.port, flood)
        osc_send(self.port, "/pad/2", "ff", 0.5, 0.5)
        self.out.wait_for(r"^newBall \d+ : \[512,384,\d+\]")
        self.assertIsNone(self.instrument.process.poll())


class ConsoleWritesTest(unittest.TestCase):
    """Standard output is written once a frame, however many lines the frame has: a ring brightness on a full
    stage writes two lines a ring, and they leave together."""

    def test_a_frame_of_many_lines_is_one_write(self):
        data = DataFolder(images=3)
        self.addCleanup(data.remove)
        trace = os.path.join(data.path, "writes.trace")
        frames, balls, rings = 90, 40, 5
        # LeakSanitizer stops the threads through ptrace at the way out, which strace holds already: the other
        # suites look for leaks.
        sanitized = "ASAN_OPTIONS" in os.environ
        instrument = Instrument(data, frames=frames, prefix=["strace", "-f", "-qq", "-e", "trace=write", "-e",
                                                             "signal=none", "-o", trace],
                                environment={"ASAN_OPTIONS": os.environ["ASAN_OPTIONS"] + ":detect_leaks=0"}
                                if sanitized else None)
        self.addCleanup(instrument.kill)
        instrument.wait_ready(timeout=60)
        port = data["receivePort"]
        send_datagram(port, osc_message("/1/ringFader/1", rings / data["maxCircles"]))
        # The first pad's balls take the rings; each touch a new place.
        send_datagram(port, osc_bundle(*[osc_message("/pad/1", 0.1 + 0.02 * k, 0.1 + 0.02 * k) for k in range(balls)]))
        instrument.out.wait_for(rf"^newBall {balls - 1} : ")
        for step in range(10):
            send_datagram(port, osc_message("/brightness/3", step / 10))
        self.assertEqual(instrument.wait_exit(timeout=120), 0)
        lines = instrument.out.since(0)
        self.assertGreaterEqual(sum(1 for line in lines if line.startswith("brightness dans cercle")), 10 * balls,
                                "the ring brightness lines are missing")
        with open(trace) as text:
            writes = [line for line in text if re.match(r"^\d+ +write\(1, ", line)]
        self.assertLessEqual(len(writes), frames + 2, f"{len(writes)} writes for {len(lines)} lines")


class PureDataTest(unittest.TestCase):
    """The shipped patch, run headless, hears the scene summary and the ball announcements."""

    def test_patch_receives_summary_and_new_balls(self):
        data = DataFolder(images=3)
        self.addCleanup(data.remove)
        patch = os.path.join(REPO, "examples", "sound-engine.pd")
        pd = subprocess.Popen(["pd", "-nogui", "-nosound", "-nomidi", "-send", f"lumen-port {data['sendPort']}", patch],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.addCleanup(pd.stdout.close)
        self.addCleanup(pd.wait)
        self.addCleanup(pd.kill)
        heard = LineReader(pd.stdout)
        self.assertTrue(wait_until(lambda: udp_port_bound(data["sendPort"]), timeout=20), "Pure Data never listened")
        instrument = Instrument(data)
        self.addCleanup(instrument.kill)
        instrument.wait_ready()
        osc_send(data["receivePort"], "/pad/1", "ff", 0.25, 0.5)
        instrument.out.wait_for(r"^newBall 0 ")
        for said in ("newBall 1", "BallGeneral 1 1 0 0", "Links 0 0.2"):
            heard.wait_for(rf"sound-engine: {said}$", after=0)


if __name__ == "__main__":
    unittest.main()
