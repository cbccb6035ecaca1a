"""The instrument as installed: `cmake --install` into a prefix of the test's own, and the Debian package that
`make package` builds, installed on this machine with apt-get, run from another folder and purged again."""
import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from lumen import BINARY, REPO, free_udp_port, requires, skip_or_fail, udp_port_bound, udp_port_is_free, wait_until

# The README's commands for the package, run here as written.
README_PACKAGE = "make package"
README_INSTALL = "apt-get install ./build/lumenograph_*.deb"
README_RUN = "lumenograph --headless --frames 30"
README_MANUAL = "man lumenograph"
README_PURGE = "apt-get purge lumenograph"
README_PACKAGE_COMMANDS = (README_PACKAGE, README_INSTALL, README_RUN, README_MANUAL, README_PURGE)

BUILD = os.path.dirname(os.path.abspath(BINARY))
# What the install puts where, under the prefix.
INSTALLED = (
    "bin/lumenograph",
    "share/lumenograph/config.xml",
    "share/lumenograph/images/ball0.png",
    "share/lumenograph/examples/sound-engine.pd",
    "share/applications/lumenograph.desktop",
    "share/icons/hicolor/scalable/apps/lumenograph.svg",
    "share/man/man1/lumenograph.1.gz",
    "lib/systemd/user/lumenograph.service",
    "share/doc/lumenograph/copyright",
)


def away_from_the_sources():
    """A folder of the test's own to run in: no ./data there, and the settings and sockets kept in it."""
    folder = tempfile.mkdtemp(prefix="lumen-elsewhere-")
    environment = dict(os.environ, XDG_RUNTIME_DIR=folder, XDG_CONFIG_HOME=os.path.join(folder, "config"))
    return folder, environment


class InstallTest(unittest.TestCase):
    def test_the_installed_instrument_finds_its_data_in_the_share_folder(self):
        prefix = tempfile.mkdtemp(prefix="lumen-prefix-")
        self.addCleanup(shutil.rmtree, prefix, True)
        subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True, capture_output=True, timeout=120)
        missing = [path for path in INSTALLED if not os.path.isfile(os.path.join(prefix, path))]
        self.assertEqual(missing, [])

        # The installed config.xml on ports of this test, so that it is seen to be the one read.
        port = free_udp_port()
        config = os.path.join(prefix, "share", "lumenograph", "config.xml")
        with open(config) as shipped:
            text = shipped.read()
        with open(config, "w") as changed:
            changed.write(text.replace("<receivePort>8000<", f"<receivePort>{port}<")
                          .replace("<sendPort>9000<", f"<sendPort>{free_udp_port()}<")
                          .replace("<controlerPort>9001<", f"<controlerPort>{free_udp_port()}<"))
        folder, environment = away_from_the_sources()
        self.addCleanup(shutil.rmtree, folder, True)
        instrument = subprocess.Popen([os.path.join(prefix, "bin", "lumenograph"), "--headless", "--no-web",
                                       "--no-announce"], cwd=folder, env=environment, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, text=True)
        try:
            listening = wait_until(lambda: udp_port_bound(port) or instrument.poll() is not None, timeout=60)
            ended = instrument.poll()
        finally:
            instrument.terminate()
            out, err = instrument.communicate(timeout=30)
        self.assertTrue(listening and ended is None, f"not listening on the installed config.xml's port: {err}")
        self.assertEqual(instrument.returncode, 0, err)
        self.assertIn("END OF INIT", out)

    def test_the_manual_page_is_the_help_text(self):
        page = subprocess.run(["man", "-l", "-P", "cat", os.path.join(BUILD, "lumenograph.1.gz")], check=True,
                              capture_output=True, text=True, env=dict(os.environ, MANWIDTH="200"), timeout=60).stdout
        options = re.findall(r"^  (--[a-z-]+)", subprocess.run([BINARY, "--help"], capture_output=True, text=True,
                                                                 check=True).stdout, re.M)
        self.assertIn("--fullscreen", options)
        self.assertEqual([option for option in options if option not in page], [])


@unittest.skipIf(os.environ.get("ASAN_OPTIONS"), "the package is built from the normal build")
class PackageTest(unittest.TestCase):
    """`make package` and the package's round trip through apt on this machine, as the README shows them."""

    @requires("apt-get", "dpkg", "lintian", "desktop-file-validate", "man", "systemd-analyze")
    def test_the_package_installs_runs_and_purges(self):
        if os.geteuid() != 0:
            skip_or_fail("installing a package needs root")
        if os.path.realpath(BUILD) != os.path.realpath(os.path.join(REPO, "build")):
            skip_or_fail("make package builds the repository's build folder, not the one under test")
        if not udp_port_is_free(8000):
            skip_or_fail("UDP port 8000, which the shipped config.xml names, is taken")
        self.purge()  # whatever an interrupted run left
        self.addCleanup(self.purge)
        made = subprocess.run(README_PACKAGE.split(), cwd=REPO, capture_output=True, text=True, timeout=1200)
        self.assertEqual(made.returncode, 0, made.stdout[-2000:] + made.stderr[-2000:])
        packages = glob.glob(os.path.join(REPO, "build", "lumenograph_*.deb"))
        self.assertEqual(len(packages), 1, packages)

        review = subprocess.run(["lintian", "--fail-on", "error", packages[0]], capture_output=True, text=True,
                                timeout=600)
        self.assertEqual(review.returncode, 0, review.stdout + review.stderr)
        self.assertFalse([line for line in review.stdout.splitlines() if line.startswith("E: ")], review.stdout)

        installed = self.apt(README_INSTALL)
        self.assertEqual(installed.returncode, 0, installed.stdout[-3000:])
        self.assertEqual(shutil.which("lumenograph"), "/usr/bin/lumenograph")

        folder, environment = away_from_the_sources()
        self.addCleanup(shutil.rmtree, folder, True)
        run = subprocess.run(README_RUN.split(), cwd=folder, env=environment,
                             capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("END OF INIT", run.stdout)

        page = subprocess.run(README_MANUAL.split(), capture_output=True, text=True, timeout=60,
                              env=dict(os.environ, MANPAGER="cat", MANWIDTH="200"))
        self.assertEqual(page.returncode, 0, page.stderr)
        self.assertIn("--fullscreen", page.stdout)
        validated = subprocess.run(["desktop-file-validate", "/usr/share/applications/lumenograph.desktop"],
                                   capture_output=True, text=True, timeout=60)
        self.assertEqual((validated.returncode, validated.stdout), (0, ""), validated.stderr)

        # The unit as systemd reads it, its command and its manual page found on this machine.
        verified = subprocess.run(["systemd-analyze", "verify", "/usr/lib/systemd/user/lumenograph.service"],
                                  capture_output=True, text=True, timeout=60)
        self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)

        purged = self.apt(README_PURGE, answer="Y\n")
        self.assertEqual(purged.returncode, 0, purged.stdout[-3000:])
        self.assertFalse(os.path.exists("/usr/bin/lumenograph"))
        self.assertFalse(os.path.exists("/usr/share/lumenograph"))

    @staticmethod
    def apt(command, answer=""):
        """A README command of apt's, run as written in the repository's folder with `answer` typed at its
        question; it waits for another apt to let go of its lock rather than failing."""
        with tempfile.NamedTemporaryFile("w", suffix=".conf", delete=False) as settings:
            settings.write('DPkg::Lock::Timeout "300";\n')
        try:
            return subprocess.run(["bash", "-c", command], cwd=REPO, input=answer, capture_output=True,
                                  text=True, timeout=900,
                                  env=dict(os.environ, APT_CONFIG=settings.name, DEBIAN_FRONTEND="noninteractive"))
        finally:
            os.remove(settings.name)

    def purge(self):
        listed = subprocess.run(["dpkg-query", "-W", "-f", "${Status}", "lumenograph"], capture_output=True, text=True)
        if "installed" in listed.stdout or "config-files" in listed.stdout:
            purged = self.apt(README_PURGE, answer="Y\n")
            self.assertEqual(purged.returncode, 0, purged.stdout[-3000:])


if __name__ == "__main__":
    unittest.main()
