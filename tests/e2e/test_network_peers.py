"""Peers beyond the console: the control port found with zeroconf through a real avahi-daemon started here (on a
private system bus when none runs, on the loopback interface only), and two controllers both following the state."""
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from webpeer import free_tcp_port
from lumen import DataFolder, Instrument, OscDump, free_udp_port, osc_send, wait_until

FEEDBACK = ["/1/multifader1/1", "/1/multifader1/2", "/1/multifader1/3", "/1/ringFader/1", "/1/ringFader/2",
            "/1/ringFader/3", "/link/1", "/link/2", "/brightness/1", "/brightness/2", "/brightness/3", "/infos",
            "/linkCurve", "/linkAmpl", "/nbCircles", "/circleWidth", "/circleSpacing", "/lifeS", "/speed", "/Zpos"]
CAMERA_ECHOES = ["/xyPos", "/xyLookat", "/zPos", "/zLookat", "/camMove"]

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/><allow own="*"/><allow send_type="method_call"/><allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
"""
# Loopback only and IPv4 only: nothing announced here leaves the machine.
AVAHI_CONFIG = """[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
"""


class Avahi:
    """avahi-daemon for one test, on the machine's system bus or, when none runs, on a private one."""

    def __init__(self, folder):
        self.processes = []
        self.environment = dict(os.environ)
        if not os.path.exists("/run/dbus/system_bus_socket") or "DBUS_SYSTEM_BUS_ADDRESS" in os.environ:
            bus_socket = os.path.join(folder, "system_bus_socket")
            with open(os.path.join(folder, "bus.conf"), "w") as conf:
                conf.write(BUS_CONFIG.format(socket=bus_socket))
            self.processes.append(subprocess.Popen(["dbus-daemon", "--nofork", f"--config-file={folder}/bus.conf"],
                                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            assert wait_until(lambda: os.path.exists(bus_socket), 10), "the private system bus did not start"
            self.environment["DBUS_SYSTEM_BUS_ADDRESS"] = f"unix:path={bus_socket}"
        with open(os.path.join(folder, "avahi.conf"), "w") as conf:
            conf.write(AVAHI_CONFIG)
        self.processes.append(subprocess.Popen(
            ["avahi-daemon", "-f", os.path.join(folder, "avahi.conf"), "--no-drop-root", "--no-chroot",
             "--no-rlimits", "--no-proc-title"], env=self.environment, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL))
        assert wait_until(lambda: self.run("avahi-browse", "-apt").returncode == 0, 15), "avahi-daemon did not start"

    def run(self, *command):
        return subprocess.run(command, env=self.environment, capture_output=True, text=True, timeout=30)

    def close(self):
        for process in reversed(self.processes):
            process.terminate()
            process.wait(timeout=10)


@unittest.skipIf("ASAN_OPTIONS" in os.environ, "the avahi suite runs in the normal pass only")
@unittest.skipUnless(shutil.which("avahi-daemon") and shutil.which("dbus-daemon"), "avahi-daemon is not installed")
class ZeroconfTest(unittest.TestCase):
    def setUp(self):
        self.data = DataFolder(images=3)
        self.addCleanup(self.data.remove)
        self.folder = tempfile.mkdtemp(prefix="lumen-avahi-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def instrument(self, environment, *args, web=False):
        saved = dict(os.environ)
        os.environ.clear()
        os.environ.update(environment)
        try:
            instrument = Instrument(self.data, *args, web=web, announce=True)
        finally:
            os.environ.clear()
            os.environ.update(saved)
        self.addCleanup(instrument.kill)
        instrument.wait_ready()
        return instrument

    def test_browsing_finds_the_control_port_and_the_web_surface(self):
        avahi = Avahi(self.folder)
        self.addCleanup(avahi.close)
        web_port = free_tcp_port()
        instrument = self.instrument(avahi.environment, "--web-port", str(web_port), web=True)
        for service, port in (("_osc._udp", self.data["receivePort"]), ("_http._tcp", web_port)):
            instrument.err.wait_for(rf'announced "Lumenograph" as {re.escape(service)} on port {port}$', 20)
            found = avahi.run("avahi-browse", "-rpt", service).stdout
            resolved = [line.split(";") for line in found.splitlines() if line.startswith("=")]
            self.assertIn(("Lumenograph", str(port)), [(f[3], f[8]) for f in resolved], found)

    def test_no_announce_announces_nothing(self):
        avahi = Avahi(self.folder)
        self.addCleanup(avahi.close)
        instrument = self.instrument(avahi.environment, "--no-announce")
        time.sleep(2)
        self.assertNotIn("Lumenograph", avahi.run("avahi-browse", "-rpt", "_osc._udp").stdout)
        self.assertFalse([line for line in instrument.err.lines if "ofZeroconf" in line])

    def test_without_a_daemon_one_line_and_the_instrument_runs_on(self):
        environment = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=f"unix:path={self.folder}/no-bus")
        instrument = self.instrument(environment)
        instrument.err.wait_for(r"ofZeroconf: not announced: ", 10)
        dump = OscDump(self.data["controlerPort"])
        self.addCleanup(dump.close)
        dump.wait_for("/infos", 10)
        self.assertEqual(len([line for line in instrument.err.lines if "ofZeroconf" in line]), 1)


class ControllersTest(unittest.TestCase):
    def test_every_controller_gets_the_feedback_and_the_camera_echoes(self):
        data = DataFolder(images=3)
        self.addCleanup(data.remove)
        second = free_udp_port()
        with open(data.config_path) as config:
            text = config.read()
        data.write_config(text.replace("</osc>", f"<controler><ip>127.0.0.1</ip><port>{second}</port></controler>\n"
                                                 "        <controler><ip>127.0.0.1</ip><port>9</port></controler></osc>"))
        dumps = [OscDump(data["controlerPort"]), OscDump(second)]
        for dump in dumps:
            self.addCleanup(dump.close)
        instrument = Instrument(data)
        self.addCleanup(instrument.kill)
        instrument.wait_ready()
        self.assertIn(f"oscControler[1] :127.0.0.1:{second}", instrument.out.lines)
        osc_send(data["receivePort"], "/toggleCam", "f", 1.0)
        for dump in dumps:
            dump.wait_for("/camMove", 10)
            dump.wait_for("/Zpos", 10)
            addresses = {message[0] for message in dump.messages()}
            self.assertLessEqual(set(FEEDBACK + CAMERA_ECHOES), addresses)


if __name__ == "__main__":
    unittest.main()
