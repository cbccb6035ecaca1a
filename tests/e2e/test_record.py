"""Recording a live run, replaying it frame for frame (in a window and headless) and the faults of recordings."""
import os
import re
import shutil
import signal
import subprocess
import unittest

from lumen import BINARY, DataFolder, Instrument, osc_send, wait_until
from recorded_frames import FrameTap, recording, scene_events, scratch_folder

SLOW_PASS = "ASAN_OPTIONS" in os.environ


def without_display():
    environment = dict(os.environ)
    environment.pop("DISPLAY", None)
    environment.pop("WAYLAND_DISPLAY", None)
    return environment


def replay(data, path, *args, windowed=False, timeout=120):
    """Runs a replay to its end, headless with no display unless windowed; its exit status, standard output and
    standard error."""
    command = [BINARY, "--data", data.path, "--replay", path, *args]
    result = subprocess.run(command + ([] if windowed else ["--headless"]), capture_output=True, text=True,
                            timeout=timeout, env=dict(os.environ) if windowed else without_display())
    return result.returncode, result.stdout, result.stderr


def read_text(path):
    with open(path) as stream:
        return stream.read()


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True, timeout=20).stdout


@unittest.skipIf(SLOW_PASS, "rendering suites run in the normal pass")
class LiveRunReplayedTest(unittest.TestCase):
    def setUp(self):
        self.data = DataFolder(images=3)
        self.addCleanup(self.data.remove)
        self.folder = scratch_folder()
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.path = os.path.join(self.folder, "live.lrec")

    def replayed_frames(self, *args, windowed=False):
        tap = FrameTap(self.folder)
        status, out, err = replay(self.data, self.path, *tap.sink(), *args, windowed=windowed)
        tap.join()
        self.assertEqual(status, 0, err)
        return tap.frames, out

    def test_a_live_run_replays_bit_for_bit_headless_and_in_a_window(self):
        live_tap = FrameTap(self.folder)
        live = Instrument(self.data, "--record", self.path, *live_tap.sink(), frames=600)
        self.addCleanup(live.kill)
        live.wait_ready()
        port = self.data["receivePort"]
        window = xdotool("search", "--sync", "--name", "^Lumenograph$").split()[0]
        xdotool("windowfocus", "--sync", window)
        for i in range(6):
            osc_send(port, "/pad/1", "ff", 0.2 + 0.1 * i, 0.15 + 0.12 * i)
            osc_send(port, "/1/ringFader/1", "f", 0.4)
            osc_send(port, "/1/ringFader/2", "f", 0.6)
            osc_send(port, "/brightness/3", "f", 0.9)
        xdotool("key", "p")
        xdotool("mousemove", "300", "200", "click", "1")
        xdotool("key", "c")
        live.out.wait_for(r"^curvedLinks ")
        for address, value in (("/toggleCam", 1), ("/camSpeed", 0.3), ("/zPos", 2), ("/camMove", 1)):
            osc_send(port, address, "f", value)
        live.out.wait_for(r"^camera Running$")
        osc_send(port, "/reset", "f", 1)
        live.out.wait_for(r"^all ball  unloaded$")
        osc_send(port, "/pad/2", "ff", 0.5, 0.5)
        self.assertEqual(live.wait_exit(timeout=60), 0)
        live_tap.join()
        text = read_text(self.path)
        self.assertRegex(text, r"\nkey \d+ \d+ pressed 112\n")
        self.assertRegex(text, r"\nmouse \d+ \d+ pressed 300 200 0\n")
        self.assertRegex(text, r"\nosc \d+ \d+ \"/reset\" f 1\n")
        self.assertEqual(len(re.findall(r"\nconfig \d+ \d+ text ", text)), 2, "the start and the reset read config.xml")
        self.assertTrue(text.endswith("frame 599\nend\n"))

        first, first_out = self.replayed_frames()
        second, _ = self.replayed_frames()
        windowed, _ = self.replayed_frames(windowed=True)
        self.assertLess(max(first), 600, "a replay ends after its last frame")
        for name, other in (("second headless replay", second), ("live", live_tap.frames),
                            ("windowed replay", windowed)):
            common = set(first) & set(other)
            self.assertGreater(len(common), 300, f"frames of the {name} run seen")
            differing = sorted(frame for frame in common if first[frame] != other[frame])
            self.assertEqual(differing, [], f"frames differing between the headless replay and the {name} run")
        self.assertIn("all ball  unloaded", first_out)
        self.assertIn("permanantBalls created ", first_out)

    def test_a_headless_live_run_replays_bit_for_bit_in_a_window(self):
        """No display server reachable: a display that does not exist, so any use of X would fail."""
        live_tap = FrameTap(self.folder)
        live = Instrument(self.data, "--headless", "--record", self.path, *live_tap.sink(), frames=240,
                          environment={"DISPLAY": ":4242", "WAYLAND_DISPLAY": ""})
        self.addCleanup(live.kill)
        live.wait_ready()
        port = self.data["receivePort"]
        for i in range(4):
            osc_send(port, "/pad/1", "ff", 0.3 + 0.1 * i, 0.2 + 0.15 * i)
            osc_send(port, "/1/ringFader/1", "f", 0.1 * i)
        self.assertEqual(live.wait_exit(timeout=60), 0)
        live_tap.join()
        windowed, _ = self.replayed_frames(windowed=True)
        common = set(live_tap.frames) & set(windowed)
        self.assertGreater(len(common), 120, "frames of both runs seen")
        self.assertEqual(sorted(frame for frame in common if live_tap.frames[frame] != windowed[frame]), [])
        self.assertEqual(read_text(self.path).count("\nosc "), 8)

    def test_a_replay_listens_to_no_controller_unless_it_overdubs(self):
        with open(self.path, "w") as stream:
            stream.write(recording(read_text(self.data.config_path), 240, scene_events(balls=2)))
        take = os.path.join(self.folder, "take.lrec")
        overdub = subprocess.Popen([BINARY, "--data", self.data.path, "--replay", self.path, "--overdub", "--no-link",
                                    "--record", take, "--frames", "400", "--headless"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   env=without_display(), text=True)
        status, _, err = replay(self.data, self.path, "--no-share")
        self.assertEqual(status, 0, err)
        self.assertIn("replay ended after frame 239\n", err)
        self.assertNotIn("cannot listen", err)
        self.assertNotIn("control surface", err, "a replay serves no control surface")
        self.assertTrue(wait_until(lambda: os.path.exists(take) and "\nframe 100\n" in read_text(take), 20))
        osc_send(self.data["receivePort"], "/pad/2", "ff", 0.5, 0.5)
        out, err = overdub.communicate(timeout=60)
        self.assertEqual(overdub.returncode, 0, err)
        self.assertIn("replay ended after frame 239\n", err, "the overdub plays on after the replay's end")
        self.assertEqual(out.count("newBall"), 3, "two recorded balls and one played over them")
        text = read_text(take)
        self.assertIn("\"/pad/2\" f 0.5 f 0.5\n", text)
        self.assertTrue(text.endswith("frame 399\nend\n"))


class RecordingNameTest(unittest.TestCase):
    def test_a_recording_says_where_it_records_and_never_overwrites_a_file(self):
        data = DataFolder(images=1)
        self.addCleanup(data.remove)
        folder = scratch_folder()
        self.addCleanup(shutil.rmtree, folder, True)
        show = os.path.join(folder, "show.lrec")
        with open(show, "w") as earlier:
            earlier.write("a 726-frame show")
        fresh = os.path.join(folder, "fresh.lrec")
        # One line names the file, whether the name asked for was free or taken.
        for asked, made, line in ((fresh, fresh, f"recording to {fresh}"),
                                  *((show, os.path.join(folder, f"show-{take}.lrec"),
                                     f"{show} is taken: recording to {folder}/show-{take}.lrec") for take in (2, 3))):
            instrument = Instrument(data, "--no-share", "--record", asked, frames=30)
            self.addCleanup(instrument.kill)
            self.assertEqual(instrument.wait_exit(), 0, instrument.err.lines)
            self.assertEqual([said for said in instrument.err.lines if "recording to" in said], [line])
            self.assertTrue(read_text(made).endswith("frame 29\nend\n"))
        self.assertEqual(read_text(show), "a 726-frame show")


@unittest.skipIf(SLOW_PASS, "rendering suites run in the normal pass")
class DamagedRecordingTest(unittest.TestCase):
    def setUp(self):
        self.data = DataFolder(images=3)
        self.addCleanup(self.data.remove)
        self.folder = scratch_folder()
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.text = recording(read_text(self.data.config_path), 60, scene_events(balls=4, spread=8))

    def replay_text(self, text, *args):
        path = os.path.join(self.folder, "damaged.lrec")
        with open(path, "w") as stream:
            stream.write(text)
        tap = FrameTap(self.folder)
        status, out, err = replay(self.data, path, *tap.sink(), *args)
        tap.join()
        return status, out, err, tap.frames, path

    def test_a_damaged_line_is_named_and_skipped(self):
        lines = self.text.split("\n")
        lines.insert(8, "osc 1 9 \"/pad/1\" f zero")
        status, out, err, frames, path = self.replay_text("\n".join(lines))
        self.assertEqual(status, 0, err)
        self.assertIn(f"replay: {path} line 9 is damaged, skipped", err)
        self.assertLess(max(frames), 60)
        self.assertEqual(out.count("newBall"), 4)

    def test_a_cut_recording_replays_to_its_cut(self):
        cut = self.text[:self.text.index("frame 30\n") + 4]
        status, out, err, frames, path = self.replay_text(cut)
        self.assertEqual(status, 0, err)
        self.assertEqual(err.count("cut short"), 1, err)
        self.assertIn("replaying its 30 complete frames", err)
        self.assertIn("replay ended after frame 29\n", err)
        self.assertLess(max(frames), 30)

    def test_a_newer_format_is_refused(self):
        status, _, err, frames, path = self.replay_text(self.text.replace("lumenograph-record 1", "lumenograph-record 2"))
        self.assertEqual(status, 2)
        self.assertIn(f"{path} is a recording of format version 2, newer than this program reads (1)", err)
        self.assertEqual(frames, {})

    def test_a_changed_data_folder_is_named_and_the_recorded_settings_win(self):
        os.unlink(os.path.join(self.data.path, "images", "ball1.png"))
        with open(self.text_path(), "w") as stream:
            stream.write(self.text.replace("\nframe 0\n", "\nimage \"images/ball1.png\" " + "ab" * 32 + "\nframe 0\n"))
        self.data.write_config("<config><osc><receivePort>1</receivePort></osc></config>")
        status, out, err = replay(self.data, self.text_path(), "--no-share")
        self.assertEqual(status, 0, err)
        self.assertIn("replay: the data folder differs from the recording (config.xml, images/ball1.png); "
                      "the recorded settings are used", err)
        self.assertIn(f"receivePort :{self.data['receivePort']}", out)
        self.assertIn("nbSynthsForBalls :3", out)

    def text_path(self):
        return os.path.join(self.folder, "recorded.lrec")


if __name__ == "__main__":
    unittest.main()
