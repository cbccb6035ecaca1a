"""Audio in: a sound file of known content made with sox (clicks at 120 BPM, a low tone, a high tone) played
into the instrument; its onsets, its bands through a modulation table, the default table, a missing file, and a
recording made with audio replayed with none."""
import json
import os
import re
import shutil
import statistics
import subprocess
import tempfile
import time
import unittest

from lumen import DataFolder, Instrument, OscDump, osc_send, requires, running, wait_until
from recorded_frames import FrameTap, scratch_folder
from test_record import replay

# Stream times, in seconds: a click every half second from LEAD on, the low tone (80 Hz) and the high tone
# (5 kHz) each a second long, starting and ending on clicks.
LEAD = 1.5
CLICKS = [LEAD + 0.5 * i for i in range(10)]
LOW = (2.0, 3.0)
HIGH = (4.0, 5.0)
ONSET = re.compile(r"^audio onset at (\d+\.\d+) s$")


def make_take(folder):
    """The test's sound file, made by sox: 7.5 s, 44.1 kHz mono."""
    def sox(*args):
        subprocess.run(["sox", *map(str, args)], check=True, capture_output=True, timeout=60)
    part = lambda name: os.path.join(folder, name)
    # A click: 30 ms of 1 kHz dying away, as short as a drum's hit and in the mid band only.
    sox("-n", "-r", 44100, "-c", 1, part("click.wav"), "synth", 0.03, "sine", 1000, "fade", "h", 0.002, 0.03, 0.025,
        "pad", 0, 0.47)
    sox(part("click.wav"), part("clicks.wav"), "repeat", len(CLICKS) - 1, "pad", LEAD, 1.0)
    sox("-n", "-r", 44100, "-c", 1, part("low.wav"), "synth", 1.0, "sine", 80, "pad", LOW[0], 7.5 - LOW[1])
    sox("-n", "-r", 44100, "-c", 1, part("high.wav"), "synth", 1.0, "sine", 5000, "pad", HIGH[0], 7.5 - HIGH[1])
    sox("-m", "-v", 0.6, part("clicks.wav"), "-v", 0.5, part("low.wav"), "-v", 0.4, part("high.wav"), part("take.wav"))
    return part("take.wav")


def onsets(lines):
    return [float(ONSET.match(line).group(1)) for line in lines if ONSET.match(line)]


def nearest(time, times):
    return min(abs(time - other) for other in times)


class JackDummy:
    """jackd with the dummy driver under `name`, which can be stopped and started again under the same name. Its
    clients must share its runtime folder, where JACK keeps its sockets: `environment` gives both."""

    def __init__(self, name, runtime, capture_ports=2):
        self.environment = dict(os.environ, JACK_DEFAULT_SERVER=name, XDG_RUNTIME_DIR=runtime)
        self.capture_ports = capture_ports
        self.process = None

    def start(self):
        self.process = subprocess.Popen(["jackd", "--no-realtime", "-d", "dummy", "-C", str(self.capture_ports)],
                                        env=self.environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_until(lambda: "system:playback" in self.ports(), timeout=20):
            raise AssertionError("jackd did not start")

    def ports(self):
        return subprocess.run(["jack_lsp"], env=self.environment, capture_output=True, text=True, timeout=10).stdout

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)


@requires("sox")
class AudioInTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="lumen-audio-")
        cls.take = make_take(cls.folder)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        self.data = DataFolder(images=3)
        self.addCleanup(self.data.remove)

    def write_table(self, table):
        with open(os.path.join(self.data.path, "modulation.json"), "w") as out:
            json.dump(table, out)

    def play_take(self, *args):
        """The take played to its end; the instrument's standard output and error."""
        with running(self.data, "--audio-in", f"file:{self.take}", *args) as instrument:
            instrument.err.wait_for(r"audio in file:.*: the file has ended$", timeout=60)
            instrument.out.drain()
            return instrument.out.since(0), instrument.err.since(0), instrument

    def test_onsets_fall_on_the_clicks_and_the_bands_follow_the_tones(self):
        # The low band on the balls' brightness, the high band on the links', both from the performer's 0.
        self.write_table({"modulations": [
            {"signal": "low", "control": "/brightness/1", "amount": 1},
            {"signal": "high", "control": "/brightness/2", "amount": 1},
        ]})
        feedback = OscDump(self.data["controlerPort"])
        self.addCleanup(feedback.close)
        with running(self.data, "--audio-in", f"file:{self.take}") as instrument:
            osc_send(self.data["receivePort"], "/brightness/1", "f", 0)
            osc_send(self.data["receivePort"], "/brightness/2", "f", 0)
            instrument.err.wait_for(r"audio in file:.*: the file has ended$", timeout=60)
            out = instrument.out.since(0)
            self.assertEqual(instrument.stderr_faults(), [])
            feedback.sync()
        # The controller's faders follow the modulated values, and come back to rest.
        for fader in ("/brightness/1", "/brightness/2"):
            positions = [float(args[0]) for address, _, args in feedback.messages() if address == fader]
            self.assertGreater(max(positions), 150 / 255, f"{fader} never rose on the controller")
            self.assertEqual(positions[-1], 0, f"{fader} did not come back to rest on the controller")
        found = onsets(out)
        self.assertEqual([click for click in CLICKS if nearest(click, found) > 0.030], [], f"onsets: {found}")
        self.assertEqual([onset for onset in found if nearest(onset, CLICKS) > 0.030], [], "onsets off the clicks")

        # Each brightness line between the onsets that bound a stretch of the take, by the stretch.
        def brightness_in(label, start, end):
            marks = [index for index, line in enumerate(out) if ONSET.match(line)]
            times = onsets(out)
            first = next(mark for mark, time in zip(marks, times) if abs(time - start) < 0.03)
            last = next(mark for mark, time in zip(marks, times) if abs(time - end) < 0.03)
            return [float(line.split(":")[1]) for line in out[first:last] if line.startswith(label)]

        balls, links = "ball brightness", "link brightness"
        self.assertGreater(max(brightness_in(balls, LOW[0], LOW[1]), default=0), 150, "the low band rises")
        self.assertLess(max(brightness_in(links, LOW[0], LOW[1]), default=0), 60, "the high band stays low")
        self.assertGreater(max(brightness_in(links, HIGH[0], HIGH[1]), default=0), 150, "the high band rises")
        self.assertLess(max(brightness_in(balls, HIGH[0], HIGH[1]), default=0), 60, "the low band stays low")
        self.assertEqual(brightness_in(balls, LOW[1] + 0.5, HIGH[0])[-1:], [0], "the low band falls back to rest")
        self.assertEqual(brightness_in(links, HIGH[1] + 0.5, CLICKS[-1])[-1:], [0], "the high band falls back")

    def test_a_missing_file_is_one_line_and_the_instrument_plays_on(self):
        missing = os.path.join(self.folder, "no-such-take.wav")
        with running(self.data, "--audio-in", f"file:{missing}") as instrument:
            instrument.err.wait_for(r"^\[error\] .*audio in file:.*no-such-take\.wav: ", timeout=20)
            osc_send(self.data["receivePort"], "/1/ringFader/1", "f", 0.5)
            instrument.out.wait_for(r"^nbCircles :5$")
            instrument.out.drain(settle=2.5)  # two more tries to open it
            self.assertEqual(instrument.stderr_faults(r"\[error\] .*audio in file:"), [])
        # A source audio in does not know is the command line's error.
        result = subprocess.run([os.environ["LUMENOGRAPH"], "--audio-in", "alsa"], capture_output=True, text=True,
                                timeout=30)
        self.assertEqual(result.returncode, 2)
        self.assertIn("bad value for --audio-in: alsa (the audio source must be default, jack, pulse:NAME or "
                      "file:PATH)", result.stderr)

    @unittest.skipIf("ASAN_OPTIONS" in os.environ, "judged in the normal pass: a sanitizer keeps freed memory a while")
    def test_listening_for_long_keeps_nothing_of_what_was_heard(self):
        # The analysis reports a level and a spectrum of 512 bands every hundredth of a second; a report kept
        # would add more than a megabyte a second.
        seconds = 14
        long_take = os.path.join(self.folder, "long.wav")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "1", long_take, "synth", str(seconds), "sine", "80"],
                       check=True, capture_output=True, timeout=60)
        private = []  # (seconds into the take, kB of private memory)
        with running(self.data, "--audio-in", f"file:{long_take}") as instrument:
            started = time.monotonic()
            while (elapsed := time.monotonic() - started) < seconds:
                with open(f"/proc/{instrument.process.pid}/status") as status:
                    private.append((elapsed, int(re.search(r"^RssAnon:\s+(\d+) kB$", status.read(), re.M).group(1))))
                time.sleep(0.25)
            instrument.err.wait_for(r"audio in file:.*: the file has ended$", timeout=30)
        warm = [kb for at, kb in private if 3 <= at < 5]
        last = [kb for at, kb in private if at >= seconds - 2]
        self.assertLess(statistics.median(last) - statistics.median(warm), 3000, private)

    @requires("jackd", "jack_lsp")
    def test_a_device_that_goes_away_is_one_line_and_comes_back_with_it(self):
        jack = JackDummy(f"lumen-audio-{os.getpid()}", self.data.path)
        jack.start()
        self.addCleanup(jack.stop)
        with running(self.data, "--no-midi", "--audio-in", "jack", environment=jack.environment) as instrument:
            self.assertTrue(wait_until(lambda: "lumenograph:" in jack.ports(), timeout=20), "audio in never joined")
            jack.stop()
            instrument.err.wait_for(r"^\[error\] audio: audio in jack: .*; the signals stay at 0 ", timeout=20)
            osc_send(self.data["receivePort"], "/1/ringFader/1", "f", 0.5)
            instrument.out.wait_for(r"^nbCircles :5$")
            instrument.out.drain(settle=2.5)  # tried again, and again, in silence
            jack.start()
            instrument.err.wait_for(r"^\[notice\] audio: audio in jack: heard again$", timeout=20)
            self.assertEqual(instrument.stderr_faults(r"\[error\] audio: audio in jack: "), [])

    @requires("jackd", "jack_lsp")
    def test_jack_without_capture_ports_says_so_and_waits_for_a_source_on_its_port(self):
        jack = JackDummy(f"lumen-audio-{os.getpid()}", self.data.path, capture_ports=0)
        jack.start()
        self.addCleanup(jack.stop)
        with running(self.data, "--no-midi", "--audio-in", "jack", environment=jack.environment) as instrument:
            instrument.err.wait_for(r"^\[warning\] audio: audio in jack: JACK has no physical capture ports, .* "
                                    r"jack_connect SOURCE:PORT lumenograph:in_source_1$", timeout=20)
            self.assertTrue(wait_until(lambda: "lumenograph:in_source_1" in jack.ports(), timeout=20), jack.ports())
            instrument.out.drain(settle=2.5)  # the port stays, with no other line
            self.assertEqual(instrument.stderr_faults(r"\[warning\] audio: audio in jack: JACK has no physical"), [])

    def test_a_recording_made_with_audio_replays_bit_for_bit_with_none(self):
        """The default table: the low band on the rings' brightness, the level on the links' bend, an onset a spawn
        on pad 2."""
        scratch = scratch_folder()
        self.addCleanup(shutil.rmtree, scratch, True)
        path = os.path.join(scratch, "with-audio.lrec")
        live_tap = FrameTap(scratch)
        live = Instrument(self.data, "--record", path, "--audio-in", f"file:{self.take}", *live_tap.sink(),
                          frames=540)
        self.addCleanup(live.kill)
        live.wait_ready()
        osc_send(self.data["receivePort"], "/pad/1", "ff", 0.4, 0.5)
        osc_send(self.data["receivePort"], "/brightness/3", "f", 0.2)
        self.assertEqual(live.wait_exit(timeout=90), 0)
        live_tap.join()
        self.assertIn("modulation: 3 rows from the defaults", live.out.since(0))
        with open(path) as recorded:
            text = recorded.read()
        self.assertGreaterEqual(len(re.findall(r'\nosc \d+ \d+ "/pad/2" f [0-9.]+ f ', text)), 5, "onsets spawned on pad 2")
        self.assertRegex(text, r'\nosc \d+ \d+ "/brightness/3" f 0\.[3-9]')
        self.assertRegex(text, r'\nosc \d+ \d+ "/link/1" f ')

        tap = FrameTap(scratch)
        status, out, err = replay(self.data, path, *tap.sink(), "--audio-in", f"file:{self.take}")
        tap.join()
        self.assertEqual(status, 0, err)
        self.assertNotIn("audio onset", out, "a replay does not listen")
        common = set(tap.frames) & set(live_tap.frames)
        self.assertGreater(len(common), 300)
        self.assertEqual(sorted(frame for frame in common if tap.frames[frame] != live_tap.frames[frame]), [])


if __name__ == "__main__":
    unittest.main()
