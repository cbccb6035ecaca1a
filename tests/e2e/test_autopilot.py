"""The autopilot: it plays when nobody has for the idle time (generative, a recording, or both by turns), its
messages go through the control path (a recording of the show holds them), the first touch hands back at once,
and the controller and the pages are told what it plays. A looped replay plays the same show each pass."""
import os
import re
import shutil
import unittest

from lumen import DataFolder, Instrument, OscDump, osc_send, press, wait_until
from recorded_frames import FrameTap, recording, scene_events, scratch_folder
from test_record import read_text, replay
from webpeer import WebSocketPeer, free_tcp_port, osc_feedback, web_instrument

IDLE_MINUTES = 0.04  # 2.4 s
TAKES_OVER = r"^autopilot plays "
HANDS_BACK = "autopilot hands back"
# What the autopilot's messages print when they are handled.
PLAYED = re.compile(r"^(newBall \d+ |morph to scene )")


def autopilot_data():
    data = DataFolder(images=3)
    data.add_to_config(f"<autopilot><idleMinutes>{IDLE_MINUTES}</idleMinutes></autopilot>"
                       "<spawns><minFps>0</minFps></spawns>")
    return data


class AutopilotTest(unittest.TestCase):
    def setUp(self):
        self.data = autopilot_data()
        self.addCleanup(self.data.remove)
        self.folder = scratch_folder()
        self.addCleanup(shutil.rmtree, self.folder, True)

    def start(self, *args, **options):
        instrument = Instrument(self.data, "--headless", "--no-share", *args, **options)
        self.addCleanup(instrument.kill)
        instrument.wait_ready()
        return instrument

    def save_two_scenes(self, instrument):
        port = self.data["receivePort"]
        for slot, speed in ((1, 0.2), (2, 0.8)):
            osc_send(port, "/1/multifader1/1", "f", speed)
            osc_send(port, "/scene/save", "i", slot)
            instrument.out.wait_for(rf"^scene {slot} saved$")

    def assert_hands_back_at_once(self, instrument, touch):
        """`touch` (a callable) hands back before what it does is handled, and nothing the autopilot queued is
        handled after it until the autopilot takes over again."""
        start = instrument.out.mark()
        touch()
        instrument.out.wait_for(rf"^{HANDS_BACK}$", after=start)
        instrument.out.wait_for(TAKES_OVER, timeout=20, after=start)
        lines = instrument.out.since(start)
        back = lines.index(HANDS_BACK)
        again = next(i for i, line in enumerate(lines) if re.match(TAKES_OVER, line))
        self.assertEqual([line for line in lines[back:again] if PLAYED.match(line)], [],
                         "the autopilot played on after the touch")
        return lines[back + 1] if back + 1 < len(lines) else ""

    def test_generative_plays_when_nobody_does_and_the_first_touch_hands_back(self):
        show = os.path.join(self.folder, "live.lrec")
        dump = OscDump(self.data["controlerPort"])
        self.addCleanup(dump.close)
        instrument = Instrument(self.data, "--no-share", "--autopilot", "generative", "--record", show)
        self.addCleanup(instrument.kill)
        instrument.wait_ready()
        self.save_two_scenes(instrument)
        instrument.out.wait_for(r"^autopilot plays generative", timeout=20)
        instrument.out.wait_for(r"^morph to scene [12] over ", timeout=10)
        instrument.out.wait_for(r"^newBall \d+ ", timeout=10)
        dump.reader.wait_for(r"(^|\s)/autopilot s \"?generative, scene [12]\"?$")

        # A controller's fader: the hand-back comes before the fader's own line, in the same drain.
        port = self.data["receivePort"]
        mark = dump.mark()
        after_touch = self.assert_hands_back_at_once(
            instrument, lambda: osc_send(port, "/1/multifader1/2", "f", 0.3))
        self.assertRegex(after_touch, r"^noiseFactor :")
        dump.reader.wait_for(r"(^|\s)/autopilot s \"?off\"?$", after=mark)
        # A key in the window hands back the same way.
        self.assertRegex(self.assert_hands_back_at_once(instrument, lambda: press(instrument, "l", 108)),
                         r"^key pressed : 108$")
        self.assertEqual(instrument.stop(), 0)

        text = read_text(show)
        self.assertRegex(text, r"\nosc \d+ \d+ \"/scene/morph\" i [12] f [\d.]+\n", "the recording holds its morphs")
        self.assertRegex(text, r"\nosc \d+ \d+ \"/pad/1\" f [\d.]+ f [\d.]+\n", "and its spawns")

    def test_a_recording_plays_looped_as_live_input_without_its_scene_saves(self):
        show = os.path.join(self.folder, "show.lrec")
        events = scene_events(balls=3, spread=6) + [(10, "osc \"/scene/save\" i 5")]
        with open(show, "w") as out:
            out.write(recording(read_text(self.data.config_path), 30, events))
        instrument = self.start("--autopilot", show)
        instrument.out.wait_for(r"^autopilot plays show\.lrec$", timeout=20)
        self.assertTrue(wait_until(lambda: sum(1 for line in instrument.out.since(0) if line.startswith("newBall"))
                                   >= 6, timeout=20), "the recording plays looped")
        self.assertFalse(any("saved" in line for line in instrument.out.since(0)))
        self.assertFalse(os.path.exists(os.path.join(self.data.path, "scenes.json")))

    def test_sources_take_turns_and_a_bad_one_is_refused(self):
        for argument, error in (("generative,", "--autopilot needs a recording"),
                                (os.path.join(self.folder, "none.lrec"), "autopilot: cannot read the recording")):
            lumen = Instrument(self.data, "--headless", "--autopilot", argument)
            self.addCleanup(lumen.kill)
            self.assertEqual(lumen.wait_exit(), 2)
            self.assertTrue(any(error in line for line in lumen.err.since(0)), lumen.err.since(0))
        show = os.path.join(self.folder, "short.lrec")
        with open(show, "w") as out:
            out.write(recording(read_text(self.data.config_path), 30, scene_events(balls=2, spread=4)))
        instrument = self.start("--autopilot", f"{show},generative")
        instrument.out.wait_for(r"^autopilot plays short\.lrec$", timeout=20)
        instrument.out.wait_for(r"^autopilot plays generative$", timeout=10)

    def test_the_pages_are_told_only_when_there_is_an_autopilot(self):
        for args, told in (((), False), (("--autopilot", "generative"), True)):
            port = free_tcp_port()
            instrument = web_instrument(self.data, port, "--headless", "--no-share", *args)
            self.addCleanup(instrument.kill)
            instrument.wait_ready()
            page = WebSocketPeer(port)
            self.addCleanup(page.close)
            page.read_frame()
            seen = set()
            for _ in range(60):
                opcode, payload = page.read_frame()
                if opcode == 0x2 and payload[:1] != b"\xff":
                    seen |= set(osc_feedback(payload))
            self.assertEqual("/autopilot" in seen, told, sorted(seen))
            instrument.kill()


class LoopedReplayTest(unittest.TestCase):
    def test_each_pass_of_a_looped_replay_is_the_same_show(self):
        data = DataFolder(images=3)
        self.addCleanup(data.remove)
        folder = scratch_folder()
        self.addCleanup(shutil.rmtree, folder, True)
        path = os.path.join(folder, "piece.lrec")
        with open(path, "w") as out:
            out.write(recording(read_text(data.config_path), 60, scene_events(balls=12, spread=40)))
        tap = FrameTap(folder)
        status, out, err = replay(data, path, *tap.sink(), "--loop", "--frames", "180")
        tap.join()
        self.assertEqual(status, 0, err)
        self.assertEqual(out.count("replay starts over"), 3)
        passes = [{}]
        for frame, digest in tap.order:
            if passes[-1] and frame < max(passes[-1]):
                passes.append({})
            passes[-1][frame] = digest
        self.assertGreaterEqual(len(passes), 2, "the frames were numbered again")
        common = set(passes[0]) & set(passes[1])
        self.assertGreater(len(common), 20)
        self.assertEqual(sorted(frame for frame in common if passes[0][frame] != passes[1][frame]), [])
        self.assertEqual(out.count("newBall"), 36, "every pass spawns the recorded balls")


if __name__ == "__main__":
    unittest.main()
