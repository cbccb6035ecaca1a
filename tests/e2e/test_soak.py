"""A show in miniature: a controller playing 1,000 messages a second while balls are born and die and a frame
reader watches, for LUMEN_SOAK_SECONDS (120 by default; longer by hand). Every message must be handled, no
frame may stall and the resident memory must settle once warmed up."""
import os
import re
import socket
import statistics
import threading
import time
import unittest

from frames import reader
from lumen import FrameClock, DataFolder, Instrument, osc_message, wait_until

SECONDS = float(os.environ.get("LUMEN_SOAK_SECONDS", "120"))
WARM_UP = min(20.0, SECONDS / 3)
RATE = 1000  # messages a second
MAX_FRAME_GAP = 0.100  # seconds
MAX_GROWTH = 2 * 1024  # kB of private resident memory after the warm-up
SHARED_LIMIT = 4 * 1024 * 768 * 4 // 1024 + 1024  # kB: the frames' shared area holds four frames, and a few pages more

# What the controller plays: faders in turn, a pad every PAD_EVERY messages, a reset every RESET_EVERY. Each
# message prints one console line, by which it is counted as handled.
FADERS = (
    ("/1/multifader1/1", 0.3, 0.9, r"^lifeSpeed :"),  # balls shrink away within seconds
    ("/1/multifader1/2", 0.0, 0.5, r"^noiseFactor :"),  # and drift
    ("/1/ringFader/1", 0.0, 0.5, r"^nbCircles :"),
    ("/1/ringFader/2", 0.0, 1.0, r"^CircleWidth :"),
    ("/brightness/1", 0.5, 1.0, r"^ball brightness : "),
)
PAD = ("/pad/1", r"^newBall \d+ : \[")
RESET = ("/reset", r"^all ball  unloaded$")
PAD_EVERY = 25
RESET_EVERY = 10 * RATE


def play(index):
    """The `index`th message of the show: (address, encoded datagram)."""
    if index % RESET_EVERY == RESET_EVERY - 1:
        return RESET[0], osc_message(RESET[0])
    if index % PAD_EVERY == 0:
        k = index // PAD_EVERY  # a new place each time: a pad touched twice in one place spawns nothing
        return PAD[0], osc_message(PAD[0], 0.1 + 0.8 * (k * 0.618034 % 1), 0.1 + 0.8 * (k * 0.414214 % 1))
    address, low, high, _ = FADERS[index % len(FADERS)]
    return address, osc_message(address, low + (high - low) * (index * 0.137 % 1))


HANDLED = {address: re.compile(line) for address, line in [PAD, RESET] + [(f[0], f[3]) for f in FADERS]}


class MemoryLog:
    """The instrument's resident memory once a second, in kB: all of it (VmRSS) and its private part. The rest is
    the frames' shared area, of a fixed size, whose pages count once a frame first lands on them: a reader's
    hiccup adds a frame's worth at a time. Windows of a few samples are compared by their medians, so that an
    allocation that comes and goes does not count as growth."""

    WINDOW = 10

    def __init__(self, pid):
        self.pid = pid
        self.samples = []  # (seconds into the show, VmRSS, RssShmem)

    def sample(self, elapsed):
        with open(f"/proc/{self.pid}/status") as status:
            text = status.read()
        sizes = (int(re.search(rf"^{field}:\s+(\d+) kB$", text, re.M).group(1)) for field in ("VmRSS", "RssShmem"))
        self.samples.append((elapsed, *sizes))

    def after(self, seconds):
        """(VmRSS, shared, private) over the window starting `seconds` into the show."""
        return self._medians([sample for sample in self.samples if sample[0] >= seconds][:self.WINDOW])

    def last(self):
        return self._medians(self.samples[-self.WINDOW:])

    def private_trend(self, since):
        """kB an hour by the least-squares line through the private part's samples from `since` seconds on."""
        after = [sample for sample in self.samples if sample[0] >= since]
        fit = statistics.linear_regression([sample[0] for sample in after], [sample[1] - sample[2] for sample in after])
        return fit.slope * 3600

    @staticmethod
    def _medians(window):
        resident = statistics.median_low(sample[1] for sample in window)
        shared = statistics.median_low(sample[2] for sample in window)
        private = statistics.median_low(sample[1] - sample[2] for sample in window)
        return resident, shared, private


class Tally:
    """Console lines counted by the message that printed them, forgotten once counted."""

    def __init__(self, console):
        self.console = console
        self.counts = dict.fromkeys(HANDLED, 0)

    def update(self):
        for line in self.console.take():
            for address, pattern in HANDLED.items():
                if pattern.search(line):
                    self.counts[address] += 1
        return self.counts


class SoakTest(unittest.TestCase):
    def test_a_long_busy_show_handles_everything_without_stalls_or_leaks(self):
        data = DataFolder(images=3)
        self.addCleanup(data.remove)
        clock = FrameClock(data["controlerPort"])
        self.addCleanup(clock.close)
        instrument = Instrument(data)
        self.addCleanup(instrument.kill)
        instrument.wait_ready()
        socket_path = instrument.out.wait_for(r"^frames published at ").split()[3]
        with reader(socket_path, 1024, 768) as watcher:
            time.sleep(1.0)  # the reader connected, the first frames out
            clock.start()
            sent, tally, memory = self.play_show(instrument, data["receivePort"])
            max_gap, frames = clock.max_gap, clock.frames
            self.assertIsNone(watcher.poll(), "the frame reader was cut off")
        wait_until(lambda: tally.update() == sent, timeout=10)
        (warm, warm_shared, warm_private), (end, end_shared, end_private) = memory.after(WARM_UP), memory.last()
        growth = end_private - warm_private
        print(f"\nsoak {SECONDS:.0f} s: {sum(sent.values())} messages sent, {sum(tally.counts.values())} handled "
              f"({sent[RESET[0]]} resets, {sent[PAD[0]]} pads); {frames} frames, longest {max_gap * 1000:.1f} ms, "
              f"up to {clock.max_balls} balls; resident {warm} kB after {WARM_UP:.0f} s ({warm_shared} kB shared), "
              f"{end} kB at the end ({end_shared} kB shared): private {growth:+d} kB, on a line through every "
              f"second's sample {memory.private_trend(WARM_UP):+.0f} kB an hour",
              flush=True)

        self.assertEqual(tally.counts, sent, "messages lost or unanswered")
        self.assertEqual([line for line in instrument.err.lines if "ofxOscReceiver" in line], [])
        self.assertLess(max_gap, MAX_FRAME_GAP, "a frame stalled")
        self.assertGreater(frames, SECONDS * 10)
        self.assertLess(growth, MAX_GROWTH, "resident memory grows")
        self.assertLessEqual(end_shared, SHARED_LIMIT)
        self.assertEqual(instrument.stop(), 0, instrument.err.lines)

    def play_show(self, instrument, port):
        """Sends the show, paced; returns what was sent by address, the tally and the MemoryLog."""
        sent = dict.fromkeys(HANDLED, 0)
        tally = Tally(instrument.out)
        memory = MemoryLog(instrument.process.pid)
        start = time.monotonic()
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as controller:
            for index in range(int(SECONDS * RATE)):
                delay = start + index / RATE - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
                address, datagram = play(index)
                controller.sendto(datagram, ("127.0.0.1", port))
                sent[address] += 1
                if index % RATE == 0:  # once a second
                    tally.update()
                    self.assertIsNone(instrument.process.poll(), "the instrument ended")
                    memory.sample(index / RATE)
        return sent, tally, memory


if __name__ == "__main__":
    unittest.main()
