"""The tempo clock: tap tempo, pads quantised to the beat, and Ableton Link with a second peer of the suite's own,
each recorded and replayed. The whole suite runs in a network namespace of its own, made when the module is
loaded, so that Link's multicast never leaves it."""
import os
import random
import re
import shutil
import subprocess
import threading
import time
import unittest

from lumen import BINARY, DataFolder, Instrument, enter_network_namespace, osc_message, send_datagram, wait_until
from recorded_frames import FrameTap, scratch_folder
from webpeer import WebSocketPeer, free_tcp_port, osc_feedback, web_instrument

LINK_PEER = os.environ.get("LINK_PEER", "")
FPS = 60
FRAMES_PER_BEAT = FPS * 60 // 120


def setUpModule():
    enter_network_namespace()


def send(port, address, *args):
    send_datagram(port, osc_message(address, *args))


def recorded_frames_of(path, address):
    """The frames at which `address` was handled in the recording at `path`."""
    pattern = re.compile(r'^osc (\d+) \d+ "' + re.escape(address) + '"')
    with open(path) as stream:
        return [int(match.group(1)) for match in map(pattern.match, stream) if match]


def replayed(data, path, folder):
    """Replays `path` headless in a namespace with no network at all; its frames' hashes and standard output."""
    tap = FrameTap(folder)
    result = subprocess.run(["unshare", "-n", BINARY, "--data", data.path, "--replay", path, "--headless",
                             *tap.sink()], capture_output=True, text=True, timeout=180)
    tap.join()
    assert result.returncode == 0, result.stderr
    return tap.frames, result.stdout


def tempo_lines(lines):
    return [float(match.group(1)) for match in (re.match(r"^tempo : ([0-9.]+)$", line) for line in lines) if match]


class TempoFixture(unittest.TestCase):
    def setUp(self):
        self.data = DataFolder(images=3)
        self.addCleanup(self.data.remove)
        self.folder = scratch_folder()
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.path = os.path.join(self.folder, "show.lrec")
        self.port = self.data["receivePort"]

    def instrument(self, *args, frames, **options):
        self.tap = FrameTap(self.folder)
        lumen = Instrument(self.data, "--headless", "--record", self.path, *self.tap.sink(), *args, frames=frames,
                           **options)
        self.addCleanup(lumen.kill)
        lumen.wait_ready()
        return lumen

    def assert_replays_bit_for_bit(self, lumen):
        self.assertEqual(lumen.wait_exit(timeout=120), 0, lumen.err.since(0))
        self.tap.join()
        frames, out = replayed(self.data, self.path, self.folder)
        common = set(frames) & set(self.tap.frames)
        self.assertGreater(len(common), 100, "frames of both runs seen")
        self.assertEqual(sorted(frame for frame in common if frames[frame] != self.tap.frames[frame]), [])
        return out

    def assert_on_the_beat(self, frames, period):
        """Each frame within one frame of the beat: frame F is the clock's step F + 1, and at 120 beats a minute
        and 60 frames a second a beat is 30 steps."""
        late = [frame for frame in frames if min((frame + 1) % period, -(frame + 1) % period) > 1]
        self.assertEqual(late, [], f"spawns at frames {frames}, every {period} frames expected")


class TempoTest(TempoFixture):
    def test_taps_over_osc_set_the_tempo_and_a_replay_has_it_without_them(self):
        lumen = self.instrument(frames=360)
        for _ in range(5):
            send(self.port, "/tap")
            time.sleep(0.6)
        lumen.out.wait_for(r"^tempo : ")
        time.sleep(0.3)
        tempi = tempo_lines(lumen.out.since(0))
        self.assertEqual(len(tempi), 4, lumen.out.since(0))
        # Taps are timed as their frame takes them: a frame or two either way on a loaded machine.
        self.assertAlmostEqual(tempi[-1], 100, delta=5)
        out = self.assert_replays_bit_for_bit(lumen)
        self.assertEqual(tempo_lines(out.splitlines()), tempi)

    def test_quantised_pads_wait_for_the_beat_and_replay(self):
        lumen = self.instrument(frames=480)
        send(self.port, "/tempo/quantise", 1.0)
        lumen.out.wait_for(r"^quantise : 1$")
        shuffle = random.Random(4)
        for i in range(8):
            time.sleep(shuffle.uniform(0.1, 0.45))
            send(self.port, "/pad/2", (i + 1) / 10, (8 - i) / 10)
        out = self.assert_replays_bit_for_bit(lumen)
        frames = recorded_frames_of(self.path, "/pad/2")
        self.assertEqual(len(frames), 8)
        self.assert_on_the_beat(frames, FRAMES_PER_BEAT)
        self.assertEqual(out.count("newBall"), 8)

    def test_half_beats_and_the_setting_in_config(self):
        self.data.add_to_config("<quantise>2</quantise>")
        lumen = self.instrument(frames=300)
        for i in range(6):
            time.sleep(0.11 + 0.07 * i)
            send(self.port, "/pad/2", 0.5, (i + 1) / 10)
        self.assertEqual(lumen.wait_exit(timeout=120), 0, lumen.err.since(0))
        frames = recorded_frames_of(self.path, "/pad/2")
        self.assertEqual(len(frames), 6)
        self.assert_on_the_beat(frames, FRAMES_PER_BEAT // 2)

    def test_bad_tempo_messages_are_refused_in_one_line_a_second(self):
        lumen = self.instrument(frames=None)
        out_of_range = r"^ignored /tempo : tempo out of range \(20\.\.300\)"
        for address, args, line in (("/tempo", (float("nan"),), out_of_range + "$"),
                                    ("/tempo/beat", (7.5,), r"^ignored /tempo/beat : needs a beat"),
                                    ("/tempo/quantise", (float("nan"),), r"^ignored /tempo/quantise : needs 0"),
                                    # Held back with the line above; the sanitized build ends the run on a bad cast.
                                    ("/tempo/quantise", (1e10,), None),
                                    ("/tempo/quantise", (3.0,), None)):
            mark = lumen.out.mark()
            for _ in range(20):
                send(self.port, address, *args)
            if line:
                lumen.out.wait_for(line, after=mark)
        time.sleep(1.2)
        for args in ((0.0,), ()):
            send(self.port, "/tempo", *args)
        lumen.out.wait_for(out_of_range + r" \(19 more like it since the last\)$")
        send(self.port, "/tempo", 97.5)
        lumen.out.wait_for(r"^tempo : 97.5$")
        said = [line for line in lumen.out.since(0) if line.startswith("ignored ")]
        self.assertEqual(len(said), 4, said)

    def test_link_alone_leaves_the_beat_to_the_frames(self):
        """Unpaced, the frames count the beat far faster than the session's clock: were Link to lead without a peer
        changing its tempo, it would move the beat back every frame."""
        lumen = self.instrument(frames=600, fps=0, link=True)
        self.assertEqual(lumen.wait_exit(timeout=120), 0, lumen.err.since(0))
        self.assertEqual(recorded_frames_of(self.path, "/tempo/beat"), [])
        self.assertEqual(recorded_frames_of(self.path, "/tempo"), [])


class TempoOnThePageTest(unittest.TestCase):
    def test_a_page_is_told_the_tempo_and_the_beat_and_its_tap_button_taps(self):
        data = DataFolder(images=3)
        self.addCleanup(data.remove)
        port = free_tcp_port()
        lumen = web_instrument(data, port, "--headless", "--no-share")
        self.addCleanup(lumen.kill)
        lumen.wait_ready()
        page = WebSocketPeer(port)
        self.addCleanup(page.close)
        send(data["receivePort"], "/tempo", 97.5)
        counts, bpm = set(), 0
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and (len(counts) < 4 or bpm != 97.5):
            opcode, payload = page.read_frame()
            if opcode != 0x2:
                continue
            feedback = osc_feedback(payload)
            bpm = feedback.get("/tempo/bpm", bpm)
            if "/tempo/count" in feedback:
                counts.add(feedback["/tempo/count"])
        self.assertEqual(counts, {1, 2, 3, 4})
        self.assertEqual(bpm, 97.5)
        for _ in range(2):
            page.send_frame(osc_message("/tap", 1.0))
            time.sleep(0.5)
        lumen.out.wait_for(r"^tempo : 1[0-9][0-9](\.[0-9]+)?$")


@unittest.skipUnless(LINK_PEER, "LINK_PEER names the suite's Link peer (CTest sets it)")
class LinkTest(TempoFixture):
    def peer(self, bpm):
        process = subprocess.Popen([LINK_PEER, str(bpm)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                   bufsize=1)
        self.addCleanup(process.stdout.close)
        self.addCleanup(process.wait, 10)
        self.addCleanup(process.stdin.close)
        lines = []
        threading.Thread(target=lambda: lines.extend(iter(process.stdout.readline, "")), daemon=True).start()
        return process, lines

    def test_a_tempo_change_reaches_the_other_peer_within_a_second_both_ways_and_replays_offline(self):
        peer, said = self.peer(100)
        lumen = self.instrument(frames=900, link=True)
        if not wait_until(lambda: "peers 1\n" in said, timeout=15):
            self.fail(f"the peers never met: {said}")

        asked = time.monotonic()
        peer.stdin.write("tempo 133\n")
        lumen.out.wait_for(r"^tempo : 133$", timeout=5)
        self.assertLess(time.monotonic() - asked, 1.0)

        asked = time.monotonic()
        send(self.port, "/tempo", 87.0)
        self.assertTrue(wait_until(lambda: "tempo 87.000\n" in said, timeout=5), said)
        self.assertLess(time.monotonic() - asked, 1.0)

        send(self.port, "/tempo/quantise", 1.0)
        for i in range(4):
            time.sleep(0.3)
            send(self.port, "/pad/2", 0.5, (i + 1) / 10)
        self.assert_replays_bit_for_bit(lumen)


if __name__ == "__main__":
    unittest.main()
