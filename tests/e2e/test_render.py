"""What a frame shows, read back through the published stream: links straight, curved or hidden, and the
camera still or flying. Two balls are spawned by the second pad at (96, 96) and (288, 96), close enough to link."""
import unittest

import frames
from frames import read_frame, read_frames
from lumen import DataFolder, osc_bundle, osc_message, osc_send, press, running, send_datagram

WIDTH, HEIGHT = 1024, 768
LINK_Y = 96


def lit(frame, x, y):
    return frames.lit(frame, WIDTH, x, y)


def lit_rows(frame, x):
    return frames.lit_rows(frame, WIDTH, HEIGHT, x)


def lit_mask(frame):
    return {(x, y) for y in range(0, 300) for x in range(0, 400) if lit(frame, x, y)}


def centroid(points):
    return (sum(x for x, _ in points) / len(points), sum(y for _, y in points) / len(points))


class RenderTest(unittest.TestCase):
    def start(self, fps=30):
        self.data = DataFolder(images=3, minDistToLink=250, maxDistToUnlink=300)
        self.addCleanup(self.data.remove)
        self.instrument = self.enterContext(running(self.data, fps=fps))
        self.socket = self.instrument.announcement().socket
        self.port = self.data["receivePort"]

    def spawn_pair(self, *settings):
        """The two balls, spawned in one frame after `settings` (messages) have been applied."""
        send_datagram(self.port, osc_bundle(*settings, osc_message("/pad/2", 0.875, 0.09375),
                                            osc_message("/pad/2", 0.875, 0.28125)))
        self.instrument.out.wait_for(r"^newBall 1 : \[288,96,0\]")
        return self.settled_frame()

    def settled_frame(self):
        read_frame(self.socket, WIDTH, HEIGHT)  # the frame in flight when the change came
        return read_frame(self.socket, WIDTH, HEIGHT)

    def test_straight_link_lies_on_the_line_between_the_balls(self):
        self.start()
        frame = self.spawn_pair(osc_message("/curvedLinks", 1.0))
        for x in range(140, 250, 10):
            rows = lit_rows(frame, x)
            self.assertTrue(rows and all(abs(y - LINK_Y) <= 1 for y in rows), f"column {x}: {rows}")
        self.assertTrue(lit(frame, 96, 96) and lit(frame, 288, 96), "both balls show")

    def test_curved_link_bows_up_then_down(self):
        self.start()
        frame = self.spawn_pair()
        for x in range(135, 175, 5):  # first half: above the line only
            rows = lit_rows(frame, x)
            self.assertTrue(rows and min(rows) < LINK_Y - 10 and max(rows) <= LINK_Y + 1, f"column {x}: {rows}")
        for x in range(215, 250, 5):  # second half: below it only
            rows = lit_rows(frame, x)
            self.assertTrue(rows and max(rows) > LINK_Y + 10 and min(rows) >= LINK_Y - 1, f"column {x}: {rows}")

    def test_hidden_links_draw_nothing_and_shown_again_come_back(self):
        def by_key(key, code):
            return lambda: press(self.instrument, key, code)

        def by_message():
            start = self.instrument.out.mark()
            osc_send(self.port, "/toggleLink", "f", 1.0)
            self.instrument.out.wait_for(r"^toggleLinks$", after=start)

        for way, (hide, show) in {"/toggleLink": (by_message, by_message),
                                  "keys l and L": (by_key("l", 108), by_key("L", 76))}.items():
            with self.subTest(way):
                self.start()
                self.assert_linked(self.spawn_pair(osc_message("/curvedLinks", 1.0)))
                hide()
                frame = self.settled_frame()
                for x in range(130, 255, 5):
                    self.assertEqual(lit_rows(frame, x), [], f"column {x}")
                show()
                self.assert_linked(self.settled_frame())
            self.doCleanups()

    def assert_linked(self, frame):
        """The straight link between the two balls shows."""
        for x in range(140, 250, 10):
            self.assertTrue(lit(frame, x, LINK_Y), f"column {x}: {lit_rows(frame, x)}")

    def test_still_camera_shows_the_same_picture(self):
        self.start()
        before = lit_mask(self.spawn_pair(osc_message("/curvedLinks", 1.0)))
        osc_send(self.port, "/toggleCam", "f", 1.0)
        self.instrument.out.wait_for(r"^cam enabled @ ")
        after = lit_mask(self.settled_frame())
        self.assertGreater(len(before), 500)
        self.assertLess(len(before ^ after), len(before) * 0.05, "the camera changed the picture")
        bx, by = centroid(before)
        ax, ay = centroid(after)
        self.assertLess(abs(bx - ax) + abs(by - ay), 1.0)

    def test_flying_camera_closes_in_on_the_stage(self):
        # Every flying frame looks at the stage's origin (the look-at steps are 0) and comes nearer to it (the
        # position step, a fiftieth of the way from the camera's start, adds to its speed), so the balls spread from
        # the picture's centre from one frame to the next, however many frames have flown before. Slow frames keep
        # the camera short of the stage for some seconds.
        self.start(fps=1)
        self.spawn_pair(osc_message("/curvedLinks", 1.0))
        send_datagram(self.port, osc_bundle(osc_message("/xyPos", -512 / 50, -384 / 50), osc_message("/zPos", -13.3),
                                            osc_message("/camSpeed", 1.0), osc_message("/toggleCam", 1.0),
                                            osc_message("/camMove", 1.0)))
        # The "/camSpeed" message writes the same line as each flying frame: the flight's come after "camera
        # Running".
        self.instrument.out.wait_for(r"^camera Running$")
        self.instrument.out.wait_for(r"^camSpeed : 1$")
        first, second = read_frames(self.socket, WIDTH, HEIGHT, 2)
        spread = []
        for frame in (first, second):
            points = {(x, y) for y in range(0, HEIGHT, 2) for x in range(0, WIDTH, 2) if lit(frame, x, y)}
            self.assertTrue(points, "the balls are in view")
            cx, cy = centroid(points)
            spread.append(((cx - WIDTH / 2) ** 2 + (cy - HEIGHT / 2) ** 2) ** 0.5)
        self.assertGreater(spread[1], spread[0] + 1, f"distance of the picture from the centre: {spread}")


if __name__ == "__main__":
    unittest.main()
