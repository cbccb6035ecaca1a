"""Every command the README shows, run as written: a documented example must never again silently do nothing.

The commands are read from the README itself (its `sh` blocks, and the inline commands of the tools a reader
types), so a command added there without a check here fails the first test."""
import os
import re
import shlex
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest

from lumen import (REPO, DEFAULT_PORT, LineReader, enter_network_namespace, skip_or_fail, udp_port_is_free,
                   wait_until)
from test_install import README_PACKAGE_COMMANDS
from test_outputs import README_INSTRUMENT, README_RTP_RECEIVER, README_SHARE_SINK, README_SRT_RECEIVER, README_V4L2

TOOLS = ("make", "gst-launch-1.0", "pd", "oscsend", "oscdump", "build/lumenograph")


def setUpModule():
    """The instrument that `make run` starts and the sound engine's `abl_link~` join the Ableton Link
    session of the network they run on: the suite keeps them in a network namespace of its own."""
    enter_network_namespace()


def readme_commands():
    """The README's commands, in order: each line of its `sh` blocks (comments dropped) and each inline command
    of the tools a reader types."""
    with open(os.path.join(REPO, "README.md")) as readme:
        text = readme.read()
    commands = []
    for block in re.findall(r"^```sh\n(.*?)^```", text, re.S | re.M):
        commands += [line.split("  #")[0].strip() for line in block.splitlines() if line.strip()]
    for inline in re.findall(r"`([^`\n]+)`", text):
        if inline.split()[0] in TOOLS and " " in inline and inline not in commands:
            commands.append(inline)
    return commands


# How each command is checked: by a test of this suite, by another suite, or by CI itself.
CHECKED_ELSEWHERE = {
    "make test": "CI runs it (.ci/run)",
    "make check": "its tests are the first pass of make test, which CI runs",
    'pd -nogui -nosound -send "lumen-record take.wav 20" examples/sound-engine.pd': "test_sound_engine",
    README_INSTRUMENT: "test_outputs",
    README_SRT_RECEIVER: "test_outputs",
    README_RTP_RECEIVER: "test_outputs",
    README_SHARE_SINK: "test_outputs",
    README_V4L2: "test_outputs (its pipeline, and its line without the v4l2loopback module)",
    "build/lumenograph --list-midi": "midi_controllers (with a controller on a JACK server of its own)",
    **{command: "test_install (the package's round trip through apt)" for command in README_PACKAGE_COMMANDS},
    "make soak": "the suite it runs (soak_unattended) runs for five minutes in make test",
}
LIVE_VIEW = "gst-launch-1.0 shmsrc socket-path=/tmp/lumenograph-0/Lumenograph is-live=true ! "
SAVE_FRAME = "gst-launch-1.0 shmsrc socket-path=/tmp/lumenograph-0/Lumenograph is-live=true num-buffers=1 "
RECORD = "build/lumenograph --data data --record show.lrec"
REPLAY = "build/lumenograph --data data --replay show.lrec --headless"
RENDER = "build/lumenograph --data data --replay show.lrec --render show.mp4"
RENDER_SPLIT = "scripts/render-split "
AUDIO_IN = "build/lumenograph --data data --audio-in file:take.wav"
LOOP = "build/lumenograph --data data --replay show.lrec --loop --headless"
AUTOPILOT = "build/lumenograph --data data --autopilot show.lrec,generative"
CHECKED_HERE = (
    "make run",
    "make bench",
    LIVE_VIEW,
    SAVE_FRAME,
    "oscdump 9000",
    "oscsend localhost 8000 /pad/2 ff 0.5 0.5",
    "oscsend localhost 8000 /scene/",
    "pd -nogui examples/sound-engine.pd",
    'pd -nogui -send "lumen-port 9100" examples/sound-engine.pd',
    RECORD,
    REPLAY,
    RENDER,
    RENDER_SPLIT,
    AUDIO_IN,
    LOOP,
    AUTOPILOT,
)


def command_like(start):
    found = [command for command in readme_commands() if command.startswith(start)]
    assert len(found) == 1, f"the README has {len(found)} commands starting {start!r}"
    return found[0]


class Started:
    """A documented command running in its own process group, its output read line by line."""

    def __init__(self, command, cwd=REPO, environment=None):
        self.process = subprocess.Popen(shlex.split(command), cwd=cwd, env=environment, start_new_session=True,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.out = LineReader(self.process.stdout)

    def stop(self, program=None):
        """Ends the command with SIGTERM: the whole group, or only the process named `program` in it (make then
        exits with that program's status)."""
        if self.process.poll() is None:
            if program:
                found = subprocess.run(["pgrep", "-g", str(self.process.pid), "-x", program], capture_output=True,
                                       text=True).stdout.split()
                for pid in found:
                    os.kill(int(pid), signal.SIGTERM)
            else:
                os.killpg(self.process.pid, signal.SIGTERM)
        try:
            return self.process.wait(timeout=30)
        finally:
            self.process.stdout.close()


def png_size(path):
    with open(path, "rb") as png:
        header = png.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
    return struct.unpack(">II", header[16:24])


@unittest.skipIf(os.environ.get("ASAN_OPTIONS"), "the README's commands run the normal build; once is enough")
class ReadmeCommandsTest(unittest.TestCase):
    def test_every_command_is_checked(self):
        unchecked = [command for command in readme_commands()
                     if command not in CHECKED_ELSEWHERE and not any(command.startswith(start) for start in CHECKED_HERE)]
        self.assertEqual(unchecked, [], "no test runs these commands of the README")

    def test_the_instrument_as_make_run_starts_it_with_its_documented_peers(self):
        """`make run` with the shipped data: the frame commands read its frames, oscsend plays it, and oscdump
        and the Pure Data engine hear it on the shipped ports."""
        if os.geteuid() != 0:
            skip_or_fail("the README's frame commands name the socket of user 0 (root)")
        for port in (DEFAULT_PORT, 9000):
            if not udp_port_is_free(port):
                skip_or_fail(f"UDP port {port}, which the shipped config.xml names, is taken")
        environment = {key: value for key, value in os.environ.items() if key != "XDG_RUNTIME_DIR"}
        instrument = Started(command_like("make run"), environment=environment)
        self.addCleanup(instrument.stop)
        instrument.out.wait_for(r"^END OF INIT$", timeout=300)
        instrument.out.wait_for(r"^frames published at /tmp/lumenograph-0/Lumenograph ", timeout=30)

        with tempfile.TemporaryDirectory() as folder:
            save = Started(command_like(SAVE_FRAME), cwd=folder)
            self.assertEqual(save.process.wait(timeout=60), 0, save.out.lines)
            self.assertEqual(png_size(os.path.join(folder, "frame.png")), (1024, 768))

        live = Started(command_like(LIVE_VIEW))
        time.sleep(3)
        self.assertIsNone(live.process.poll(), f"the live view ended: {live.out.lines}")
        self.assertEqual(live.stop(), 0 if live.process.returncode is None else live.process.returncode)
        self.assertFalse([line for line in live.out.lines if line.startswith("ERROR")], live.out.lines)

        engine = Started(command_like("oscdump 9000"))
        self.addCleanup(engine.stop)
        self.assertTrue(wait_until(lambda: any("/BallGeneral" in line for line in engine.out.lines), 20),
                        engine.out.lines[-5:])
        mark = instrument.out.mark()
        controller = Started(command_like("oscsend localhost 8000 /pad/2 ff 0.5 0.5"))
        self.assertEqual(controller.process.wait(timeout=10), 0, controller.out.lines)
        instrument.out.wait_for(r"^newBall \d+ : \[512,384,-?\d+\] synth :\d+$", after=mark)
        engine.stop()
        self.assert_scene_commands_act(instrument)

        pd = Started(command_like("pd -nogui examples/sound-engine.pd"))
        self.addCleanup(pd.stop)
        pd.out.wait_for(r"sound-engine: BallGeneral", timeout=30)
        self.assertEqual(instrument.stop("lumenograph"), 0, instrument.out.lines[-10:])

    def assert_scene_commands_act(self, instrument):
        """The Scenes section's commands, on the shipped data folder: its scenes.json is put back as it was."""
        scenes = os.path.join(REPO, "data", "scenes.json")
        if os.path.exists(scenes):
            kept = tempfile.NamedTemporaryFile(delete=False)
            kept.close()
            shutil.copy(scenes, kept.name)
            self.addCleanup(shutil.move, kept.name, scenes)
        else:
            self.addCleanup(lambda: os.path.exists(scenes) and os.remove(scenes))
        for start, line in (("oscsend localhost 8000 /scene/save", r"^scene 3 saved$"),
                            ("oscsend localhost 8000 /scene/morph", r"^morph to scene 3 over 2.5 s$")):
            mark = instrument.out.mark()
            subprocess.run(shlex.split(command_like(start)), check=True, timeout=10)
            instrument.out.wait_for(line, after=mark)

    def test_make_run_without_a_display_runs_headless(self):
        if not udp_port_is_free(DEFAULT_PORT):
            skip_or_fail(f"UDP port {DEFAULT_PORT}, which the shipped config.xml names, is taken")
        environment = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
        instrument = Started(command_like("make run"), environment=environment)
        self.addCleanup(instrument.stop)
        instrument.out.wait_for(r"^no display found: running the instrument headless", timeout=300)
        instrument.out.wait_for(r"^END OF INIT$", timeout=60)
        instrument.out.wait_for(r"^frames published at ", timeout=30)
        self.assertEqual(instrument.stop("lumenograph"), 0, instrument.out.lines[-10:])

    def test_a_performance_recorded_replayed_and_rendered_as_the_readme_shows(self):
        """The four commands in a folder of their own, holding the build, the scripts and the shipped data."""
        for port in (DEFAULT_PORT, 9000):
            if not udp_port_is_free(port):
                skip_or_fail(f"UDP port {port}, which the shipped config.xml names, is taken")
        folder = tempfile.mkdtemp(prefix="lumen-readme-")
        self.addCleanup(shutil.rmtree, folder, True)
        for name in ("build", "data", "scripts"):
            os.symlink(os.path.join(REPO, name), os.path.join(folder, name))

        recording = Started(command_like(RECORD), cwd=folder)
        self.addCleanup(recording.stop)
        recording.out.wait_for(r"^END OF INIT$", timeout=60)
        mark = recording.out.mark()
        subprocess.run(shlex.split(command_like("oscsend localhost 8000 /pad/2 ff 0.5 0.5")), check=True, timeout=10)
        recording.out.wait_for(r"^newBall \d+ : \[512,384,", after=mark)
        time.sleep(1)  # a second of the ball on stage: Debian's H.264 decoder cannot play a file of one frame
        self.assertEqual(recording.stop(), 0, recording.out.lines[-10:])

        replay = Started(command_like(REPLAY), cwd=folder)
        self.assertEqual(replay.process.wait(timeout=120), 0, replay.out.lines[-10:])
        replay.stop()
        self.assertTrue(any(line.startswith("newBall ") for line in replay.out.lines), replay.out.lines[-10:])

        render = Started(command_like(RENDER), cwd=folder)
        self.assertEqual(render.process.wait(timeout=300), 0, render.out.lines[-10:])
        render.stop()
        report = subprocess.run(["gst-discoverer-1.0", os.path.join(folder, "show.mp4")], capture_output=True,
                                text=True, timeout=60).stdout
        self.assertIn("Width: 1024", report, render.out.lines[-5:])
        self.assertIn("Frame rate: 60/1", report)

        split = Started(command_like(RENDER_SPLIT), cwd=folder)
        self.assertEqual(split.process.wait(timeout=600), 0, split.out.lines[-10:])
        split.stop()
        joined = subprocess.run(["gst-discoverer-1.0", os.path.join(folder, "show-split.mp4")], capture_output=True,
                                text=True, timeout=60).stdout
        duration = re.search(r"Duration: (\S+)", report)[1]
        self.assertIn(f"Duration: {duration}", joined, split.out.lines[-5:])

        looped = Started(command_like(LOOP), cwd=folder)
        for _ in range(2):
            looped.out.wait_for(r"^replay starts over$", timeout=120)
        self.assertEqual(looped.stop(), 0, looped.out.lines[-10:])

        unattended = Started(command_like(AUTOPILOT), cwd=folder)
        unattended.out.wait_for(r"^autopilot: plays show\.lrec, then generative, after 5 minutes with nobody playing$",
                                timeout=60)
        self.assertEqual(unattended.stop(), 0, unattended.out.lines[-10:])

    def test_the_instrument_listens_to_a_file_with_the_default_table(self):
        """A take of clicks made with sox in a folder holding the build and the shipped data."""
        if not udp_port_is_free(DEFAULT_PORT):
            skip_or_fail(f"UDP port {DEFAULT_PORT}, which the shipped config.xml names, is taken")
        folder = tempfile.mkdtemp(prefix="lumen-readme-")
        self.addCleanup(shutil.rmtree, folder, True)
        for name in ("build", "data"):
            os.symlink(os.path.join(REPO, name), os.path.join(folder, name))
        subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", os.path.join(folder, "take.wav"), "synth", "0.03",
                        "sine", "1000", "fade", "h", "0.002", "0.03", "0.025", "pad", "1", "0.47", "repeat", "3"],
                       check=True, timeout=30)
        listening = Started(command_like(AUDIO_IN), cwd=folder)
        self.addCleanup(listening.stop)
        listening.out.wait_for(r"^modulation: 3 rows from the defaults$", timeout=60)
        listening.out.wait_for(r"^audio onset at 0\.99\d s$", timeout=30)  # the first click, 1 s in
        self.assertEqual(listening.stop(), 0, listening.out.lines[-10:])

    def test_make_bench_runs_the_benchmarks(self):
        """One quick benchmark, chosen through Google Benchmark's own environment variables."""
        environment = dict(os.environ, BENCHMARK_FILTER="BM_SpawnWithLoadedImage", BENCHMARK_MIN_TIME="0.01")
        bench = Started(command_like("make bench"), environment=environment)
        self.assertEqual(bench.process.wait(timeout=600), 0, bench.out.lines[-20:])
        bench.stop()
        self.assertTrue(any(line.startswith("BM_SpawnWithLoadedImage") for line in bench.out.lines), bench.out.lines)

    def test_the_engine_listens_where_lumen_port_says(self):
        if not udp_port_is_free(9100):
            skip_or_fail("UDP port 9100, which the README names, is taken")
        pd = Started(command_like('pd -nogui -send "lumen-port 9100" examples/sound-engine.pd'))
        self.addCleanup(pd.stop)

        def heard():
            subprocess.run(["oscsend", "localhost", "9100", "/BallGeneral", "ffff", "2", "1", "0", "0"], check=True)
            return any("sound-engine: BallGeneral 2 1 0 0" in line for line in pd.out.lines)

        self.assertTrue(wait_until(heard, timeout=30, step=0.5), pd.out.lines[-10:])


if __name__ == "__main__":
    unittest.main()
