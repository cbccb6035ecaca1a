"""A MIDI clock drives the tempo: python3-rtmidi plays 24 ticks a beat with start and stop on a JACK server of the
test's own, the instrument measures the tempo and follows the transport, and the show replays bit for bit with
no MIDI at all. Debian's /usr/bin/python3 runs this suite (it has rtmidi)."""
import os
import re
import shutil
import threading
import time
import unittest

from lumen import Instrument
from midi import Controller, JackTestCase
from recorded_frames import FrameTap, scratch_folder
from test_record import replay

START, CONTINUE, STOP, TICK = 0xFA, 0xFB, 0xFC, 0xF8


class ClockPlayer:
    """Ticks at `bpm` from a thread of its own, each on its own deadline (sleeps never add up to a drift)."""

    def __init__(self, controller, bpm):
        self.controller = controller
        self.gap = 60.0 / bpm / 24
        self.running = True
        self.thread = threading.Thread(target=self._play, daemon=True)
        self.thread.start()

    def _play(self):
        deadline = time.monotonic()
        while self.running:
            self.controller.send(TICK)
            deadline += self.gap
            time.sleep(max(0.0, deadline - time.monotonic()))

    def stop(self):
        self.running = False
        self.thread.join(timeout=5)


class MidiClockTest(JackTestCase):
    def setUp(self):
        super().setUp()
        self.folder = scratch_folder()
        self.addCleanup(shutil.rmtree, self.folder, True)

    def test_the_clock_sets_the_tempo_start_and_stop_act_and_the_show_replays_without_it(self):
        controller = Controller("clock-box")
        self.addCleanup(controller.close)
        path = os.path.join(self.folder, "clock.lrec")
        tap = FrameTap(self.folder)
        lumen = Instrument(self.data, "--headless", "--midi", "clock-box", "--record", path, *tap.sink(), frames=720)
        self.addCleanup(lumen.kill)
        lumen.wait_ready()
        lumen.out.wait_for(r"^MIDI controller: clock-box:knobs$")

        controller.send(START)
        lumen.out.wait_for(r"^tempo started$")
        player = ClockPlayer(controller, 120)
        self.addCleanup(player.stop)
        time.sleep(6)
        tempi = [float(m.group(1)) for m in map(re.compile(r"^tempo : ([0-9.]+)$").match, lumen.out.since(0)) if m]
        self.assertTrue(tempi, lumen.out.since(0)[-10:])
        self.assertAlmostEqual(tempi[-1], 120, delta=0.5)
        self.assertNotIn("I don't know this message", "\n".join(lumen.out.since(0)))

        player.stop()
        controller.send(STOP)
        lumen.out.wait_for(r"^tempo stopped$")
        controller.send(CONTINUE)
        lumen.out.wait_for(r"^tempo continued$")
        self.assertEqual(lumen.wait_exit(timeout=90), 0, lumen.err.since(0))
        tap.join()

        replay_tap = FrameTap(self.folder)
        status, out, err = replay(self.data, path, *replay_tap.sink())
        replay_tap.join()
        self.assertEqual(status, 0, err)
        self.assertNotIn("MIDI", out)
        for line in ("tempo started", "tempo stopped", "tempo continued", f"tempo : {tempi[-1]:g}"):
            self.assertIn(line, out.splitlines())
        common = set(tap.frames) & set(replay_tap.frames)
        self.assertGreater(len(common), 150, "frames of both runs seen")
        self.assertEqual(sorted(frame for frame in common if tap.frames[frame] != replay_tap.frames[frame]), [])


if __name__ == "__main__":
    unittest.main()
