"""--fullscreen on an X server of the test's own whose screen is not the window's default size: the window covers
the screen, the frames take the screen's size, and the pointer over it is hidden."""
import ctypes
import ctypes.util
import os
import shutil
import subprocess
import unittest

from lumen import DataFolder, Window, running, skip_or_fail, xdotool

SCREEN = (1280, 720)


class XFixesCursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def pointer_is_visible(display):
    """Whether the cursor the X server shows now has a pixel that is not fully transparent (XFixes)."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(XFixesCursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    assert connection, f"cannot open the display {display}"
    try:
        image = xfixes.XFixesGetCursorImage(connection).contents
        visible = any(image.pixels[i] >> 24 for i in range(image.width * image.height))
        x11.XFree(ctypes.addressof(image))
        return visible
    finally:
        x11.XCloseDisplay(connection)


class FullscreenTest(unittest.TestCase):
    def setUp(self):
        for tool in ("Xvfb", "xdotool"):
            if shutil.which(tool) is None:
                skip_or_fail(f"not installed: {tool}")
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                        f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp"],
                                       pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as chosen:
            number = chosen.readline().strip()
        self.addCleanup(self.stop_server)
        self.assertTrue(number, "Xvfb chose no display")
        self.display = f":{number}"
        kept = os.environ.get("DISPLAY")
        os.environ["DISPLAY"] = self.display
        self.addCleanup(lambda: os.environ.pop("DISPLAY") if kept is None else os.environ.update(DISPLAY=kept))
        self.data = DataFolder()
        self.addCleanup(self.data.remove)

    def stop_server(self):
        self.server.terminate()
        self.server.wait(timeout=10)

    def pointer_over(self, instrument):
        """Whether the pointer shows once moved over the instrument's window."""
        window = Window(instrument)
        xdotool("mousemove", "--window", window.id, 200, 200)
        return pointer_is_visible(self.display), window

    def test_the_window_covers_the_screen_with_the_pointer_hidden(self):
        with running(self.data, "--fullscreen") as instrument:
            visible, window = self.pointer_over(instrument)
            self.assertFalse(visible)
            geometry = xdotool("getwindowgeometry", "--shell", window.id)
            self.assertIn(f"WIDTH={SCREEN[0]}\nHEIGHT={SCREEN[1]}\n", geometry)
            published = instrument.announcement()
            while (published.width, published.height) != SCREEN:
                published = instrument.announcement()
            self.assertEqual(instrument.stderr_faults(), [])
        # The same pointer over a window that is not full screen shows.
        with running(self.data) as instrument:
            self.assertTrue(self.pointer_over(instrument)[0])
