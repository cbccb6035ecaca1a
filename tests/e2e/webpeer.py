"""Helpers for the web surface's suites (standard library only): the instrument with its surface on a free TCP
port, and a bare WebSocket peer that can speak the surface's protocol or break it on purpose."""
import base64
import http.client
import os
import socket
import struct
import unittest

from lumen import DataFolder, Instrument

KEY = "e2e-web-key-0123456789abcdef"


def free_tcp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def web_instrument(data, port, *args, key=KEY):
    """The instrument serving its surface on `port` with `key` (None: the key file of XDG_CONFIG_HOME)."""
    keyed = ["--web-key", key] if key else []
    return Instrument(data, "--web-port", str(port), *keyed, *args, web=True)


def http_status(port, path, method="GET", headers=None, source=None):
    """The status and body of one request, made from the address `source` (None: any)."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10,
                                            source_address=(source, 0) if source else None)
    try:
        connection.request(method, path, headers=headers or {})
        response = connection.getresponse()
        return response.status, response.read()
    finally:
        connection.close()


def rss_kib(pid, field="VmRSS"):
    """The process's resident memory now (VmHWM: at its peak) in KiB."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise AssertionError(f"no {field}")


def restart_peak_rss(pid):
    """Starts the process's peak resident memory (VmHWM) again from what it holds now."""
    with open(f"/proc/{pid}/clear_refs", "w") as clear:
        clear.write("5")


class WebSocketPeer:
    """A client of the surface's socket: the upgrade, then frames sent masked as a browser sends them."""

    def __init__(self, port, key=KEY, origin=None, host=None, source=None):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10,
                                             source_address=(source, 0) if source else None)
        nonce = base64.b64encode(os.urandom(16)).decode()
        lines = [f"GET /ws?key={key} HTTP/1.1", f"Host: {host or f'127.0.0.1:{port}'}", "Upgrade: websocket",
                 "Connection: Upgrade", f"Sec-WebSocket-Key: {nonce}", "Sec-WebSocket-Version: 13"]
        if origin:
            lines.append(f"Origin: {origin}")
        self.sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                break
            head += chunk
        self.status = int(head.split(b" ", 2)[1]) if head else 0
        self.buffer = head.split(b"\r\n\r\n", 1)[1] if b"\r\n\r\n" in head else b""

    def send_frame(self, payload, opcode=0x2, fin=True, masked=True):
        first = (0x80 if fin else 0) | opcode
        size = len(payload)
        if size < 126:
            header = struct.pack("!BB", first, (0x80 if masked else 0) | size)
        elif size < 65536:
            header = struct.pack("!BBH", first, (0x80 if masked else 0) | 126, size)
        else:
            header = struct.pack("!BBQ", first, (0x80 if masked else 0) | 127, size)
        if masked:
            mask = os.urandom(4)
            payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
            header += mask
        self.sock.sendall(header + payload)

    def _read_exact(self, count):
        while len(self.buffer) < count:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("closed")
            self.buffer += chunk
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def read_frame(self):
        """(opcode, payload) of the next frame from the server."""
        first, second = self._read_exact(2)
        size = second & 0x7F
        if size == 126:
            size = struct.unpack("!H", self._read_exact(2))[0]
        elif size == 127:
            size = struct.unpack("!Q", self._read_exact(8))[0]
        return first & 0x0F, self._read_exact(size)

    def read_until_closed(self, limit=200):
        """The close frame's code once the server closes; AssertionError when it keeps the connection."""
        for _ in range(limit):
            try:
                opcode, payload = self.read_frame()
            except (ConnectionError, OSError):
                return None
            if opcode == 0x8:
                return struct.unpack("!H", payload[:2])[0] if len(payload) >= 2 else None
        raise AssertionError("the server kept the connection open")

    def close(self):
        self.sock.close()


class SurfaceTestCase(unittest.TestCase):
    """The instrument serving its surface with the test key."""

    def setUp(self):
        self.data = DataFolder(images=3)
        self.addCleanup(self.data.remove)
        self.port = free_tcp_port()
        self.instrument = web_instrument(self.data, self.port)
        self.addCleanup(self.instrument.kill)
        self.instrument.wait_ready()
        self.pid = self.instrument.process.pid
        self.out, self.err = self.instrument.out, self.instrument.err

    def page(self):
        """A page with the key, its first feedback read."""
        peer = WebSocketPeer(self.port)
        self.addCleanup(peer.close)
        peer.read_frame()
        return peer


def osc_elements(packet):
    """The messages of an OSC packet, a bundle or not, as (address, type tags, arguments)."""
    if packet.startswith(b"#bundle\0"):
        found, at = [], 16
        while at + 4 <= len(packet):
            size = struct.unpack("!i", packet[at:at + 4])[0]
            found += osc_elements(packet[at + 4:at + 4 + size])
            at += 4 + size
        return found
    read_string = lambda at: (packet[at:packet.index(b"\0", at)].decode(), (packet.index(b"\0", at) + 4) & ~3)
    address, at = read_string(0)
    tags, at = read_string(at)
    args = []
    for tag in tags[1:]:
        if tag in "fi":
            args.append(struct.unpack("!" + tag, packet[at:at + 4])[0])
            at += 4
        elif tag == "h":
            args.append(struct.unpack("!q", packet[at:at + 8])[0])
            at += 8
        elif tag == "s":
            text, at = read_string(at)
            args.append(text)
    return [(address, tags, args)]


def osc_feedback(payload):
    """The messages of a feedback bundle as {address: first argument}."""
    assert payload.startswith(b"#bundle\0"), payload[:16]
    return {address: args[0] for address, _, args in osc_elements(payload) if args}


__all__ = ["DataFolder", "KEY", "SurfaceTestCase", "WebSocketPeer", "free_tcp_port", "http_status", "osc_elements", "osc_feedback",
           "restart_peak_rss", "rss_kib", "web_instrument"]
