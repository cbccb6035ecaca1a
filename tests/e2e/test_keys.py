"""Keys and mouse at the instrument itself: real X events under Xvfb through xdotool."""
import subprocess
import unittest

from lumen import DataFolder, Instrument, osc_send


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True, timeout=20).stdout


class KeysAndMouseTest(unittest.TestCase):
    def setUp(self):
        self.data = DataFolder(images=3)
        self.addCleanup(self.data.remove)
        self.instrument = Instrument(self.data, "--no-share")
        self.addCleanup(self.instrument.kill)
        self.instrument.wait_ready()
        self.out = self.instrument.out
        window = xdotool("search", "--sync", "--name", "^Lumenograph$").split()[0]
        xdotool("windowfocus", "--sync", window)

    def press(self, key, code):
        xdotool("key", key)
        self.out.wait_for(rf"^key pressed : {code}$")

    def test_keys_write_their_lines_in_order(self):
        self.press("c", 99)
        self.assertEqual(self.out.wait_for(r"^curvedLinks "), "curvedLinks 1")
        self.press("C", 67)
        self.assertEqual(self.out.wait_for(r"^curvedLinks "), "curvedLinks 0")
        self.press("f", 102)
        self.out.wait_for(r"^toggle fullscreen$")
        self.press("f", 102)
        self.out.wait_for(r"^toggle fullscreen$")
        self.press("space", 32)  # no live ball: only the key's own line
        self.press("l", 108)
        self.press("x", 120)
        self.out.drain()
        tail = self.out.lines[self.out.lines.index("key pressed : 32"):]
        self.assertEqual(tail, ["key pressed : 32", "key pressed : 108", "key pressed : 120"])

    def test_permanent_balls_come_and_go_and_survive_a_reset(self):
        self.press("p", 112)
        self.assertEqual(self.out.wait_for(r"^permanantBalls created $"), "permanantBalls created ")
        self.out.wait_for(r"^newBall 100 : \[256,384,0\] synth :100$")
        self.out.wait_for(r"^newBall 101 : \[768,384,0\] synth :101$")
        self.press("p", 112)
        self.out.wait_for(r"^permanent balls removed$")
        self.press("P", 80)
        self.out.wait_for(r"^newBall 100 : \[256,384,0\] synth :100$")

        xdotool("mousemove", "200", "150", "click", "1")
        self.out.wait_for(r"^newBall 0 : \[200,150,0\] synth :[0-2]$")
        self.press("r", 114)
        self.out.wait_for(r"^all ball unloaded$")
        self.out.wait_for(r"^END OF INIT$")
        xdotool("mousemove", "210", "150", "click", "1")
        self.out.wait_for(r"^newBall 1 : \[210,150,0\] synth :[0-2]$")  # the counter goes on
        self.press("p", 112)
        self.out.wait_for(r"^permanent balls removed$")  # they were still there

    def test_click_spawns_at_the_pointer_at_depth_zero_and_escape_ends(self):
        osc_send(self.data["receivePort"], "/1/multifader1/3", "f", 0.5)
        self.out.wait_for(r"^Zpos :100$")
        xdotool("mousemove", "512", "300", "click", "3")
        self.out.wait_for(r"^newBall 0 : \[512,300,0\] synth :[0-2]$")
        xdotool("mousemove", "100", "200", "mousedown", "1", "mousemove", "150", "220", "mouseup", "1")
        self.out.wait_for(r"^newBall 1 : \[100,200,0\] synth :[0-2]$")  # a drag starts with a press
        self.press("space", 32)
        xdotool("key", "Escape")
        self.out.wait_for(r"^key pressed : 27$")
        self.assertEqual(self.instrument.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
