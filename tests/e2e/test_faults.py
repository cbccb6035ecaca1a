"""Faults a long show meets: a control port someone else holds, peers that cannot be reached, a setup file
broken between two resets, broken images, frame readers that die or hang, and a busy or held-up controller."""
import os
import re
import signal
import socket
import tempfile
import time
import unittest

from frames import pixel, read_frame, reader
from lumen import (DEFAULT_PORT, DataFolder, Instrument, OscDump, free_udp_port, osc_message, osc_send, press,
                   running, skip_or_fail, udp_port_is_free, wait_until, without_root_file_access)

WIDTH, HEIGHT = 1024, 768
FRAME_SIZE = WIDTH * HEIGHT * 4
RECEIVE_BUFFER = 4 << 20  # bytes the instrument asks the kernel to queue on its control socket


def overwrite(path, text):
    with open(path, "w") as out:
        out.write(text)


def reset(instrument, port, *reports):
    """/reset on `port`; waits for the lines in `reports`, in order, and for the end of the new setup. The
    console lines of the reset, from its first line to the end of the setup."""
    start = instrument.out.mark()
    osc_send(port, "/reset")
    instrument.out.wait_for(r"^all ball  unloaded$", after=start)
    for report in reports:
        instrument.out.wait_for(report)
    instrument.out.wait_for(r"^END OF INIT$")
    return instrument.out.since(start)[:instrument.out.last + 1 - start]


def size_of(path):
    return os.path.getsize(path) if os.path.exists(path) else 0


def queued_bytes(port):
    """Bytes waiting unread on the UDP socket bound to 127.0.0.1:`port`, as the kernel counts them."""
    with open("/proc/net/udp") as sockets:
        for row in sockets.read().splitlines()[1:]:
            fields = row.split()
            if fields[1] == f"0100007F:{port:04X}":
                return int(fields[4].split(":")[1], 16)
    return 0


def kernel_holds(datagram, count):
    """(held, granted, needed): how many of `count` copies of `datagram` a socket asking for the instrument's
    receive buffer keeps unread, the buffer the kernel grants it, and the bytes the copies take there (each
    costs more than its length)."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe, \
            socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sender:
        probe.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, RECEIVE_BUFFER)
        probe.bind(("127.0.0.1", 0))
        granted = probe.getsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF)
        for _ in range(count):
            sender.sendto(datagram, probe.getsockname())
        queued = queued_bytes(probe.getsockname()[1])
        probe.setblocking(False)
        held = 0
        try:
            while probe.recv(2048):
                held += 1
        except BlockingIOError:
            pass
    return held, granted, queued * count // max(held, 1)


class FaultTest(unittest.TestCase):
    def assert_controls_work(self, instrument, port):
        """Control messages still reach the instrument and it still acts on them, a few frames apart."""
        for value, shown in ((0.5, 100), (0.25, 50)):
            start = instrument.out.mark()
            osc_send(port, "/1/multifader1/2", "f", value)
            instrument.out.wait_for(rf"^noiseFactor :{shown}$", after=start)
            time.sleep(0.2)
        self.assertIsNone(instrument.process.poll())


class ControlPortTakenTest(FaultTest):
    def test_a_second_instance_on_the_same_port_ends_at_once_and_the_first_plays_on(self):
        data = DataFolder(images=1)
        self.addCleanup(data.remove)
        port = data["receivePort"]
        engine = OscDump(data["sendPort"])
        self.addCleanup(engine.close)
        with running(data, "--no-share") as first:
            second = Instrument(data, "--no-share")
            self.addCleanup(second.kill)
            self.assertEqual(second.wait_exit(), 1, second.err.lines)
            self.assertNotIn("END OF INIT", second.out.lines)
            self.assertEqual(second.stderr_faults(re.escape(
                f"[error] lumenograph: cannot listen on UDP port {port}: Address already in use, most likely held by "
                "another instance of the instrument; to run this one as well, give it with --data a folder whose "
                "config.xml names another receivePort") + "$"), [])
            # With a ball on the first's stage, the sound engine hears no empty stage from the second.
            osc_send(port, "/pad/2", "ff", 0.5, 0.5)
            first.out.wait_for(r"^newBall 0 ")
            start = engine.sync()
            time.sleep(0.5)
            counts = {args[0] for address, _, args in engine.messages(start) if address == "/BallGeneral"}
            self.assertEqual(counts, {"1.000000"})
            self.assert_controls_work(first, port)

    def test_a_port_taken_at_a_reset_is_reported_and_listened_on_after_it_frees_and_a_reset_comes(self):
        data = DataFolder(images=1)
        self.addCleanup(data.remove)
        with open(data.config_path) as config:
            text = config.read()
        old_port, port = data["receivePort"], free_udp_port()
        holder = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(holder.close)
        holder.bind(("", port))
        taken = re.escape(f"[error] ofxOscReceiver: cannot listen on UDP port {port}: Address already in use") + "$"
        with running(data, "--no-share") as instrument:
            data.write_config(text.replace(f"<receivePort>{old_port}<", f"<receivePort>{port}<"))
            press(instrument, "r", 114)
            instrument.out.wait_for(r"^END OF INIT$")
            time.sleep(0.5)  # time for a second complaint, were there one
            self.assertEqual(instrument.stderr_faults(taken), [])
            self.assertIsNone(instrument.process.poll())

            holder.close()
            press(instrument, "r", 114)  # nothing reaches it over OSC
            instrument.out.wait_for(r"^all ball unloaded$")
            instrument.out.wait_for(r"^END OF INIT$")
            self.assert_controls_work(instrument, port)
            self.assertEqual(instrument.stderr_faults(taken), [])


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
                with running(data, "--no-share") as instrument:
                    osc_send(data["receivePort"], "/pad/2", "ff", 0.5, 0.5)
                    instrument.out.wait_for(r"^newBall 0 : \[512,384,0\] synth :0$")
                    self.assert_controls_work(instrument, data["receivePort"])
                    # Over UDP nothing tells of an unreachable peer, and the refusals that come back go unheard.
                    peers = [] if reason is None else [(data["sendIp"], data["sendPort"]),
                                                       (data["controlerIp"], data["controlerPort"])]
                    self.assertEqual(instrument.stderr_faults(*(
                        rf"\[error\] ofxOscSender: cannot send to host '{re.escape(host)}' port {port}: {reason}$"
                        for host, port in peers)), [])


class SetupFileBetweenResetsTest(FaultTest):
    """The operator edits config.xml while the show runs; the next reset reads what is there."""

    def setUp(self):
        self.data = DataFolder(images=1)
        self.addCleanup(self.data.remove)
        with open(self.data.config_path) as config:
            self.text = config.read()

    def test_broken_file_at_a_reset_is_reported_and_the_earlier_settings_stay(self):
        if not udp_port_is_free(DEFAULT_PORT):
            skip_or_fail(f"UDP port {DEFAULT_PORT} is taken by another program; the instrument falls back "
                               "to it here, so it must be free")
        path, text = self.data.config_path, self.text
        found = r"^config.xml found$"
        cannot_read = rf"^\[error\] config.xml: cannot read {re.escape(path)}: .+, listening on the default port 8000$"
        missing = (r"^no config.xml file, default receive port : 8000$",
                   rf"^\[warning\] config.xml: no file {re.escape(path)}, listening on the default port 8000$")
        faults = {  # the fault, the lines that report it on standard output and error, a command to run it under
            "deleted": (lambda: os.remove(path), *missing, []),
            "a folder in its place": (lambda: (os.remove(path), os.mkdir(path)), *missing, []),
            "emptied": (lambda: overwrite(path, ""), found, cannot_read, []),
            "cut in the middle": (lambda: self.data.write_config(text[:len(text) // 2]), found, cannot_read, []),
            "malformed": (lambda: self.data.write_config(text.replace("</osc>", "</os>")), found, cannot_read, []),
            # Root reads a file whatever its mode, unless it gives up that power.
            "unreadable": (lambda: os.chmod(path, 0), found,
                           rf"^\[error\] config.xml: cannot read {re.escape(path)}: Permission denied, ",
                           without_root_file_access()),
        }
        engine = OscDump(self.data["sendPort"])
        self.addCleanup(engine.close)
        for fault, (breaking, report, error, prefix) in faults.items():
            with self.subTest(fault), running(self.data, "--no-share", prefix=prefix) as instrument:
                osc_send(self.data["receivePort"], "/pad/2", "ff", 0.5, 0.5)
                instrument.out.wait_for(r"^newBall 0 ")
                try:
                    breaking()
                    errors = instrument.err.mark()
                    lines = reset(instrument, self.data["receivePort"], report)
                    instrument.err.wait_for(error, after=errors)
                    self.assertNotIn("XML files read, objects created", lines)
                    self.assert_earlier_settings_on_the_fallback_port(instrument, engine)
                finally:
                    self.data.write_config(self.text)
                reset(instrument, DEFAULT_PORT, r"^XML files read, objects created$")
                self.assert_controls_work(instrument, self.data["receivePort"])

    def assert_earlier_settings_on_the_fallback_port(self, instrument, engine):
        osc_send(DEFAULT_PORT, "/1/multifader1/3", "f", 1.0)
        instrument.out.wait_for(r"^Zpos :200$")
        osc_send(DEFAULT_PORT, "/1/ringFader/1", "f", 1.0)
        instrument.out.wait_for(r"^nbCircles :10$")
        before = engine.mark()
        osc_send(DEFAULT_PORT, "/pad/1", "ff", 0.25, 0.5)
        instrument.out.wait_for(r"^newBall 1 : \[512,576,200\] synth :0$")  # the ball count goes on
        self.assertEqual(engine.wait_for("/newBall", after=before), ("/newBall", "f", ["2.000000"]))  # same engine

    def test_edited_port_takes_effect_at_the_next_reset_and_first_image_names_keep_their_places(self):
        old_port, new_port = self.data["receivePort"], free_udp_port()
        with running(self.data, "--no-share") as instrument:
            self.data.write_config(self.text.replace(f"<receivePort>{old_port}<", f"<receivePort>{new_port}<")
                                   .replace("<image>ball0.png</image>", "<image>renamed.png</image>"))
            reset(instrument, old_port, r"^texture\[0\]renamed.png$")
            osc_send(new_port, "/pad/2", "ff", 0.5, 0.5)
            instrument.out.wait_for(r"^newBall 0 ")
            # The names read again are appended: index 0 is still the first reading's ball0.png.
            instrument.out.drain()
            self.assertEqual(instrument.stderr_faults(), [])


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
                with running(data) as instrument:
                    socket_path = instrument.announcement().socket
                    for _ in range(spawns):
                        osc_send(data["receivePort"], "/pad/2", "ff", 0.5, 0.5)
                    instrument.out.wait_for(rf"^newBall {spawns - 1} : \[512,384,0\] synth :0$")
                    self.assert_drawn_in_flat_tint(read_frame(socket_path, WIDTH, HEIGHT), 512, 384)
                    self.assertEqual(instrument.stderr_faults(
                        re.escape(f"[warning] ofImage: cannot load {image}: {reason}") + "$"), [])

    def assert_drawn_in_flat_tint(self, frame, x, y, reach=4):
        """A textured ball shades towards its middle; an untextured one is its tint all over."""
        around = {pixel(frame, WIDTH, x + dx, y + dy)[:3] for dx in range(-reach, reach + 1)
                  for dy in range(-reach, reach + 1)}
        self.assertEqual(len(around), 1, f"shaded, as by an image: {sorted(around)[:5]}")
        self.assertGreater(max(around.pop()), 200, "the ball is not drawn")


class FrameReaderTest(FaultTest):
    def test_reader_killed_or_stuck_mid_stream_leaves_the_drawing_and_the_other_readers_going(self):
        cut_off = re.escape("[warning] ofxSyphonServer: no frame went out for 3000 ms: cut off 1 of 2 reader(s) that "
                            "stopped taking frames") + "$"
        for how, warnings in ((signal.SIGKILL, []), (signal.SIGSTOP, [cut_off])):
            with self.subTest(how.name):
                data = DataFolder(images=1)
                self.addCleanup(data.remove)
                controller = OscDump(data["controlerPort"])
                self.addCleanup(controller.close)
                with running(data) as instrument, tempfile.TemporaryDirectory(prefix="lumen-victim-") as folder:
                    socket_path = instrument.announcement().socket
                    victim_frames = os.path.join(folder, "victim.bgra")
                    with reader(socket_path, WIDTH, HEIGHT, buffers=180) as survivor, \
                            reader(socket_path, WIDTH, HEIGHT, f"filesink location={victim_frames}") as victim:
                        self.assertTrue(wait_until(lambda: size_of(victim_frames) >= FRAME_SIZE), "the victim got none")
                        victim.send_signal(how)
                        self.assert_frames_drawn(controller, 60)
                        self.assertEqual(survivor.wait(timeout=30), 0, survivor.stderr.read())
                    self.assertEqual(instrument.stderr_faults(*warnings), [])
                    read_frame(socket_path, WIDTH, HEIGHT)  # and a reader started afresh is served
                    self.assertIsNone(instrument.process.poll())

    def assert_frames_drawn(self, controller, count):
        """`count` more frames drawn from now on, as counted by the feedback each frame sends the controller."""
        start = controller.mark()

        def frames():
            return sum(1 for message in controller.messages(after=start) if message[0] == "/infos")

        self.assertTrue(wait_until(lambda: frames() >= count, timeout=20), f"the drawing stopped after {frames()}")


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
        with running(self.data, "--no-share") as instrument:
            self.send(reset if index % between == between - 1 else fader for index in range(resets * between))
            self.assert_handled(instrument, "noiseFactor :100", resets * (between - 1))
            self.assert_handled(instrument, "all ball  unloaded", resets)

    def test_messages_sent_while_the_instrument_is_held_up_are_all_handled(self):
        # While the instrument is stopped the kernel alone holds what comes: the 400 datagrams take some 330 kB of
        # receive buffer (each costs more than its 24 bytes), more than a socket gets without asking
        # (net.core.rmem_default, often 208 kB). The instrument asks for more; the kernel may grant less.
        held_up, message = 400, osc_message("/1/multifader1/2", 0.5)  # well over a quarter second's worth
        held, granted, needed = kernel_holds(message, held_up)
        if held < held_up:
            with open("/proc/sys/net/core/rmem_max") as limit:
                self.skipTest(f"the kernel holds {held} of {held_up} datagrams: it grants {granted} bytes of receive "
                              f"buffer (net.core.rmem_max = {limit.read().strip()}), they need about {needed}")
        with running(self.data, "--no-share") as instrument:
            instrument.process.send_signal(signal.SIGSTOP)  # as a loaded machine may, for a moment
            try:
                self.send([message] * held_up)
            finally:
                instrument.process.send_signal(signal.SIGCONT)
            self.assert_handled(instrument, "noiseFactor :100", held_up)


if __name__ == "__main__":
    unittest.main()
