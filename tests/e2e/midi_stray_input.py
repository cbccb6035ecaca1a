"""MIDI that only a controller moves, on a JACK server of the test's own: a port that echoes what it is sent (named
"Midi Through" as ALSA's is, or any other name) and a keyboard's mod wheel, volume, sustain pedal and patch buttons
leave every fader where it is. Debian's /usr/bin/python3 runs this suite (it has rtmidi)."""
import json
import os
import re
import unittest

from lumen import Instrument, OscDump, osc_send, wait_until
from midi import Controller, JackTestCase

CC, PROGRAM_CHANGE = 0xB0, 0xC0
# The default mapping: CC 102 to 109 on channel 1 drive the first eight faders.
DEFAULT_CCS = range(102, 110)
LIFE_SPEED_CC, RING_WIDTH_CC = 102, 106
# The console lines of the default mapping's faders; the links' two have none, and are read from the OSC feedback,
# where they stand as the instrument starts.
FADER_LINE = r"^(lifeSpeed|noiseFactor|Zpos|nbCircles|CircleWidth|circleIncrease) :"
LINK_FADERS_AT_START = {"/link/1": "0.200000", "/link/2": "1.000000"}


class StrayMidiTest(JackTestCase):
    def setUp(self):
        super().setUp()
        self.mapping = os.path.join(self.data.path, "config", "lumenograph", "midi.json")
        self.feedback = OscDump(self.data["controlerPort"])
        self.addCleanup(self.feedback.close)

    def controller(self, name, echoes=False):
        controller = Controller(name, echoes=echoes)
        self.addCleanup(controller.close)
        return controller

    def instrument(self, *args):
        lumen = Instrument(self.data, "--headless", "--no-share", "--midi-map", self.mapping, *args)
        self.addCleanup(lumen.kill)
        lumen.wait_ready()
        return lumen

    def fader_lines(self, lumen, after=0):
        lumen.out.drain(settle=1.5)  # longer than an echo may take, and than a rescan of the ports
        return [line for line in lumen.out.since(after) if re.match(FADER_LINE, line)]

    def link_faders(self):
        """The links' faders as the instrument's next OSC feedback has them."""
        after = self.feedback.mark()
        self.feedback.wait_for("/link/2", after=after)
        return {address: args[0] for address, _, args in self.feedback.messages(after)
                if address in LINK_FADERS_AT_START}

    def assert_sent_once_each(self, port, ccs):
        self.assertTrue(wait_until(lambda: {message[1] for message in port.received} >= set(ccs)),
                        f"the controller never got the faders: {port.received}")

    def test_a_through_port_is_opened_only_when_named(self):
        probe = self.controller("ctl-probe")
        through = self.controller("Midi Through", echoes=True)
        lumen = self.instrument("--midi", ":knobs")  # both ports' names hold it
        lumen.out.wait_for(r"^MIDI controller: ctl-probe:knobs$")
        self.assert_sent_once_each(probe, DEFAULT_CCS)
        self.assertEqual(self.fader_lines(lumen), [])
        self.assertEqual([line for line in lumen.out.since(0) if "Through" in line], [])
        self.assertEqual(through.received, [], "no feedback goes to a Through port")

        lumen.stop()
        named = self.instrument("--midi", "Midi Through")
        named.out.wait_for(r"^MIDI controller: Midi Through:knobs$")
        self.assert_sent_once_each(through, DEFAULT_CCS)

    def test_a_through_port_named_to_be_opened_moves_no_fader_with_its_echoes(self):
        self.check_echoes_move_nothing("Midi Through")

    def test_an_echoing_port_of_any_name_moves_no_fader_with_its_echoes(self):
        self.check_echoes_move_nothing("echo-box")

    def check_echoes_move_nothing(self, name):
        echo = self.controller(name, echoes=True)
        lumen = self.instrument("--midi", name)
        lumen.out.wait_for(rf"^MIDI controller: {name}:knobs$")
        self.assert_sent_once_each(echo, DEFAULT_CCS)
        self.assertEqual(self.fader_lines(lumen), [], "the faders sent at start came back as moves")
        self.assertEqual(self.link_faders(), LINK_FADERS_AT_START)

        # A fader moved by OSC goes out once, and its echo moves nothing.
        sent, line = echo.mark(), lumen.out.mark()
        osc_send(self.data["receivePort"], "/1/ringFader/2", "f", 0.5)
        self.assertTrue(wait_until(lambda: any(m[1] == RING_WIDTH_CC for m in echo.received[sent:])))
        self.assertEqual(len(self.fader_lines(lumen, after=line)), 1, lumen.out.since(line))
        ring_width = [m for m in echo.received[sent:] if m[1] == RING_WIDTH_CC]
        self.assertEqual(len(ring_width), 1, f"the feedback changed: the echo moved the fader: {ring_width}")

        # What the port plays itself, the value just echoed too, is a move.
        line = lumen.out.mark()
        echo.cc(RING_WIDTH_CC, ring_width[0][2])
        echo.cc(LIFE_SPEED_CC, 0)
        lumen.out.wait_for(r"^lifeSpeed :0.9$", after=line)
        self.assertEqual(len(self.fader_lines(lumen, after=line)), 2, lumen.out.since(line))

    def test_a_keyboards_controllers_and_patch_buttons_move_nothing_unless_mapped(self):
        keyboard = self.controller("keys")
        lumen = self.instrument("--midi", "keys")
        lumen.out.wait_for(r"^MIDI controller: keys:knobs$")
        osc_send(self.data["receivePort"], "/scene/save", "i", 1)
        lumen.out.wait_for(r"^scene 1 saved$")
        line = lumen.out.mark()
        for channel in (1, 2, 10):
            for number in (1, 7, 64):  # mod wheel, volume, sustain pedal
                for value in (0, 127, 64):
                    keyboard.cc(number, value, channel=channel)
            for program in (0, 1, 5):
                keyboard.send(PROGRAM_CHANGE | (channel - 1), program)
        keyboard.cc(LIFE_SPEED_CC, 0)  # the default mapping still acts, after all of the above
        lumen.out.wait_for(r"^lifeSpeed :0.9$", after=line)
        self.assertEqual(self.fader_lines(lumen, after=line), ["lifeSpeed :0.9"])
        self.assertEqual([text for text in lumen.out.since(line) if "scene" in text], [])
        self.assertEqual(self.link_faders(), LINK_FADERS_AT_START)

        # Mapped, the same messages act.
        lumen.stop()
        os.makedirs(os.path.dirname(self.mapping), exist_ok=True)
        with open(self.mapping, "w") as out:
            json.dump({"/1/multifader1/2": "CC 1 ch 1", "/scene/recall": "program ch 1"}, out)
        mapped = self.instrument("--midi", "keys")
        mapped.out.wait_for(r"^MIDI controller: keys:knobs$")
        keyboard.cc(1, 127)
        keyboard.send(PROGRAM_CHANGE | 1, 0)  # channel 2: not mapped
        keyboard.send(PROGRAM_CHANGE, 0)
        mapped.out.wait_for(r"^noiseFactor :200$")
        mapped.out.wait_for(r"^scene 1 recalled$")
        self.assertEqual(len([text for text in mapped.out.since(0) if "recalled" in text]), 1)


if __name__ == "__main__":
    unittest.main()
