"""Every rendered frame is published on a shared-memory socket; these read it with GStreamer's own tools, as
any other program on the machine would."""
import contextlib
import os
import socket
import stat
import struct
import subprocess
import tempfile
import time
import unittest
import zlib

import frames
from frames import brightest, is_black, pixel, read_frame, region_is_black
from lumen import DataFolder, Instrument, OscDump, Window, osc_send, requires, running, wait_until

WIDTH, HEIGHT = 1024, 768
CAPS = "video/x-raw,format=BGRA,width=1024,height=768,framerate=60/1"


def reader(socket_path, sink="fakesink", buffers=None):
    return frames.reader(socket_path, WIDTH, HEIGHT, sink, buffers)


class FramesTest(unittest.TestCase):
    """Each test has its own runtime folder, so its sockets meet no other run's."""

    def setUp(self):
        self.data = DataFolder(images=3)
        self.addCleanup(self.data.remove)
        self.runtime = self.enterContext(tempfile.TemporaryDirectory(prefix="lumen-runtime-"))
        self.folder = os.path.join(self.runtime, "lumenograph")
        self.socket = os.path.join(self.folder, "Lumenograph")
        self.controller = OscDump(self.data["controlerPort"])
        self.addCleanup(self.controller.close)

    @contextlib.contextmanager
    def running(self, *args, fps=60, announced=True, environment=None):
        """The instrument, ready, and having announced its frames when `announced`; ended on the way out."""
        with running(self.data, *args, fps=fps, environment=dict(environment or {}, XDG_RUNTIME_DIR=self.runtime)) \
                as instrument:
            if announced:
                self.announcement = instrument.announcement()
            yield instrument

    def run_to_end(self, *args, frames=20):
        instrument = Instrument(self.data, *args, frames=frames, environment=dict(XDG_RUNTIME_DIR=self.runtime))
        self.addCleanup(instrument.kill)
        self.assertEqual(instrument.wait_exit(), 0, instrument.err.lines)
        return instrument

    def frames_drawn(self):
        """Frames the instrument has finished, as counted by its per-frame feedback to the controller."""
        return sum(1 for line in list(self.controller.reader.lines) if "/infos" in line)

    def assert_frames_go_on(self, instrument, count=10):
        start = self.frames_drawn()
        self.assertTrue(wait_until(lambda: self.frames_drawn() >= start + count), "the instrument stopped drawing")
        self.assertIsNone(instrument.process.poll())

    def read_until(self, predicate, timeout=10.0):
        """The first frame satisfying `predicate`, or the last one read when none did in time."""
        deadline = time.monotonic() + timeout
        while True:
            frame = read_frame(self.socket, WIDTH, HEIGHT)
            if predicate(frame) or time.monotonic() > deadline:
                return frame

    def test_fresh_stage_is_announced_and_published_black(self):
        with self.running(fps=30):
            caps = "video/x-raw,format=BGRA,width=1024,height=768,framerate=30/1"
            self.assertEqual(self.announcement.line, f"frames published at {self.socket} ({caps})")
            with open(self.socket + ".caps") as caps_file:
                self.assertEqual(caps_file.read().strip(), caps)
            self.assertTrue(stat.S_ISSOCK(os.lstat(self.socket).st_mode))
            self.assertEqual(stat.S_IMODE(os.stat(self.folder).st_mode), 0o700)
            frame = read_frame(self.socket, WIDTH, HEIGHT)
            self.assertTrue(region_is_black(frame, WIDTH, 0, 0, WIDTH, HEIGHT), "a stage without balls is black")

    def test_balls_show_in_their_tint_upright(self):
        # Where the driver cannot hand rows over top first, the rows are turned on the CPU; Mesa can be told to
        # hide that ability, so both ways run here.
        for override in ({}, {"MESA_EXTENSION_OVERRIDE": "-GL_MESA_pack_invert"}):
            with self.subTest(env=override), self.running(environment=override):
                osc_send(self.data["receivePort"], "/pad/2", "ff", 0.5, 0.5)
                osc_send(self.data["receivePort"], "/pad/2", "ff", 0.75, 0.25)  # top left quarter: (256, 192)
                frame = self.read_until(lambda f: not is_black(pixel(f, WIDTH, 256, 192)))
                for x, y in ((512, 384), (256, 192)):
                    blue, green, red, _ = brightest(frame, WIDTH, x, y)
                    self.assertGreater(red, 60, f"a ball at ({x}, {y})")
                    self.assertGreater(red, blue + 30, f"voices' tints are warm: red before blue at ({x}, {y})")
                self.assertTrue(region_is_black(frame, WIDTH, 236, 556, 276, 596), "the picture is upside down")
                for x0, y0 in ((0, 0), (WIDTH - 40, 0), (0, HEIGHT - 40), (WIDTH - 40, HEIGHT - 40)):
                    self.assertTrue(region_is_black(frame, WIDTH, x0, y0, x0 + 40, y0 + 40), f"corner {x0},{y0}")

    def test_reader_that_leaves_and_comes_back_gets_frames_again(self):
        with self.running() as instrument:
            read_frame(self.socket, WIDTH, HEIGHT)
            self.assert_frames_go_on(instrument)
            read_frame(self.socket, WIDTH, HEIGHT)
            self.assert_frames_go_on(instrument)

    def test_scene_reset_keeps_the_publication_and_its_readers(self):
        with self.running() as instrument, reader(self.socket) as watcher:
            self.assert_frames_go_on(instrument)
            osc_send(self.data["receivePort"], "/reset")
            instrument.out.wait_for(r"^END OF INIT$")
            self.assert_frames_go_on(instrument)
            self.assertIsNone(watcher.poll(), "the reader was cut off by the reset")
            read_frame(self.socket, WIDTH, HEIGHT)
            self.assertEqual(instrument.announcements(), [self.announcement.line])

    def test_several_readers_each_get_whole_frames(self):
        with self.running(), tempfile.TemporaryDirectory(prefix="lumen-readers-") as folder:
            outputs = [os.path.join(folder, f"reader{i}.bgra") for i in range(3)]
            with contextlib.ExitStack() as readers:
                started = [readers.enter_context(reader(self.socket, f"filesink location={out}", buffers=20))
                           for out in outputs]
                for process in started:
                    self.assertEqual(process.wait(timeout=20), 0, process.stderr.read())
            for out in outputs:
                self.assertEqual(os.path.getsize(out), 20 * WIDTH * HEIGHT * 4)

    @requires("xdotool")
    def test_resized_window_is_published_at_its_new_size(self):
        with self.running() as instrument:
            Window(instrument).resize(800, 600)
            caps = "video/x-raw,format=BGRA,width=800,height=600,framerate=60/1"
            announcement = instrument.announcement()
            self.assertEqual(announcement.line, f"frames published at {self.socket} ({caps})")
            self.assertEqual((announcement.width, announcement.height), (800, 600))
            with open(self.socket + ".caps") as caps_file:
                self.assertEqual(caps_file.read().strip(), caps)
            self.assertTrue(region_is_black(read_frame(self.socket, 800, 600), 800, 0, 0, 800, 600))
            self.assert_frames_go_on(instrument)

    def test_what_is_found_at_the_socket_path(self):
        def stale_socket():
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as left_behind:
                left_behind.bind(self.socket)
            return contextlib.nullcontext()

        def regular_file():
            with open(self.socket, "w") as other:
                other.write("not ours")
            return contextlib.nullcontext()

        def live_socket():
            listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            listener.bind(self.socket)
            listener.listen()
            return listener

        for place, published in ((stale_socket, True), (regular_file, False), (live_socket, False)):
            with self.subTest(found=place.__name__):
                os.makedirs(self.folder, mode=0o700, exist_ok=True)
                with place(), self.running(announced=published) as instrument:
                    if published:
                        read_frame(self.socket, WIDTH, HEIGHT)
                    else:
                        instrument.err.wait_for(r"ofxSyphonServer.*refusing to publish")
                        self.assert_frames_go_on(instrument)
                        self.assertTrue(os.path.exists(self.socket), "what was there is left alone")
                if os.path.lexists(self.socket):
                    os.unlink(self.socket)

    def test_no_share_publishes_nothing(self):
        with self.running("--no-share", announced=False) as instrument:
            self.assert_frames_go_on(instrument)
            self.assertFalse(os.path.exists(self.folder))
            self.assertEqual(instrument.stop(), 0)
            self.assertEqual(instrument.announcements(), [])

    def test_share_sink_writes_whole_frames_to_the_sink_described(self):
        with tempfile.TemporaryDirectory(prefix="lumen-sink-") as folder:
            raw = os.path.join(folder, "frames.bgra")
            description = f"filesink location={raw}"
            instrument = self.run_to_end("--share-sink", description)
            self.assertEqual(instrument.announcement().line, f"frames published to {description} ({CAPS})")
            self.assertFalse(os.path.exists(self.folder), "no socket with a sink of one's own")
            size = os.path.getsize(raw)
            self.assertGreater(size, 0)
            self.assertEqual(size % (WIDTH * HEIGHT * 4), 0)
            with open(raw, "rb") as frames:
                self.assertTrue(region_is_black(frames.read(WIDTH * HEIGHT * 4), WIDTH, 0, 0, WIDTH, HEIGHT))

    def test_sink_that_cannot_work_is_reported_once_and_the_instrument_runs_on(self):
        cases = {
            "unknown element": "nosuchsinkelement",
            "no input": "videotestsrc ! fakesink",
            "cannot open": "filesink location=/nonexistent/folder/frames.bgra",
            "fails while running": "filesink location=/dev/full",
        }
        for case, description in cases.items():
            with self.subTest(case):
                instrument = self.run_to_end("--share-sink", description, frames=30)
                self.assertEqual(instrument.stderr_faults(r"\[error\] ofxSyphonServer: "), [])

    def test_readme_command_saves_one_frame_as_png(self):
        with self.running(), tempfile.TemporaryDirectory(prefix="lumen-png-") as folder:
            png = os.path.join(folder, "frame.png")
            command = (f"gst-launch-1.0 shmsrc socket-path={self.socket} is-live=true num-buffers=1 ! {CAPS} ! "
                       f"videoconvert ! pngenc ! filesink location={png}")
            subprocess.run(command.split(), check=True, capture_output=True, timeout=20)
            with open(png, "rb") as image:
                content = image.read()
        self.assertEqual(content[:8], b"\x89PNG\r\n\x1a\n")
        width, height, depth, colour = struct.unpack(">IIBB", content[16:26])
        self.assertEqual((width, height, depth), (WIDTH, HEIGHT, 8))
        channels = {2: 3, 6: 4}[colour]
        data, at = b"", 8
        while at < len(content):
            length, kind = struct.unpack(">I4s", content[at:at + 8])
            if kind == b"IDAT":
                data += content[at + 8:at + 8 + length]
            at += 12 + length
        self.assertEqual(len(zlib.decompress(data)), HEIGHT * (1 + WIDTH * channels))


if __name__ == "__main__":
    unittest.main()
