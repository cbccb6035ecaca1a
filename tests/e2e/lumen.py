"""Shared helpers for the end-to-end suites: a fixture data folder, the instrument as a child process with
its console read line by line, its window driven through xdotool, liblo's oscdump as a listening peer and
oscsend as the controller."""
import bisect
import contextlib
import ctypes
import functools
import os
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
import typing
import unittest

BINARY = os.environ.get("LUMENOGRAPH", os.path.join(os.path.dirname(__file__), "..", "..", "build", "lumenograph"))
REPO = os.environ.get("LUMEN_REPO", os.path.join(os.path.dirname(__file__), "..", ".."))
# Set by `make test`: a test that cannot run here (no display, a tool missing, a port taken) fails instead of
# being skipped, so that a run that checked nothing cannot pass for one that checked everything.
REQUIRE_DISPLAY = os.environ.get("LUMEN_REQUIRE_DISPLAY") == "1"
DEFAULT_PORT = 8000  # where the instrument listens when config.xml cannot be read

CONFIG_TEMPLATE = """<?xml version="1.0"?>
<config>
    <path>images</path>
    <maxCircles>{maxCircles}</maxCircles>
    <maxCircleWidth>{maxCircleWidth}</maxCircleWidth>
    <maxCircleIncrease>{maxCircleIncrease}</maxCircleIncrease>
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


def skip_or_fail(reason):
    """Skips the running test for `reason`, or fails it when LUMEN_REQUIRE_DISPLAY=1 asks for every test to run."""
    if REQUIRE_DISPLAY:
        raise AssertionError(f"{reason} (LUMEN_REQUIRE_DISPLAY=1: this test must run)")
    raise unittest.SkipTest(reason)


def requires(*tools):
    """Decorates a test that needs the programs `tools` on PATH: skipped without them, or failed under
    LUMEN_REQUIRE_DISPLAY=1."""
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if not missing:
        return lambda test_method: test_method

    def missing_tools(test_method):
        @functools.wraps(test_method)
        def check(test, *args, **kwargs):
            skip_or_fail(f"not installed: {', '.join(missing)}")
        return check

    return missing_tools


def enter_network_namespace():
    """Moves this process, and so every process it starts from now on, into a network namespace of its own with
    only a loopback that carries multicast (224.0.0.0/4 routed through it): what an Ableton Link peer sends there
    never reaches the host's network. Call it first thing in a suite (setUpModule), before any thread starts. The
    suite runs as root."""
    clone_newnet = 0x40000000
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(clone_newnet) != 0:
        skip_or_fail(f"cannot make a network namespace: {os.strerror(ctypes.get_errno())}")
    for command in (["ip", "link", "set", "lo", "up"], ["ip", "link", "set", "lo", "multicast", "on"],
                    ["ip", "route", "add", "224.0.0.0/4", "dev", "lo"]):
        subprocess.run(command, check=True, timeout=10)


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def udp_port_is_free(port):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        try:
            probe.bind(("", port))
        except OSError:
            return False
    return True


def udp_port_bound(port):
    """Whether a socket of this machine is bound to UDP `port`, over IPv4 or IPv6."""
    for table in ("/proc/net/udp", "/proc/net/udp6"):
        try:
            with open(table) as sockets:
                rows = sockets.read().splitlines()[1:]
        except FileNotFoundError:
            continue
        if any(int(row.split()[1].rsplit(":", 1)[1], 16) == port for row in rows):
            return True
    return False


def wait_until(predicate, timeout=10.0, step=0.05):
    """Polls `predicate` until it holds or `timeout` seconds have passed; its last answer."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(step)
    return predicate()


def without_root_file_access():
    """A command prefix under which root is refused files as any other user is: setpriv takes away the
    capabilities by which root reads and writes whatever the file modes say. Empty for another user."""
    if os.geteuid() != 0:
        return []
    return ["setpriv", "--inh-caps=-all", "--bounding-set=-dac_override,-dac_read_search"]


class DataFolder:
    """A temporary data folder with the shipped images and a config.xml on free ports."""

    def __init__(self, images=3, **settings):
        self.path = tempfile.mkdtemp(prefix="lumen-e2e-")
        shutil.copytree(os.path.join(REPO, "data", "images"), os.path.join(self.path, "images"))
        self.settings = dict(receivePort=free_udp_port(), sendPort=free_udp_port(), controlerPort=free_udp_port(),
                             sendIp="127.0.0.1", controlerIp="127.0.0.1",
                             maxCircles=10, maxCircleWidth=20, maxCircleIncrease=30,
                             minDistToLink=100, maxDistToUnlink=150, profondeurZ=200, nbSynthsForBalls=images)
        self.settings.update(settings)
        self.images = images
        self.write_config()

    def write_config(self, text=None):
        """Writes config.xml afresh (a new file: whatever was at its place goes, whatever its mode)."""
        if text is None:
            names = "\n".join(f"        <image>ball{i}.png</image>" for i in range(self.images))
            text = CONFIG_TEMPLATE.format(images=names, **self.settings)
        if os.path.isdir(self.config_path):
            os.rmdir(self.config_path)
        elif os.path.lexists(self.config_path):
            os.remove(self.config_path)
        with open(self.config_path, "w") as out:
            out.write(text)

    def add_to_config(self, elements):
        """Writes config.xml again with `elements` (XML text) added at the end of its root."""
        with open(self.config_path) as config:
            text = config.read()
        self.write_config(text.replace("</config>", elements + "</config>"))

    @property
    def config_path(self):
        return os.path.join(self.path, "config.xml")

    def __getitem__(self, key):
        return self.settings[key]

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class LineReader:
    """Collects a stream's lines on a thread. A position counts the lines before it from the start of the
    stream: mark() is the position of the next line to come, so that wait_for(pattern, after=mark) taken before
    an action finds the first line the action caused, however fast it came, and no line from before. Without
    `after`, a wait goes on from the line the previous wait returned: successive waits read the stream in order."""

    def __init__(self, stream, changed=None):
        self.lines = []  # every line so far, less those handed over by take()
        self.last = None  # position of the line the last wait returned
        self._taken = 0  # lines handed over by take(), all before lines[0]
        self._next = 0  # where a wait without `after` starts
        self._ended = False
        self._changed = changed or threading.Condition()
        self._thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self._thread.start()

    def _read(self, stream):
        for raw in iter(stream.readline, b""):
            line = raw.decode("utf-8", "replace").rstrip("\n")
            with self._changed:
                self.lines.append(line)
                self._changed.notify_all()
        with self._changed:
            self._ended = True
            self._changed.notify_all()

    def mark(self):
        with self._changed:
            return self._end()

    def since(self, mark):
        """The lines from position `mark` on."""
        with self._changed:
            return self.lines[max(mark - self._taken, 0):]

    def wait_for(self, pattern, timeout=10.0, after=None):
        """The first line matching the regular expression `pattern`, from position `after` on, else from the line
        after the one the last wait returned; AssertionError when none comes within `timeout` seconds."""
        regex = re.compile(pattern)
        with self._changed:
            _, position, line = _wait_for_first(self._changed, [(self, self._next if after is None else after)],
                                                regex, timeout)
            self.last, self._next = position, position + 1
        return line

    def take(self):
        """Hands over the lines collected so far and forgets them, so that a long run's console does not pile up
        here; positions go on counting."""
        with self._changed:
            taken = self.lines
            self.lines = []
            self._taken += len(taken)
            self._next = max(self._next, self._taken)
            return taken

    def drain(self, settle=0.3, limit=5.0):
        """Waits until no line has come for `settle` seconds (at most `limit` seconds)."""
        deadline = time.monotonic() + limit
        with self._changed:
            while not self._ended and time.monotonic() < deadline:
                seen = self._end()
                self._changed.wait(settle)
                if self._end() == seen:
                    return

    def _end(self):
        return self._taken + len(self.lines)

    def _find(self, regex, start):
        """(position, line) of the first line at or after `start` that matches, or None."""
        for index in range(max(start - self._taken, 0), len(self.lines)):
            if regex.search(self.lines[index]):
                return self._taken + index, self.lines[index]
        return None


def _wait_for_first(changed, starts, regex, timeout):
    """(reader, position, line): the first line matching `regex` in any of the readers, each from its start in
    `starts` ((reader, position) pairs); the readers share `changed`, which the caller holds."""
    deadline = time.monotonic() + timeout
    starts = list(starts)
    while True:
        for index, (reader, start) in enumerate(starts):
            found = reader._find(regex, start)
            if found:
                return reader, found[0], found[1]
            starts[index] = (reader, max(start, reader._end()))
        remaining = deadline - time.monotonic()
        if all(reader._ended for reader, _ in starts) or remaining <= 0:
            why = "the stream ended" if remaining > 0 else f"none within {timeout}s"
            recent = [line for reader, _ in starts for line in reader.lines[-15:]]
            raise AssertionError(f"no line matching {regex.pattern!r}: {why}; last lines: {recent}")
        changed.wait(remaining)


class Announcement(typing.NamedTuple):
    """Where and how the frames go, as the instrument announces them when it starts publishing."""
    line: str
    socket: str  # the socket's path, or the description of the sink given with --share-sink
    caps: str
    width: int
    height: int


ANNOUNCEMENT = re.compile(r"^frames published (?:at|to) (.+) \((video/x-raw,[^()]*)\)$")

# A line of standard error that tells of a fault: the kit's errors and warnings, a sanitizer's report.
PROBLEM = re.compile(r"^(\[(error|warning)\] |==\d+==ERROR)")


class Instrument:
    """The real binary under the current X display, its standard output and error read line by line (`out` and
    `err`). `prefix` is a command to run it under; `environment` adds to the inherited variables."""

    def __init__(self, data, *args, frames=None, fps=60, seed=1, prefix=(), environment=None, web=False,
                 announce=False, link=False):
        command = [*prefix, BINARY, "--data", data.path, "--fps", str(fps), "--seed", str(seed)]
        # Unless a test is about them, no web surface (two instruments would want one port) and no zeroconf (no
        # daemon runs for most tests, which the instrument would report).
        command += ([] if web else ["--no-web"]) + ([] if announce else ["--no-announce"])
        # Nor Link, whose multicast may only go out inside a network namespace a test made.
        command += [] if link else ["--no-link"]
        if frames is not None:
            command += ["--frames", str(frames)]
        command += list(args)
        variables = dict(os.environ)
        # Each run publishes its frames in its own data folder unless a test chose a place.
        variables["XDG_RUNTIME_DIR"] = data.path
        # ... and keeps its settings (the MIDI mapping, the surface's key) there, out of the user's own.
        variables.setdefault("XDG_CONFIG_HOME", os.path.join(data.path, "config"))
        variables.update(environment or {})
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=variables)
        self._changed = threading.Condition()
        self.out = LineReader(self.process.stdout, self._changed)
        self.err = LineReader(self.process.stderr, self._changed)
        self._announced = [(self.out, 0), (self.err, 0)]

    def wait_ready(self, timeout=20):
        self.out.wait_for(r"^END OF INIT$", timeout)

    def announcement(self, timeout=20):
        """The next announcement of where the frames are published (the first, then the one after it...),
        looked for on standard output and standard error alike."""
        with self._changed:
            reader, position, line = _wait_for_first(self._changed, self._announced, ANNOUNCEMENT, timeout)
            self._announced = [(each, position + 1 if each is reader else start) for each, start in self._announced]
        place, caps = ANNOUNCEMENT.match(line).groups()
        fields = dict(field.split("=", 1) for field in caps.split(",")[1:])
        return Announcement(line, place, caps, int(fields["width"]), int(fields["height"]))

    def announcements(self):
        """Every announcement line so far, from both streams."""
        return [line for reader in (self.out, self.err) for line in reader.since(0) if ANNOUNCEMENT.match(line)]

    def stderr_faults(self, *expected):
        """What is wrong with standard error so far, one entry a fault; empty when all is well. Each of the
        regular expressions `expected` must match the start of a line of its own; any other line that tells of a
        fault ("[error] ", "[warning] ", a sanitizer's report) is unexpected. Other lines pass."""
        left = self.err.since(0)
        faults = []
        for pattern in expected:
            matching = [index for index, line in enumerate(left) if re.match(pattern, line)]
            if matching:
                del left[matching[0]]
            else:
                faults.append(f"missing: {pattern}")
        faults += [f"unexpected: {line}" for line in left if PROBLEM.match(line)]
        return faults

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


@contextlib.contextmanager
def running(data, *args, **options):
    """The instrument, ready; ended on the way out (SIGTERM first, so that it removes what it published)."""
    instrument = Instrument(data, *args, **options)
    try:
        instrument.wait_ready()
        yield instrument
    finally:
        instrument.kill()


def xdotool(*args, timeout=20):
    return subprocess.run(["xdotool", *map(str, args)], check=True, capture_output=True, text=True,
                          timeout=timeout).stdout


class Window:
    """The instrument's own window, found by its process id. Keys and the pointer reach it as a person's would:
    through the X server's input (XTEST) once it has the focus. Events sent to a window directly are marked
    synthetic, and GLFW may ignore them."""

    def __init__(self, instrument):
        if shutil.which("xdotool") is None:
            skip_or_fail("not installed: xdotool, which gives the window its keys and pointer")
        found = xdotool("search", "--sync", "--pid", instrument.process.pid, "--name", "^Lumenograph$")
        self.id = found.split()[0]

    def focus(self):
        xdotool("windowfocus", "--sync", self.id)

    def key(self, *keys):
        self.focus()
        xdotool("key", "--delay", 40, *keys)

    def click(self, x, y, button=1):
        """A click at (x, y) in the window."""
        xdotool("mousemove", "--window", self.id, x, y, "click", button)

    def drag(self, start, end, button=1):
        """The pointer pressed at `start`, moved to `end` and released there, in window coordinates."""
        xdotool("mousemove", "--window", self.id, *start, "mousedown", button,
                "mousemove", "--window", self.id, *end, "mouseup", button)

    def resize(self, width, height):
        xdotool("windowsize", self.id, width, height)


def press(instrument, key, code):
    """Presses `key` (an X key name) in the instrument's window and waits for its line "key pressed : `code`"."""
    start = instrument.out.mark()
    Window(instrument).key(key)
    instrument.out.wait_for(rf"^key pressed : {code}$", after=start)


class OscDump:
    """liblo's oscdump listening on a port; messages parsed as (address, types, args). Positions are those of
    its LineReader (`reader`)."""

    MESSAGE = re.compile(r"^(?:\S+\s+)?(/\S*) ?(\S*)\s?(.*)$")
    SYNC = "/lumen-e2e/sync"

    def __init__(self, port):
        self.port = port
        self.process = subprocess.Popen(["oscdump", "-L", str(port)], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.reader = LineReader(self.process.stdout)
        self._syncs = 0
        bound = wait_until(lambda: udp_port_bound(port) or self.process.poll() is not None, timeout=10)
        if not bound or self.process.poll() is not None:
            self.close()
            raise AssertionError(f"oscdump is not listening on UDP port {port}")

    @classmethod
    def parse(cls, line):
        match = cls.MESSAGE.match(line)
        if not match:
            return None
        address, types, rest = match.groups()
        return address, types, shlex.split(rest) if rest else []

    def mark(self):
        return self.reader.mark()

    def messages(self, after=0):
        """The messages received from position `after` on."""
        parsed = (self.parse(line) for line in self.reader.since(after))
        return [message for message in parsed if message and message[0] != self.SYNC]

    def wait_for(self, address, timeout=10.0, after=None):
        line = self.reader.wait_for(r"(^|\s)" + re.escape(address) + r"(\s|$)", timeout, after)
        return self.parse(line)

    def sync(self, timeout=10.0):
        """Sends a message of its own to the port and waits for it: every datagram that came before has been
        read then. The position after it; waits without `after` go on from there."""
        self._syncs += 1
        start = self.mark()
        send_datagram(self.port, osc_message(self.SYNC, self._syncs))
        self.reader.wait_for(rf"(^|\s){re.escape(self.SYNC)} i {self._syncs}$", timeout, after=start)
        return self.reader.last + 1

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=5)
        self.reader._thread.join(timeout=5)
        self.process.stdout.close()
        self.process.stderr.close()


def srt_caller(port):
    """A GStreamer caller reading the SRT stream that the instrument listens with on `port`, as a viewer would."""
    return subprocess.Popen(["gst-launch-1.0", "-q", "srtsrc", f"uri=srt://127.0.0.1:{port}", "!", "fakesink"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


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


def display_server():
    """The process id of the X server of DISPLAY when it is an Xvfb of this machine, else None."""
    if os.environ.get("LUMEN_SCREEN_PID"):  # a screen of the suite's own (tests/e2e/own-screen)
        return int(os.environ["LUMEN_SCREEN_PID"])
    display = os.environ.get("DISPLAY", "")
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                command = cmdline.read().split(b"\0")
        except OSError:
            continue
        if command[0].endswith(b"Xvfb") and display.encode() in command[1:2]:
            return int(pid)
    return None


class CpuWaits:
    """The time the threads of some processes have spent waiting for a CPU (their run-queue time, from
    /proc/PID/task/*/schedstat), summed and sampled every few milliseconds against the wall clock."""

    STEP = 0.005  # seconds between samples

    def __init__(self, *pids, main_threads_only=False):
        self.pids = [pid for pid in pids if pid is not None]
        self.main_threads_only = main_threads_only  # each process's main thread alone, not its helpers
        self.times, self.waits = [], []  # wall clock (time.time()), seconds waited so far
        self._last = {}  # per thread, its run-queue time at the last sample
        self._total = 0.0
        self._running = True
        self._thread = threading.Thread(target=self._sample, daemon=True)
        self._thread.start()

    def _sample(self):
        while self._running:
            threads = []
            for pid in self.pids:
                try:
                    tids = [pid] if self.main_threads_only else os.listdir(f"/proc/{pid}/task")
                    threads += [f"/proc/{pid}/task/{tid}" for tid in tids]
                except FileNotFoundError:
                    pass
            for tid in threads:
                try:
                    with open(f"{tid}/schedstat") as stats:
                        waited = int(stats.read().split()[1]) / 1e9
                except (FileNotFoundError, ProcessLookupError, IndexError):
                    continue
                self._total += max(waited - self._last.get(tid, waited), 0.0)
                self._last[tid] = waited
            self.times.append(time.time())
            self.waits.append(self._total)
            time.sleep(self.STEP)

    def during(self, start, end):
        """Seconds waited from the last sample at or before `start` to the first at or after `end`: at least the
        wait between the two."""
        first = max(bisect.bisect_right(self.times, start) - 1, 0)
        last = min(bisect.bisect_left(self.times, end), len(self.times) - 1)
        return self.waits[last] - self.waits[first] if self.times else 0.0

    def close(self):
        self._running = False
        self._thread.join(timeout=5)


class StampedSocket:
    """A UDP socket listening on 127.0.0.1:`port` whose datagrams come with the time the kernel stamped on each as
    it arrived (SO_TIMESTAMP), so that their times do not depend on when a busy test thread gets to read them."""

    TIMESTAMP = getattr(socket, "SO_TIMESTAMP", 29)
    STAMP_SIZE = struct.calcsize("qq")

    def __init__(self, port):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 22)
        self.socket.setsockopt(socket.SOL_SOCKET, self.TIMESTAMP, 1)
        self.socket.bind(("127.0.0.1", port))
        self.socket.settimeout(0.2)

    def receive(self):
        """(datagram, arrival time as time.time() counts), or None when none came within 0.2 s."""
        try:
            datagram, ancillary, _, _ = self.socket.recvmsg(2048, socket.CMSG_SPACE(self.STAMP_SIZE))
        except socket.timeout:
            return None
        stamps = [data for level, kind, data in ancillary if level == socket.SOL_SOCKET and kind == self.TIMESTAMP]
        seconds, microseconds = struct.unpack("qq", stamps[0][:self.STAMP_SIZE])
        return datagram, seconds + microseconds / 1e6

    def close(self):
        self.socket.close()


class FrameClock:
    """Listens where the controller would: each frame's "/infos" leaves as that frame's update runs, so the gaps
    between their arrivals are the instrument's frame times. The kernel stamps each datagram as it arrives
    (SO_TIMESTAMP), so the gaps do not depend on when this thread, which shares the interpreter with the busy
    sender, gets to read them. Counts the frames since start() and notes their gaps and the most balls on stage."""

    INFOS = re.compile(rb"/infos\x00.*?(\d+) balls @ ", re.S)

    def __init__(self, port):
        self.socket = StampedSocket(port)
        self.frames, self.gaps, self.max_balls = 0, [], 0
        self.balls = 0  # on stage at the last frame
        self._last = None
        self._running = True
        self._thread = threading.Thread(target=self._listen, daemon=True)
        self._thread.start()

    def start(self):
        self.frames, self.gaps, self._last = 0, [], None

    @property
    def max_gap(self):
        """The longest gap between two frames since start(), in seconds."""
        return max((end - start for start, end in self.gaps), default=0.0)

    def longest(self, waits):
        """(longest gap, longest frame time less the CPU waits in it), in seconds."""
        return (max((end - start for start, end in self.gaps), default=0.0),
                max((end - start - waits.during(start, end) for start, end in self.gaps), default=0.0))

    def _listen(self):
        while self._running:
            received = self.socket.receive()
            infos = received and self.INFOS.search(received[0])
            if infos:
                self._frame(received[1], int(infos.group(1)))

    def _frame(self, arrived, balls):
        if self._last is not None:
            self.gaps.append((self._last, arrived))
        self._last = arrived
        self.frames += 1
        self.max_balls = max(self.max_balls, balls)
        self.balls = balls

    def close(self):
        self._running = False
        self._thread.join(timeout=5)
        self.socket.close()

