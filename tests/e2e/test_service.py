"""The instrument as a service manager runs it, without the manager: the test is the other end of NOTIFY_SOCKET
(READY=1 after the first frame, WATCHDOG=1 at the interval WATCHDOG_USEC asks, nothing from a stopped frame loop)
and of JOURNAL_STREAM (the priority of each log line on standard error)."""
import os
import re
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

from lumen import BINARY, DataFolder, Instrument, wait_until

# Runs the instrument under its own process id as WATCHDOG_PID, as the manager sets it for the service it starts.
AS_WATCHED = ("sh", "-c", 'WATCHDOG_PID=$$ exec "$0" "$@"')


class NotifySocket:
    """A datagram socket of the test's own where the instrument's notifications arrive, each with its time."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="lumen-notify-")
        self.path = os.path.join(self.folder, "notify")
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.socket.bind(self.path)
        self.socket.settimeout(0.2)
        self.received = []  # (monotonic time, text)
        self._open = True
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        while self._open:
            try:
                data = self.socket.recv(4096)
            except socket.timeout:
                continue
            except OSError:
                return
            self.received.append((time.monotonic(), data.decode()))

    def texts(self):
        return [text for _, text in self.received]

    def times(self, text, since=0.0):
        return [when for when, each in self.received if each == text and when >= since]

    def close(self):
        self._open = False
        self._thread.join(timeout=5)
        self.socket.close()
        os.remove(self.path)
        os.rmdir(self.folder)


class WatchdogProtocolTest(unittest.TestCase):
    def setUp(self):
        self.data = DataFolder()
        self.addCleanup(self.data.remove)
        self.notify = NotifySocket()
        self.addCleanup(self.notify.close)

    def start(self, *args, prefix=AS_WATCHED, manager=True, **variables):
        if manager:
            variables["NOTIFY_SOCKET"] = self.notify.path
        instrument = Instrument(self.data, "--headless", *args, prefix=prefix, environment=variables)
        self.addCleanup(instrument.kill)
        return instrument

    def test_ready_once_then_pings_at_the_interval_and_none_while_the_frame_loop_is_stopped(self):
        interval = 1.0  # WATCHDOG_USEC of 2 s: a ping each second, half the deadline as systemd advises
        instrument = self.start(WATCHDOG_USEC="2000000")
        instrument.wait_ready()
        self.assertTrue(wait_until(lambda: len(self.notify.times("WATCHDOG=1")) >= 5, timeout=30),
                        self.notify.texts())
        pings = self.notify.times("WATCHDOG=1")
        gaps = [later - earlier for earlier, later in zip(pings, pings[1:])]
        self.assertTrue(all(interval * 0.9 <= gap < 2 * interval for gap in gaps), gaps)
        self.assertEqual(self.notify.texts().count("READY=1"), 1)
        self.assertEqual(self.notify.texts()[0], "READY=1")

        instrument.process.send_signal(signal.SIGSTOP)
        stopped = time.monotonic()
        time.sleep(0.1)  # a ping already on its way when the signal came
        settled = time.monotonic()
        time.sleep(3 * interval)
        self.assertEqual(self.notify.times("WATCHDOG=1", since=settled), [])
        instrument.process.send_signal(signal.SIGCONT)
        resumed = time.monotonic()
        self.assertTrue(wait_until(lambda: self.notify.times("WATCHDOG=1", since=resumed), timeout=2 * interval + 3),
                        f"no ping since SIGCONT; stopped at {stopped}")
        self.assertEqual(self.notify.texts().count("READY=1"), 1)
        self.assertEqual(instrument.stop(), 0)
        self.assertEqual(instrument.stderr_faults(), [])

    def test_what_is_sent_for_each_environment(self):
        """(frames, prefix, variables, what arrives): READY=1 only once a frame is drawn, pings only for the process
        WATCHDOG_PID names, nothing without NOTIFY_SOCKET."""
        cases = (
            ("no frame drawn", 0, AS_WATCHED, True, {"WATCHDOG_USEC": "200000"}, set()),
            ("one frame", 1, AS_WATCHED, True, {"WATCHDOG_USEC": "200000"}, {"READY=1"}),
            ("another process's watchdog", 90, (), True, {"WATCHDOG_USEC": "200000", "WATCHDOG_PID": "1"},
             {"READY=1"}),
            ("no watchdog asked", 90, AS_WATCHED, True, {}, {"READY=1"}),
            ("no manager", 90, AS_WATCHED, False, {"WATCHDOG_USEC": "200000"}, set()),
        )
        for name, frames, prefix, manager, variables, expected in cases:
            with self.subTest(name):
                self.notify.received.clear()
                instrument = self.start("--frames", str(frames), prefix=prefix, manager=manager, **variables)
                self.assertEqual(instrument.wait_exit(timeout=60), 0, instrument.err.since(0))
                time.sleep(0.5)  # the last datagram read
                self.assertEqual(set(self.notify.texts()), expected)
                self.assertLessEqual(self.notify.texts().count("READY=1"), 1)
                self.assertEqual(instrument.stderr_faults(), [])
        # 90 frames at 60 fps are 1.5 s: with the watchdog on, pings would have come.
        instrument = self.start("--frames", "90", WATCHDOG_USEC="200000")
        self.assertEqual(instrument.wait_exit(timeout=60), 0)
        time.sleep(0.5)
        self.assertGreaterEqual(self.notify.texts().count("WATCHDOG=1"), 2, self.notify.texts())


class JournalPriorityTest(unittest.TestCase):
    """A run with a setting missing from config.xml (a warning) whose control port is taken (an error): its
    standard error as a plain pipe, then as the journal's stream."""

    def setUp(self):
        self.data = DataFolder(images=1)
        self.addCleanup(self.data.remove)
        with open(self.data.config_path) as config:
            self.data.write_config(re.sub(r"<maxCircleIncrease>\d+</maxCircleIncrease>", "", config.read()))
        taken = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(taken.close)
        taken.bind(("", self.data["receivePort"]))

    def run_with_stderr(self, journal):
        data = self.data
        read_end, write_end = os.pipe()
        stream = os.fstat(write_end)
        variables = dict(os.environ, XDG_RUNTIME_DIR=data.path, XDG_CONFIG_HOME=os.path.join(data.path, "config"))
        # The journal's stream, or another one: standard error redirected away from the journal by the service.
        variables["JOURNAL_STREAM"] = f"{stream.st_dev}:{stream.st_ino}" if journal else f"{stream.st_dev}:1"
        command = [BINARY, "--data", data.path, "--headless", "--seed", "1", "--frames", "30", "--no-web",
                   "--no-announce"]
        with os.fdopen(read_end, "rb") as errors:
            process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=write_end, env=variables)
            os.close(write_end)
            out, _ = process.communicate(timeout=60)
            err = errors.read().decode()
        self.assertEqual(process.returncode, 1, err)
        return out.decode(), err.splitlines()

    def test_log_lines_carry_their_priority_only_for_the_journal(self):
        plain_out, plain = self.run_with_stderr(journal=False)
        journal_out, journal = self.run_with_stderr(journal=True)
        self.assertEqual(journal_out, plain_out)
        self.assertFalse([line for line in journal_out.splitlines() if re.match(r"<\d>", line)])
        self.assertFalse([line for line in plain if re.match(r"<\d>", line)], plain)
        for level, priority in (("warning", "<4>"), ("error", "<3>")):
            with self.subTest(level):
                marked = [line for line in plain if line.startswith(f"[{level}] ")]
                self.assertTrue(marked, plain)
                self.assertEqual([line for line in journal if line.startswith(f"{priority}[{level}] ")],
                                 [priority + line for line in marked])
        self.assertFalse([line for line in journal if line.startswith("[")], journal)


if __name__ == "__main__":
    unittest.main()
