"""Every touch gets its ball: a stage at its capacity retires its oldest ball for the new one, so the show holds its
frame-rate floor however long the performer plays. A peer that floods the stage within the rate limits keeps the
show above its floor and its memory bounded; the peers are told of the balls actually on stage; and a recording
replays as the run went, since the capacity the run learned from its frame times is recorded."""
import os
import random
import re
import time
import shutil
import subprocess
import unittest

from lumen import BINARY, DataFolder, OscDump, osc_bundle, osc_message, running, send_datagram, wait_until
from recorded_frames import scratch_folder

FLOOR = 30  # frames per second, the default
SPAWNS = 1800  # one bundle's worth, at one spot: every ball links to every other
PER_FRAME = 100  # the default cap on live spawns in one frame
REFUSED = re.compile(r"^\[notice\] spawns: since the last report: (\d+) spawn\(s\) refused over 100 in a frame$")
RETIRED = r"^\[notice\] spawns: since the last report: (\d+) oldest ball\(s\) retired at the stage's capacity of "


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        return int(re.search(r"^VmRSS:\s+(\d+) kB$", status.read(), re.M).group(1))


class SpawnFloodTest(unittest.TestCase):
    def setUp(self):
        self.data = DataFolder(images=3)
        self.addCleanup(self.data.remove)
        self.controller = OscDump(self.data["controlerPort"])
        self.addCleanup(self.controller.close)
        self.engine = OscDump(self.data["sendPort"])
        self.addCleanup(self.engine.close)
        self.folder = scratch_folder()
        self.addCleanup(shutil.rmtree, self.folder, True)

    def latest(self, dump, address):
        """The arguments of the first `address` to reach `dump` after everything sent so far."""
        return dump.wait_for(address, after=dump.sync())[2]

    def status(self):
        """(balls, frames per second) as the controller's "/infos" tells them."""
        balls, fps = re.match(r"^(\d+) balls @ ([\d.]+) FPS$", self.latest(self.controller, "/infos")[0]).groups()
        return int(balls), float(fps)

    def replay(self, recording):
        """Standard output and error of a replay of `recording`, headless and with no display to use."""
        environment = {name: value for name, value in os.environ.items() if name not in ("DISPLAY", "WAYLAND_DISPLAY")}
        replay = subprocess.run([BINARY, "--data", self.data.path, "--replay", recording, "--headless", "--no-share"],
                                capture_output=True, text=True, timeout=120, env=environment)
        self.assertEqual(replay.returncode, 0, replay.stderr)
        return replay.stdout, replay.stderr

    def test_a_bundle_of_spawns_at_one_spot_leaves_the_show_above_its_floor_and_replays_as_it_ran(self):
        recording = os.path.join(self.folder, "flood.lrec")
        with running(self.data, "--record", recording, "--no-share") as instrument:
            idle = resident_kb(instrument.process.pid)
            send_datagram(self.data["receivePort"], osc_bundle(*[osc_message("/pad/2", 0.5, 0.5)] * SPAWNS))
            refused = int(REFUSED.match(instrument.err.wait_for(REFUSED.pattern)).group(1))
            self.assertTrue(wait_until(lambda: self.status()[1] >= FLOOR, timeout=5),
                            f"the show is not back above {FLOOR} fps: {self.status()}")
            balls = self.status()[0]
            self.assertLessEqual(balls, PER_FRAME)
            self.assertEqual(balls + refused, SPAWNS, "every spawn is either on stage or counted as refused")
            self.assertEqual(float(self.latest(self.engine, "/BallGeneral")[0]), balls)
            self.assertEqual(sum(1 for line in instrument.out.since(0) if line.startswith("newBall ")), balls)
            self.assertLess(resident_kb(instrument.process.pid) - idle, 64 * 1024, "kB of memory taken")
        with open(recording) as text:
            self.assertEqual(text.read().count('"/pad/2"'), balls, "refused spawns were recorded")

        out, err = self.replay(recording)
        self.assertEqual(out.count("\nnewBall "), balls, "the replay spawned other balls than the run")
        self.assertNotRegex(err, REFUSED.pattern[1:], "the replay refused spawns")

    def engine_ball_count(self, after=0):
        """The ball count of the last scene summary to reach the sound engine from position `after` on."""
        self.engine.sync()
        return float([m for m in self.engine.messages(after) if m[0] == "/BallGeneral"][-1][2][0])

    def test_a_performer_tapping_on_the_shipped_stage_gets_every_ball_and_the_show_holds_its_floor(self):
        recording = os.path.join(self.folder, "taps.lrec")
        shipped = DataFolder(images=10, minDistToLink=150, maxDistToUnlink=220)  # the shipped stage's links, curved
        self.addCleanup(shipped.remove)
        controller, engine = OscDump(shipped["controlerPort"]), OscDump(shipped["sendPort"])
        self.addCleanup(controller.close)
        self.addCleanup(engine.close)
        self.controller, self.engine = controller, engine
        taps = 300
        places = random.Random(7)
        with running(shipped, "--record", recording, "--no-share") as instrument:
            for _ in range(taps):
                send_datagram(shipped["receivePort"], osc_message("/pad/2", places.random(), places.random()))
                time.sleep(0.05)
            instrument.out.wait_for(rf"^newBall {taps - 1} : ")
            self.assertEqual(sum(1 for line in instrument.out.since(0) if line.startswith("newBall ")), taps,
                             "a tap was lost")
            self.assertTrue(wait_until(lambda: self.status()[1] >= 0.9 * FLOOR, timeout=10),
                            f"the show is not held at its floor of {FLOOR} fps: {self.status()}")
        balls = self.engine_ball_count()
        with open(recording) as text:
            self.assertRegex(text.read(), r"\ncapacity 0 \d+ \d+\n", "the capacity is not recorded")

        start = self.engine.mark()
        out, _ = self.replay(recording)
        self.assertEqual(out.count("\nnewBall "), taps, "the replay spawned other balls than the run")
        self.assertEqual(self.engine_ball_count(after=start), balls, "the replay retired other balls than the run")

    def test_a_full_stage_retires_its_oldest_ball_alike_live_and_in_the_replay_and_tells_the_peers_the_truth(self):
        recording = os.path.join(self.folder, "full.lrec")
        self.data.add_to_config("<spawns><maxBalls>2</maxBalls></spawns>")
        pads = [osc_message("/pad/1", 0.2 + 0.2 * k, 0.3 + 0.2 * k) for k in range(3)]  # each a new place
        with running(self.data, "--record", recording, "--no-share") as instrument:
            start = self.engine.mark()
            send_datagram(self.data["receivePort"], osc_bundle(*pads))
            instrument.err.wait_for(RETIRED + r"2$")
            self.assertEqual(self.status()[0], 2)
            self.assertEqual(self.engine_ball_count(), 2)
            self.assertEqual([m[0] for m in self.engine.messages(after=start)].count("/newBall"), 3)
            self.assertEqual(sum(1 for line in instrument.out.since(0) if line.startswith("newBall ")), 3)
        with open(recording) as text:
            recorded = text.read()
        self.assertEqual(recorded.count('"/pad/1"'), 3)

        out, err = self.replay(recording)
        self.assertEqual(out.count("\nnewBall "), 3, "the replay spawned other balls than the run")
        self.assertRegex(err, re.compile(RETIRED + "2$", re.M))

        # A recording made before capacities were recorded replays as it did then: the full stage refuses.
        older = os.path.join(self.folder, "older.lrec")
        with open(older, "w") as text:
            text.write("".join(line for line in recorded.splitlines(True) if not line.startswith("capacity ")))
        out, _ = self.replay(older)
        self.assertEqual(out.count("\nnewBall "), 2, "an older recording replays otherwise than it did")


if __name__ == "__main__":
    unittest.main()
