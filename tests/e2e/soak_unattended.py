"""An installation's day in miniature: the instrument at 60 frames a second under a heavy but legal load (300 balls
with curved links, 10 pages, 3 outputs: SRT, RTP and a video file, a MIDI controller on a JACK server of the test's
own, a low beat at 120 BPM heard from a sound file, a recording of the show) while somebody plays and leaves by
turns, so that the autopilot takes over and hands back every few minutes. For LUMEN_UNATTENDED_SOAK_SECONDS (300 by
default, in `make test`; `make soak` gives it an hour). Nothing may grow: the private resident memory by less than 1
MB an hour on the trend after the warm-up, the open files and the threads not at all; no frame may take over 100 ms
after the warm-up (less what the instrument waited for a CPU, which a loaded machine takes), and the frame rate
holds its median.

More instrument arguments come from LUMEN_SOAK_ARGS (split as a shell would). Run with Debian's /usr/bin/python3,
which has rtmidi."""
import os
import re
import shlex
import shutil
import socket
import statistics
import subprocess
import threading
import time
import unittest

from lumen import CpuWaits, DataFolder, FrameClock, Instrument, osc_message, osc_send, srt_caller, wait_until
from midi import Controller, JackServer, mapping_file
from recorded_frames import recording, scene_events, scratch_folder
from test_record import read_text
from test_soak import MemoryLog
from webpeer import KEY, WebSocketPeer, free_tcp_port

SECONDS = float(os.environ.get("LUMEN_UNATTENDED_SOAK_SECONDS", "300"))
WARM_UP = min(300.0, SECONDS / 5)
# Somebody plays for a while, then leaves it to the autopilot, which takes over after IDLE_SECONDS.
CYCLE = min(240.0, SECONDS / 4)
IDLE_SECONDS = CYCLE / 8
BALLS = 300
PAGES = 10
PADS_A_TICK = 4  # pads sent every 20 ms while fewer than BALLS are on stage
MAX_GROWTH_PER_HOUR = 1024  # kB
MAX_FRAME = 0.100  # seconds
PROGRESS_EVERY = 300  # seconds between lines saying how the soak goes
# The soak's knob: its mapping file has it drive the balls' life speed.
LIFE_SPEED_CC = 1


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Counts:
    """The instrument's open files and threads, once a second."""

    def __init__(self, pid):
        self.pid = pid
        self.samples = []  # (seconds into the show, open files, threads)

    def sample(self, elapsed):
        with open(f"/proc/{self.pid}/status") as status:
            threads = int(re.search(r"^Threads:\s+(\d+)$", status.read(), re.M).group(1))
        self.samples.append((elapsed, len(os.listdir(f"/proc/{self.pid}/fd")), threads))

    def spread(self, since, column):
        """(median of the first minute after `since`, median of the last minute, highest after `since`)."""
        after = [sample[column] for sample in self.samples if sample[0] >= since]
        return statistics.median_low(after[:60]), statistics.median_low(after[-60:]), max(after)


class Pages:
    """Pages connected with the key, each read on a thread of its own as a browser would read it."""

    def __init__(self, port, count):
        self.peers = [WebSocketPeer(port, KEY) for _ in range(count)]
        self.received = [0] * count
        self._running = True
        self._threads = [threading.Thread(target=self._read, args=(i,), daemon=True) for i in range(count)]
        for thread in self._threads:
            thread.start()

    def _read(self, index):
        while self._running:
            try:
                self.peers[index].read_frame()
            except (ConnectionError, OSError):
                return
            self.received[index] += 1

    def close(self):
        self._running = False
        for peer in self.peers:
            peer.close()


@unittest.skipIf("ASAN_OPTIONS" in os.environ, "judged in the normal pass: a sanitizer's memory is its own")
class UnattendedSoakTest(unittest.TestCase):
    def setUp(self):
        self.jack = JackServer()
        self.addCleanup(self.jack.close)
        self.folder = scratch_folder()
        self.addCleanup(shutil.rmtree, self.folder, True)
        # Links within 60 pixels: 300 balls hold about a dozen each.
        self.data = DataFolder(images=3, minDistToLink=60, maxDistToUnlink=90)
        self.addCleanup(self.data.remove)
        self.data.add_to_config(f"<autopilot><idleMinutes>{IDLE_SECONDS / 60:.4f}</idleMinutes></autopilot>"
                                f"<spawns><maxBalls>{BALLS}</maxBalls><minFps>0</minFps></spawns>")

    def start(self):
        piece = os.path.join(self.folder, "piece.lrec")
        with open(piece, "w") as out:
            out.write(recording(read_text(self.data.config_path), 600, scene_events(balls=40, spread=500)))
        srt, rtp, web = free_udp_port(), free_udp_port(), free_tcp_port()
        arguments = ["--headless", "--no-share", "--web-port", str(web), "--web-key", KEY,
                     "--output", f"srt://:{srt}", "--output", f"rtp://127.0.0.1:{rtp}",
                     "--output", os.path.join(self.folder, "show.mkv"),
                     "--record", os.path.join(self.folder, "show.lrec"),
                     "--autopilot", f"{piece},generative",
                     "--audio-in", f"file:{self.beat()}",
                     *mapping_file(self.folder, {"/1/multifader1/1": f"CC {LIFE_SPEED_CC} ch 1"}),
                     *shlex.split(os.environ.get("LUMEN_SOAK_ARGS", ""))]
        instrument = Instrument(self.data, *arguments, web=True)
        self.addCleanup(instrument.kill)
        instrument.wait_ready()
        receiver = srt_caller(srt)
        self.addCleanup(lambda: (receiver.terminate(), receiver.wait(timeout=10)))
        pages = Pages(web, PAGES)
        self.addCleanup(pages.close)
        return instrument, pages

    def beat(self):
        """A sound file as long as the soak and a little more: a low thump every half second, made by sox."""
        thump, beat = os.path.join(self.folder, "thump.wav"), os.path.join(self.folder, "beat.flac")
        for command in (["-n", "-r", "44100", "-c", "1", thump, "synth", "0.1", "sine", "80", "fade", "0", "0.1",
                         "0.08", "pad", "0", "0.4"],
                        [thump, beat, "repeat", str(int(SECONDS * 2) + 120)]):
            subprocess.run(["sox", *command], check=True, capture_output=True, timeout=600)
        return beat

    def test_a_day_unattended_holds_memory_files_threads_and_frame_rate(self):
        controller = Controller("soak-knobs")
        self.addCleanup(controller.close)
        clock = FrameClock(self.data["controlerPort"])
        self.addCleanup(clock.close)
        instrument, pages = self.start()
        port = self.data["receivePort"]
        for slot, speed in ((1, 0.15), (2, 0.35)):
            osc_send(port, "/1/multifader1/1", "f", speed)
            osc_send(port, "/scene/save", "i", slot)
            instrument.out.wait_for(rf"^scene {slot} saved$")
        self.assertTrue(wait_until(lambda: f"MIDI controller: {controller.port}" in " ".join(instrument.out.since(0)),
                                   timeout=20), "the MIDI controller was never picked up")
        pid = instrument.process.pid
        waits = CpuWaits(pid, main_threads_only=True)  # the frame loop's thread
        self.addCleanup(waits.close)
        memory, counts = MemoryLog(pid), Counts(pid)
        clock.start()
        started = time.monotonic()
        self.play(instrument, port, controller, clock, memory, counts, started)
        played = time.monotonic() - started
        warm_gaps = [gap for gap in clock.gaps if gap[0] - clock.gaps[0][0] >= WARM_UP]
        frame_times = [end - start - waits.during(start, end) for start, end in warm_gaps]
        longest = max(frame_times)
        worst = sorted(zip(frame_times, warm_gaps), reverse=True)[:3]
        halves = [statistics.median(half) for half in (frame_times[:len(frame_times) // 2],
                                                       frame_times[len(frame_times) // 2:])]
        memory.find_pool_frames(WARM_UP)
        slope = memory.private_trend(WARM_UP)
        files, threads = counts.spread(WARM_UP, 1), counts.spread(WARM_UP, 2)
        takeovers, handbacks = self.takeovers, self.handbacks
        print(f"\nunattended soak {SECONDS:.0f} s played in {played:.0f} s: {clock.frames} frames, up to "
              f"{clock.max_balls} balls, longest frame after {WARM_UP:.0f} s {longest * 1000:.1f} ms (less CPU waits), "
              f"median frame {halves[0] * 1000:.2f} ms then {halves[1] * 1000:.2f} ms (less CPU waits); private memory "
              f"{slope:+.0f} kB an hour on the trend after the warm-up (resident {memory.after(WARM_UP)[0]} kB then "
              f"{memory.last()[0]} kB, {len(memory.pool_frames)} frame(s) more in the pool); open files "
              f"{files[0]} then {files[1]} (at most {files[2]}), threads {threads[0]} then {threads[1]} (at most "
              f"{threads[2]}); the autopilot took over {takeovers} times and handed back {handbacks} times; "
              f"{self.onsets} onsets heard; pages "
              f"read {min(pages.received)}..{max(pages.received)} updates; longest frames at "
              + ", ".join(f"{start - clock.gaps[0][0]:.0f} s ({seconds * 1000:.0f} ms)" for seconds, (start, _) in worst),
              flush=True)

        self.assertIsNone(instrument.process.poll(), "the instrument ended")
        self.assertGreaterEqual(handbacks, max(1, int(SECONDS / CYCLE) - 1))
        self.assertGreater(self.onsets, SECONDS, "the sound was not heard")  # two beats a second
        self.assertLess(slope, MAX_GROWTH_PER_HOUR, "private memory grows")
        self.assertEqual(files[0], files[1], "open files grow")
        self.assertEqual(threads[0], threads[1], "threads grow")
        self.assertLess(longest, MAX_FRAME, "a frame stalled")
        self.assertLess(halves[1], 1.1 * halves[0], "the frame rate falls")
        self.assertGreater(min(pages.received), SECONDS, "a page stopped hearing")
        self.assertEqual(instrument.stop(), 0, instrument.err.lines)

    def play(self, instrument, port, controller, clock, memory, counts, started):
        """Plays for the first half of each cycle (pads up to the ball count, faders, the MIDI knob) and leaves
        the stage to the autopilot for the second; samples memory, files and threads once a second."""
        index, next_sample = 0, 0.0
        self.takeovers = self.handbacks = self.onsets = 0
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sender:
            while (elapsed := time.monotonic() - started) < SECONDS:
                if elapsed >= next_sample:
                    self.assertIsNone(instrument.process.poll(), "the instrument ended")
                    memory.sample(elapsed)
                    counts.sample(elapsed)
                    if next_sample % PROGRESS_EVERY == 0:
                        print(f"\n{elapsed:.0f} s: {clock.frames} frames, longest gap {clock.max_gap * 1000:.0f} ms, "
                              f"{clock.balls} balls, resident {memory.last()[0]} kB, files {counts.samples[-1][1]}, "
                              f"threads {counts.samples[-1][2]}", flush=True)
                    for line in instrument.out.take():  # its lines are not kept for an hour
                        self.takeovers += line == "autopilot plays generative" or line == "autopilot plays piece.lrec"
                        self.handbacks += line == "autopilot hands back"
                        self.onsets += line.startswith("audio onset at ")
                    next_sample += 1
                if elapsed % CYCLE < CYCLE / 2:
                    for pad in range(PADS_A_TICK if clock.balls < BALLS else 0):
                        k = index * PADS_A_TICK + pad  # a new place each time: one place twice spawns nothing
                        x, y = 0.1 + 0.8 * (k * 0.618034 % 1), 0.1 + 0.8 * (k * 0.414214 % 1)
                        sender.sendto(osc_message("/pad/1", y, x), ("127.0.0.1", port))
                    sender.sendto(osc_message("/1/ringFader/1", index * 0.137 % 0.5), ("127.0.0.1", port))
                    if index % 10 == 0:
                        controller.cc(LIFE_SPEED_CC, index % 128)
                    index += 1
                time.sleep(0.02)


if __name__ == "__main__":
    unittest.main()
