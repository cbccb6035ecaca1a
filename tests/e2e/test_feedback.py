"""Every frame the controller gets the whole state and the sound engine the scene summary."""
import unittest

from lumen import DataFolder, Instrument, OscDump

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


class FeedbackTest(unittest.TestCase):
    FRAMES = 30

    @classmethod
    def setUpClass(cls):
        cls.data = DataFolder(images=3, maxCircleWidth=20)
        cls.controller = OscDump(cls.data["controlerPort"])
        cls.engine = OscDump(cls.data["sendPort"])
        instrument = Instrument(cls.data, frames=cls.FRAMES)
        assert instrument.wait_exit() == 0, instrument.err.lines
        cls.engine.reader.drain()
        cls.controller.reader.drain()
        cls.controller_messages = cls.controller.messages()
        cls.engine_messages = cls.engine.messages()

    @classmethod
    def tearDownClass(cls):
        cls.controller.close()
        cls.engine.close()
        cls.data.remove()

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


if __name__ == "__main__":
    unittest.main()
