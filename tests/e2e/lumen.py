"""Shared helpers for the end-to-end suites: a fixture data folder, the instrument as a child process with
its console read line by line, liblo's oscdump as a listening peer and oscsend as the controller."""
import os
import queue
import re
import shlex
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time

BINARY = os.environ.get("LUMENOGRAPH", os.path.join(os.path.dirname(__file__), "..", "..", "build", "lumenograph"))
REPO = os.environ.get("LUMEN_REPO", os.path.join(os.path.dirname(__file__), "..", ".."))

CONFIG_TEMPLATE = """<?xml version="1.0"?>
<config>
    <path>images</path>
    <maxCircles>{maxCircles}</maxCircles>
    <maxCircleWidth>20</maxCircleWidth>
    <maxCircleIncrease>30</maxCircleIncrease>
    <minDistToLink>{minDistToLink}</minDistToLink>
    <maxDistToUnlink>{maxDistToUnlink}</maxDistToUnlink>
    <osc>
        <receivePort>{receivePort}</receivePort>
        <sendPort>{sendPort}</sendPort>
        <sendIp>{sendIp}</sendIp>
        <controlerIp>{controlerIp}</controlerIp>
        <controlerPort>{controlerPort}</controlerPort>
    </osc>
    <screen>
        <profondeurZ>{profondeurZ}</profondeurZ>
    </screen>
    <synth>
        <nbSynthsForBalls>{nbSynthsForBalls}</nbSynthsForBalls>
    </synth>
    <textures>
{images}
        <end/>
    </textures>
</config>
"""


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_until(predicate, timeout=10.0, step=0.05):
    """Polls `predicate` until it holds or `timeout` seconds have passed; its last answer."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(step)
    return predicate()


class DataFolder:
    """A temporary data folder with the shipped images and a config.xml on free ports."""

    def __init__(self, images=3, **settings):
        self.path = tempfile.mkdtemp(prefix="lumen-e2e-")
        shutil.copytree(os.path.join(REPO, "data", "images"), os.path.join(self.path, "images"))
        self.settings = dict(receivePort=free_udp_port(), sendPort=free_udp_port(), controlerPort=free_udp_port(),
                             sendIp="127.0.0.1", controlerIp="127.0.0.1",
                             maxCircles=10, minDistToLink=100, maxDistToUnlink=150, profondeurZ=200,
                             nbSynthsForBalls=images)
        self.settings.update(settings)
        self.images = images
        self.write_config()

    def write_config(self, text=None):
        if text is None:
            names = "\n".join(f"        <image>ball{i}.png</image>" for i in range(self.images))
            text = CONFIG_TEMPLATE.format(images=names, **self.settings)
        with open(self.config_path, "w") as out:
            out.write(text)

    @property
    def config_path(self):
        return os.path.join(self.path, "config.xml")

    def __getitem__(self, key):
        return self.settings[key]

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class LineReader:
    """Collects a stream's lines on a thread; waits for a line matching a pattern."""

    def __init__(self, stream):
        self.lines = []
        self._fresh = queue.Queue()
        self._thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self._thread.start()

    def _read(self, stream):
        for raw in iter(stream.readline, b""):
            line = raw.decode("utf-8", "replace").rstrip("\n")
            self.lines.append(line)
            self._fresh.put(line)
        self._fresh.put(None)

    def wait_for(self, pattern, timeout=10.0):
        """The first line from now on matching the regular expression `pattern`; AssertionError on timeout."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError(f"no line matching {pattern!r} within {timeout}s; last lines: {self.lines[-15:]}")
            try:
                line = self._fresh.get(timeout=remaining)
            except queue.Empty:
                continue
            if line is None:
                raise AssertionError(f"stream ended before a line matching {pattern!r}; last lines: {self.lines[-15:]}")
            if regex.search(line):
                return line

    def take(self):
        """Hands over the lines collected so far and forgets them, so that a long run's console does not pile up
        here; wait_for then sees only lines that come later."""
        while True:
            try:
                if self._fresh.get_nowait() is None:
                    self._fresh.put(None)
                    break
            except queue.Empty:
                break
        count = len(self.lines)
        taken = self.lines[:count]
        del self.lines[:count]
        return taken

    def drain(self, settle=0.3, limit=5.0):
        """Waits until no line has come for `settle` seconds (at most `limit` seconds) and forgets what is pending."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            try:
                if self._fresh.get(timeout=settle) is None:
                    return
            except queue.Empty:
                return


class Instrument:
    """The real binary under the current X display."""

    def __init__(self, data, *args, frames=None, fps=60, seed=1, web=False):
        command = [BINARY, "--data", data.path, "--fps", str(fps), "--seed", str(seed)] + ([] if web else ["--no-web"])
        if frames is not None:
            command += ["--frames", str(frames)]
        command += list(args)
        environment = dict(os.environ)
        # Each run publishes its frames in its own data folder unless a test chose a place.
        environment.setdefault("XDG_RUNTIME_DIR", data.path)
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment)
        self.out = LineReader(self.process.stdout)
        self.err = LineReader(self.process.stderr)

    def wait_ready(self, timeout=20):
        self.out.wait_for(r"^END OF INIT$", timeout)

    def wait_exit(self, timeout=30):
        code = self.process.wait(timeout=timeout)
        self._close_streams()
        return code

    def _close_streams(self):
        for reader, stream in ((self.out, self.process.stdout), (self.err, self.process.stderr)):
            reader._thread.join(timeout=5)
            stream.close()

    def stop(self, sig=signal.SIGTERM, timeout=30):
        if self.process.poll() is None:
            self.process.send_signal(sig)
        return self.wait_exit(timeout)

    def kill(self):
        """Ends the run however it stands: SIGTERM first, so the published socket and memory are cleaned up."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
        self.process.wait()
        self._close_streams()


class OscDump:
    """liblo's oscdump listening on a port; messages parsed as (address, types, args)."""

    MESSAGE = re.compile(r"^(?:\S+\s+)?(/\S*) ?(\S*)\s?(.*)$")

    def __init__(self, port):
        self.process = subprocess.Popen(["oscdump", "-L", str(port)], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.reader = LineReader(self.process.stdout)
        time.sleep(0.2)  # oscdump binds right away; give it that moment

    @classmethod
    def parse(cls, line):
        match = cls.MESSAGE.match(line)
        if not match:
            return None
        address, types, rest = match.groups()
        return address, types, shlex.split(rest) if rest else []

    def messages(self):
        parsed = (self.parse(line) for line in list(self.reader.lines))
        return [message for message in parsed if message]

    def wait_for(self, address, timeout=10.0):
        line = self.reader.wait_for(r"(^|\s)" + re.escape(address) + r"(\s|$)", timeout)
        return self.parse(line)

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=5)
        self.reader._thread.join(timeout=5)
        self.process.stdout.close()
        self.process.stderr.close()


def osc_send(port, address, *typed_args):
    """Sends one message with liblo's oscsend: osc_send(8000, "/pad/1", "ff", 0.25, 0.5)."""
    command = ["oscsend", "127.0.0.1", str(port), address]
    if typed_args:
        command += [typed_args[0]] + [str(value) for value in typed_args[1:]]
    subprocess.run(command, check=True, timeout=10)


def _padded(data):
    return data + b"\0" * (4 - len(data) % 4)


def osc_message(address, *args):
    """Encodes one OSC message; floats as f, ints as i, str as s."""
    tags, payload = ",", b""
    for value in args:
        if isinstance(value, float):
            tags, payload = tags + "f", payload + struct.pack(">f", value)
        elif isinstance(value, int):
            tags, payload = tags + "i", payload + struct.pack(">i", value)
        else:
            tags, payload = tags + "s", payload + _padded(value.encode())
    return _padded(address.encode()) + _padded(tags.encode()) + payload


def osc_bundle(*elements):
    """A bundle with the immediate time tag holding the given encoded messages or bundles."""
    body = b"".join(struct.pack(">i", len(element)) + element for element in elements)
    return _padded(b"#bundle") + struct.pack(">II", 0, 1) + body


def send_datagram(port, data):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sender:
        sender.sendto(data, ("127.0.0.1", port))


class FrameClock:
    """Listens where the controller would: each frame's "/infos" arrives as that frame ends, so the gaps between
    them are the instrument's frame times. Notes the longest gap since start() and the most balls on stage."""

    INFOS = re.compile(rb"/infos\x00.*?(\d+) balls @ ", re.S)

    def __init__(self, port):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 22)
        self.socket.bind(("127.0.0.1", port))
        self.socket.settimeout(0.2)
        self.frames, self.max_gap, self.max_balls = 0, 0.0, 0
        self._last = None
        self._running = True
        self._thread = threading.Thread(target=self._listen, daemon=True)
        self._thread.start()

    def start(self):
        self.frames, self.max_gap, self._last = 0, 0.0, None

    def _listen(self):
        while self._running:
            try:
                datagram = self.socket.recv(2048)
            except socket.timeout:
                continue
            infos = self.INFOS.search(datagram)
            if infos:
                self._frame(int(infos.group(1)))

    def _frame(self, balls):
        now = time.monotonic()
        if self._last is not None:
            self.max_gap = max(self.max_gap, now - self._last)
        self._last = now
        self.frames += 1
        self.max_balls = max(self.max_balls, balls)

    def close(self):
        self._running = False
        self._thread.join(timeout=5)
        self.socket.close()
