"""Keys and mouse at the instrument itself: real X events under Xvfb through xdotool, given to the instrument's
own window as a person's input. What they change shows on the console, in the controller's feedback and in the
published frames."""
import math
import time
import unittest

from frames import brightest, is_black, lit, read_frame
from lumen import (DataFolder, OscDump, Window, osc_bundle, osc_message, osc_send, press, running, send_datagram,
                   xdotool)

WIDTH, HEIGHT = 1024, 768


class KeysAndMouseTest(unittest.TestCase):
    def setUp(self):
        # Deep enough to put a ball at the depth of its x (256) for the drag, rings far enough apart to show
        # beside their ball.
        self.data = DataFolder(images=3, profondeurZ=1024, maxCircleIncrease=40)
        self.addCleanup(self.data.remove)
        self.controller = OscDump(self.data["controlerPort"])
        self.addCleanup(self.controller.close)
        self.instrument = self.enterContext(running(self.data))
        self.socket = self.instrument.announcement().socket
        self.window = Window(self.instrument)
        self.out = self.instrument.out
        self.port = self.data["receivePort"]

    def press(self, key, code):
        press(self.instrument, key, code)

    def settled_frame(self):
        read_frame(self.socket, WIDTH, HEIGHT)  # the frame in flight when the change came
        return read_frame(self.socket, WIDTH, HEIGHT)

    def play(self, *messages, handled):
        start = self.out.mark()
        send_datagram(self.port, osc_bundle(*(osc_message(address, *args) for address, *args in messages)))
        self.out.wait_for(handled, after=start)

    def test_keys_write_their_lines_in_order(self):
        self.press("c", 99)
        self.assertEqual(self.out.wait_for(r"^curvedLinks "), "curvedLinks 1")
        self.press("C", 67)
        self.assertEqual(self.out.wait_for(r"^curvedLinks "), "curvedLinks 0")
        self.press("f", 102)
        self.out.wait_for(r"^toggle fullscreen$")
        self.press("f", 102)
        self.out.wait_for(r"^toggle fullscreen$")
        start = self.out.mark()
        # No live ball: space writes only its own line. Then one key of each kind the window turns into a code
        # (F1 to F8 recall scenes: F12 stands for the function keys).
        keys = [("space", 32), ("l", 108), ("x", 120), ("Left", 356), ("F12", 268), ("Return", 13), ("Tab", 9),
                ("Delete", 127), ("Home", 362), ("Page_Down", 361), ("KP_Enter", 13), ("Shift_L", 1025)]
        for key, code in keys:
            self.press(key, code)
        self.out.drain()
        self.assertEqual(self.out.since(start), [f"key pressed : {code}" for _, code in keys])

    def test_a_held_t_taps_once_and_its_repeats_still_write_their_lines(self):
        self.window.focus()
        start = self.out.mark()
        xdotool("keydown", "t")
        # Long enough for the server's repeats (after 660 ms, 25 a second), short enough that the next tap comes
        # within the tap tempo's two-second run even on a busy machine.
        time.sleep(1.0)
        xdotool("keyup", "t")
        self.out.drain()
        pressed = self.out.since(start)
        self.assertGreater(pressed.count("key pressed : 116"), 3, "the X server repeats a held key")
        self.assertEqual([line for line in pressed if line != "key pressed : 116"], [])
        # The held key was one tap: a second makes the tempo.
        self.press("t", 116)
        self.out.wait_for(r"^tempo : [0-9.]+$", after=start)

    def test_permanent_balls_come_and_go_and_survive_a_reset(self):
        self.press("p", 112)
        self.assertEqual(self.out.wait_for(r"^permanantBalls created $"), "permanantBalls created ")
        self.out.wait_for(r"^newBall 100 : \[256,384,0\] synth :100$")
        self.out.wait_for(r"^newBall 101 : \[768,384,0\] synth :101$")
        self.press("p", 112)
        self.out.wait_for(r"^permanent balls removed$")
        self.press("P", 80)
        self.out.wait_for(r"^newBall 100 : \[256,384,0\] synth :100$")

        self.window.click(200, 150)
        self.out.wait_for(r"^newBall 0 : \[200,150,0\] synth :[0-2]$")
        self.press("r", 114)
        self.out.wait_for(r"^all ball unloaded$")
        self.out.wait_for(r"^END OF INIT$")
        self.window.click(210, 150)
        self.out.wait_for(r"^newBall 1 : \[210,150,0\] synth :[0-2]$")  # the counter goes on
        self.press("p", 112)
        self.out.wait_for(r"^permanent balls removed$")  # they were still there

    def test_r_and_R_clear_the_stage(self):
        for key, code in (("r", 114), ("R", 82)):
            with self.subTest(key):
                self.play(("/pad/2", 0.5, 0.5), handled=r"^newBall \d+ : \[512,384,0\]")
                self.press(key, code)
                self.out.wait_for(r"^all ball unloaded$")
                self.out.wait_for(r"^END OF INIT$")
                self.assertEqual(self.controller.wait_for("/infos", after=self.controller.sync())[2][0][:8],
                                 "0 balls ")

    def test_click_spawns_at_the_pointer_at_depth_zero(self):
        osc_send(self.port, "/1/multifader1/3", "f", 0.5)
        self.out.wait_for(r"^Zpos :512$")
        self.window.click(512, 300, button=3)
        self.out.wait_for(r"^newBall 0 : \[512,300,0\] synth :[0-2]$")
        self.window.drag((100, 200), (150, 220))
        self.out.wait_for(r"^newBall 1 : \[100,200,0\] synth :[0-2]$")  # a drag starts with a press

    def test_space_adds_one_ring_to_the_newest_ball(self):
        # Two balls with one ring each (of radius 0, hidden by the ball), 5 pixels wide and 40 apart: the ring
        # space adds lies 40 pixels round the newest ball, and no second one 80 pixels round.
        older, newest, spacing = (256, 288), (768, 480), 40
        self.play(("/1/ringFader/1", 0.1), ("/1/ringFader/2", 0.22), ("/1/ringFader/3", 1.0),
                  ("/pad/1", 0.625, 0.25), ("/pad/1", 0.375, 0.75), handled=r"^newBall 1 : \[768,480,0\]")
        before = self.settled_frame()
        self.assertEqual(self.ring_points(before, newest, spacing), 0, "a ring before space")
        self.press("space", 32)
        after = self.settled_frame()
        self.assertGreater(self.ring_points(after, newest, spacing), 28, "no ring round the newest ball")
        self.assertEqual(self.ring_points(after, newest, 2 * spacing), 0, "more than one ring added")
        self.assertEqual(self.ring_points(after, older, spacing), 0, "a ring round the older ball")

    @staticmethod
    def ring_points(frame, centre, radius, points=32):
        """How many of `points` points evenly round `centre` at `radius` show something."""
        return sum(lit(frame, WIDTH, round(centre[0] + radius * math.cos(2 * math.pi * k / points)),
                       round(centre[1] + radius * math.sin(2 * math.pi * k / points))) for k in range(points))

    def test_drag_aims_the_camera_at_x_y_x(self):
        # A ball at (256, 192, 256) is off the picture's centre until the camera aims at it: a drag ending at
        # (256, 192) aims it at (256, 192, 256).
        self.play(("/1/multifader1/3", 0.25), ("/pad/2", 0.75, 0.25), handled=r"^newBall 0 : \[256,192,256\]")
        self.play(("/toggleCam", 1.0), handled=r"^cam enabled @ ")
        centre = (WIDTH // 2, HEIGHT // 2)
        self.assertTrue(is_black(brightest(self.settled_frame(), WIDTH, *centre, reach=6)), "a ball at the centre")
        self.window.drag((700, 600), (256, 192))
        self.out.wait_for(r"^newBall 1 : \[700,600,0\]")
        frame = self.settled_frame()
        self.assertFalse(is_black(brightest(frame, WIDTH, *centre, reach=6)), "the ball is not at the centre")


if __name__ == "__main__":
    unittest.main()
