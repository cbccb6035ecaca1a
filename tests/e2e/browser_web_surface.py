"""The web surface in a real browser: Debian's chromium, headless, driven by chromium-driver through
python3-selenium, plays the real binary; oscsend is a second controller and oscdump the sound engine. The
preview's pictures are read as a bare WebSocket peer gets them and decoded with Debian's python3-pil."""
import io
import os
import re
import shutil
import socket
import tempfile
import time
import unittest

from lumen import DataFolder, OscDump, osc_message, osc_send, wait_until
from webpeer import KEY, SurfaceTestCase, WebSocketPeer, free_tcp_port, osc_elements, web_instrument

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
except ImportError:  # pragma: no cover - the suite says why below
    webdriver = None
try:
    import numpy
    from PIL import Image
except ImportError:  # pragma: no cover - the suite says why below
    Image = None

PHONE = (390, 844)
TABLET = (1180, 820)
TABLET_UPRIGHT = (820, 1180)
LARGE_TABLET = (1366, 1024)
# Every control of the page, found by what it is rather than by name: whatever a finger presses, drags or chooses.
CONTROLS = "button, select, input, [role=button], .pad, .fader .track"
# What a performer reads: the settings under the faders and the stage's preview.
READ = ".fader .value, section[data-panel=preview] .frame"
# Hidden by design: the phone's tabs on a larger screen, a mapping's clear mark outside learn.
HIDDEN_BY_DESIGN = "#tabs button, .mapping .forget"
# For each element of the page's CONTROLS and READ: its box and, for a control, whether it is what a touch at its
# centre reaches; with the viewport and scrolled sizes, and the controls not shown that are not HIDDEN_BY_DESIGN.
MEASURE = """
const [controls, read, byDesign] = arguments;
const name = (e) => e.closest("[data-address]")?.dataset.address || e.dataset.slot || e.dataset.mode
                    || e.dataset.sheet || e.id || e.className;
const shown = (e) => e.getClientRects().length > 0;
const measure = (e, control) => {
  const box = e.getBoundingClientRect();
  const hit = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
  return {name: name(e), box: box.toJSON(), touched: !control || e.contains(hit),
          hit: hit ? (hit.closest("[data-address], [data-panel]")?.dataset.address
                      || hit.closest("[data-panel]")?.dataset.panel || hit.tagName) : null};
};
const found = [...document.querySelectorAll(controls)];
return {width: innerWidth, height: innerHeight,
        scrollWidth: document.documentElement.scrollWidth, scrollHeight: document.documentElement.scrollHeight,
        missing: found.filter((e) => !shown(e) && !e.matches(byDesign)).map(name),
        boxes: [...found.filter(shown).map((e) => measure(e, true)),
                ...[...document.querySelectorAll(read)].filter(shown).map((e) => measure(e, false))]};
"""
# Records every WebSocket message the page sends, as bytes, in window.sentByPage.
RECORD_SENT = """
window.sentByPage = [];
const send = WebSocket.prototype.send;
WebSocket.prototype.send = function (data) {
  window.sentByPage.push(Array.from(new Uint8Array(data instanceof ArrayBuffer ? data : new ArrayBuffer(0))));
  return send.call(this, data);
};
"""
SHOTS = os.environ.get("LUMEN_SHOTS", tempfile.gettempdir())


def open_browser(test, url, size=TABLET, record_sent=False):
    """Headless chromium showing the surface at `url` in a viewport of `size`, closed when `test` ends; with
    `record_sent`, the page keeps what it sends in window.sentByPage."""
    profile = tempfile.mkdtemp(prefix="lumen-chromium-")
    test.addCleanup(shutil.rmtree, profile, True)
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", f"--user-data-dir={profile}", f"--window-size={size[0]},{size[1]}"):
        options.add_argument(flag)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    test.addCleanup(driver.quit)
    driver.set_window_size(*size)
    # The viewport exactly at the size, as a device of that size shows the page.
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": size[0], "height": size[1], "deviceScaleFactor": 1, "mobile": size == PHONE})
    if record_sent:
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": RECORD_SENT})
    driver.get(url)
    wait_until(lambda: driver.find_elements(By.CSS_SELECTOR, '[data-address="/pad/1"]'), timeout=15)
    wait_until(lambda: "balls @" in driver.find_element(By.ID, "status").text, timeout=15)
    return driver


def control(driver, address, part=""):
    """The element of the control at `address`, or its `part`."""
    return driver.find_element(By.CSS_SELECTOR, f'[data-address="{address}"] {part}'.strip())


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

    def browser(self, size=TABLET, record_sent=False):
        return open_browser(self, self.url, size, record_sent)

    control = staticmethod(control)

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

    def assert_on_screen(self, driver, size, expected):
        """Every control and reading shown lies whole in the viewport, large enough to touch, each control is what
        a touch at its centre reaches, and the page does not scroll; returns the names of those shown and of the
        controls hidden other than by design."""
        seen = driver.execute_script(MEASURE, CONTROLS, READ, HIDDEN_BY_DESIGN)
        self.assertEqual((seen["width"], seen["height"]), size)
        self.assertLessEqual((seen["scrollWidth"], seen["scrollHeight"]), size, "the page scrolls")
        for shown in seen["boxes"]:
            box = shown["box"]
            self.assertTrue(0 <= box["left"] and box["right"] <= size[0] and 0 <= box["top"]
                            and box["bottom"] <= size[1], f"{shown['name']} is off the screen at {size}: {box}")
            self.assertGreaterEqual(min(box["width"], box["height"]), expected, f"{shown['name']} at {size}: {box}")
            self.assertTrue(shown["touched"], f"a touch at the centre of {shown['name']} reaches {shown['hit']} "
                                              f"at {size}: {box}")
        return {shown["name"] for shown in seen["boxes"]}, set(seen["missing"])

    def test_every_control_can_be_touched_at_tablet_sizes_and_in_a_tab_on_a_phone(self):
        everything = None
        for size in (TABLET, TABLET_UPRIGHT, LARGE_TABLET):
            driver = self.browser(size)
            wait_until(lambda: driver.find_elements(By.CSS_SELECTOR, ".slot"), timeout=10)
            shown, missing = self.assert_on_screen(driver, size, 14)
            self.assertEqual(missing, set(), f"controls hidden at {size}")
            # While learning, each mapped control's clear mark shows, and a touch reaches it too.
            driver.find_element(By.ID, "learn").click()
            wait_until(lambda: driver.find_elements(By.CSS_SELECTOR, ".mapping.mapped .forget"), timeout=10)
            self.assert_on_screen(driver, size, 14)
            driver.find_element(By.ID, "learn").click()
            everything = everything or shown
            self.assertEqual(shown, everything)
            driver.quit()
        addresses = {name for name in everything if name.startswith("/")}
        self.assertEqual(len(addresses), 2 + 11 + 4 + 1 + 2 + 3 + 1 + 3, sorted(addresses))
        self.assertTrue({"/tap", "/tempo/quantise", "/tempo/camera"} <= addresses)
        self.assertTrue({str(n) for n in range(1, 17)} | {"learn", "preview-toggle"} <= everything)
        phone = self.browser(PHONE)
        on_phone = set()
        for tab in phone.find_elements(By.CSS_SELECTOR, "#tabs button"):
            tab.click()
            on_phone |= self.assert_on_screen(phone, PHONE, 14)[0]
        self.assertEqual(on_phone - {"play", "faders", "camera", "scenes"}, everything)
        # The header shows the status whole: wrapped, never cut short.
        status = phone.find_element(By.ID, "status")
        whole = ("const s = arguments[0], box = s.getBoundingClientRect();"
                 "return s.scrollWidth <= s.clientWidth && box.left >= 0 && box.right <= innerWidth")
        self.assertTrue(phone.execute_script(whole, status), status.text)

    def test_switches_show_whether_the_instrument_has_them_on(self):
        driver = self.browser()
        state = lambda address: self.control(driver, address).get_attribute("aria-pressed")
        becomes = lambda address, expected: wait_until(lambda: state(address) == expected, timeout=10)
        switches = ("/toggleLink", "/curvedLinks", "/toggleCam", "/camMove", "/tempo/quantise", "/tempo/camera")
        for address in switches:
            self.assertTrue(wait_until(lambda: state(address) in ("true", "false"), timeout=10), address)
        start = {address: state(address) for address in switches}
        self.assertEqual(start["/toggleCam"], "false", "the camera starts off")
        opposite = lambda address: {"true": "false", "false": "true"}[start[address]]
        # A controller's message moves the switch the page shows; the camera's flight needs the camera on.
        for address, expected in (("/toggleLink", opposite("/toggleLink")), ("/curvedLinks", opposite("/curvedLinks")),
                                  ("/toggleCam", "true"), ("/camMove", "true"), ("/tempo/quantise", "true"),
                                  ("/tempo/camera", "true")):
            osc_send(self.data["receivePort"], address, "f", 1.0)
            self.assertTrue(becomes(address, expected), f"{address} shows {state(address)}")
            self.assertEqual("on" in self.control(driver, address).get_attribute("class").split(), expected == "true")
        # The page's own touch turns it off, and a controller's message on again.
        self.control(driver, "/tempo/quantise").click()
        self.out.wait_for(r"^quantise : 0$")
        self.assertTrue(becomes("/tempo/quantise", "false"))
        osc_send(self.data["receivePort"], "/tempo/quantise", "f", 2.0)
        self.assertTrue(becomes("/tempo/quantise", "true"))

    def test_the_page_shows_the_setting_the_instrument_prints(self):
        driver = self.browser()
        # Positions whose settings a page once showed otherwise: truncated one below (0.7 of 200 is 140, of 10 is
        # 7), a range that starts at 2, a value just below zero.
        cases = [("/1/multifader1/2", 0.7, "noiseFactor :"), ("/1/ringFader/1", 0.7, "nbCircles :"),
                 ("/1/ringFader/2", 0.0, "CircleWidth :"), ("/1/ringFader/3", 0.29, "circleIncrease :"),
                 ("/1/multifader1/1", 0.5, "lifeSpeed :"), ("/1/multifader1/3", 0.333, "Zpos :"),
                 ("/brightness/1", 0.5, "ball brightness : "), ("/zPos", -0.001, "camera zPos : "),
                 ("/link/2", 0.3, None)]
        readout = lambda address: self.control(driver, address, ".value").text
        for address, position, label in cases:
            mark = self.out.mark()
            osc_send(self.data["receivePort"], address, "f", position)
            if label is None:
                printed = "0.15"  # this fader prints nothing: position 0.3 of 0..0.5
            else:
                printed = self.out.wait_for("^" + label, after=mark)[len(label):]
            self.assertTrue(wait_until(lambda: readout(address) == printed, timeout=10),
                            f"{address} at {position}: the page shows {readout(address)!r}, the instrument {printed!r}")

    def test_scenes_and_learn_send_their_messages(self):
        driver = self.browser(record_sent=True)
        click = lambda css: driver.find_element(By.CSS_SELECTOR, css).click()
        click('.mode[data-mode="save"]')
        click('.slot[data-slot="3"]')
        click('.slot[data-slot="4"]')  # a save goes back to recall
        click('.mode[data-mode="morph"]')
        driver.find_element(By.CSS_SELECTOR, "select.seconds option[value='8']").click()
        click('.slot[data-slot="16"]')
        click("#learn")
        track = self.control(driver, "/1/multifader1/2", ".track")
        ActionChains(driver).click_and_hold(track).move_by_offset(0, -20).release().perform()
        click("#learn")
        expected = [("/scene/save", ",i", [3]), ("/scene/recall", ",i", [4]), ("/scene/morph", ",if", [16, 8.0]),
                    ("/midi/learn", ",s", ["/1/multifader1/2"])]
        sent = lambda: [m for packet in driver.execute_script("return window.sentByPage")
                        for m in osc_elements(bytes(packet)) if not m[0].startswith("/preview")]
        self.assertTrue(wait_until(lambda: len(sent()) >= len(expected), timeout=10), sent())
        self.assertEqual(sent(), expected)
        # The instrument took them as OSC (the page was not closed for bad input) and the learning touch moved
        # nothing.
        self.out.drain()
        self.assertFalse([line for line in self.out.take() if line.startswith("noiseFactor")])
        self.assertIn("on", driver.find_element(By.ID, "link").get_attribute("class"))

    def test_the_scenes_panel_shows_the_slots_filled_and_the_current_one(self):
        driver = self.browser()
        slot = lambda n: driver.find_element(By.CSS_SELECTOR, f'.slot[data-slot="{n}"]')
        driver.find_element(By.CSS_SELECTOR, '.mode[data-mode="save"]').click()
        slot(2).click()
        self.assertTrue(wait_until(lambda: "filled" in slot(2).get_attribute("class"), timeout=10))
        self.assertNotIn("filled", slot(3).get_attribute("class"))
        slot(2).click()  # recall, after a save
        self.assertTrue(wait_until(lambda: "current" in slot(2).get_attribute("class"), timeout=10))

    def test_learn_arms_the_touched_control_and_each_control_shows_its_mapping(self):
        driver = self.browser()
        peer = WebSocketPeer(self.port)
        self.addCleanup(peer.close)
        peer.read_frame()
        driver.find_element(By.ID, "learn").click()
        fader = self.control(driver, "/1/multifader1/2")
        ActionChains(driver).click_and_hold(self.control(driver, "/1/multifader1/2", ".track")).release().perform()
        self.assertTrue(wait_until(lambda: "armed" in fader.get_attribute("class"), timeout=10))
        # What the instrument tells of each control's mapping is what the page shows under it.
        feedback, deadline = {}, time.monotonic() + 10
        while time.monotonic() < deadline and not any(address.startswith("/midi/mapping/") for address in feedback):
            opcode, payload = peer.read_frame()
            if opcode == 0x2:
                feedback.update({address: args[0] for address, _, args in osc_elements(payload) if args})
        mappings = {address[len("/midi/mapping"):]: words for address, words in feedback.items()
                    if address.startswith("/midi/mapping/")}
        self.assertTrue(mappings, "the pages are told no mapping")
        words = lambda address: self.control(driver, address, ".mapping .words").get_attribute("textContent")
        for address, expected in mappings.items():
            self.assertTrue(wait_until(lambda: words(address) == expected, timeout=10), (address, expected))
        mapped = next((address for address, text in mappings.items() if text), None)
        if mapped:
            self.control(driver, mapped, ".forget").click()
            self.assertTrue(wait_until(lambda: words(mapped) == "", timeout=10), f"{mapped} kept its mapping")

    def test_the_preview_shows_the_stage_until_it_is_switched_off(self):
        driver = self.browser()
        picture = lambda: driver.execute_script(
            "const p = document.querySelector('section[data-panel=preview] img'); return [p.naturalWidth, p.src]")
        self.assertTrue(wait_until(lambda: picture()[0] == 320, timeout=15), picture())
        first = picture()[1]
        self.assertTrue(wait_until(lambda: picture()[1] != first, timeout=5), "the preview is not live")
        driver.find_element(By.ID, "preview-toggle").click()
        time.sleep(0.5)
        stopped = picture()[1]
        time.sleep(1.5)
        self.assertEqual(picture()[1], stopped)

    def test_screenshots_at_phone_and_tablet_sizes(self):
        os.makedirs(SHOTS, exist_ok=True)
        for name, size in (("phone", PHONE), ("tablet", TABLET), ("tablet-upright", TABLET_UPRIGHT)):
            driver = self.browser(size)
            osc_send(self.data["receivePort"], "/pad/2", "ff", 0.5, 0.3)
            osc_send(self.data["receivePort"], "/1/multifader1/2", "f", 0.6)
            osc_send(self.data["receivePort"], "/brightness/3", "f", 0.8)
            wait_until(lambda: self.fader_value(driver, "/brightness/3") > 0.7, timeout=10)
            wait_until(lambda: driver.execute_script("return document.querySelector('.picture').naturalWidth"),
                       timeout=10)
            time.sleep(0.5)  # the ball in the preview
            path = os.path.join(SHOTS, f"surface-{name}.png")
            self.assertTrue(driver.save_screenshot(path))
            self.assertGreater(os.path.getsize(path), 10000)


def pictures_for(peer, seconds):
    """The preview pictures (JPEG) the page is sent in the next `seconds`, skipping the feedback."""
    pictures, deadline = [], time.monotonic() + seconds
    while (left := deadline - time.monotonic()) > 0:
        peer.sock.settimeout(left)
        try:
            opcode, payload = peer.read_frame()
        except socket.timeout:
            break
        if opcode == 0x2 and payload[:2] == b"\xff\xd8":
            pictures.append(payload)
    peer.sock.settimeout(10)
    return pictures


def picture_array(jpeg):
    """A JPEG's grey levels, rows first."""
    return numpy.asarray(Image.open(io.BytesIO(jpeg)).convert("L"))


@unittest.skipIf(Image is None, "python3-pil or python3-numpy is missing (run with Debian's /usr/bin/python3)")
class PreviewTest(SurfaceTestCase):
    def test_the_preview_goes_only_to_pages_that_show_it(self):
        watcher, other = self.page(), self.page()
        watcher.send_frame(osc_message("/preview", 1))
        start = time.monotonic()
        pictures = pictures_for(watcher, 3)
        seconds = time.monotonic() - start
        self.assertGreaterEqual(len(pictures), 3, "no live preview")
        self.assertLessEqual(len(pictures), 10 * seconds + 2, "over 10 pictures a second")
        dark = picture_array(pictures[-1])
        self.assertEqual(dark.shape, (240, 320))  # the 1024x768 stage, 320 pixels wide
        self.assertLess(dark.max(), 60, "the empty stage is not dark")
        # A ball at a quarter of the width, half the height: bright there in the preview.
        osc_send(self.data["receivePort"], "/pad/2", "ff", 0.5, 0.25)
        self.out.wait_for(r"^newBall 0 : ")
        lit = picture_array(pictures_for(watcher, 1)[-1])
        self.assertGreater(lit[100:140, 44:84].max(), 150, "the ball is not in the preview")
        self.assertEqual(len(pictures_for(other, 1)), 0, "a page that does not show the preview got pictures")
        watcher.send_frame(osc_message("/preview", 0))
        pictures_for(watcher, 0.5)
        self.assertEqual(len(pictures_for(watcher, 1.5)), 0, "pictures after the page hid the preview")


if __name__ == "__main__":
    unittest.main()
