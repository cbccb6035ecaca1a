#!/usr/bin/python3
"""Input-to-frame latency: from a control message leaving its sender (a UDP datagram from a controller, a
WebSocket message from a page) to a reader of the shared-memory socket receiving the first published frame that
shows its effect. The fader is the links' brightness, toggled between dark and full on the shipped stage of still
balls, so the effect is in the pixels. Each message leaves at a random phase of the frame, once the previous
effect has been seen. Paced at 60 fps.

usage: latency.py [--balls 100,300,1000] [--samples 300] [--out build/bench-latency.json]
Run under a display (xvfb-run) from the repository's root, after the build."""
import argparse
import json
import random
import threading
import time

from live_stage import (FrameReader, percentiles, shipped_data_folder, start_instrument, fill_stage)
from lumen import osc_message, send_datagram
from webpeer import WebSocketPeer, free_tcp_port, KEY

LINK_BRIGHTNESS = "/brightness/2"


class Frames:
    """The frames read so far: (arrival, brightness), and a wait for the first one after a time that is past
    a brightness threshold on one side."""

    def __init__(self):
        self.seen = []
        self.count = 0
        self.changed = threading.Condition()

    def add(self, arrived, brightness):
        with self.changed:
            self.count += 1
            self.seen.append((arrived, brightness))
            del self.seen[:-600]
            self.changed.notify_all()

    def first_after(self, sent, shows, timeout):
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                for arrived, brightness in self.seen:
                    if arrived > sent and shows(brightness):
                        return arrived
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.changed.wait(left)

    def wait_first(self, timeout=30):
        with self.changed:
            if not self.changed.wait_for(lambda: self.seen, timeout):
                raise AssertionError("no frame read from the socket")

    def level(self, settle=0.6, count=8, timeout=20):
        """The mean brightness of `count` frames once the stage has settled."""
        time.sleep(settle)
        start = time.monotonic()
        with self.changed:
            settled = lambda: [brightness for arrived, brightness in self.seen if arrived >= start]
            if not self.changed.wait_for(lambda: len(settled()) >= count, timeout):
                raise AssertionError("no frame read from the socket")
            values = settled()
        return sum(values) / len(values)


class UdpSender:
    def __init__(self, port):
        self.port = port

    def send(self, value):
        send_datagram(self.port, osc_message(LINK_BRIGHTNESS, float(value)))

    def close(self):
        pass


class PageSender:
    """A page's connection: the fader's message as the page sends it, the feedback read and dropped."""

    def __init__(self, web_port):
        self.peer = WebSocketPeer(web_port)
        self.peer.read_frame()
        self.running = True
        self.thread = threading.Thread(target=self._drain, daemon=True)
        self.thread.start()

    def _drain(self):
        while self.running:
            try:
                self.peer.read_frame()
            except (ConnectionError, OSError):
                return

    def send(self, value):
        self.peer.send_frame(osc_message(LINK_BRIGHTNESS, float(value)))

    def close(self):
        self.running = False
        self.peer.close()


def measure(sender, frames, samples, period):
    """Latencies in milliseconds, how many effects were never seen, and the frames a second read meanwhile."""
    sender.send(0.0)
    dark = frames.level()
    sender.send(1.0)
    bright = frames.level()
    sender.send(0.0)
    frames.level(count=2)
    if bright - dark < 1.0:
        raise AssertionError(f"the links' brightness does not show (dark {dark:.2f}, bright {bright:.2f})")
    middle = (dark + bright) / 2
    latencies, lost, value = [], 0, 0.0
    start, first = time.monotonic(), frames.count
    for _ in range(samples):
        time.sleep(period + random.uniform(0, period))
        value = 1.0 - value
        shows = (lambda b: b > middle) if value else (lambda b: b < middle)
        sent = time.monotonic()
        sender.send(value)
        arrived = frames.first_after(sent, shows, timeout=5.0)
        if arrived is None:
            lost += 1
        else:
            latencies.append((arrived - sent) * 1000)
    return latencies, lost, (frames.count - first) / (time.monotonic() - start)


def run_size(balls, samples):
    results = {}
    data = shipped_data_folder()
    web_port = free_tcp_port()
    instrument = start_instrument(data, "--web-port", str(web_port), "--web-key", KEY, fps=60, web=True)
    try:
        announcement = instrument.announcement(timeout=60)
        fill_stage(instrument, data["receivePort"], balls)
        frames = Frames()
        reader = FrameReader(announcement.socket, announcement.width, announcement.height, frames.add)
        try:
            frames.wait_first()
            senders = {"udp": lambda: UdpSender(data["receivePort"]), "page": lambda: PageSender(web_port)}
            for name, open_sender in senders.items():
                sender = open_sender()
                try:
                    latencies, lost, fps = measure(sender, frames, samples, 1 / 60)
                finally:
                    sender.close()
                results[name] = dict(percentiles(latencies), lost=lost, fps=round(fps, 1))
                print(f"{balls} balls, {name}: {results[name]}", flush=True)
        finally:
            reader.close()
    finally:
        instrument.kill()
        data.remove()
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--balls", default="100,300,1000")
    parser.add_argument("--samples", type=int, default=300)
    parser.add_argument("--out", default="build/bench-latency.json")
    options = parser.parse_args()
    random.seed(7)
    table = {balls: run_size(int(balls), options.samples) for balls in options.balls.split(",")}
    with open(options.out, "w") as out:
        json.dump({"paced_fps": 60, "stage": "shipped", "latency_ms": table}, out, indent=1)


if __name__ == "__main__":
    main()
