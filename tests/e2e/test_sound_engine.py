"""The shipped Pure Data sound engine plays the scene: Pure Data itself runs the patch headless, records its own
output with the patch's lumen-record receiver while the real instrument plays a scripted scene over real UDP,
and sox measures the take."""
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest

from lumen import REPO, DataFolder, Instrument, LineReader, enter_network_namespace, osc_send, requires, udp_port_bound


def setUpModule():
    """The sound engine's `abl_link~` joins the Ableton Link session of the network it runs on: the suite
    keeps it in a network namespace of its own."""
    enter_network_namespace()


# The README's command for recording a take, run here word for word from a folder holding a copy of examples/.
README_TAKE = 'pd -nogui -nosound -send "lumen-record take.wav 20" examples/sound-engine.pd'
README_PORT = 9000

SILENCE = 0.001  # -60 dBFS: what an empty stage may peak at


def measure(take, start, length):
    """sox's statistics of `length` seconds of the take from `start`, both channels mixed: RMS and maximum
    amplitude (full scale 1) and the rough frequency in Hz."""
    result = subprocess.run(["sox", take, "-n", "trim", f"{start:.3f}", f"{length:.3f}", "remix", "-", "stat"],
                            capture_output=True, text=True, timeout=30, check=True)
    fields = dict(re.findall(r"^(.+?):\s+(\S+)$", result.stderr, re.MULTILINE))
    stats = {"rms": float(fields["RMS     amplitude"]), "peak": float(fields["Maximum amplitude"]),
             "frequency": float(fields["Rough   frequency"])}
    return stats


def duration(take):
    result = subprocess.run(["sox", "--i", "-D", take], capture_output=True, text=True, timeout=30, check=True)
    return float(result.stdout)


class PureData:
    """Pure Data running `command` in `folder`, its console (standard output and error) read line by line."""

    def __init__(self, test, command, folder):
        self.process = subprocess.Popen(command, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.console = LineReader(self.process.stdout)
        test.addCleanup(self.process.stdout.close)
        test.addCleanup(self.process.wait, timeout=10)
        test.addCleanup(self.process.kill)

    def take_started(self, name):
        """Waits for the take to start; the time it did."""
        self.console.wait_for(rf"^lumen-record: recording {re.escape(name)}$", timeout=20)
        return time.monotonic()

    def take_written(self, name, timeout):
        self.console.wait_for(rf"^lumen-record: recorded {re.escape(name)}$", timeout=timeout)


def at(start, seconds):
    """Sleeps until `seconds` after `start` (a time.monotonic() reading)."""
    time.sleep(max(0.0, start + seconds - time.monotonic()))


@unittest.skipIf("ASAN_OPTIONS" in os.environ, "the sound engine is heard in the normal pass only")
class SoundEngineTest(unittest.TestCase):
    def start_instrument(self, **settings):
        data = DataFolder(images=3, **settings)
        self.addCleanup(data.remove)
        instrument = Instrument(data)
        self.addCleanup(instrument.kill)
        instrument.wait_ready()
        return data, instrument

    def copy_of_examples(self):
        folder = tempfile.mkdtemp(prefix="lumen-sound-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        shutil.copytree(os.path.join(REPO, "examples"), os.path.join(folder, "examples"))
        return folder

    @requires("pd", "sox", "oscsend")
    def test_readme_take_is_silent_until_balls_come_and_follows_their_count(self):
        with open(os.path.join(REPO, "README.md")) as readme:
            self.assertIn(README_TAKE, readme.read(), "the README no longer shows the command this test runs")
        self.assertFalse(udp_port_bound(README_PORT), f"UDP port {README_PORT} is taken; the engine listens there")
        data, instrument = self.start_instrument(sendPort=README_PORT)
        folder = self.copy_of_examples()
        engine = PureData(self, shlex.split(README_TAKE), folder)
        # An empty stage, then one ball, then five, then none again: each measured once it has settled.
        start = engine.take_started("take.wav")
        at(start, 2.5)
        osc_send(data["receivePort"], "/pad/1", "ff", 0.25, 0.5)  # one ball, announced: a voice strikes
        at(start, 9.0)
        for x, y in ((0.2, 0.3), (0.4, 0.7), (0.6, 0.4), (0.8, 0.6)):
            osc_send(data["receivePort"], "/pad/2", "ff", y, x)  # four more, unannounced: the texture alone
        at(start, 15.0)
        osc_send(data["receivePort"], "/reset")
        engine.take_written("take.wav", timeout=15)
        instrument.out.wait_for(r"^all ball  unloaded$", after=0)
        take = os.path.join(folder, "examples", "take.wav")

        empty = measure(take, 0.3, 2.0)
        strike = measure(take, 2.7, 1.0)
        one_ball = measure(take, 7.0, 1.8)
        five_balls = measure(take, 11.0, 3.8)
        cleared = measure(take, 18.0, 1.8)
        levels = {name: stats["rms"] for name, stats in
                  (("empty", empty), ("strike", strike), ("one ball", one_ball), ("five balls", five_balls),
                   ("cleared", cleared))}
        self.assertAlmostEqual(duration(take), 20, delta=0.1)
        self.assertLess(empty["peak"], SILENCE, levels)
        self.assertGreater(strike["rms"], 0.05, levels)
        self.assertGreater(one_ball["rms"], 0.02, levels)
        self.assertGreater(strike["rms"], 1.3 * one_ball["rms"], f"no bell over the drone: {levels}")
        self.assertGreater(five_balls["rms"], 1.3 * one_ball["rms"], f"the ball count is not heard: {levels}")
        self.assertLess(cleared["peak"], SILENCE, levels)

    @requires("pd", "sox", "oscsend")
    def test_texture_follows_depth_bend_rings_and_noise(self):
        data, _ = self.start_instrument()
        folder = self.copy_of_examples()
        take = os.path.join(folder, "settings.wav")
        engine = PureData(self, ["pd", "-nogui", "-nosound", "-send", f"lumen-port {data['sendPort']}",
                                 "-send", f"lumen-record {take} 13", "examples/sound-engine.pd"], folder)
        start = engine.take_started(take)
        for x, y in ((0.3, 0.3), (0.5, 0.6), (0.7, 0.4)):
            osc_send(data["receivePort"], "/pad/2", "ff", y, x)
        # Each step changes the summary from the one before; its effect on the brightness of the sound (the
        # rough frequency, as sox reckons it) is measured once the glides and echoes of the change have settled.
        steps = [
            ("depth sinks the drone", [("/1/multifader1/3", 1.0)], "falls"),
            ("link bend brightens it", [("/link/1", 1.0)], "rises"),
            ("rings pulse above it", [("/1/ringFader/1", 0.5), ("/1/ringFader/2", 1.0), ("/1/ringFader/3", 0.5)],
             "rises"),
            ("noise blows wind", [("/1/multifader1/2", 1.0)], "rises"),
        ]
        for index, (_, messages, _) in enumerate(steps):
            at(start, 2.5 * (index + 1))
            for address, value in messages:
                osc_send(data["receivePort"], address, "f", value)
        engine.take_written(take, timeout=15)

        brightness = [measure(take, 2.5 * index + 1.2, 1.2)["frequency"] for index in range(len(steps) + 1)]
        self.assertGreater(measure(take, 1.2, 1.2)["rms"], 0.02, "three balls on stage are not heard")
        for index, (name, _, direction) in enumerate(steps):
            before, after = brightness[index], brightness[index + 1]
            with self.subTest(name, before=before, after=after):
                if direction == "falls":
                    self.assertLess(after, 0.8 * before)
                else:
                    self.assertGreater(after, 1.2 * before)


if __name__ == "__main__":
    unittest.main()
