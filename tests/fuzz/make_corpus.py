#!/usr/bin/env python3
"""Writes the seed corpus for fuzz_osc_datagram into corpus/osc/.

One well-formed datagram of each kind the decoder handles, and one of each malformed kind it
must refuse. Files of earlier crashes (crash-*) are kept as they are; run from anywhere.
"""

import pathlib
import struct

OUT = pathlib.Path(__file__).resolve().parent / "corpus" / "osc"


def pad(text: bytes) -> bytes:
    """NUL-terminated and NUL-padded to 4, as OSC strings are."""
    return text + b"\0" * (4 - len(text) % 4)


def i32(value: int) -> bytes:
    return struct.pack(">I", value & 0xFFFFFFFF)


def message(address: bytes, tags: bytes = b"", args: bytes = b"") -> bytes:
    return pad(address) + pad(b"," + tags) + args


def element(content: bytes) -> bytes:
    return i32(len(content)) + content


def bundle(*elements: bytes, time_tag: int = 1) -> bytes:
    return pad(b"#bundle") + struct.pack(">Q", time_tag) + b"".join(element(e) for e in elements)


def nested(depth: int) -> bytes:
    packet = message(b"/deep", b"i", i32(depth))
    for _ in range(depth):
        packet = bundle(packet)
    return packet


VALID = {
    "message-int32": message(b"/lumen/speed", b"i", i32(42)),
    "message-int64": message(b"/lumen/frame", b"h", struct.pack(">q", -(1 << 40))),
    "message-float": message(b"/lumen/hue", b"f", struct.pack(">f", 0.25)),
    "message-string": message(b"/lumen/scene", b"s", pad(b"tunnel")),
    "message-all-kept-types": message(
        b"/lumen/all", b"ihfs", i32(1) + struct.pack(">q", 2) + struct.pack(">f", 3.0) + pad(b"four")),
    "message-dropped-types": message(
        b"/lumen/other", b"dTFNIbcrmtS[i]",
        struct.pack(">d", 1.5) + i32(3) + b"abc\0" + i32(ord("c")) + i32(0xFF0000FF) + i32(0x00903C40)
        + struct.pack(">Q", 5) + pad(b"sym") + i32(7)),
    "message-no-type-tags": pad(b"/lumen/bare"),
    "message-empty-type-tags": message(b"/lumen/bang"),
    "bundle": bundle(message(b"/a", b"i", i32(1)), message(b"/b", b"f", struct.pack(">f", 2.0))),
    "bundle-empty": bundle(),
    "bundle-nested": bundle(message(b"/1"), bundle(message(b"/2"), bundle(message(b"/3", b"s", pad(b"x")))),
                            message(b"/4")),
    "bundle-nested-to-limit": nested(16),
}

MALFORMED = {
    "empty": b"",
    "size-not-multiple-of-4": pad(b"/ab") + b",\0\0",
    "address-without-nul": b"/abcdefg",
    "address-padding-not-nul": b"/a\0x" + pad(b","),
    "address-without-slash": message(b"a"),
    "type-tags-without-comma": pad(b"/a") + pad(b"i") + i32(1),
    "type-tags-without-nul": pad(b"/a") + b",iii",
    "unknown-type-tag": message(b"/a", b"q", i32(0)),
    "int32-missing": message(b"/a", b"i"),
    "int64-cut-short": message(b"/a", b"h", i32(0)),
    "string-without-nul": message(b"/a", b"s", b"abcd"),
    # oscpack builds, but never throws, the exception for a blob larger than its message.
    "blob-claiming-huge-size": message(b"/lumen/blob", b"bsi", i32(0x7FFFFFF0) + pad(b"x") + i32(1)),
    "blob-claiming-max-size": message(b"/a", b"bs", i32(0xFFFFFFF0) + pad(b"x")),
    "blob-data-past-end": message(b"/a", b"b", i32(8) + b"abcd"),
    "array-not-closed": message(b"/a", b"i[", i32(1)),
    "array-closed-before-it-opens": message(b"/a", b"]["),
    "bytes-after-arguments": message(b"/a", b"i", i32(1) + i32(2)),
    "bundle-header-misspelt": pad(b"#bundlx") + i32(0) + i32(1) + element(message(b"/a")),
    "bundle-without-time-tag": pad(b"#bundle"),
    "bundle-element-past-end": pad(b"#bundle") + i32(0) + i32(1) + i32(16) + message(b"/a"),
    "bundle-element-size-not-multiple-of-4": pad(b"#bundle") + i32(0) + i32(1) + i32(6) + message(b"/a"),
    "bundle-element-empty": pad(b"#bundle") + i32(0) + i32(1) + i32(0),
    "bundle-element-neither-message-nor-bundle": bundle(pad(b"abc")),
    "bundle-with-bad-message-after-good": bundle(message(b"/ok", b"i", i32(1)), message(b"/a", b"i")),
    "bundle-element-huge-blob": bundle(message(b"/a", b"bs", i32(0x7FFFFFF0) + pad(b"x"))),
    "bundles-nested-past-limit": nested(17),
    "bundles-nested-30-deep": nested(30),
}


def main() -> None:
    OUT.mkdir(parents=True, exist_ok=True)
    for old in OUT.glob("*.osc"):
        old.unlink()
    for prefix, cases in (("valid", VALID), ("malformed", MALFORMED)):
        for name, data in cases.items():
            (OUT / f"{prefix}-{name}.osc").write_bytes(data)
    print(f"wrote {len(VALID) + len(MALFORMED)} files to {OUT}")


if __name__ == "__main__":
    main()
