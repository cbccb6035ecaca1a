"""Start-up, setup-file report, the shipped settings, command line and clean ends of the real binary."""
import contextlib
import os
import re
import signal
import subprocess
import types
import unittest
from xml.etree import ElementTree

from frames import reader, shm_segments_of
from lumen import (BINARY, DEFAULT_PORT, REPO, DataFolder, Instrument, osc_send, press, running, skip_or_fail,
                   udp_port_is_free, wait_until)

STARS = "*" * 65


def require_default_port():
    """The instrument listens on port 8000 here, and a run that cannot have its port ends at once."""
    if not udp_port_is_free(DEFAULT_PORT):
        skip_or_fail(f"UDP port {DEFAULT_PORT} is taken by another program; the instrument listens on it here")


class StartupTest(unittest.TestCase):
    def setUp(self):
        self.data = DataFolder(images=3)
        self.addCleanup(self.data.remove)

    def run_frames(self, frames=3):
        instrument = Instrument(self.data, frames=frames)
        self.addCleanup(instrument.kill)
        self.assertEqual(instrument.wait_exit(), 0, instrument.err.lines)
        return instrument.out.lines

    def test_console_reports_the_setup_file_line_by_line(self):
        d = self.data
        expected = [
            "***********************Lumenograph******************************",
            "config.xml found", STARS, "",
            "path to Images :images",
            f"receivePort :{d['receivePort']}", f"sendPort :{d['sendPort']}",
            "sendAddress :127.0.0.1", "oscControlerIP :127.0.0.1", f"oscControlerPort :{d['controlerPort']}",
            "profZ :200", "nbSynthsForBalls :3",
            "NB textures : 3", "texture[0]ball0.png", "texture[1]ball1.png", "texture[2]ball2.png",
            "", STARS, "XML files read, objects created",
            "END OF INIT",
        ]
        self.assertEqual(self.run_frames()[:len(expected)], expected)

    def test_missing_or_broken_setup_file_falls_back_to_port_8000(self):
        require_default_port()
        path = re.escape(self.data.config_path)
        cannot_read = rf"\[error\] config.xml: cannot read {path}: .*, listening on the default port 8000$"
        cases = {  # the file's text, its report on standard output, its line on standard error
            "missing": (None, ["no config.xml file, default receive port : 8000"],
                        rf"\[warning\] config.xml: no file {path}, listening on the default port 8000$"),
            "malformed": ("<config><osc></config>", ["config.xml found", STARS, ""], cannot_read),
            "comment before root": ("<!-- hi --><config/>", ["config.xml found", STARS, ""],
                                    cannot_read.replace(": .*,", ": the root element .*,")),
        }
        for name, (text, report, line) in cases.items():
            with self.subTest(name):
                if text is None:
                    os.remove(self.data.config_path)
                else:
                    self.data.write_config(text)
                instrument = Instrument(self.data, frames=3)
                self.addCleanup(instrument.kill)
                self.assertEqual(instrument.wait_exit(), 0, instrument.err.lines)
                self.assertEqual(instrument.out.lines[1:len(report) + 2], report + ["END OF INIT"])
                instrument.err.wait_for("^" + line, after=0)  # beside the peers' complaints: no address, port 0

    def test_a_misspelled_receive_port_is_named_and_the_default_port_listened_on(self):
        require_default_port()
        with open(self.data.config_path) as config:
            self.data.write_config(config.read().replace("receivePort>", "recievePort>"))
        with running(self.data, "--no-share") as instrument:
            self.assertIn("receivePort :0", instrument.out.lines)
            osc_send(DEFAULT_PORT, "/1/multifader1/2", "f", 0.5)
            instrument.out.wait_for(r"^noiseFactor :100$")
            self.assertEqual(instrument.stderr_faults(
                re.escape("[warning] config.xml: osc/receivePort is missing, using 8000") + "$"), [])

    def test_command_line(self):
        usage = subprocess.run([BINARY, "--bogus"], capture_output=True, text=True, timeout=10)
        self.assertEqual(usage.returncode, 2)
        self.assertIn("usage: lumenograph", usage.stderr)
        helped = subprocess.run([BINARY, "--help"], capture_output=True, text=True, timeout=10)
        self.assertEqual(helped.returncode, 0)
        self.assertIn("--frames N", helped.stdout)
        # The usage line names every option, and each has a line of its own below it.
        options = re.findall(r"\[(--[a-z-]+)", helped.stdout.splitlines()[0])
        described = [line.split()[0] for line in helped.stdout.splitlines()[1:]]
        self.assertEqual(described, options)

    def test_a_data_folder_that_does_not_exist_ends_the_run_before_it_starts(self):
        missing = os.path.join(self.data.path, "no-such-folder")
        result = subprocess.run([BINARY, "--data", missing, "--frames", "3"], capture_output=True, text=True,
                                timeout=30)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (2, "", f"no data folder at {missing}\n"))


class ShippedSettingsTest(unittest.TestCase):
    """The shipped data/config.xml, as the instrument reads it, says what the README says of it."""

    NUMBERS = {"eight": 8, "nine": 9, "ten": 10, "eleven": 11, "twelve": 12}

    def readme_says(self, pattern):
        with open(os.path.join(REPO, "README.md")) as readme:
            text = " ".join(readme.read().split())
        found = re.search(pattern, text)
        self.assertIsNotNone(found, f"the README no longer says {pattern!r}")
        return found.groups()

    def test_shipped_settings_are_those_the_readme_gives(self):
        require_default_port()
        (port,) = self.readme_says(r"The shipped file listens on port (\d+),")
        controller = self.readme_says(r"sends the controller feedback to ([\d.]+):(\d+)")
        engine = self.readme_says(r"the sound-engine messages to ([\d.]+):(\d+)")
        (count,) = self.readme_says(r"names the (\w+) images in `data/images`")
        self.readme_says(r"(the shipped file uses `<end/>`)")
        shipped = os.path.join(REPO, "data")
        instrument = Instrument(types.SimpleNamespace(path=shipped), "--no-share", frames=2)
        self.addCleanup(instrument.kill)
        self.assertEqual(instrument.wait_exit(), 0, instrument.err.lines)
        console = instrument.out.lines
        for line in (f"receivePort :{port}", f"sendAddress :{engine[0]}", f"sendPort :{engine[1]}",
                     f"oscControlerIP :{controller[0]}", f"oscControlerPort :{controller[1]}",
                     f"NB textures : {self.NUMBERS[count]}", "XML files read, objects created"):
            self.assertIn(line, console)
        named = [line.split("]", 1)[1] for line in console if re.match(r"^texture\[\d+\]", line)]
        self.assertEqual(sorted(named), sorted(os.listdir(os.path.join(shipped, "images"))))
        textures = ElementTree.parse(os.path.join(shipped, "config.xml")).getroot().find("textures")
        self.assertEqual([element.tag for element in textures], ["image"] * len(named) + ["end"])


class EndingsTest(unittest.TestCase):
    """However the run ends, it exits with 0 and leaves neither its socket nor its caps file nor its shared
    memory behind, with or without a frame reader attached."""

    def setUp(self):
        self.data = DataFolder(images=1)
        self.addCleanup(self.data.remove)

    def test_every_ending_is_clean_with_and_without_a_reader(self):
        endings = {
            "SIGINT": lambda instrument: instrument.process.send_signal(signal.SIGINT),
            "SIGTERM": lambda instrument: instrument.process.send_signal(signal.SIGTERM),
            "Escape": lambda instrument: press(instrument, "Escape", 27),
            "--frames": lambda instrument: None,  # the run ends by itself
        }
        for ending, end in endings.items():
            for attached in (False, True):
                with self.subTest(ending, reader=attached):
                    # Enough frames for a reader to come, when the run ends by itself.
                    frames = (300 if attached else 30) if ending == "--frames" else None
                    instrument = Instrument(self.data, frames=frames)
                    self.addCleanup(instrument.kill)
                    instrument.wait_ready()
                    socket_path = instrument.announcement().socket
                    pid = instrument.process.pid
                    with contextlib.ExitStack() as stack:
                        if attached:
                            watcher = stack.enter_context(reader(socket_path, 1024, 768))
                            self.assertTrue(wait_until(lambda: shm_segments_of(pid)), "no reader came")
                        end(instrument)
                        self.assertEqual(instrument.wait_exit(timeout=60), 0, instrument.err.lines)
                        if attached:
                            watcher.wait(timeout=10)  # told of the end, the reader leaves
                    self.assertEqual(os.listdir(os.path.dirname(socket_path)), [])
                    self.assertEqual(shm_segments_of(pid), [])
                    self.assertEqual(instrument.stderr_faults(), [])


if __name__ == "__main__":
    unittest.main()
