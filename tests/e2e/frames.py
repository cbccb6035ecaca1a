"""Reads the instrument's published frames as any other program on the machine would: GStreamer's shmsrc on
the socket, with the caps the instrument announces (no caps travel through the socket)."""
import contextlib
import os
import re
import subprocess
import tempfile


def caps_for(width, height):
    return f"video/x-raw,format=BGRA,width={width},height={height}"


def reader_command(socket_path, width, height, sink, buffers=None):
    """gst-launch-1.0 reading the socket into `sink` (a sink description, split on spaces)."""
    command = ["gst-launch-1.0", "-q", "shmsrc", f"socket-path={socket_path}", "is-live=true"]
    if buffers is not None:
        command.append(f"num-buffers={buffers}")
    return command + ["!", caps_for(width, height), "!"] + sink.split()


def read_frames(socket_path, width, height, count, timeout=10):
    """`count` consecutive frames from the socket, each width * height * 4 bytes, BGRA, top row first."""
    size = width * height * 4
    with tempfile.TemporaryDirectory(prefix="lumen-frame-") as folder:
        raw = os.path.join(folder, "frames.bgra")
        run = subprocess.run(reader_command(socket_path, width, height, f"filesink location={raw}", buffers=count),
                             capture_output=True, text=True, timeout=timeout)
        if run.returncode != 0:
            raise AssertionError(f"no frame read from {socket_path}: {run.stderr.strip() or run.stdout.strip()}")
        with open(raw, "rb") as frame_file:
            data = frame_file.read()
    if len(data) != size * count:
        raise AssertionError(f"{len(data)} bytes read, expected {count} frames of {size}")
    return [data[i * size:(i + 1) * size] for i in range(count)]


@contextlib.contextmanager
def reader(socket_path, width, height, sink="fakesink", buffers=None):
    """gst-launch-1.0 reading the socket until the block ends (or `buffers` frames have come)."""
    process = subprocess.Popen(reader_command(socket_path, width, height, sink, buffers),
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        yield process
    finally:
        process.kill()
        process.wait()
        process.stderr.close()


def shm_segments_of(pid):
    """The shared-memory segments GStreamer's shmsink made for process `pid`."""
    return [name for name in os.listdir("/dev/shm") if re.match(rf"^shmpipe\.\s*{pid}\.", name)]


def read_frame(socket_path, width, height, timeout=10):
    """One frame from the socket: width * height * 4 bytes, BGRA, top row first."""
    return read_frames(socket_path, width, height, 1, timeout)[0]


def pixel(frame, width, x, y):
    """(blue, green, red, alpha) at (x, y), y from the top."""
    at = (y * width + x) * 4
    return tuple(frame[at:at + 4])


def is_black(bgra, tolerance=8):
    return max(bgra[:3]) <= tolerance


def lit(frame, width, x, y, tolerance=40):
    """Whether (x, y) shows something: brighter than the black stage, with room for smoothing at edges."""
    return not is_black(pixel(frame, width, x, y), tolerance)


def lit_rows(frame, width, height, x):
    return [y for y in range(height) if lit(frame, width, x, y)]


def brightest(frame, width, x, y, reach=4):
    """The brightest pixel within `reach` of (x, y): ball images may be darker right at their centre."""
    around = (pixel(frame, width, x + dx, y + dy) for dx in range(-reach, reach + 1) for dy in range(-reach, reach + 1))
    return max(around, key=lambda bgra: sum(bgra[:3]))


def region_is_black(frame, width, x0, y0, x1, y1):
    return all(is_black(pixel(frame, width, x, y)) for y in range(y0, y1) for x in range(x0, x1))
