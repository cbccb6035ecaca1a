"""Start-up, setup-file report, command line and clean ends of the real binary."""
import os
import signal
import subprocess
import unittest

from lumen import BINARY, DataFolder, Instrument, osc_send

STARS = "*" * 65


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
        cases = {
            "missing": (None, "no config.xml file, default receive port : 8000"),
            "malformed": ("<config><osc></config>", r"^cannot read .*config.xml: .*default receive port : 8000$"),
            "comment before root": ("<!-- hi --><config/>", r"^cannot read .*root element.*8000$"),
        }
        for name, (text, expected) in cases.items():
            with self.subTest(name):
                if text is None:
                    os.remove(self.data.config_path)
                else:
                    self.data.write_config(text)
                lines = self.run_frames()
                self.assertIn("END OF INIT", lines)
                self.assertRegex("\n".join(lines), "(?m)" + (expected if text else "^" + expected + "$"))
                self.assertNotIn("XML files read, objects created", lines)

    def test_command_line(self):
        usage = subprocess.run([BINARY, "--bogus"], capture_output=True, text=True, timeout=10)
        self.assertEqual(usage.returncode, 2)
        self.assertIn("usage: lumenograph", usage.stderr)
        helped = subprocess.run([BINARY, "--help"], capture_output=True, text=True, timeout=10)
        self.assertEqual(helped.returncode, 0)
        self.assertIn("--frames N", helped.stdout)

    def test_signals_end_the_run_cleanly(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(sig=sig.name):
                instrument = Instrument(self.data)
                self.addCleanup(instrument.kill)
                instrument.wait_ready()
                osc_send(self.data["receivePort"], "/foo", "f", 0.5)
                instrument.out.wait_for(r"^I don't know this message :/foo : 0.5$")
                self.assertEqual(instrument.stop(sig), 0, instrument.err.lines)


if __name__ == "__main__":
    unittest.main()
