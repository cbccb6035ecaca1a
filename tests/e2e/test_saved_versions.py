"""The files a peer can have rewritten, scenes.json by "/scene/save" and the MIDI mapping by "/midi/forget", keep
the version a burst of messages replaced beside them, and only that one."""
import glob
import json
import os
import time
import unittest

from lumen import DataFolder, Instrument, osc_send

# A version is kept when the file it replaces has stood unchanged this long.
STOOD = 120


def age(path, seconds):
    then = time.time() - seconds
    os.utime(path, (then, then))
    return time.strftime("%Y-%m-%d-%H%M%S", time.localtime(int(then)))


def read(path):
    with open(path) as stream:
        return stream.read()


class SavedVersionsTest(unittest.TestCase):
    def setUp(self):
        self.data = DataFolder(images=3)
        self.addCleanup(self.data.remove)
        self.scenes = os.path.join(self.data.path, "scenes.json")
        self.mapping = os.path.join(self.data.path, "config", "lumenograph", "midi.json")
        os.makedirs(os.path.dirname(self.mapping))
        with open(self.mapping, "w") as out:
            json.dump({"/link/1": "CC 7 ch 1", "/link/2": "CC 8 ch 1", "/brightness/1": "CC 9 ch 1"}, out)

    def instrument(self):
        lumen = Instrument(self.data, "--headless", "--no-share", "--midi-map", self.mapping)
        self.addCleanup(lumen.kill)
        lumen.wait_ready()
        return lumen

    def versions(self, path):
        stem, extension = os.path.splitext(path)
        return sorted(glob.glob(f"{stem}-*{extension}"))

    def test_a_burst_of_saves_and_forgets_keeps_the_version_from_before_it(self):
        first = self.instrument()
        osc_send(self.data["receivePort"], "/scene/save", "i", 1)
        first.out.wait_for(r"^scene 1 saved$")
        first.stop()
        performers = {path: read(path) for path in (self.scenes, self.mapping)}
        stamps = {path: age(path, STOOD) for path in performers}

        lumen = self.instrument()
        port = self.data["receivePort"]
        for slot in range(1, 17):
            osc_send(port, "/scene/save", "i", slot)
        for address in ("/link/1", "/link/2"):
            osc_send(port, "/midi/forget", "s", address)
        lumen.out.wait_for(r"^scene 16 saved$")
        lumen.out.wait_for(r"^MIDI forgot /link/2$")
        lumen.stop()

        for path, text in performers.items():
            with self.subTest(file=os.path.basename(path)):
                stem, extension = os.path.splitext(path)
                self.assertEqual(self.versions(path), [f"{stem}-{stamps[path]}{extension}"])
                self.assertEqual(read(self.versions(path)[0]), text, "the version from before the burst")
                self.assertNotEqual(read(path), text, "the burst was written")
        self.assertEqual(json.loads(read(self.mapping)), {"/brightness/1": "CC 9 ch 1"})
        self.assertEqual(len(json.loads(read(self.scenes))["scenes"]), 16)


if __name__ == "__main__":
    unittest.main()
