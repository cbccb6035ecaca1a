"""Faults a long show meets: a control port someone else holds, peers that cannot be reached, a setup file
broken between two resets, broken images, frame readers that die or hang, and the end of the run."""
import contextlib
import os
import signal
import socket
import subprocess
import tempfile
import time
import unittest

from frames import pixel, read_frame, reader, shm_segments_of
from lumen import DataFolder, Instrument, OscDump, free_udp_port, osc_message, osc_send, wait_until

WIDTH, HEIGHT = 1024, 768
FRAME_SIZE = WIDTH * HEIGHT * 4
DEFAULT_PORT = 8000


def udp_port_is_free(port):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        try:
            probe.bind(("", port))
        except OSError:
            return False
    return True


def overwrite(path, text):
    with open(path, "w") as out:
        out.write(text)


def published_socket(instrument):
    return instrument.out.wait_for(r"^frames published at ").split()[3]


def press_key(instrument, key):
    """A key pressed in the instrument's own window, as the operator would."""
    subprocess.run(["xdotool", "search", "--sync", "--pid", str(instrument.process.pid), "--name", "^Lumenograph$",
                    "key", key], check=True, capture_output=True, timeout=20)


def reset(instrument, port, *reports):
    """/reset on `port`; waits for the lines in `reports`, in order, and for the end of the new setup."""
    osc_send(port, "/reset")
    instrument.out.wait_for(r"^all ball  unloaded$")
    for report in reports:
        instrument.out.wait_for(report)
    return instrument.out.wait_for(r"^END OF INIT$")


class FaultTest(unittest.TestCase):
    @contextlib.contextmanager
    def running(self, data, *args):
        instrument = Instrument(data, *args)
        try:
            instrument.wait_ready()
            yield instrument
        finally:
            instrument.kill()

    def assert_controls_work(self, instrument, port):
        """Control messages still reach the instrument and it still acts on them, a few frames apart."""
        for value, shown in ((0.5, 100), (0.25, 50)):
            osc_send(port, "/1/multifader1/2", "f", value)
            instrument.out.wait_for(rf"^noiseFactor :{shown}$")
            time.sleep(0.2)
        self.assertIsNone(instrument.process.poll())


class ControlPortTakenTest(FaultTest):
    def test_taken_port_is_reported_and_listened_on_after_it_frees_and_a_reset_comes(self):
        data = DataFolder(images=1)
        self.addCleanup(data.remove)
        port = data["receivePort"]
        holder = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(holder.close)
        holder.bind(("", port))
        with self.running(data, "--no-share") as instrument:
            time.sleep(0.5)  # time for a second complaint, were there one
            self.assertEqual(instrument.err.lines,
                             [f"[error] ofxOscReceiver: cannot listen on UDP port {port}: Address already in use"])
            self.assertIsNone(instrument.process.poll())

            holder.close()
            press_key(instrument, "r")  # nothing reaches it over OSC
            instrument.out.wait_for(r"^all ball unloaded$")
            instrument.out.wait_for(r"^END OF INIT$")
            self.assert_controls_work(instrument, port)
            self.assertEqual(len(instrument.err.lines), 1, instrument.err.lines)


class PeersTest(FaultTest):
    def test_peers_that_cannot_be_reached_are_reported_once_each_and_the_controls_work(self):
        unknown = r"[^:]+"  # the resolver's words vary with the machine
        cases = {
            "unknown host": (dict(sendIp="no-such-host.invalid", controlerIp="no-such-host.invalid"), unknown),
            "unreachable": (dict(sendPort=free_udp_port(), controlerPort=free_udp_port()), None),
            "empty address": (dict(sendIp="", controlerIp=""), "empty host name"),
            "port 0": (dict(sendPort=0, controlerPort=0), r"port out of range \(1\.\.65535\)"),
        }
        for case, (settings, reason) in cases.items():
            with self.subTest(case):
                data = DataFolder(images=1, **settings)
                self.addCleanup(data.remove)
                with self.running(data, "--no-share") as instrument:
                    osc_send(data["receivePort"], "/pad/2", "ff", 0.5, 0.5)
                    instrument.out.wait_for(r"^newBall 0 : \[512,384,0\] synth :0$")
                    self.assert_controls_work(instrument, data["receivePort"])
                    self.assert_one_line_per_peer(instrument, data, reason)

    def assert_one_line_per_peer(self, instrument, data, reason):
        if reason is None:  # over UDP nothing tells, and the refusals that come back must go unheard
            self.assertEqual(instrument.err.lines, [])
            return
        self.assertEqual(len(instrument.err.lines), 2, instrument.err.lines)
        peers = ((data["sendIp"], data["sendPort"]), (data["controlerIp"], data["controlerPort"]))
        for line, (host, port) in zip(instrument.err.lines, peers):
            self.assertRegex(line, rf"^\[error\] ofxOscSender: cannot send to host '{host}' port {port}: {reason}$")


class SetupFileBetweenResetsTest(FaultTest):
    """The operator edits config.xml while the show runs; the next reset reads what is there."""

    def setUp(self):
        self.data = DataFolder(images=1)
        self.addCleanup(self.data.remove)
        with open(self.data.config_path) as config:
            self.text = config.read()

    def test_broken_file_at_a_reset_is_reported_and_the_earlier_settings_stay(self):
        path, text = self.data.config_path, self.text
        cannot_read = rf"^cannot read {path}: .+, default receive port : 8000$"
        missing = r"^no config.xml file, default receive port : 8000$"
        faults = {
            "deleted": (lambda: os.remove(path), missing),
            "a folder in its place": (lambda: (os.remove(path), os.mkdir(path)), missing),
            "emptied": (lambda: overwrite(path, ""), cannot_read),
            "cut in the middle": (lambda: self.data.write_config(text[:len(text) // 2]), cannot_read),
            "malformed": (lambda: self.data.write_config(text.replace("</osc>", "</os>")), cannot_read),
        }
        if os.geteuid() != 0:  # root reads a file whatever its mode
            faults["unreadable"] = (lambda: os.chmod(path, 0), rf"^cannot read {path}: Permission denied, ")
        engine = OscDump(self.data["sendPort"])
        self.addCleanup(engine.close)
        for fault, (breaking, report) in faults.items():
            with self.subTest(fault), self.running(self.data, "--no-share") as instrument:
                osc_send(self.data["receivePort"], "/pad/2", "ff", 0.5, 0.5)
                instrument.out.wait_for(r"^newBall 0 ")
                fallback_free = udp_port_is_free(DEFAULT_PORT)
                try:
                    breaking()
                    reset(instrument, self.data["receivePort"], report)
                    self.assertNotIn("XML files read, objects created", instrument.out.lines[-3:])
                    if not fallback_free:
                        instrument.err.wait_for(rf"cannot listen on UDP port {DEFAULT_PORT}: ")
                        continue
                    self.assert_earlier_settings_on_the_fallback_port(instrument, engine)
                finally:
                    self.mend()
                reset(instrument, DEFAULT_PORT, r"^XML files read, objects created$")
                self.assert_controls_work(instrument, self.data["receivePort"])

    def assert_earlier_settings_on_the_fallback_port(self, instrument, engine):
        osc_send(DEFAULT_PORT, "/1/multifader1/3", "f", 1.0)
        instrument.out.wait_for(r"^Zpos :200$")
        osc_send(DEFAULT_PORT, "/1/ringFader/1", "f", 1.0)
        instrument.out.wait_for(r"^nbCircles :10$")
        osc_send(DEFAULT_PORT, "/pad/1", "ff", 0.25, 0.5)
        instrument.out.wait_for(r"^newBall 1 : \[512,576,200\] synth :0$")  # the ball count goes on
        self.assertEqual(engine.wait_for("/newBall"), ("/newBall", "f", ["2.000000"]))  # to the same engine

    def mend(self):
        if os.path.isdir(self.data.config_path):
            os.rmdir(self.data.config_path)
        self.data.write_config(self.text)

    def test_edited_port_takes_effect_at_the_next_reset_and_first_image_names_keep_their_places(self):
        old_port, new_port = self.data["receivePort"], free_udp_port()
        with self.running(self.data, "--no-share") as instrument:
            self.data.write_config(self.text.replace(f"<receivePort>{old_port}<", f"<receivePort>{new_port}<")
                                   .replace("<image>ball0.png</image>", "<image>renamed.png</image>"))
            reset(instrument, old_port, r"^texture\[0\]renamed.png$")
            osc_send(new_port, "/pad/2", "ff", 0.5, 0.5)
            instrument.out.wait_for(r"^newBall 0 ")
            # The names read again are appended: index 0 is still the first reading's ball0.png.
            instrument.out.drain()
            self.assertFalse([line for line in instrument.err.lines if "renamed.png" in line])


class BrokenImageTest(FaultTest):
    def test_ball_of_a_broken_image_is_drawn_untextured_and_the_file_reported_once(self):
        spawns = 30
        breakages = {
            "missing": (lambda path: os.remove(path), "no such file"),
            "cut short": (lambda path: os.truncate(path, os.path.getsize(path) // 2), "cannot decode the file"),
            "garbage": (lambda path: overwrite(path, "not an image\n" * 300), "cannot decode the file"),
        }
        for case, (breaking, reason) in breakages.items():
            with self.subTest(case):
                data = DataFolder(images=1)  # one voice: every pad ball wears image 0
                self.addCleanup(data.remove)
                image = os.path.join(data.path, "images", "ball0.png")
                breaking(image)
                with self.running(data) as instrument:
                    socket_path = published_socket(instrument)
                    for _ in range(spawns):
                        osc_send(data["receivePort"], "/pad/2", "ff", 0.5, 0.5)
                    instrument.out.wait_for(rf"^newBall {spawns - 1} : \[512,384,0\] synth :0$")
                    self.assert_drawn_in_flat_tint(read_frame(socket_path, WIDTH, HEIGHT), 512, 384)
                    self.assertEqual(instrument.err.lines, [f"[warning] ofImage: cannot load {image}: {reason}"])

    def assert_drawn_in_flat_tint(self, frame, x, y, reach=4):
        """A textured ball shades towards its middle; an untextured one is its tint all over."""
        around = {pixel(frame, WIDTH, x + dx, y + dy)[:3] for dx in range(-reach, reach + 1)
                  for dy in range(-reach, reach + 1)}
        self.assertEqual(len(around), 1, f"shaded, as by an image: {sorted(around)[:5]}")
        self.assertGreater(max(around.pop()), 200, "the ball is not drawn")


class FrameReaderTest(FaultTest):
    def setUp(self):
        self.data = DataFolder(images=1)
        self.addCleanup(self.data.remove)

    def test_reader_killed_or_stuck_mid_stream_leaves_the_others_reading(self):
        with self.running(self.data) as instrument, tempfile.TemporaryDirectory(prefix="lumen-victim-") as folder:
            socket_path = published_socket(instrument)
            cut_off = "[warning] ofxSyphonServer: no frame went out for 3000 ms: cut off 1 of 2 reader(s) that stopped " \
                      "taking frames"
            for how, warnings in ((signal.SIGKILL, []), (signal.SIGSTOP, [cut_off])):
                victim_frames = os.path.join(folder, f"{how.name}.bgra")
                with self.subTest(how.name), reader(socket_path, WIDTH, HEIGHT, buffers=180) as survivor, \
                        reader(socket_path, WIDTH, HEIGHT, f"filesink location={victim_frames}") as victim:
                    self.assertTrue(wait_until(lambda: os.path.exists(victim_frames) and
                                               os.path.getsize(victim_frames) >= FRAME_SIZE), "the victim never read")
                    victim.send_signal(how)
                    self.assertEqual(survivor.wait(timeout=30), 0, survivor.stderr.read())
                    self.assertEqual(instrument.err.lines, warnings)
                read_frame(socket_path, WIDTH, HEIGHT)  # and a reader started afresh is served
            self.assertIsNone(instrument.process.poll())

    def test_sigterm_or_sigint_with_a_reader_attached_leaves_nothing_behind(self):
        for how in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(how.name), self.running(self.data) as instrument:
                socket_path = published_socket(instrument)
                pid = instrument.process.pid
                with reader(socket_path, WIDTH, HEIGHT) as watcher:
                    self.assertTrue(wait_until(lambda: shm_segments_of(pid)), "no reader came")
                    self.assertEqual(instrument.stop(how), 0, instrument.err.lines)
                    watcher.wait(timeout=10)  # told of the end, the reader leaves
                self.assertEqual(os.listdir(os.path.dirname(socket_path)), [])
                self.assertEqual(shm_segments_of(pid), [])


class BusyControllerTest(FaultTest):
    """A controller sending a thousand messages a second loses none of them."""

    def setUp(self):
        self.data = DataFolder(images=1)
        self.addCleanup(self.data.remove)

    def send(self, datagrams):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as controller:
            for datagram in datagrams:
                controller.sendto(datagram, ("127.0.0.1", self.data["receivePort"]))
                time.sleep(0.001)

    def assert_handled(self, instrument, line, count):
        wait_until(lambda: instrument.out.lines.count(line) >= count)
        self.assertEqual(instrument.out.lines.count(line), count, line)

    def test_messages_sent_right_through_resets_are_all_handled(self):
        resets, between = 20, 100
        fader, reset = osc_message("/1/multifader1/2", 0.5), osc_message("/reset")
        with self.running(self.data, "--no-share") as instrument:
            self.send(reset if index % between == between - 1 else fader for index in range(resets * between))
            self.assert_handled(instrument, "noiseFactor :100", resets * (between - 1))
            self.assert_handled(instrument, "all ball  unloaded", resets)

    def test_messages_sent_while_the_instrument_is_held_up_are_all_handled(self):
        held_up = 400  # messages, well over a quarter second's worth
        with self.running(self.data, "--no-share") as instrument:
            instrument.process.send_signal(signal.SIGSTOP)  # as a loaded machine may, for a moment
            try:
                self.send([osc_message("/1/multifader1/2", 0.5)] * held_up)
            finally:
                instrument.process.send_signal(signal.SIGCONT)
            self.assert_handled(instrument, "noiseFactor :100", held_up)
