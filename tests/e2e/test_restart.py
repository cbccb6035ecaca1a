"""A restart after kill -9 loses nothing that matters: killed while it records, saves scenes and writes the MIDI
mapping, the instrument leaves every file readable, the recording replays to its last complete frame, and the
next run has the scenes, the mapping and the surface's key."""
import json
import os
import re
import shutil
import signal
import threading
import time
import unittest

from lumen import DataFolder, osc_send
from recorded_frames import scratch_folder
from test_record import replay
from webpeer import free_tcp_port, web_instrument

FADERS = ("/1/multifader1/1", "/1/multifader1/2", "/1/ringFader/1")


class RestartTest(unittest.TestCase):
    def setUp(self):
        self.data = DataFolder(images=3)
        self.addCleanup(self.data.remove)
        self.folder = scratch_folder()
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.settings = os.path.join(self.data.path, "config", "lumenograph")

    def start(self, *args):
        # The surface with the key of its file, made at the first run.
        instrument = web_instrument(self.data, free_tcp_port(), "--headless", "--no-share", *args, key=None)
        self.addCleanup(instrument.kill)
        instrument.wait_ready()
        return instrument

    def read_settings(self, name):
        with open(os.path.join(self.settings, name)) as stream:
            return stream.read()

    def play_until_killed(self, instrument, seconds):
        """Pads, faders, scene saves and MIDI forgets as fast as the instrument takes them, and kill -9 in the
        middle of it."""
        port = self.data["receivePort"]
        playing = threading.Event()
        playing.set()

        def play():
            index = 0
            while playing.is_set():
                osc_send(port, "/pad/1", "ff", 0.1 + 0.8 * (index * 0.618 % 1), 0.1 + 0.8 * (index * 0.414 % 1))
                osc_send(port, FADERS[index % 3], "f", index * 0.137 % 1)
                osc_send(port, "/scene/save", "i", 1 + index % 16)
                osc_send(port, "/midi/forget", "s", FADERS[index % 3])
                index += 1
                time.sleep(0.004)

        player = threading.Thread(target=play)
        player.start()
        time.sleep(seconds)
        instrument.process.send_signal(signal.SIGKILL)
        instrument.wait_exit()
        playing.clear()
        player.join()

    def test_kill_9_while_recording_and_saving_loses_nothing(self):
        show = os.path.join(self.folder, "show.lrec")
        first = self.start("--record", show)
        key = self.read_settings("web-key")
        self.play_until_killed(first, 3)
        self.assertTrue(any(re.match(r"^scene \d+ saved$", line) for line in first.out.since(0)))

        with open(os.path.join(self.data.path, "scenes.json")) as stream:
            scenes = json.load(stream)
        self.assertTrue(scenes, "the scenes saved before the kill")
        mapping = json.loads(self.read_settings("midi.json"))
        self.assertTrue(mapping, "the mapping written before the kill")
        self.assertEqual(self.read_settings("web-key"), key)

        status, out, err = replay(self.data, show)
        self.assertEqual(status, 0, err)
        complete = int(re.search(r"replaying its (\d+) complete frames", err).group(1))
        self.assertGreater(complete, 30)
        self.assertGreater(out.count("newBall"), 10, "the recorded pads replayed")
        with open(show) as text:
            lines = text.read().split("\n")
        self.assertEqual([line for line in lines if line.startswith("frame ")][-1], f"frame {complete - 1}")

        second = self.start()
        self.assertEqual(second.stderr_faults(), [])
        self.assertEqual(self.read_settings("web-key"), key)
        slot = int(next(iter(scenes["scenes"])))
        osc_send(self.data["receivePort"], "/scene/recall", "i", slot)
        second.out.wait_for(rf"^scene {slot} recalled$")


if __name__ == "__main__":
    unittest.main()
