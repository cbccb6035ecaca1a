"""MIDI controllers on a JACK server of the test's own: a controller made with python3-rtmidi moves faders and
presses buttons, is picked up and dropped as it comes and goes, gets the faders' feedback, learns over OSC, and a
show played with it replays bit for bit. Debian's /usr/bin/python3 runs this suite (it has rtmidi)."""
import json
import os
import re
import shutil
import subprocess
import time
import unittest

from browser_web_surface import control, open_browser
from lumen import BINARY, Instrument, OscDump, osc_bundle, osc_message, osc_send, send_datagram, wait_until
from midi import Controller, JackTestCase
from webpeer import KEY, WebSocketPeer, free_tcp_port, osc_feedback
from recorded_frames import FrameTap, scratch_folder
from test_record import replay

try:
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
except ImportError:  # pragma: no cover - the test says why below
    ActionChains = None

CC, NOTE_ON, PROGRAM_CHANGE = 0xB0, 0x90, 0xC0
# The default mapping's CCs of life speed, noise and depth, the first three faders.
LIFE_SPEED_CC, NOISE_CC, DEPTH_CC = 102, 103, 104


class MidiControllerTest(JackTestCase):
    def setUp(self):
        super().setUp()
        self.mapping = os.path.join(self.data.path, "config", "lumenograph", "midi.json")

    def controller(self, name):
        controller = Controller(name)
        self.addCleanup(controller.close)
        return controller

    def instrument(self, *args, frames=None, web=False):
        lumen = Instrument(self.data, "--headless", "--no-share", "--midi-map", self.mapping, *args, frames=frames,
                           web=web)
        self.addCleanup(lumen.kill)
        lumen.wait_ready()
        return lumen

    def write_mapping(self, text):
        os.makedirs(os.path.dirname(self.mapping), exist_ok=True)
        with open(self.mapping, "w") as out:
            out.write(text)

    def read_mapping(self):
        with open(self.mapping) as stream:
            return json.load(stream)

    def lines(self, lumen, pattern):
        lumen.out.drain()
        return [line for line in lumen.out.since(0) if re.match(pattern, line)]

    def test_a_cc_moves_a_fader_and_a_fader_moved_by_osc_moves_the_controller(self):
        feedback = OscDump(self.data["controlerPort"])
        self.addCleanup(feedback.close)
        controller = self.controller("ctl-fader")
        lumen = self.instrument("--midi", "ctl-fader")
        lumen.out.wait_for(r"^MIDI controller: ctl-fader:knobs$")
        # A controller that comes is sent every mapped fader: life speed at its top, noise at its bottom.
        controller.wait_for([CC, LIFE_SPEED_CC, 127])
        controller.wait_for([CC, NOISE_CC, 0])

        mark = feedback.mark()
        controller.cc(LIFE_SPEED_CC, 0)
        lumen.out.wait_for(r"^lifeSpeed :0.9$")
        self.assertTrue(wait_until(lambda: ("/1/multifader1/1", "f", ["0.000000"]) in feedback.messages(mark)),
                        "the OSC controller follows the fader the MIDI controller moved")

        osc_send(self.data["receivePort"], "/1/multifader1/2", "f", 0.5)
        lumen.out.wait_for(r"^noiseFactor :100$")
        controller.wait_for([CC, NOISE_CC, 64])
        lumen.out.drain(settle=0.5)
        self.assertEqual(controller.received.count([CC, NOISE_CC, 64]), 1, "only changes are sent")
        self.assertNotIn([CC, LIFE_SPEED_CC, 0], controller.received,
                         "the value the controller sent is not echoed to it")
        self.assertFalse(os.path.exists(self.mapping), "the default mapping is not written")

    def test_notes_and_ccs_press_buttons(self):
        self.write_mapping(json.dumps({"/toggleLink": "note 36 ch 10", "/curvedLinks": "CC 64 ch 1"}))
        controller = self.controller("ctl-buttons")
        lumen = self.instrument("--midi", "ctl-buttons")
        lumen.out.wait_for(r"^MIDI controller: ctl-buttons:knobs$")
        controller.note(36, 0, channel=10)  # a note-on of velocity 0 is a release
        controller.note(36, 100, channel=10)
        lumen.out.wait_for(r"^toggleLinks$")
        controller.cc(64, 0)
        controller.cc(64, 127)
        lumen.out.wait_for(r"^toggleCurvedLinks$")
        controller.cc(LIFE_SPEED_CC, 0)  # not in this file: the default mapping is not added to it
        self.assertEqual(len(self.lines(lumen, r"^toggle")), 2)
        self.assertEqual(self.lines(lumen, r"^lifeSpeed"), [])

    def test_a_controller_plugged_in_mid_run_is_picked_up_and_one_pulled_out_is_dropped(self):
        lumen = self.instrument("--midi", "ctl-plug")
        controller = self.controller("ctl-plug")
        lumen.out.wait_for(r"^MIDI controller: ctl-plug:knobs$", timeout=4)
        controller.cc(LIFE_SPEED_CC, 0)
        lumen.out.wait_for(r"^lifeSpeed :0.9$")
        controller.close()
        lumen.out.wait_for(r"^MIDI controller gone: ctl-plug:knobs$", timeout=4)
        self.assertEqual(len(self.lines(lumen, r"^MIDI ")), 2, "one line as it comes, one as it goes")
        self.assertIsNone(lumen.process.poll())

    def test_learn_over_osc_maps_the_next_knob_writes_the_file_and_tells_the_pages(self):
        feedback = OscDump(self.data["controlerPort"])
        self.addCleanup(feedback.close)
        controller = self.controller("ctl-learn")
        web_port = free_tcp_port()
        lumen = self.instrument("--midi", "ctl-learn", "--web-port", str(web_port), "--web-key", KEY, web=True)
        lumen.out.wait_for(r"^MIDI controller: ctl-learn:knobs$")
        page = WebSocketPeer(web_port)
        self.addCleanup(page.close)
        pages_see = {}

        def page_shows(address, value, timeout=10):
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline and pages_see.get(address) != value:
                opcode, payload = page.read_frame()
                if opcode == 0x2:
                    pages_see.update(osc_feedback(payload))
            self.assertEqual(pages_see.get(address), value, address)

        page_shows("/midi/mapping/1/multifader1/1", "CC 102 ch 1")
        page_shows("/midi/mapping/brightness/1", "")
        page_shows("/midi/learning", "")
        port = self.data["receivePort"]
        osc_send(port, "/midi/learn", "s", "/zPos")
        lumen.out.wait_for(r"^MIDI learn: /zPos is no fader or button$")
        osc_send(port, "/midi/learn", "s", "/brightness/1")
        lumen.out.wait_for(r"^MIDI learn: move a control for /brightness/1$")
        page_shows("/midi/learning", "/brightness/1")
        controller.cc(20, 5)
        lumen.out.wait_for(r"^MIDI learned: CC 20 ch 1 drives /brightness/1$")
        page_shows("/midi/mapping/brightness/1", "CC 20 ch 1")
        page_shows("/midi/learning", "")
        self.assertTrue(wait_until(lambda: os.path.exists(self.mapping)))
        self.assertEqual(self.read_mapping()["/brightness/1"], "CC 20 ch 1")
        self.assertEqual(self.read_mapping()["/1/multifader1/1"], "CC 102 ch 1", "the rest of the mapping stays")
        # Away from where the balls' brightness stands (at the top, as the controller was just sent): the same
        # value within a second would be taken for its echo.
        controller.cc(20, 0)
        lumen.out.wait_for(r"^ball brightness : 0$")

        # Learning a source that drove another control takes it from that control.
        osc_send(port, "/midi/learn", "s", "/brightness/1")
        lumen.out.wait_for(r"^MIDI learn: move a control for /brightness/1$")
        controller.cc(LIFE_SPEED_CC, 64)
        lumen.out.wait_for(r"^MIDI learned: CC 102 ch 1 drives /brightness/1$")
        self.assertTrue(wait_until(lambda: "/1/multifader1/1" not in self.read_mapping()))
        self.assertEqual(self.read_mapping()["/brightness/1"], "CC 102 ch 1")
        page_shows("/midi/mapping/1/multifader1/1", "")
        osc_send(port, "/midi/forget", "s", "/brightness/1")
        lumen.out.wait_for(r"^MIDI forgot /brightness/1$")
        page_shows("/midi/mapping/brightness/1", "")
        self.assertTrue(wait_until(lambda: "/brightness/1" not in self.read_mapping()))
        self.assertEqual([name for name in os.listdir(os.path.dirname(self.mapping))], ["midi.json"])
        feedback.sync()
        self.assertEqual([m for m in feedback.messages() if m[0].startswith("/midi")], [],
                         "OSC controllers are told nothing of MIDI")

    def test_a_mapped_program_change_recalls_a_scene_and_the_controller_follows_the_recall(self):
        self.write_mapping(json.dumps({"/1/multifader1/2": f"CC {NOISE_CC} ch 1", "/scene/recall": "program ch 16"}))
        controller = self.controller("ctl-scene")
        lumen = self.instrument("--midi", "ctl-scene")
        lumen.out.wait_for(r"^MIDI controller: ctl-scene:knobs$")
        port = self.data["receivePort"]
        osc_send(port, "/1/multifader1/2", "f", 0.5)
        lumen.out.wait_for(r"^noiseFactor :100$")
        controller.wait_for([CC, NOISE_CC, 64])
        osc_send(port, "/scene/save", "i", 2)
        lumen.out.wait_for(r"^scene 2 saved$")
        osc_send(port, "/1/multifader1/2", "f", 0.0)
        lumen.out.wait_for(r"^noiseFactor :0$")
        controller.wait_for([CC, NOISE_CC, 0], after=controller.mark())
        mark, line = controller.mark(), lumen.out.mark()
        controller.send(PROGRAM_CHANGE, 1)  # on channel 1, which is not mapped
        controller.send(PROGRAM_CHANGE | 15, 1)  # program 2, slot 2
        lumen.out.wait_for(r"^scene 2 recalled$", after=line)
        lumen.out.wait_for(r"^noiseFactor :100$", after=line)
        controller.wait_for([CC, NOISE_CC, 64], after=mark)
        self.assertEqual(self.lines(lumen, r"^scene \d+ recalled$"), ["scene 2 recalled"])

    def test_a_peers_refused_learns_and_forgets_are_said_once_a_second(self):
        lumen = self.instrument("--midi", "nothing-of-this-name")
        port = self.data["receivePort"]
        refused = [osc_message("/midi/learn", "/zPos"), osc_message("/midi/forget", "/brightness/1")]
        armed = osc_message("/midi/learn", "/link/1")
        send_datagram(port, osc_bundle(*refused * 20, *[armed] * 20))
        lumen.out.wait_for(r"^MIDI learn: move a control for /link/1$")
        lumen.out.drain(settle=0.5)
        self.assertEqual(self.lines(lumen, r"^MIDI "), ["MIDI learn: /zPos is no fader or button",
                                                        "MIDI forget: nothing drives /brightness/1",
                                                        "MIDI learn: move a control for /link/1"])
        time.sleep(1)
        send_datagram(port, osc_bundle(*refused))
        lumen.out.wait_for(r"^MIDI learn: /zPos is no fader or button \(19 more like it since the last\)$")
        lumen.out.wait_for(r"^MIDI forget: nothing drives /brightness/1 \(19 more like it since the last\)$")

    @unittest.skipIf(ActionChains is None, "python3-selenium is missing (run with Debian's /usr/bin/python3)")
    def test_learn_from_the_page_then_the_learned_knob_acts(self):
        controller = self.controller("ctl-page")
        web_port = free_tcp_port()
        lumen = self.instrument("--midi", "ctl-page", "--web-port", str(web_port), "--web-key", KEY, web=True)
        lumen.out.wait_for(r"^MIDI controller: ctl-page:knobs$")
        driver = open_browser(self, f"http://127.0.0.1:{web_port}/?key={KEY}")
        driver.find_element(By.ID, "learn").click()
        ActionChains(driver).click_and_hold(control(driver, "/brightness/1", ".track")).release().perform()
        lumen.out.wait_for(r"^MIDI learn: move a control for /brightness/1$")
        controller.cc(21, 5)
        lumen.out.wait_for(r"^MIDI learned: CC 21 ch 1 drives /brightness/1$")
        words = lambda: control(driver, "/brightness/1", ".mapping .words").get_attribute("textContent")
        self.assertTrue(wait_until(lambda: words() == "CC 21 ch 1", timeout=10), words())
        # Away from where the balls' brightness stands (at the top, as the controller was just sent): the same
        # value within a second would be taken for its echo.
        controller.cc(21, 0)
        lumen.out.wait_for(r"^ball brightness : 0$")

    def test_a_broken_mapping_file_gives_one_line_and_no_mapping(self):
        for text, fault in (("{\"/link/1\": \"CC 7 ch 1\"", "not JSON"),
                            (json.dumps({"/link/1": "note 7 ch 1"}), "/link/1 cannot be driven by note 7 ch 1"),
                            (json.dumps({"/link/1": "CC 7", "/link/2": "CC 8 ch 1"}), "/link/1: write it as")):
            with self.subTest(fault=fault):
                self.write_mapping(text)
                name = f"ctl-broken-{len(fault)}"
                controller = self.controller(name)
                lumen = self.instrument("--midi", name)
                lumen.out.wait_for(rf"^MIDI controller: {name}:knobs$")
                for number in range(LIFE_SPEED_CC, LIFE_SPEED_CC + 8):
                    controller.cc(number, 0)
                lumen.stop()
                problems = [line for line in lumen.err.since(0) if "midi.json" in line]
                self.assertEqual(len(problems), 1, lumen.err.since(0))
                self.assertIn(f"MIDI mapping {self.mapping}: {fault}", problems[0])
                self.assertEqual(self.lines(lumen, r"^(lifeSpeed|noiseFactor|Zpos|nbCircles) "), [])
                with open(self.mapping) as stream:
                    self.assertEqual(stream.read(), text, "a broken file is left as it is")

    def test_malformed_midi_is_read_as_a_midi_stream_and_crashes_nothing(self):
        controller = self.controller("ctl-bad")
        lumen = self.instrument("--midi", "ctl-bad")
        lumen.out.wait_for(r"^MIDI controller: ctl-bad:knobs$")
        for _ in range(100):  # as fast as the controller's own JACK buffer takes them
            controller.send(0xF0, *([0x11] * 200), 0xF7)
            time.sleep(0.01)
        for junk in ([0x40], [0x40, 0x7F], [CC], [CC, DEPTH_CC], [0xF8], [0xFE], [0xF2, 1, 2], [0xA0, 1, 2], [0xD0, 5]):
            controller.send(*junk)
        controller.send(CC, DEPTH_CC, 127)  # after a cut message, a whole one counts
        lumen.out.wait_for(r"^Zpos :200$")
        controller.send(CC, DEPTH_CC, 0)
        controller.send(DEPTH_CC, 127)  # running status: a control change again
        lumen.out.wait_for(r"^Zpos :0$")
        lumen.out.wait_for(r"^Zpos :200$")
        controller.send(0xF2, 0, 0)
        controller.send(DEPTH_CC, 0)  # a system message ended running status: nothing
        controller.cc(LIFE_SPEED_CC, 0)
        lumen.out.wait_for(r"^lifeSpeed :0.9$")
        self.assertEqual(len(self.lines(lumen, r"^Zpos ")), 3)
        self.assertIsNone(lumen.process.poll())
        self.assertEqual(lumen.stderr_faults(), [])

    def test_list_midi_prints_the_ports_and_no_midi_opens_none(self):
        controller = self.controller("ctl-list")
        result = subprocess.run([BINARY, "--list-midi"], capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("MIDI input: ctl-list:knobs", result.stdout.splitlines())
        self.assertTrue(any(line.startswith("MIDI output: ctl-list") for line in result.stdout.splitlines()))

        lumen = self.instrument("--no-midi")
        controller.cc(LIFE_SPEED_CC, 0)
        osc_send(self.data["receivePort"], "/midi/learn", "s", "/link/1")
        lumen.out.wait_for(r"^MIDI learn: MIDI is off$")
        self.assertEqual(self.lines(lumen, r"^(MIDI controller|lifeSpeed)"), [])

    def test_a_show_played_with_midi_replays_bit_for_bit(self):
        folder = scratch_folder()
        self.addCleanup(shutil.rmtree, folder, True)
        path = os.path.join(folder, "midi.lrec")
        self.write_mapping(json.dumps({"/pad/1": {"x": "CC 20 ch 1", "y": "CC 21 ch 1", "spawn": "note 40 ch 1"},
                                       "/1/ringFader/1": "CC 1 ch 1", "/brightness/3": "bend ch 1"}))
        controller = self.controller("ctl-show")
        tap = FrameTap(folder)
        live = Instrument(self.data, "--headless", "--midi", "ctl-show", "--midi-map", self.mapping, "--record", path,
                          *tap.sink(), frames=900)
        self.addCleanup(live.kill)
        live.wait_ready()
        live.out.wait_for(r"^MIDI controller: ctl-show:knobs$")
        controller.cc(1, 90)
        controller.send(0xE0, 0x00, 0x60)  # a pitch bend at 12288 of 16383
        for i in range(4):
            controller.cc(20, 20 + 25 * i)
            controller.cc(21, 100 - 20 * i)
            controller.note(40)
            live.out.wait_for(r"^newBall ")
        osc_send(self.data["receivePort"], "/midi/learn", "s", "/link/1")
        live.out.wait_for(r"^MIDI learn: move a control for /link/1$")
        controller.cc(30, 10)
        live.out.wait_for(r"^MIDI learned: CC 30 ch 1 drives /link/1$")
        self.assertEqual(live.wait_exit(timeout=90), 0, live.err.since(0))
        tap.join()

        # The replay is given another mapping: what the show's MIDI did is in the recording.
        self.write_mapping("{}")
        replay_tap = FrameTap(folder)
        status, out, err = replay(self.data, path, *replay_tap.sink())
        replay_tap.join()
        self.assertEqual(status, 0, err)
        self.assertNotIn("MIDI", out)
        common = set(tap.frames) & set(replay_tap.frames)
        self.assertGreater(len(common), 150, "frames of both runs seen")
        self.assertEqual(sorted(frame for frame in common if tap.frames[frame] != replay_tap.frames[frame]), [])
        with open(path) as stream:
            recorded = stream.read()
        self.assertIn("/brightness/3", recorded)
        self.assertEqual(recorded.count("/pad/1"), 4)


if __name__ == "__main__":
    unittest.main()
