"""Named outputs (--output), received by GStreamer's own elements as another machine would receive them, and the
README's commands for outputs run as written. The encoding suites run in the normal pass only; the failure lines
are checked under the sanitizers too."""
import contextlib
import os
import re
import shlex
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

from frames import read_frame
from lumen import (BINARY, REPO, DataFolder, FrameClock, Instrument, enter_network_namespace, free_udp_port, osc_send,
                   wait_until)

WIDTH, HEIGHT = 1024, 768
FRAME = WIDTH * HEIGHT * 4
SANITIZED = "ASAN_OPTIONS" in os.environ
normal_pass_only = unittest.skipIf(SANITIZED, "encoders are too slow under the sanitizers")

README_INSTRUMENT = "build/lumenograph --output srt://:7001 --output rtp://127.0.0.1:5000 --output show.mkv"
README_SRT_RECEIVER = "gst-launch-1.0 srtsrc uri=srt://127.0.0.1:7001 ! decodebin ! videoconvert ! autovideosink"
README_RTP_RECEIVER = ('gst-launch-1.0 udpsrc port=5000 caps="application/x-rtp,media=video,clock-rate=90000,'
                       'encoding-name=JPEG,payload=26" ! rtpjpegdepay ! jpegdec ! videoconvert ! autovideosink')
README_SHARE_SINK = ('build/lumenograph --share-sink "videoconvert ! video/x-raw,format=I420 ! jpegenc ! rtpjpegpay'
                     ' ! udpsink host=127.0.0.1 port=5000"')
README_V4L2 = "build/lumenograph --output v4l2:///dev/video10"


def setUpModule():
    """The README's commands run the instrument as written, and so in the Ableton Link session of the network they
    run on: the suite keeps it in a network namespace of its own."""
    enter_network_namespace()


def psnr(a, b, step=3):
    """Peak signal-to-noise ratio in dB over the colour channels of every `step`-th pixel of every `step`-th row."""
    total, count = 0, 0
    for y in range(0, HEIGHT, step):
        row = y * WIDTH * 4
        for x in range(row, row + WIDTH * 4, 4 * step):
            for c in range(3):
                d = a[x + c] - b[x + c]
                total += d * d
            count += 3
    if total == 0:
        return 100.0
    import math
    return 10 * math.log10(255 * 255 * count / total)


def to_bgra(elements, raw):
    """gst-launch-1.0 arguments: `elements` (a receiver's description up to its decoder), then BGRA frames of the
    instrument's size into the file `raw`."""
    return ["gst-launch-1.0", "-q"] + shlex.split(elements) + [
        "!", "videoconvert", "!", f"video/x-raw,format=BGRA,width={WIDTH},height={HEIGHT}", "!", "filesink",
        f"location={raw}"]


def last_frame(raw):
    with open(raw, "rb") as frames:
        data = frames.read()
    whole = len(data) // FRAME
    return data[(whole - 1) * FRAME:whole * FRAME] if whole else None


def receive_frame(elements, folder, frames=4, timeout=30):
    """Runs a live receiver until it has decoded `frames` frames (a late one among them) and returns the last."""
    raw = os.path.join(folder, f"received-{time.monotonic_ns()}.bgra")
    process = subprocess.Popen(to_bgra(elements, raw), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        got = wait_until(lambda: os.path.exists(raw) and os.path.getsize(raw) >= frames * FRAME, timeout, 0.1)
    finally:
        process.kill()
        _, errors = process.communicate()
    if not got:
        raise AssertionError(f"no frame received by {elements!r}: {errors.strip()[-400:]}")
    return last_frame(raw)


def keyframe_times(transport_stream):
    """Presentation times (s) of the H.264 keyframes in an MPEG-TS file, as its parser reads them."""
    run = subprocess.run(["gst-launch-1.0", "-v", "filesrc", f"location={transport_stream}", "!", "tsdemux", "!",
                          "h264parse", "!", "identity", "silent=false", "!", "fakesink"],
                         capture_output=True, text=True, timeout=60)
    times = []
    for line in run.stdout.splitlines():
        match = re.search(r"chain .*pts: (\d+):(\d+):([\d.]+),.*flags: ([^,]*)", line)
        if match and "delta-unit" not in match.group(4):
            h, m, s = match.group(1, 2, 3)
            times.append(int(h) * 3600 + int(m) * 60 + float(s))
    return sorted(times)


def end(instrument):
    try:
        instrument.stop(signal.SIGTERM, timeout=15)
    except subprocess.TimeoutExpired:
        instrument.kill()


class OutputsTest(unittest.TestCase):
    def setUp(self):
        self.data = DataFolder(images=3)
        self.addCleanup(self.data.remove)
        self.folder = tempfile.mkdtemp(prefix="lumen-outputs-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    @contextlib.contextmanager
    def running(self, *args, frames=None):
        instrument = Instrument(self.data, *args, frames=frames)
        try:
            instrument.wait_ready()
            yield instrument
        finally:
            end(instrument)

    def socket_of(self, instrument):
        return instrument.err.wait_for(r"^frames published at ").split()[3]

    def still_stage(self):
        """Three balls that neither move nor grow (no noise, life speed 1), far enough apart to have no links."""
        for vertical, horizontal in ((0.7, 0.25), (0.3, 0.5), (0.7, 0.75)):
            osc_send(self.data["receivePort"], "/pad/2", "ff", vertical, horizontal)
        time.sleep(1.0)

    def assertMatches(self, received, reference, what):
        self.assertIsNotNone(received, what)
        self.assertEqual(len(received), len(reference), f"{what}: not a {WIDTH}x{HEIGHT} frame")
        self.assertGreater(psnr(received, reference), 30.0, what)

    @normal_pass_only
    def test_srt_late_receiver_gets_the_frames_and_a_keyframe_every_second(self):
        port = free_udp_port()
        with self.running("--output", f"srt://:{port}") as instrument:
            socket_path = self.socket_of(instrument)
            instrument.err.wait_for(rf"^frames published to srt://:{port} \(H\.264 in MPEG-TS over SRT, listening\)$")
            receive = instrument.err.wait_for(r"^  receive with: ").split(": ", 1)[1]
            self.still_stage()
            time.sleep(2)  # the receiver comes late, into a running stream
            printed = receive.split(" ", 1)[1].rsplit(" ! videoconvert ! autovideosink", 1)[0]
            received = receive_frame(printed, self.folder)
            self.assertMatches(received, read_frame(socket_path, WIDTH, HEIGHT), "SRT")

            stream = os.path.join(self.folder, "stream.ts")
            recorder = subprocess.Popen(["gst-launch-1.0", "-q", "srtsrc", f"uri=srt://127.0.0.1:{port}", "!",
                                         "filesink", f"location={stream}"], stderr=subprocess.DEVNULL)
            time.sleep(4.5)
            recorder.send_signal(signal.SIGINT)
            recorder.wait(timeout=10)
        keyframes = keyframe_times(stream)
        self.assertGreaterEqual(len(keyframes), 3, keyframes)
        gaps = [b - a for a, b in zip(keyframes, keyframes[1:])]
        self.assertLessEqual(max(gaps), 1.1, f"keyframes at {keyframes}")

    @normal_pass_only
    def test_receivers_coming_and_going_never_hold_up_a_frame(self):
        port = free_udp_port()
        clock = FrameClock(self.data["controlerPort"])
        self.addCleanup(clock.close)
        with self.running("--output", f"srt://:{port}") as instrument:
            instrument.err.wait_for(rf"^frames published to srt://:{port} ")
            self.still_stage()
            clock.start()
            receiver = f"srtsrc uri=srt://127.0.0.1:{port} ! decodebin"
            for _ in range(3):
                self.assertIsNotNone(receive_frame(receiver, self.folder, frames=2))  # killed once it has frames
                time.sleep(0.5)
            self.assertIsNotNone(receive_frame(receiver, self.folder), "a receiver back after the others left")
            self.assertGreater(clock.frames, 60)
            self.assertLess(clock.max_gap, 0.1, f"longest frame {clock.max_gap * 1000:.0f} ms")
            self.assertFalse([line for line in instrument.err.lines if "no longer published" in line])

    @normal_pass_only
    def test_rtp_prints_its_receiver_and_writes_a_session_description(self):
        port = free_udp_port()
        with self.running("--output", f"rtp://127.0.0.1:{port}") as instrument:
            socket_path = self.socket_of(instrument)
            instrument.err.wait_for(rf"^frames published to rtp://127\.0\.0\.1:{port} \(RTP/JPEG over UDP\)$")
            receive = instrument.err.wait_for(r"^  receive with: ").split(": ", 1)[1]
            session = instrument.err.wait_for(r"^  session description for players: ").split(": ", 1)[1]
            with open(session) as sdp:
                self.assertIn(f"m=video {port} RTP/AVP 26\na=rtpmap:26 JPEG/90000\n", sdp.read())
            self.still_stage()
            printed = receive.split(" ", 1)[1].rsplit(" ! videoconvert ! autovideosink", 1)[0]
            self.assertMatches(receive_frame(printed, self.folder), read_frame(socket_path, WIDTH, HEIGHT), "RTP")
            from_session = f"filesrc location={session} ! sdpdemux ! rtpjpegdepay ! jpegdec"
            self.assertMatches(receive_frame(from_session, self.folder), read_frame(socket_path, WIDTH, HEIGHT),
                               "RTP through the session description")

    @normal_pass_only
    def test_each_container_records_the_published_frames(self):
        paths = {name: os.path.join(self.folder, name) for name in ("take.mkv", "take.mp4", "take.webm")}
        with open(paths["take.mkv"], "w") as earlier:
            earlier.write("an earlier show")
        arguments = [argument for path in paths.values() for argument in ("--output", path)]
        instrument = Instrument(self.data, *arguments, frames=420)
        try:
            instrument.wait_ready()
            socket_path = self.socket_of(instrument)
            self.still_stage()
            reference = read_frame(socket_path, WIDTH, HEIGHT)
            self.assertEqual(instrument.wait_exit(60), 0)
        finally:
            instrument.kill()
        kept = os.path.join(self.folder, "take-2.mkv")
        self.assertIn(f"frames published to {kept} (H.264, recorded)", instrument.err.lines)
        with open(paths["take.mkv"]) as earlier:
            self.assertEqual(earlier.read(), "an earlier show", "a recording overwrote a file")
        for path in (kept, paths["take.mp4"], paths["take.webm"]):
            raw = path + ".bgra"
            subprocess.run(to_bgra(f"filesrc location={path} ! decodebin", raw), check=True, timeout=120)
            self.assertMatches(last_frame(raw), reference, path)

    def test_outputs_that_cannot_work_each_say_so_and_the_others_run_on(self):
        taken = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        taken.bind(("0.0.0.0", 0))
        self.addCleanup(taken.close)
        port = taken.getsockname()[1]
        good = free_udp_port()
        lines = {
            "srt://7001": r"srt://7001: expected HOST:PORT or :PORT$",
            "ftp://host/show": r'ftp://host/show: unknown scheme "ftp"',
            f"srt://:{port}": rf"srt://:{port}: it does not start: .*Cannot bind to 0\.0\.0\.0:{port}",
            "v4l2:///dev/video63": r"v4l2:///dev/video63: it does not start: ",
        }
        arguments = [argument for uri in lines for argument in ("--output", uri)]
        with self.running(*arguments, "--output", f"rtp://127.0.0.1:{good}") as instrument:
            socket_path = self.socket_of(instrument)
            instrument.err.wait_for(rf"^frames published to rtp://127\.0\.0\.1:{good} ")
            for uri, reason in lines.items():
                found = [line for line in instrument.err.lines if re.search(f"not published to {reason}", line)]
                self.assertEqual(len(found), 1, f"{uri}: {instrument.err.lines}")
            self.assertEqual(len(read_frame(socket_path, WIDTH, HEIGHT)), FRAME, "the socket stopped")
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as receiver:
                receiver.bind(("127.0.0.1", good))
                receiver.settimeout(10)
                self.assertTrue(receiver.recv(65536), "the good output sends nothing")
            self.assertIsNone(instrument.process.poll())

    def test_share_sink_that_refuses_every_frame_says_so(self):
        port = free_udp_port()
        description = f"videoconvert ! jpegenc ! rtpjpegpay ! udpsink host=127.0.0.1 port={port}"
        with self.running("--share-sink", description) as instrument:
            instrument.err.wait_for(r"Invalid component \(in rtpjpegpay", timeout=20)


@normal_pass_only
class ReadmeOutputsTest(unittest.TestCase):
    """The README's commands, word for word, from a folder holding build/lumenograph and a data folder."""

    def setUp(self):
        with open(os.path.join(REPO, "README.md")) as readme:
            text = readme.read()
        for command in (README_INSTRUMENT, README_SRT_RECEIVER, README_RTP_RECEIVER, README_SHARE_SINK, README_V4L2):
            self.assertIn(command, text, "the README no longer shows a command this test runs")
        self.data = DataFolder(images=3)
        self.addCleanup(self.data.remove)
        self.folder = tempfile.mkdtemp(prefix="lumen-readme-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        os.makedirs(os.path.join(self.folder, "build"))
        os.symlink(os.path.abspath(BINARY), os.path.join(self.folder, "build", "lumenograph"))
        os.symlink(self.data.path, os.path.join(self.folder, "data"))

    @contextlib.contextmanager
    def run_readme(self, command):
        environment = dict(os.environ, XDG_RUNTIME_DIR=self.folder)
        process = subprocess.Popen(shlex.split(command), cwd=self.folder, env=environment,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        from lumen import LineReader
        reader = LineReader(process.stderr)
        try:
            yield process, reader
        finally:
            process.terminate()
            try:
                process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
            process.stderr.close()

    def assertShowsFrames(self, receiver):
        """The receiver's video window opens only once a frame is decoded and its size known."""
        with self.run_readme(receiver) as (process, _):
            shown = wait_until(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "gst-launch-1.0"],
                                                      capture_output=True).returncode == 0, 30, 0.3)
            self.assertTrue(shown, f"{receiver}: no picture")
            self.assertIsNone(process.poll())

    def test_named_outputs_example(self):
        with self.run_readme(README_INSTRUMENT) as (instrument, err):
            err.wait_for(r"^frames published to show\.mkv ", timeout=30)
            self.assertShowsFrames(README_SRT_RECEIVER)
            self.assertShowsFrames(README_RTP_RECEIVER)
        self.assertTrue(os.path.getsize(os.path.join(self.folder, "show.mkv")) > 0)

    def test_share_sink_example(self):
        with self.run_readme(README_SHARE_SINK) as (instrument, err):
            err.wait_for(r"^frames published to videoconvert ", timeout=30)
            self.assertShowsFrames(README_RTP_RECEIVER)
            self.assertFalse([line for line in err.lines if "Invalid component" in line])

    def test_v4l2_example_without_the_module(self):
        if os.path.exists("/dev/video10"):
            self.skipTest("/dev/video10 exists here")
        with self.run_readme(README_V4L2) as (instrument, err):
            err.wait_for(r"not published to v4l2:///dev/video10: it does not start: ", timeout=30)
            time.sleep(1)
            self.assertIsNone(instrument.poll(), "the instrument stopped")


if __name__ == "__main__":
    unittest.main()
