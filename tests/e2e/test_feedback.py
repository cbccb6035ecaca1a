"""Every frame the controller gets the whole state and the sound engine the scene summary."""
import unittest

from lumen import DataFolder, Instrument, OscDump, osc_bundle, osc_message, press, running, send_datagram

FEEDBACK = [
    ("/1/multifader1/1", "f", 1.0), ("/1/multifader1/2", "f", 0.0), ("/1/multifader1/3", "f", 0.0),
    ("/1/ringFader/1", "f", 0.0), ("/1/ringFader/2", "f", -2 / 18), ("/1/ringFader/3", "f", 0.0),
    ("/link/1", "f", 0.2), ("/link/2", "f", 1.0),
    ("/brightness/1", "f", 1.0), ("/brightness/2", "f", 1.0), ("/brightness/3", "f", 0.0),
    ("/infos", "s", None),
    ("/linkCurve", "f", 0.1), ("/linkAmpl", "f", 0.5), ("/nbCircles", "i", 0), ("/circleWidth", "f", 0.0),
    ("/circleSpacing", "f", 0.0), ("/lifeS", "f", 1.0), ("/speed", "f", 0.0), ("/Zpos", "f", 0.0),
]

SUMMARY = [
    ("/Links", "ff", [0.0, 0.2]), ("/LinkGeneral", "fff", [1.0, 0.0, 0.0]),
    ("/CirclesGeneral", "fff", [0.0, 0.0, 0.0]), ("/BallGeneral", "ffff", [0.0, 1.0, 0.0, 0.0]),
]

# Upper ends unlike one another and unlike the usual ones, so that a setting fed back against the wrong one shows.
UNUSUAL = dict(maxCircles=12, maxCircleWidth=34, maxCircleIncrease=50, profondeurZ=300)

# Each fader moved, and the position it is fed back at: the settings held as whole numbers are truncated
# (6.6 rings of 12 are 6, a spacing of 16.5 of 50 is 16).
FADERS = [
    ("/1/multifader1/1", 0.3, 0.3), ("/1/multifader1/2", 0.6, 0.6), ("/1/multifader1/3", 0.7, 0.7),
    ("/1/ringFader/1", 0.55, 0.5), ("/1/ringFader/2", 0.4, 0.4), ("/1/ringFader/3", 0.33, 0.32),
    ("/link/1", 0.8, 0.8), ("/link/2", 0.9, 0.9),
    ("/brightness/1", 0.2, 0.2), ("/brightness/2", 0.4, 0.4), ("/brightness/3", 0.6, 0.6),
]
# ...and the settings in their own units that follow the fader positions and the status line.
SETTINGS = [
    ("/linkCurve", "f", 0.4), ("/linkAmpl", "f", 0.45), ("/nbCircles", "i", 6), ("/circleWidth", "f", 14.8),
    ("/circleSpacing", "f", 16.0), ("/lifeS", "f", 0.93), ("/speed", "f", 120.0), ("/Zpos", "f", 210.0),
]
LAST_PRINTED = r"^circle brightness : 153$"  # the bundle's last fader to print a line


class FeedbackTest(unittest.TestCase):
    FRAMES = 30

    @classmethod
    def setUpClass(cls):
        cls.data = DataFolder(images=3, maxCircleWidth=20)
        cls.addClassCleanup(cls.data.remove)
        cls.controller = OscDump(cls.data["controlerPort"])
        cls.addClassCleanup(cls.controller.close)
        cls.engine = OscDump(cls.data["sendPort"])
        cls.addClassCleanup(cls.engine.close)
        instrument = Instrument(cls.data, frames=cls.FRAMES)
        cls.addClassCleanup(instrument.kill)
        assert instrument.wait_exit() == 0, instrument.err.lines
        cls.engine.sync()
        cls.controller.sync()
        cls.controller_messages = cls.controller.messages()
        cls.engine_messages = cls.engine.messages()

    def test_controller_gets_twenty_messages_at_setup_and_every_frame(self):
        messages = self.controller_messages
        self.assertEqual(len(messages), len(FEEDBACK) * (self.FRAMES + 1))
        for start in range(0, len(messages), len(FEEDBACK)):
            for (address, types, args), (want_address, want_types, want_value) in zip(
                    messages[start:start + len(FEEDBACK)], FEEDBACK):
                self.assertEqual((address, types), (want_address, want_types))
                self.assertEqual(len(args), 1)
                if want_value is not None:
                    self.assertAlmostEqual(float(args[0]), want_value, places=5, msg=address)
        self.assertRegex(messages[11][2][0], r"^0 balls @ 0 FPS$")
        self.assertRegex(messages[-9][2][0], r"^0 balls @ \d+(\.\d+)? FPS$")

    def test_sound_engine_gets_the_four_summary_messages_every_frame(self):
        messages = self.engine_messages
        self.assertEqual(len(messages), len(SUMMARY) * self.FRAMES)
        for index, (address, types, args) in enumerate(messages):
            want_address, want_types, want_args = SUMMARY[index % len(SUMMARY)]
            self.assertEqual((address, types), (want_address, want_types))
            self.assertEqual([round(float(a), 5) for a in args], want_args)


class LiveFeedbackTest(unittest.TestCase):
    """A running instrument played in one bundle; what comes back is read once every datagram sent before the
    change has been read (OscDump.sync), so that no earlier frame is taken for a later one."""

    def start(self, **settings):
        self.data = DataFolder(images=3, **settings)
        self.addCleanup(self.data.remove)
        self.controller = OscDump(self.data["controlerPort"])
        self.addCleanup(self.controller.close)
        self.engine = OscDump(self.data["sendPort"])
        self.addCleanup(self.engine.close)
        self.instrument = self.enterContext(running(self.data, "--no-share"))

    def play(self, *messages, handled):
        """Sends `messages` in one bundle and waits for the console line `handled`."""
        bundle = osc_bundle(*(osc_message(address, *args) for address, *args in messages))
        send_datagram(self.data["receivePort"], bundle)
        self.instrument.out.wait_for(handled)

    def test_every_fader_comes_back_at_its_position_and_the_settings_in_their_units(self):
        self.start(**UNUSUAL)
        self.play(*((address, value) for address, value, _ in FADERS), handled=LAST_PRINTED)
        self.controller.wait_for(FADERS[0][0], after=self.controller.sync())
        first = self.controller.reader.last
        self.controller.wait_for(SETTINGS[-1][0])
        frame = self.controller.messages(after=first)[:len(FADERS) + 1 + len(SETTINGS)]
        wanted = [(address, "f", position) for address, _, position in FADERS] + [("/infos", "s", None)] + SETTINGS
        self.assertEqual([(address, types) for address, types, _ in frame], [want[:2] for want in wanted])
        for (address, _, args), (_, _, value) in zip(frame, wanted):
            with self.subTest(address):
                self.assertEqual(len(args), 1)
                if value is not None:
                    self.assertAlmostEqual(float(args[0]), value, places=4)
        self.assertRegex(frame[len(FADERS)][2][0], r"^0 balls @ \d+(\.\d+)? FPS$")

    def test_summary_and_echoes_follow_the_scene(self):
        handled = ("/1/multifader1/2", 0.0)  # prints "noiseFactor :0" once the messages before it are handled
        rings = [("/1/ringFader/1", 0.55), ("/1/ringFader/2", 0.4), ("/1/ringFader/3", 0.33)]
        cases = {
            "rings": (rings, "engine", ("/CirclesGeneral", "fff", [6, 14.8, 16])),
            "width and spacing but no rings": (rings[1:], "engine", ("/CirclesGeneral", "fff", [0, 0, 0])),
            "curved links": ([("/link/1", 0.8)], "engine", ("/Links", "ff", [0, 0.8])),
            "straight links": ([("/link/1", 0.8), ("/curvedLinks", 1.0)], "engine", ("/Links", "ff", [0, 0])),
            "permanent balls are not counted": ("p", "engine", ("/BallGeneral", "ffff", [1, 1, 0, 0])),
            "flight asked for with the camera off": ([("/camMove", 1.0)], "controller", ("/camMove", "f", [0])),
        }
        once = {"/camMove"}  # an answer to the change, sent as it is handled; the others come every frame
        for case, (change, peer, (address, types, values)) in cases.items():
            with self.subTest(case):
                self.start(**UNUSUAL)
                listener = getattr(self, peer)
                before = listener.mark()
                if change == "p":
                    self.press_p_then_spawn_one_ball()
                else:
                    self.play(*change, handled, handled=r"^noiseFactor :0$")
                synced = listener.sync()
                if address in once:
                    messages = [message for message in listener.messages(after=before) if message[0] == address]
                    self.assertTrue(messages, f"no {address} came")
                    message = messages[0]
                else:
                    message = listener.wait_for(address, after=synced)
                self.assertEqual(message[1], types)
                self.assertEqual([round(float(value), 4) for value in message[2]], values)
            self.doCleanups()  # each case from a fresh start

    def press_p_then_spawn_one_ball(self):
        press(self.instrument, "p", 112)
        self.instrument.out.wait_for(r"^newBall 101 ")
        self.play(("/pad/2", 0.5, 0.5), handled=r"^newBall 0 : ")


if __name__ == "__main__":
    unittest.main()
