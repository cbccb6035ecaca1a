"""What a frame shows, read back through the published stream: links straight, curved or hidden, and the
camera still or flying. Two balls are spawned by the second pad at (96, 96) and (288, 96), close enough to link."""
import re
import unittest

from frames import is_black, pixel, read_frame, read_frames
from lumen import DataFolder, Instrument, osc_bundle, osc_message, osc_send, send_datagram

WIDTH, HEIGHT = 1024, 768
LINK_Y = 96


def lit(frame, x, y):
    return not is_black(pixel(frame, WIDTH, x, y), tolerance=40)


def lit_rows(frame, x):
    return [y for y in range(HEIGHT) if lit(frame, x, y)]


def lit_mask(frame):
    return {(x, y) for y in range(0, 300) for x in range(0, 400) if lit(frame, x, y)}


def centroid(points):
    return (sum(x for x, _ in points) / len(points), sum(y for _, y in points) / len(points))


class RenderTest(unittest.TestCase):
    def start(self, fps=30):
        self.data = DataFolder(images=3, minDistToLink=250, maxDistToUnlink=300)
        self.addCleanup(self.data.remove)
        self.instrument = Instrument(self.data, fps=fps)
        self.addCleanup(self.instrument.kill)
        self.instrument.wait_ready()
        announced = self.instrument.out.wait_for(r"^frames published at ")
        self.socket = re.match(r"^frames published at (\S+) ", announced).group(1)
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

    def test_hidden_links_draw_nothing(self):
        self.start()
        frame = self.spawn_pair(osc_message("/toggleLink", 1.0))
        for x in range(130, 255, 5):
            self.assertEqual(lit_rows(frame, x), [], f"column {x}")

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
        # Slow frames leave time to change the flight between two of them: the first flying frame turns the
        # camera to the stage's centre, the next ones only bring it nearer, so the balls spread from the centre.
        self.start(fps=4)
        self.spawn_pair(osc_message("/curvedLinks", 1.0))
        send_datagram(self.port, osc_bundle(osc_message("/xyLookat", 512.0, 384.0), osc_message("/camSpeed", 1.0),
                                            osc_message("/toggleCam", 1.0), osc_message("/camMove", 1.0)))
        self.instrument.out.wait_for(r"^camSpeed : 1$")
        send_datagram(self.port, osc_bundle(osc_message("/xyLookat", 0.0, 0.0), osc_message("/zPos", -40.0)))
        self.instrument.out.wait_for(r"^camera zPos : -40$")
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
