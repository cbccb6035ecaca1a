"""A show in miniature: a controller playing 1,000 messages a second while balls are born and die and a frame
reader watches, for LUMEN_SOAK_SECONDS (120 by default; longer by hand). Every message must be handled, no
frame may stall and the resident memory must settle once warmed up.

The show is the same however loaded the machine: the controller keeps to about 17 messages a frame (1,000 a
second at 60 frames a second), and waits when the instrument draws fewer frames, since the balls on stage (and
the memory they take) go by frames and the pads by messages. A frame's time is the gap between two frames'
feedback less what the instrument's threads and the X server's spent waiting for a CPU in it, which is a loaded
machine's doing; on an idle machine the two are the same.

Built with AddressSanitizer the instrument keeps freed memory aside for a while (its quarantine) and its
allocator holds on to what it got, so resident memory there climbs in steps before it levels off: the run is
given a small quarantine, and its memory is judged by the slope of a line through every second's sample after
the warm-up, which may rise by no more than MAX_GROWTH over the rest of the show."""
import os
import re
import socket
import statistics
import threading
import time
import unittest

from frames import reader, shm_segments_of
from lumen import BINARY, CpuWaits, DataFolder, FrameClock, Instrument, display_server, osc_message, wait_until

SECONDS = float(os.environ.get("LUMEN_SOAK_SECONDS", "120"))
WARM_UP = min(20.0, SECONDS / 3)
RATE = 1000  # messages a second
PER_FRAME = RATE / 60  # messages a frame at the paced 60 frames a second
AHEAD = 2 * PER_FRAME  # messages the controller may be ahead of that: a stall must not bring a burst of pads
MAX_FRAME_GAP = 0.100  # seconds
MAX_GROWTH = 2 * 1024  # kB of private resident memory after the warm-up
SANITIZED_QUARANTINE_MB = 4  # small enough to fill within the warm-up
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
    allocation that comes and goes does not count as growth.

    The frame publication keeps a pool of frame buffers that settles at the frames in flight; when frames back up
    on a loaded machine it takes one more frame, and keeps it. Such a rise of the private part by a frame from
    one sample to the next, up to POOL_FRAMES of them, is counted apart (pool_frames) and left out of it."""

    WINDOW = 10
    FRAME = 1024 * 768 * 4 // 1024  # kB
    POOL_FRAMES = 2

    def __init__(self, pid):
        self.pid = pid
        self.samples = []  # (seconds into the show, VmRSS, RssShmem)
        self.pool_frames = []  # seconds into the show at which the frame pool took one more frame

    def sample(self, elapsed):
        with open(f"/proc/{self.pid}/status") as status:
            text = status.read()
        sizes = (int(re.search(rf"^{field}:\s+(\d+) kB$", text, re.M).group(1)) for field in ("VmRSS", "RssShmem"))
        self.samples.append((elapsed, *sizes))

    def find_pool_frames(self, since):
        """Notes the rises by one frame from `since` seconds on, at most POOL_FRAMES of them."""
        rises = ((after[0], (after[1] - after[2]) - (before[1] - before[2]))
                 for before, after in zip(self.samples, self.samples[1:]) if after[0] >= since)
        self.pool_frames = [at for at, rise in rises if 0.9 * self.FRAME <= rise <= 1.2 * self.FRAME][:self.POOL_FRAMES]

    def after(self, seconds):
        """(VmRSS, shared, private) over the window starting `seconds` into the show."""
        return self._medians([sample for sample in self.samples if sample[0] >= seconds][:self.WINDOW])

    def last(self):
        return self._medians(self.samples[-self.WINDOW:])

    def private_trend(self, since):
        """kB an hour by the least-squares line through the private part's samples from `since` seconds on."""
        after = [sample for sample in self.samples if sample[0] >= since]
        fit = statistics.linear_regression([sample[0] for sample in after], [self._private(sample) for sample in after])
        return fit.slope * 3600

    def _private(self, sample):
        return sample[1] - sample[2] - self.FRAME * sum(1 for at in self.pool_frames if at <= sample[0])

    def _medians(self, window):
        resident = statistics.median_low(sample[1] for sample in window)
        shared = statistics.median_low(sample[2] for sample in window)
        private = statistics.median_low(self._private(sample) for sample in window)
        return resident, shared, private


def sanitized():
    """Whether the binary is built with AddressSanitizer, whose run-time it then names."""
    if "ASAN_OPTIONS" in os.environ:
        return True
    with open(BINARY, "rb") as binary:
        return b"__asan_init" in binary.read()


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
        # Every message must be handled: the frame-rate floor, which drops spawns on a machine busy with other work
        # (as a sanitized build's is), is not what this show measures.
        data.add_to_config("<spawns><minFps>0</minFps></spawns>")
        clock = FrameClock(data["controlerPort"])
        self.addCleanup(clock.close)
        asan = sanitized()
        quarantine = f"{os.environ.get('ASAN_OPTIONS', '')}:quarantine_size_mb={SANITIZED_QUARANTINE_MB}"
        instrument = Instrument(data, environment=dict(ASAN_OPTIONS=quarantine.lstrip(":")) if asan else None)
        self.addCleanup(instrument.kill)
        instrument.wait_ready()
        socket_path = instrument.announcement().socket
        waits = CpuWaits(instrument.process.pid, display_server())  # it waits for the X server at each frame
        self.addCleanup(waits.close)
        with reader(socket_path, 1024, 768) as watcher:
            self.assertTrue(wait_until(lambda: shm_segments_of(instrument.process.pid)), "the reader never came")
            clock.start()
            started = time.monotonic()
            sent, tally, memory = self.play_show(instrument, data["receivePort"], clock)
            played, frames = time.monotonic() - started, clock.frames
            max_gap, max_frame = clock.longest(waits)
            waited = waits.during(clock.gaps[0][0], clock.gaps[-1][1])
            self.assertIsNone(watcher.poll(), "the frame reader was cut off")
        wait_until(lambda: tally.update() == sent, timeout=10)
        memory.find_pool_frames(WARM_UP)
        (warm, warm_shared, warm_private), (end, end_shared, end_private) = memory.after(WARM_UP), memory.last()
        growth, slope = end_private - warm_private, memory.private_trend(WARM_UP)
        print(f"\nsoak {SECONDS:.0f} s played in {played:.0f} s: {sum(sent.values())} messages sent, "
              f"{sum(tally.counts.values())} handled ({sent[RESET[0]]} resets, {sent[PAD[0]]} pads); {frames} frames, "
              f"longest {max_frame * 1000:.1f} ms ({max_gap * 1000:.1f} ms with waits for a CPU, {waited:.1f} s of "
              f"them in all), "
              f"up to {clock.max_balls} balls; resident {warm} kB after {WARM_UP:.0f} s ({warm_shared} kB shared), "
              f"{end} kB at the end ({end_shared} kB shared): private {growth:+d} kB, on a line through every "
              f"second's sample {slope:+.0f} kB an hour{' (AddressSanitizer)' if asan else ''}, besides "
              f"{len(memory.pool_frames)} frame(s) more in the frame pool",
              flush=True)

        self.assertEqual(tally.counts, sent, "messages lost or unanswered")
        self.assertEqual(instrument.stderr_faults(), [])
        self.assertLess(max_frame, MAX_FRAME_GAP, "a frame stalled")
        self.assertGreater(frames, SECONDS * 10)
        if asan:
            self.assertLess(slope * (SECONDS - WARM_UP) / 3600, MAX_GROWTH, "resident memory grows")
        else:
            self.assertLess(growth, MAX_GROWTH, "resident memory grows")
        self.assertLessEqual(end_shared, SHARED_LIMIT)
        self.assertEqual(instrument.stop(), 0, instrument.err.lines)

    def play_show(self, instrument, port, clock):
        """Sends the show, paced by the clock and by the instrument's frames (`clock`); returns what was sent by
        address, the tally and the MemoryLog, whose times are the show's."""
        sent = dict.fromkeys(HANDLED, 0)
        tally = Tally(instrument.out)
        memory = MemoryLog(instrument.process.pid)
        start = time.monotonic()
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as controller:
            for index in range(int(SECONDS * RATE)):
                delay = start + index / RATE - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
                held = time.monotonic()
                while index > clock.frames * PER_FRAME + AHEAD and instrument.process.poll() is None:
                    time.sleep(0.002)  # the instrument draws fewer frames than the show is paced for
                start += time.monotonic() - held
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
