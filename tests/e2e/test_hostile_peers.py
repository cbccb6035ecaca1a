"""What a peer on the venue's network can do to the instrument, with or without the surface's key: requests that
would hold descriptors or memory, messages that would get round a page's limits, floods of log lines and strings
that would forge a console line. The instrument must play on, its resources bounded and its console truthful."""
import os
import socket
import time
import unittest

from lumen import DataFolder, osc_bundle, osc_message, send_datagram, wait_until
from webpeer import KEY, SurfaceTestCase, WebSocketPeer, http_status, restart_peak_rss, rss_kib

# AddressSanitizer holds freed memory back on purpose (its quarantine): memory bounds are judged on the normal
# build only.
UNDER_ASAN = bool(os.environ.get("ASAN_OPTIONS"))


def descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def request(port, text, keep_alive):
    """Sends one raw HTTP request and reads the answer; with `keep_alive` the client ends the connection itself
    after the answer, as a browser leaving a kept-alive connection does."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as client:
        client.sendall(text.encode())
        answer = b""
        while b"\r\n\r\n" not in answer:
            chunk = client.recv(4096)
            if not chunk:
                break
            answer += chunk
        if not keep_alive:
            while client.recv(4096):
                pass
        return answer


def still_open(client):
    """Whether the server has not closed `client`'s connection (it sends nothing to a head it waits for)."""
    client.setblocking(False)
    try:
        return client.recv(1, socket.MSG_PEEK) != b""
    except BlockingIOError:
        return True
    except OSError:
        return False


def send_until_refused(port, head, body_size):
    """Sends `head` and then up to `body_size` bytes; how many went before the server stopped taking them, and
    what it answered."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as client:
        client.sendall(head)
        chunk, sent = b"y" * 65536, 0
        try:
            while sent < body_size:
                client.sendall(chunk)
                sent += len(chunk)
        except OSError:
            pass
        try:
            return sent, client.recv(4096)
        except OSError:
            return sent, b""


class KeylessPeerTest(SurfaceTestCase):
    """Anyone who can reach the port, without the key."""

    def test_requests_leave_no_descriptor_behind(self):
        # The instrument opens a few descriptors of its own in its first seconds (publication, display).
        http_status(self.port, f"/?key={KEY}")
        time.sleep(1)
        before = descriptors(self.pid)
        for keep_alive in (False, True):
            with self.subTest(keep_alive=keep_alive):
                connection = "keep-alive" if keep_alive else "close"
                for _ in range(1000):
                    request(self.port, f"GET / HTTP/1.1\r\nHost: x\r\nConnection: {connection}\r\n\r\n", keep_alive)
                self.assertTrue(wait_until(lambda: descriptors(self.pid) <= before + 4, timeout=5),
                                f"{descriptors(self.pid) - before} descriptors more than before")
        self.assertEqual(http_status(self.port, f"/?key={KEY}")[0], 200)

    def test_a_body_or_an_endless_head_is_refused_before_it_is_taken_in(self):
        before = rss_kib(self.pid)
        big = 300 * 1024 * 1024
        cases = (("POST with a length", f"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: {big}\r\n\r\n", b"413"),
                 ("GET with a length", f"GET /?key={KEY} HTTP/1.1\r\nHost: x\r\nContent-Length: {big}\r\n\r\n",
                  b"413"),
                 ("chunked POST", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", b"413"),
                 ("endless header", "GET / HTTP/1.1\r\nHost: x\r\nX-Long: ", b""))
        for name, head, answer in cases:
            with self.subTest(name):
                sent, reply = send_until_refused(self.port, head.encode(), big)
                self.assertLess(sent, 32 * 1024 * 1024)
                self.assertIn(answer, reply.split(b"\r\n", 1)[0])
        if not UNDER_ASAN:
            self.assertLess(rss_kib(self.pid) - before, 32 * 1024)
        self.assertEqual(http_status(self.port, f"/?key={KEY}")[0], 200)

    def test_one_address_holding_unfinished_heads_leaves_another_address_its_page(self):
        held = []
        self.addCleanup(lambda: [client.close() for client in held])
        for _ in range(200):
            client = socket.create_connection(("127.0.0.1", self.port), timeout=10, source_address=("127.0.0.1", 0))
            client.sendall(f"GET /?key={KEY} HTTP/1.1\r\nHost: x\r\n".encode())
            held.append(client)
        for path in (f"/?key={KEY}", "/surface.css", "/surface.js"):
            self.assertEqual(http_status(self.port, path, source="127.0.0.2")[0], 200, path)
        page = WebSocketPeer(self.port, source="127.0.0.2")
        self.addCleanup(page.close)
        self.assertEqual(page.status, 101)
        # The first address still held what it was let keep while the other was served ...
        self.assertGreater(sum(map(still_open, held)), 0)
        # ... until its unfinished heads timed out, long before the idle timeout.
        self.assertTrue(wait_until(lambda: not any(map(still_open, held)), timeout=10),
                        f"{sum(map(still_open, held))} unfinished heads still open")

    def test_a_key_cut_short_by_a_nul_is_not_the_key(self):
        self.assertEqual(http_status(self.port, f"/?key={KEY}%00anything")[0], 403)
        refused = WebSocketPeer(self.port, key=f"{KEY}%00anything")
        self.addCleanup(refused.close)
        self.assertEqual(refused.status, 403)
        self.assertEqual(http_status(self.port, f"/?key={KEY}")[0], 200)


class KeyedPeerTest(SurfaceTestCase):
    """A page with the key, and a controller on plain UDP."""

    def test_a_message_over_64_kb_in_fragments_closes_the_page(self):
        restart_peak_rss(self.pid)
        before = rss_kib(self.pid)
        for name, fragments in (("300 KB", 5), ("100 MB", 1700)):
            with self.subTest(name):
                peer = self.page()
                fragment, sent = b"\0" * 60000, 0
                try:
                    for index in range(fragments):
                        peer.send_frame(fragment, opcode=0x2 if index == 0 else 0x0, fin=index == fragments - 1)
                        sent += len(fragment)
                except OSError:
                    pass
                self.assertLess(sent, 16 * 1024 * 1024)
                self.assertIn(peer.read_until_closed(), (1009, None))
        self.err.wait_for(r"closed \d+ page connection\(s\) for bad input .*: a message over 64 KB")
        if not UNDER_ASAN:
            self.assertLess(rss_kib(self.pid, "VmHWM") - before, 20 * 1024, "resident memory at its peak")

    def test_a_message_within_64_kb_plays_in_fragments_with_a_ping_between(self):
        peer = self.page()
        bundle = osc_bundle(*(osc_message("/1/multifader1/2", 0.25) for _ in range(400)))
        third = len(bundle) // 3
        peer.send_frame(bundle[:third], fin=False)
        peer.send_frame(b"ping", opcode=0x9)
        peer.send_frame(bundle[third:2 * third], opcode=0x0, fin=False)
        peer.send_frame(bundle[2 * third:], opcode=0x0)
        self.out.wait_for(r"^noiseFactor :50$")

    def test_every_message_of_a_bundle_counts_against_the_page_budget(self):
        peer = self.page()
        flood = osc_bundle(*(osc_message("/1/multifader1/2", 0.5) for _ in range(1500)))
        mark = self.out.mark()
        peer.send_frame(flood)
        self.err.wait_for(r"dropped 1500 message\(s\) over a page's rate limit")
        peer.send_frame(osc_bundle(*(osc_message("/1/multifader1/2", 0.25) for _ in range(3))))
        self.out.wait_for(r"^noiseFactor :50$")
        self.assertNotIn("noiseFactor :100", self.out.since(mark))

    def test_a_page_that_leaves_is_not_bad_input(self):
        for _ in range(3):
            self.page().sock.shutdown(socket.SHUT_RDWR)
        abrupt = self.page()
        abrupt.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\1\0\0\0\0\0\0\0")
        abrupt.close()
        time.sleep(1)
        self.page().send_frame(b"\x01\x02\x03")
        line = self.err.wait_for(r"closed \d+ page connection\(s\) for bad input")
        self.assertRegex(line, r"closed 1 page connection\(s\) for bad input .*: not OSC")

    def test_argument_errors_are_written_once_a_second_with_their_count(self):
        mark = self.err.mark()
        bare = osc_message("/1/multifader1/2")
        for _ in range(40):
            send_datagram(self.data["receivePort"], osc_bundle(*([bare] * 100)))
            time.sleep(0.05)
        self.err.wait_for(r"no argument 0 .*more like it since the last", after=mark)
        self.err.drain()
        lines = [line for line in self.err.since(mark) if "no argument" in line]
        self.assertLessEqual(len(lines), 4)

    def test_a_peer_cannot_forge_a_console_line_or_drive_the_terminal(self):
        mark = self.out.mark()
        err_mark = self.err.mark()
        send_datagram(self.data["receivePort"], osc_message("/x\x1b[2J\r\nEND OF INIT"))
        send_datagram(self.data["receivePort"], osc_message("/h\u00e9llo w\u00f6rld ~"))
        self.out.wait_for(r"^I don't know this message :/h\u00e9llo w\u00f6rld ~ : 0$", after=mark)
        printed = self.out.since(mark)
        self.assertIn("I don't know this message :/x\\x1b[2J\\x0d\\x0aEND OF INIT : 0", printed)
        self.assertNotIn("END OF INIT", printed)
        self.err.wait_for(r"/x\\x1b\[2J\\x0d\\x0aEND OF INIT: no argument 0", after=err_mark)
        self.assertFalse(any("\x1b" in line for line in self.err.since(err_mark)))


if __name__ == "__main__":
    unittest.main()
