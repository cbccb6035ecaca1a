"""The web surface in a real browser: Debian's chromium, headless, driven by chromium-driver through
python3-selenium, plays the real binary; oscsend is a second controller and oscdump the sound engine."""
import os
import shutil
import tempfile
import unittest

from lumen import DataFolder, OscDump, osc_send, wait_until
from webpeer import KEY, free_tcp_port, web_instrument

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
except ImportError:  # pragma: no cover - the suite says why below
    webdriver = None

PHONE = (390, 844)
TABLET = (1180, 820)
SHOTS = os.environ.get("LUMEN_SHOTS", tempfile.gettempdir())


@unittest.skipIf("ASAN_OPTIONS" in os.environ, "browser suites run in the normal pass only")
@unittest.skipIf(webdriver is None, "python3-selenium is missing (run with Debian's /usr/bin/python3)")
class BrowserTest(unittest.TestCase):
    def setUp(self):
        self.data = DataFolder(images=3)
        self.addCleanup(self.data.remove)
        self.engine = OscDump(self.data["sendPort"])
        self.addCleanup(self.engine.close)
        self.port = free_tcp_port()
        self.instrument = web_instrument(self.data, self.port)
        self.addCleanup(self.instrument.kill)
        self.instrument.wait_ready()
        self.out = self.instrument.out
        self.url = f"http://127.0.0.1:{self.port}/?key={KEY}"

    def browser(self, size=TABLET):
        profile = tempfile.mkdtemp(prefix="lumen-chromium-")
        self.addCleanup(shutil.rmtree, profile, True)
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--disable-dev-shm-usage", f"--user-data-dir={profile}", f"--window-size={size[0]},{size[1]}"):
            options.add_argument(flag)
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.addCleanup(driver.quit)
        driver.set_window_size(*size)
        driver.get(self.url)
        wait_until(lambda: driver.find_elements(By.CSS_SELECTOR, '[data-address="/pad/1"]'), timeout=15)
        wait_until(lambda: "balls @" in driver.find_element(By.ID, "status").text, timeout=15)
        return driver

    @staticmethod
    def control(driver, address, part=""):
        return driver.find_element(By.CSS_SELECTOR, f'[data-address="{address}"] {part}'.strip())

    def fader_value(self, driver, address):
        return float(self.control(driver, address).get_attribute("data-value"))

    def test_a_tap_on_pad_one_makes_a_ball_and_rings_the_sound_engine(self):
        driver = self.browser()
        pad = self.control(driver, "/pad/1")
        ActionChains(driver).move_to_element_with_offset(pad, pad.size["width"] // 4, 0).click().perform()
        self.out.wait_for(r"^newBall 0 : \[\d+,\d+,0\] synth :[0-2]$")
        self.assertEqual(self.engine.wait_for("/newBall"), ("/newBall", "f", ["1.000000"]))
        wait_until(lambda: driver.find_element(By.ID, "status").text.startswith("1 balls @"), timeout=10)

    def test_a_dragged_fader_speaks_and_an_osc_fader_shows_on_both_pages(self):
        first, second = self.browser(), self.browser(PHONE)
        track = self.control(first, "/1/multifader1/2", ".track")
        ActionChains(first).click_and_hold(track).move_by_offset(0, -track.size["height"] // 4).release().perform()
        self.out.wait_for(r"^noiseFactor :\d+$")
        moved = self.fader_value(first, "/1/multifader1/2")
        self.assertGreater(moved, 0.6)
        self.assertTrue(wait_until(lambda: abs(self.fader_value(second, "/1/multifader1/2") - moved) < 0.01,
                                   timeout=10), "the second page did not follow")
        osc_send(self.data["receivePort"], "/link/2", "f", 0.2)
        for driver in (first, second):
            self.assertTrue(wait_until(lambda: abs(self.fader_value(driver, "/link/2") - 0.2) < 1e-6, timeout=10))

    def test_two_fingers_move_two_faders_at_once(self):
        driver = self.browser()
        driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", self.control(driver, "/brightness/1"))
        points = []
        for address in ("/brightness/1", "/brightness/3"):
            box = driver.execute_script("return arguments[0].getBoundingClientRect().toJSON()",
                                        self.control(driver, address, ".track"))
            points.append((box["x"] + box["width"] / 2, box["y"] + box["height"] / 2))
        touch = lambda kind, ys: driver.execute_cdp_cmd("Input.dispatchTouchEvent", {
            "type": kind, "touchPoints": [{"x": x, "y": y, "id": i} for i, ((x, _), y) in enumerate(zip(points, ys))]})
        touch("touchStart", [p[1] for p in points])
        touch("touchMove", [points[0][1] - 40, points[1][1] + 40])
        driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
        self.out.wait_for(r"^ball brightness : ")
        self.out.wait_for(r"^circle brightness : ")
        self.assertTrue(wait_until(lambda: self.fader_value(driver, "/brightness/1") > 0.5 >
                                   self.fader_value(driver, "/brightness/3"), timeout=10))

    def test_the_reset_button(self):
        driver = self.browser()
        self.control(driver, "/reset").click()
        self.out.wait_for(r"^all ball  unloaded$")
        self.out.wait_for(r"^END OF INIT$")

    def test_screenshots_at_phone_and_tablet_sizes(self):
        os.makedirs(SHOTS, exist_ok=True)
        for name, size in (("phone", PHONE), ("tablet", TABLET)):
            driver = self.browser(size)
            osc_send(self.data["receivePort"], "/1/multifader1/2", "f", 0.6)
            osc_send(self.data["receivePort"], "/brightness/3", "f", 0.8)
            wait_until(lambda: self.fader_value(driver, "/brightness/3") > 0.7, timeout=10)
            path = os.path.join(SHOTS, f"surface-{name}.png")
            self.assertTrue(driver.save_screenshot(path))
            self.assertGreater(os.path.getsize(path), 10000)


if __name__ == "__main__":
    unittest.main()
