"""A render cut by frame range: the fast-forward to a piece's first frame, and scripts/render-split joining the
pieces that GNU parallel rendered into the whole render's video."""
import os
import shutil
import subprocess
import unittest

from lumen import BINARY, REPO, DataFolder
from recorded_frames import FrameTap, decoded_frames, psnr, recording, scene_events, scratch_folder
from test_record import SLOW_PASS, read_text, replay, without_display

WIDTH, HEIGHT = 320, 240
FRAME = WIDTH * HEIGHT * 4
SPLIT = os.path.join(REPO, "scripts", "render-split")


def moving_scene():
    """Ringed balls spawning throughout, with their curved links (shown from the start) bright and a flying camera:
    the draws of the links' curves and the camera's steps are what a fast-forward must run as a whole render does."""
    events = scene_events(balls=30, spread=60)
    events += [(0, "osc \"/link/1\" f 0.5"), (0, "osc \"/link/2\" f 0.3"), (0, "osc \"/brightness/2\" f 1"),
               (2, "osc \"/toggleCam\" f 1"), (2, "osc \"/zPos\" f 1"),
               (2, "osc \"/camSpeed\" f 0.002"), (3, "osc \"/camMove\" f 1")]
    return events


def frames_of(video):
    return [video[i:i + FRAME] for i in range(0, len(video), FRAME)]


@unittest.skipIf(SLOW_PASS, "rendering suites run in the normal pass")
class SplitRenderTest(unittest.TestCase):
    FRAMES = 75

    def setUp(self):
        self.data = DataFolder(images=3)
        self.addCleanup(self.data.remove)
        self.folder = scratch_folder()
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.path = os.path.join(self.folder, "show.lrec")
        text = recording(read_text(self.data.config_path), self.FRAMES, moving_scene(), fps=30)
        with open(self.path, "w") as stream:
            stream.write(text.replace("window 1024 768", f"window {WIDTH} {HEIGHT}", 1))

    def render(self, out, *args):
        status, _, err = replay(self.data, self.path, "--render", os.path.join(self.folder, out), *args,
                                timeout=300)
        self.assertEqual(status, 0, err)
        return err

    def test_a_piece_fast_forwards_to_the_whole_renders_frame_bit_for_bit(self):
        # The whole run paced at its recorded rate, so that the reader misses none of its frames.
        whole = FrameTap(self.folder)
        status, _, err = replay(self.data, self.path, *whole.sink())
        whole.join()
        self.assertEqual((status, len(whole.frames)), (0, self.FRAMES), err)
        for first in (1, 40, self.FRAMES - 1):
            with self.subTest(first=first):
                piece = FrameTap(self.folder)
                err = self.render(f"from-{first}.mkv", "--frames-from", str(first), "--frames-to",
                                  str(first + 2), *piece.sink())
                piece.join()
                last = min(first + 2, self.FRAMES - 1)
                self.assertEqual(sorted(piece.frames), list(range(first, last + 1)), "only the piece is published")
                for frame in piece.frames:
                    self.assertEqual(piece.frames[frame], whole.frames[frame], f"frame {frame}")
                self.assertRegex(err, rf"rendering: fast-forwarded to frame {first} in [0-9.]+ s, [0-9.]+ fps\n")
                self.assertIn(f"rendering: frame {last - first + 1} of {last - first + 1},", err)
                self.assertRegex(err, rf"\nrender: wrote {self.folder}/from-{first}.mkv, {last - first + 1} frames in "
                                      r"[0-9]+\.[0-9] s\n")

    def test_the_joined_pieces_hold_the_whole_renders_frames_in_order(self):
        for extension in ("mp4", "webm"):
            with self.subTest(extension=extension):
                self.render(f"whole.{extension}")
                out = os.path.join(self.folder, f"split.{extension}")
                result = subprocess.run([SPLIT, "--pieces", "3", "--binary", BINARY, self.path, out,
                                         "--data", self.data.path], capture_output=True, text=True, timeout=600,
                                        env=without_display())
                self.assertEqual(result.returncode, 0, result.stderr)
                # Each piece's console is in its log; the script says only what it does itself.
                for piece, first in ((1, 0), (2, 25), (3, 50)):
                    log = read_text(f"{out}.piece-{piece}.log")
                    self.assertIn(f"render: wrote {self.folder}/", log)
                    if first:
                        self.assertIn(f"rendering: fast-forwarded to frame {first} in", log)
                    self.assertRegex(result.stderr, rf"\nrender-split: piece {piece} of 3 rendered: 25 frames in ")
                self.assertEqual(result.stdout, "")
                self.assertEqual([line for line in result.stderr.splitlines() if not line.startswith("render-split: ")],
                                 [])
                self.assertIn(f"render-split: {self.FRAMES} frames in 3 pieces joined into {out}", result.stderr)
                self.assertEqual(os.listdir(self.folder).count(f"split.{extension}"), 1)
                whole = frames_of(decoded_frames(os.path.join(self.folder, f"whole.{extension}"), self.folder))
                joined = frames_of(decoded_frames(out, self.folder))
                self.assertEqual(len(whole), self.FRAMES)
                self.assertEqual(len(joined), self.FRAMES)
                self.assert_same_frames_in_order(joined, whole)

    def assert_same_frames_in_order(self, joined, whole):
        """Each frame within 35 dB of the whole render's, and nearer to it than to its neighbours wherever they
        are distinct pictures: a frame lost or doubled at a piece's start shifts the frames after it."""
        ordered = 0
        for i, frame in enumerate(joined):
            own = psnr(frame, whole[i])
            self.assertGreater(own, 35, f"frame {i}")
            for neighbour in (i - 1, i + 1):
                if 0 <= neighbour < len(whole) and psnr(whole[i], whole[neighbour]) < 35:
                    self.assertGreater(own, psnr(frame, whole[neighbour]), f"frame {i} against {neighbour}")
                    ordered += 1
        self.assertGreater(ordered, len(joined), "the scene moves from frame to frame")

    def test_a_range_that_cannot_be_rendered_is_named_in_one_line(self):
        cases = (
            (["--frames-from", "40", "--frames-to", "39"], 2, "--frames-from 40 is after --frames-to 39"),
            (["--frames-from", str(self.FRAMES)], 2,
             f"--frames-from {self.FRAMES} is past the end of {self.path}, whose last frame is {self.FRAMES - 1}"),
            (["--frames-from", "10", "--frames", "10"], 2, "--frames-from 10 is past --frames 10"),
        )
        for args, status, line in cases:
            with self.subTest(args=args):
                result = subprocess.run([BINARY, "--data", self.data.path, "--replay", self.path, "--render",
                                         os.path.join(self.folder, "refused.mp4"), *args],
                                        capture_output=True, text=True, timeout=60, env=without_display())
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(result.stderr.splitlines()[0], line)
                self.assertNotIn("refused.mp4", os.listdir(self.folder))
        for option in ("--frames-from", "--frames-to"):
            with self.subTest(option=option):
                status, _, err = replay(self.data, self.path, option, "3")
                self.assertEqual(status, 2)
                self.assertEqual(err.splitlines()[0], f"{option} needs --render")

    def test_render_split_refuses_what_it_cannot_join_and_never_overwrites(self):
        for args, line in (([self.path, os.path.join(self.folder, "show.avi")],
                            f"render-split: cannot render to {self.folder}/show.avi: the name must end in .mp4, "
                            ".mkv or .webm"),
                           ([os.path.join(self.folder, "absent.lrec"), os.path.join(self.folder, "show.mp4")],
                            f"render-split: cannot read the recording {self.folder}/absent.lrec"),
                           ([self.path, os.path.join(self.folder, "absent", "show.mp4")],
                            f"render-split: cannot render to {self.folder}/absent/show.mp4: its folder cannot be "
                            "written")):
            result = subprocess.run([SPLIT, "--binary", BINARY, *args], capture_output=True, text=True, timeout=60)
            self.assertEqual(result.stderr.splitlines()[0], line)
            self.assertNotEqual(result.returncode, 0)
        taken = os.path.join(self.folder, "split.mkv")
        with open(taken, "w") as earlier:
            earlier.write("an earlier render")
        # ":" is GNU parallel's login for this machine: the pieces go through --sshlogin's path without a remote host.
        result = subprocess.run([SPLIT, "--pieces", "2", "--sshlogin", ":", "--binary", BINARY, self.path, taken,
                                 "--data", self.data.path], capture_output=True, text=True, timeout=600,
                                env=without_display())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(f"{taken} is taken: rendering to {self.folder}/split-2.mkv\n", result.stderr)
        self.assertEqual(read_text(taken), "an earlier render")
        self.assertEqual(sorted(os.listdir(self.folder)), ["show.lrec", "split-2.mkv", "split-2.mkv.piece-1.log",
                                                           "split-2.mkv.piece-2.log", "split.mkv"])


if __name__ == "__main__":
    unittest.main()
