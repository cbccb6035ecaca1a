"""MIDI peers for the end-to-end suites: a JACK server of the test's own (Debian's jackd2, dummy driver) and a
controller made with python3-rtmidi on it. Run with Debian's /usr/bin/python3, which has rtmidi."""
import json
import os
import shutil
import subprocess
import time
import unittest

import rtmidi

from lumen import DataFolder, skip_or_fail, wait_until


class JackServer:
    """`jackd --no-realtime -d dummy` under a name of its own, which this process and the instruments it starts
    use through JACK_DEFAULT_SERVER; suites running at once do not meet."""

    def __init__(self):
        if not shutil.which("jackd"):
            skip_or_fail("jackd is not installed (Debian's jackd2; scripts/install-deps.sh installs it)")
        self.name = f"lumen-midi-{os.getpid()}-{time.monotonic_ns()}"
        self._previous = os.environ.get("JACK_DEFAULT_SERVER")
        os.environ["JACK_DEFAULT_SERVER"] = self.name
        self.process = subprocess.Popen(["jackd", "--no-realtime", "-d", "dummy"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        if not wait_until(self._accepts_clients, timeout=20):
            self.close()
            raise AssertionError("jackd did not start")

    def _accepts_clients(self):
        result = subprocess.run(["jack_lsp"], capture_output=True, timeout=10)
        return result.returncode == 0

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        if self._previous is None:
            os.environ.pop("JACK_DEFAULT_SERVER", None)
        else:
            os.environ["JACK_DEFAULT_SERVER"] = self._previous


class Controller:
    """A MIDI controller on JACK: an output port "NAME:knobs" it plays from and an input port it reads the
    instrument's feedback on (in a second client, which JACK names NAME-01 or so). `received` holds each message
    that came in, as a list of bytes. One that `echoes` plays back at once each message it receives, as ALSA's
    "Midi Through" port does."""

    def __init__(self, name, echoes=False):
        self.name = name
        self.out = rtmidi.MidiOut(rtmidi.API_UNIX_JACK, name=name)
        self.out.open_virtual_port("knobs")
        self.received = []
        self.input = rtmidi.MidiIn(rtmidi.API_UNIX_JACK, name=name)
        self.input.open_virtual_port("lights")
        self.input.set_callback(self._echo if echoes else self._keep)

    def _keep(self, message, data):
        self.received.append(message[0])

    def _echo(self, message, data):
        self._keep(message, data)
        self.send(*message[0])

    @property
    def port(self):
        return f"{self.name}:knobs"

    def send(self, *message):
        self.out.send_message(list(message))

    def cc(self, number, value, channel=1):
        self.send(0xB0 | (channel - 1), number, value)

    def note(self, number, velocity=100, channel=1):
        self.send(0x90 | (channel - 1), number, velocity)

    def mark(self):
        """How many messages came so far, for wait_for's `after`."""
        return len(self.received)

    def wait_for(self, message, timeout=10, after=0):
        """Waits for the instrument to send `message` (a list of bytes), counting from the `after`th message."""
        if not wait_until(lambda: message in self.received[after:], timeout=timeout):
            raise AssertionError(f"the controller never got {message}: {self.received[-20:]}")

    def close(self):
        """Unplugs the controller (again: nothing)."""
        if self.out is None:
            return
        for client in (self.input, self.out):
            client.close_port()
            client.delete()  # the JACK client goes now, not when the garbage collector runs
        self.input = self.out = None


def mapping_file(folder, mapping):
    """Writes `mapping` (each control's address to its MIDI control in words) as a MIDI mapping file in `folder`;
    the instrument's arguments that read it."""
    path = os.path.join(folder, "midi.json")
    with open(path, "w") as out:
        json.dump(mapping, out)
    return ["--midi-map", path]


class JackTestCase(unittest.TestCase):
    """A suite whose controllers play on one JACK server of its own, each test with a data folder of its own."""

    @classmethod
    def setUpClass(cls):
        cls.jack = JackServer()
        cls.addClassCleanup(cls.jack.close)

    def setUp(self):
        self.data = DataFolder(images=3)
        self.addCleanup(self.data.remove)
