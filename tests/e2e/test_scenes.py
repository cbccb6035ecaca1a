"""Scenes: saved from the stage, recalled at once or morphed to, kept in scenes.json through restarts and resets,
recalled by F1..F8, and recorded as what they did so that a replay is the live run's."""
import json
import os
import re
import shlex
import shutil
import struct
import subprocess
import threading
import time
import unittest

from lumen import (BINARY, REPO, DataFolder, Instrument, OscDump, StampedSocket, Window, osc_bundle, osc_message, osc_send,
                   running, send_datagram, wait_until)
from recorded_frames import FrameTap, scratch_folder
from test_readme import command_like
from webpeer import WebSocketPeer, free_tcp_port, osc_elements, web_instrument

# Upper ends unlike one another, so that a position fed back against the wrong one shows.
UNUSUAL = dict(maxCircles=12, maxCircleWidth=34, maxCircleIncrease=50, profondeurZ=300)
FADERS = ["/1/multifader1/1", "/1/multifader1/2", "/1/multifader1/3", "/1/ringFader/1", "/1/ringFader/2",
          "/1/ringFader/3", "/link/1", "/link/2", "/brightness/1", "/brightness/2", "/brightness/3"]
# Two looks: positions no setting lands on by chance, every fader differing; balls live long in both.
LOOK_A = [0.9951234, 0.3333, 0.2718, 0.61, 0.1414, 0.77, 0.0999, 0.4242, 0.05, 0.123, 0.9876]
LOOK_B = [1.0, 0.9, 0.8, 0.95, 0.9, 0.1, 0.9, 0.9, 0.95, 0.9, 0.1]
# The settings held as whole numbers, and their ranges' upper ends here.
WHOLE = {"/1/multifader1/2": 200, "/1/ringFader/1": UNUSUAL["maxCircles"],
         "/1/ringFader/3": UNUSUAL["maxCircleIncrease"]}
LAST_LINE = r"^circle brightness : "  # the last fader of a look to print a line
# The lines a fader prints (links' faders print none).
FADER_LINE = re.compile(r"^(lifeSpeed :|noiseFactor :|Zpos :|nbCircles :|CircleWidth :|circleIncrease :|"
                        r"ball brightness : |link brightness : |circle brightness : )")
SAVE = "oscsend localhost 8000 /scene/save i 3"
MORPH = "oscsend localhost 8000 /scene/morph if 3 2.5"


def readme_command(start, port):
    """The README's command starting `start`, sent to `port`: the shipped setup's port 8000 may be another run's
    while suites run side by side."""
    return [str(port) if word == "8000" else word for word in shlex.split(command_like(start))]


class Feedback:
    """The controller's feedback as it arrives: each fader message's kernel arrival time and value."""

    def __init__(self, port):
        self.socket = StampedSocket(port)
        self.values = {address: [] for address in FADERS}  # address: [(time, value)]
        self._lock = threading.Lock()
        self._running = True
        self._thread = threading.Thread(target=self._listen, daemon=True)
        self._thread.start()

    def _listen(self):
        while self._running:
            received = self.socket.receive()
            if not received:
                continue
            datagram, arrived = received
            if datagram.startswith(b"#bundle\0"):
                datagram = datagram[20:]  # each message comes in a bundle of its own: tag, time, size
            address = datagram[:datagram.index(b"\0")].decode()
            if address in self.values and b",f\0\0" in datagram:
                with self._lock:
                    self.values[address].append((arrived, struct.unpack(">f", datagram[-4:])[0]))

    def latest(self):
        with self._lock:
            return {address: values[-1][1] for address, values in self.values.items() if values}

    def since(self, address, start):
        with self._lock:
            return [(when, value) for when, value in self.values[address] if when >= start]

    def close(self):
        self._running = False
        self._thread.join(timeout=5)
        self.socket.close()


def scene_news(payload):
    """The /scene/* messages of a page's feedback bundle as {address: [arguments]}."""
    return {address: args for address, _, args in osc_elements(payload) if address.startswith("/scene/")}


class ScenesTest(unittest.TestCase):
    def start(self, *args, **options):
        self.instrument = self.enterContext(running(self.data, "--no-share", *args, **options))
        self.out = self.instrument.out

    def setUp(self):
        self.data = DataFolder(images=3, **UNUSUAL)
        self.addCleanup(self.data.remove)
        self.port = self.data["receivePort"]
        self.scenes = os.path.join(self.data.path, "scenes.json")

    def play(self, look):
        """Moves every fader to the look's positions in one bundle; the faders' console lines."""
        start = self.out.mark()
        send_datagram(self.port, osc_bundle(*(osc_message(address, float(value))
                                              for address, value in zip(FADERS, look))))
        self.out.wait_for(LAST_LINE, after=start)
        return [line for line in self.out.since(start) if FADER_LINE.match(line)]

    def scenes_text(self):
        """scenes.json as it stands, "" while there is none."""
        try:
            with open(self.scenes) as stream:
                return stream.read()
        except FileNotFoundError:
            return ""

    def spawn_linked_balls(self, where):
        """Four balls near one another at `where` (0..1 across the window), so that links show."""
        for i in range(4):
            osc_send(self.port, "/pad/1", "ff", where + 0.02 * i, where + 0.015 * i)

    def send(self, handled, *message):
        """Sends one message with oscsend and waits for the console line `handled`; the lines from the send on."""
        start = self.out.mark()
        osc_send(self.port, *message)
        self.out.wait_for(handled, after=start)
        return self.out.since(start)

    def test_a_recall_gives_back_the_saved_values_exactly_on_the_console_and_in_the_feedback(self):
        controller = OscDump(self.data["controlerPort"])
        self.addCleanup(controller.close)
        self.start()
        saved_lines = self.play(LOOK_A)
        saved_feedback = self.feedback_frame(controller)
        start = self.out.mark()
        subprocess.run(readme_command(SAVE, self.port), check=True, timeout=10)
        self.assertEqual(self.out.wait_for(r"^scene ", after=start), "scene 3 saved")
        self.play(LOOK_B)
        self.assertNotEqual(self.feedback_frame(controller), saved_feedback)

        lines = self.send(LAST_LINE, "/scene/recall", "f", 3.0)
        self.assertEqual(lines[0], "scene 3 recalled")
        self.assertEqual([line for line in lines if FADER_LINE.match(line)], saved_lines)
        self.assertEqual(self.feedback_frame(controller), saved_feedback)
        self.assertTrue(wait_until(lambda: '"3"' in self.scenes_text()), "written at the end of the frame")

    def feedback_frame(self, controller):
        """The controller's eleven fader positions and the settings in their units, as oscdump prints them, from a
        frame sent after everything before."""
        controller.wait_for(FADERS[0], after=controller.sync())
        first = controller.reader.last
        controller.wait_for("/Zpos")
        return [message for message in controller.messages(after=first)[:20] if message[0] != "/infos"]

    def test_a_morph_glides_every_fader_smoothly_and_steadily_to_the_scene(self):
        feedback = Feedback(self.data["controlerPort"])
        self.addCleanup(feedback.close)
        self.start()
        self.play(LOOK_B)
        subprocess.run(readme_command(SAVE, self.port), check=True, timeout=10)
        self.out.wait_for(r"^scene 3 saved$")
        self.play(LOOK_A)
        osc_send(self.port, "/scene/save", "i", 1)
        self.out.wait_for(r"^scene 1 saved$")
        time.sleep(0.3)
        before = feedback.latest()
        sent = time.time()
        start = self.out.mark()
        subprocess.run(readme_command(MORPH, self.port), check=True, timeout=10)
        self.assertEqual(self.out.wait_for(r"^morph ", after=start), "morph to scene 3 over 2.5 s")
        time.sleep(4)
        osc_send(self.port, "/scene/recall", "i", 3)
        self.out.wait_for(r"^scene 3 recalled$")
        time.sleep(0.3)
        target = feedback.latest()

        for address in FADERS:
            with self.subTest(address):
                low, high = before[address], target[address]
                self.assertNotEqual(low, high)
                values = [(when, value) for when, value in feedback.since(address, sent)]
                moving = [(when, value) for when, value in values if value != low]
                arrived = next(when for when, value in moving if value == high)
                steps = [b - a for (_, a), (_, b) in zip(values, values[1:]) if b != a]
                direction = 1 if high > low else -1
                self.assertTrue(all(step * direction > 0 for step in steps), "monotonic")
                # Frame by frame, without a jump (a slow frame may pass over a few whole numbers).
                self.assertGreater(len(steps), 3 if address == "/1/ringFader/1" else 15, "frame by frame")
                whole_step = 1 / WHOLE[address] if address in WHOLE else 0
                self.assertLessEqual(max(abs(step) for step in steps), max(abs(high - low) / 4, whole_step + 1e-6))
                for step in steps if address in WHOLE else ():
                    self.assertAlmostEqual(abs(step) / whole_step, round(abs(step) / whole_step), places=3)
                # Over the 2.5 s asked for: a whole number is reached once the glide is half a step from it.
                whole_steps = round(abs(high - low) * WHOLE[address]) if address in WHOLE else None
                due = 2.5 * (1 - 0.5 / whole_steps) if whole_steps else 2.5
                self.assertTrue(due - 0.05 < arrived - sent < due + 3.0,
                                f"arrived {arrived - sent:.2f} s after the morph was sent, due at {due:.2f} s")

    def test_the_pages_are_told_the_slots_and_the_current_scene_and_the_controller_nothing_new(self):
        controller = OscDump(self.data["controlerPort"])
        self.addCleanup(controller.close)
        web_port = free_tcp_port()
        self.instrument = web_instrument(self.data, web_port, "--no-share")
        self.addCleanup(self.instrument.kill)
        self.instrument.wait_ready()
        self.out = self.instrument.out
        page = WebSocketPeer(web_port)
        self.addCleanup(page.close)

        def told(wanted, timeout=10):
            news, deadline = {}, time.monotonic() + timeout
            while time.monotonic() < deadline:
                opcode, payload = page.read_frame()
                if opcode == 0x2:
                    news.update(scene_news(payload))
                    if all(news.get(address) == value for address, value in wanted.items()):
                        return
            self.fail(f"the page was told {news}, not {wanted}")

        told({"/scene/slots": [0] * 16, "/scene/current": [0]})
        osc_send(self.port, "/scene/save", "i", 5)
        told({"/scene/slots": [0] * 4 + [1] + [0] * 11})
        osc_send(self.port, "/scene/morph", "ii", 5, 1)
        told({"/scene/current": [5]})
        osc_send(self.port, "/scene/save", "f", 16.0)
        told({"/scene/slots": [0] * 4 + [1] + [0] * 10 + [1], "/scene/current": [5]})
        controller.sync()
        self.assertEqual([message for message in controller.messages() if message[0].startswith("/scene")], [])

    def test_scenes_survive_a_reset_and_a_restart(self):
        self.start()
        saved = self.play(LOOK_A)
        osc_send(self.port, "/scene/save", "f", 16.0)
        self.out.wait_for(r"^scene 16 saved$")
        self.play(LOOK_B)
        osc_send(self.port, "/reset", "f", 1)
        self.out.wait_for(r"^END OF INIT$")
        lines = self.send(LAST_LINE, "/scene/recall", "i", 16)
        self.assertEqual([line for line in lines if FADER_LINE.match(line)], saved)
        self.instrument.kill()

        self.start()
        self.play(LOOK_B)
        lines = self.send(LAST_LINE, "/scene/recall", "i", 16)
        self.assertEqual([line for line in lines if FADER_LINE.match(line)], saved)

    def test_a_broken_file_says_one_line_gives_no_scenes_and_is_kept_until_a_save(self):
        broken = '{"scenes": {"3": {"/1/multifader1/1": 0.95,'
        with open(self.scenes, "w") as stream:
            stream.write(broken)
        self.start()
        self.assertEqual(self.send(r"^ignored ", "/scene/recall", "i", 3),
                         ["ignored /scene/recall : scene 3 is empty"])
        self.instrument.kill()
        said = [line for line in self.instrument.err.since(0) if "scenes" in line]
        self.assertEqual(len(said), 1, self.instrument.err.since(0))
        self.assertIn(self.scenes, said[0])
        self.assertIn("parse error", said[0])
        with open(self.scenes) as stream:
            self.assertEqual(stream.read(), broken, "the file is left as it was")

        self.start()
        osc_send(self.port, "/scene/save", "i", 2)
        self.out.wait_for(r"^scene 2 saved$")
        self.assertTrue(wait_until(lambda: '"2"' in self.scenes_text()), "written at the end of the frame")
        with open(os.path.join(self.data.path, "scenes-unreadable.json")) as stream:
            self.assertEqual(stream.read(), broken, "the unreadable file is kept aside")

    def test_f1_recalls_scene_one_after_its_key_line(self):
        self.start()
        window = Window(self.instrument)
        saved = self.play(LOOK_A)
        osc_send(self.port, "/scene/save", "i", 1)
        self.out.wait_for(r"^scene 1 saved$")
        self.play(LOOK_B)
        start = self.out.mark()
        window.key("F1")
        self.out.wait_for(LAST_LINE, after=start)
        lines = self.out.since(start)
        self.assertEqual(lines[:2], ["key pressed : 257", "scene 1 recalled"])
        self.assertEqual([line for line in lines if FADER_LINE.match(line)], saved)

    def test_the_shipped_scenes_play_until_a_save_which_never_writes_into_them(self):
        shipped = os.path.join(self.data.path, "scenes-shipped.json")
        shutil.copy(os.path.join(REPO, "data", "scenes-shipped.json"), shipped)
        with open(shipped) as stream:
            shipped_text = stream.read()
        self.start()
        lines = self.send(r"^circle brightness : ", "/scene/recall", "i", 1)
        self.assertEqual(lines[0], "scene 1 recalled")
        self.assertIn("nbCircles :4", lines)
        self.send(r"^scene 9 saved$", "/scene/save", "i", 9)
        self.assertTrue(wait_until(lambda: '"9"' in self.scenes_text()))
        self.assertEqual(sorted(json.loads(self.scenes_text())["scenes"], key=int), [str(k) for k in range(1, 10)],
                         "the first save keeps the shipped scenes beside the new one")
        with open(shipped) as stream:
            self.assertEqual(stream.read(), shipped_text, "a save wrote into the shipped scenes")

    def test_a_recorded_morph_replays_bit_for_bit_whatever_the_scenes_file_holds_then(self):
        folder = scratch_folder()
        self.addCleanup(shutil.rmtree, folder, True)
        path = os.path.join(folder, "live.lrec")
        live_tap = FrameTap(folder)
        live = Instrument(self.data, "--record", path, *live_tap.sink(), frames=600)
        self.addCleanup(live.kill)
        live.wait_ready()
        self.out = live.out
        self.play(LOOK_A)
        for slot in (1, 4):
            osc_send(self.port, "/scene/save", "i", slot)
            self.out.wait_for(rf"^scene {slot} saved$")
        self.play(LOOK_B)
        self.spawn_linked_balls(0.3)
        osc_send(self.port, "/scene/morph", "if", 4, 1.5)
        self.out.wait_for(r"^morph to scene 4 over 1.5 s$")
        self.spawn_linked_balls(0.5)
        time.sleep(1.5)
        self.play(LOOK_B)
        self.spawn_linked_balls(0.7)
        Window(live).key("F1")
        self.out.wait_for(r"^scene 1 recalled$")
        self.spawn_linked_balls(0.4)
        self.assertEqual(live.wait_exit(timeout=60), 0)
        live_tap.join()
        with open(path) as stream:
            recorded = stream.read()
        self.assertIn('"/scene/morph"', recorded)
        self.assertGreater(len(re.findall(r'\nosc \d+ \d+ "/brightness/1" f ', recorded)), 30, "the morph's steps")

        # The replay cannot lean on the scenes: by then they hold another look.
        with open(self.scenes) as stream:
            scenes = json.load(stream)
        for scene in scenes["scenes"].values():
            scene.update({"/brightness/1": 20.0, "/toggleLink": not scene["/toggleLink"], "/1/ringFader/2": 30.0})
        with open(self.scenes, "w") as stream:
            json.dump(scenes, stream)
        tap = FrameTap(folder)
        result = subprocess.run([BINARY, "--data", self.data.path, "--replay", path, "--headless", *tap.sink()],
                                capture_output=True, text=True, timeout=120,
                                env={k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")})
        tap.join()
        self.assertEqual(result.returncode, 0, result.stderr)
        common = set(live_tap.frames) & set(tap.frames)
        self.assertGreater(len(common), 200, "frames of both runs seen")
        self.assertEqual(sorted(frame for frame in common if live_tap.frames[frame] != tap.frames[frame]), [])
        self.assertNotIn("scene 1 recalled", result.stdout)
        self.assertNotIn("morph to scene", result.stdout)


if __name__ == "__main__":
    unittest.main()
