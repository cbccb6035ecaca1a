"""Rendering a recording to a video file without a screen: formats, scale, fidelity, an interrupted render."""
import os
import re
import shutil
import signal
import subprocess
import time
import unittest

from lumen import BINARY, DataFolder
from recorded_frames import (FrameTap, decoded_frames, discover, psnr, recording, scene_events, scratch_folder,
                             FRAME_BYTES)
from test_record import SLOW_PASS, read_text, replay, without_display


@unittest.skipIf(SLOW_PASS, "rendering suites run in the normal pass")
@unittest.skipUnless(shutil.which("gst-discoverer-1.0"), "gst-discoverer-1.0 reads the videos")
class RenderTest(unittest.TestCase):
    FRAMES = 120

    def setUp(self):
        self.data = DataFolder(images=3)
        self.addCleanup(self.data.remove)
        self.folder = scratch_folder()
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.path = os.path.join(self.folder, "scene.lrec")
        with open(self.path, "w") as stream:
            stream.write(recording(read_text(self.data.config_path), self.FRAMES, scene_events(), fps=30))

    def render(self, out, *args):
        return replay(self.data, self.path, "--render", os.path.join(self.folder, out), *args, timeout=300)

    def test_each_format_has_the_recorded_size_rate_and_length_and_the_replayed_frames(self):
        checked = (10, 60, 119)
        tap = FrameTap(self.folder, keep=checked)
        status, _, err = replay(self.data, self.path, *tap.sink())
        tap.join()
        self.assertEqual(status, 0, err)
        for name in ("scene.mp4", "scene.webm"):
            status, _, err = self.render(name)
            self.assertEqual(status, 0, err)
            self.assertRegex(err, rf"rendering: frame {self.FRAMES} of {self.FRAMES}, [0-9.]+ fps, 0 s left")
            report = discover(os.path.join(self.folder, name))
            self.assertIn("Width: 1024", report)
            self.assertIn("Height: 768", report)
            self.assertIn("Frame rate: 30/1", report)
            self.assertIn("Duration: 0:00:04.0", report)
            video = decoded_frames(os.path.join(self.folder, name), self.folder)
            self.assertEqual(len(video), self.FRAMES * FRAME_BYTES)
            for frame in checked:
                decoded = video[frame * FRAME_BYTES:(frame + 1) * FRAME_BYTES]
                self.assertGreater(psnr(tap.pixels[frame], decoded), 35, f"{name} frame {frame}")

    def test_a_scaled_render_draws_the_same_world_with_more_pixels(self):
        status, _, err = self.render("scaled.mkv", "--render-scale", "2", "--frames", "20")
        self.assertEqual(status, 0, err)
        report = discover(os.path.join(self.folder, "scaled.mkv"))
        self.assertIn("Width: 2048", report)
        self.assertIn("Height: 1536", report)

    def test_an_unwritable_output_is_refused_before_rendering(self):
        status, _, err = self.render("absent/scene.mp4")
        self.assertEqual(status, 1)
        self.assertRegex(err, r"cannot render to .*absent/scene\.mp4: ")
        self.assertNotIn("rendering:", err)
        status, _, err = self.render("scene.avi")
        self.assertEqual(status, 1)
        self.assertIn("the name must end in .mp4, .mkv or .webm", err)

    def test_the_published_frames_carry_the_rate_of_the_render(self):
        for recorded, published in ((30, "30/1"), (0, "60/1")):  # unpaced recordings render at 60
            with self.subTest(recorded=recorded):
                with open(self.path, "w") as stream:
                    stream.write(recording(read_text(self.data.config_path), 10, [], fps=recorded))
                status, _, err = self.render(f"rate-{recorded}.webm", "--share-sink", "fakesink")
                self.assertEqual(status, 0, err)
                self.assertRegex(err, rf"(?m)^frames published to fakesink \(video/x-raw,.*,framerate={published}\)$")

    def test_a_render_never_overwrites_a_file_and_says_where_it_went(self):
        taken = os.path.join(self.folder, "scene.webm")
        with open(taken, "w") as earlier:
            earlier.write("an earlier render")
        status, _, err = self.render("scene.webm", "--frames", "10")
        self.assertEqual(status, 0, err)
        made = os.path.join(self.folder, "scene-2.webm")
        self.assertIn(f"{taken} is taken: rendering to {made}\n", err)
        self.assertIn("Duration: 0:00:00.3", discover(made))
        self.assertEqual(read_text(taken), "an earlier render")

    def test_an_interrupted_render_leaves_a_file_that_plays_to_where_it_stopped(self):
        with open(self.path, "w") as stream:
            stream.write(recording(read_text(self.data.config_path), 20000, scene_events(), fps=30))
        out = os.path.join(self.folder, "cut.mp4")
        render = subprocess.Popen([BINARY, "--data", self.data.path, "--replay", self.path, "--render", out,
                                   "--no-share"], stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True,
                                  env=without_display())
        self.assertIn("rendering: frame", render.stderr.readline())
        render.send_signal(signal.SIGINT)
        _, err = render.communicate(timeout=120)
        self.assertEqual(render.returncode, 0, err)
        seconds = re.search(r"Duration: (\d+):(\d+):(\d+\.\d+)", discover(out))
        self.assertIsNotNone(seconds, "the file plays")
        length = int(seconds[1]) * 3600 + int(seconds[2]) * 60 + float(seconds[3])
        self.assertGreater(length, 0.1)
        self.assertLess(length, 20000 / 30)


if __name__ == "__main__":
    unittest.main()
