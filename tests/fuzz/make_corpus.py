#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets; run from anywhere.

corpus/osc/ (fuzz_osc_datagram): one well-formed datagram of each kind the decoder handles, and one
of each malformed kind it must refuse.
corpus/control/ (fuzz_control_datagram): a message to every control address, every address with
each kind of argument value, bundles of them nested and mixed, the same malformed datagrams and the
inputs of faults found so far; control.dict, that target's dictionary.
corpus/record/ (fuzz_record_file): a recording with a line of each kind, and the damaged kinds a replay skips.
Files of earlier crashes as the fuzzer wrote them (crash-*) are kept as they are.
"""

import math
import pathlib
import struct

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"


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


def f32(value: float) -> bytes:
    return struct.pack(">f", value)


# Every address the instrument acts on, with arguments a controller would send.
FADERS = ["/1/multifader1/1", "/1/multifader1/2", "/1/multifader1/3", "/1/ringFader/1", "/1/ringFader/2",
          "/1/ringFader/3", "/link/1", "/link/2", "/brightness/1", "/brightness/2", "/brightness/3",
          "/zPos", "/zLookat", "/camSpeed"]
PADS = ["/pad/1", "/1/multixy1/1", "/pad/2", "/1/multixy/2"]
PAIRS = PADS + ["/xyPos", "/xyLookat"]
BUTTONS = ["/toggleLink", "/curvedLinks", "/toggleCam", "/camMove"]
BARE = ["/toggleCircles", "/reset"]
UNKNOWN = ["/unknown", "/pad/3", "/1/multifader1/4", "/"]


def floats(address: str, *values: float) -> bytes:
    return message(address.encode(), b"f" * len(values), b"".join(f32(v) for v in values))


def address_messages() -> dict:
    cases = {}
    for address in FADERS:
        cases[address] = floats(address, 0.5)
    for address in PAIRS:
        cases[address] = floats(address, 0.25, 0.75)
    for address in BUTTONS:
        cases[address + "-on"] = floats(address, 1)
        cases[address + "-off"] = floats(address, 0)
    for address in BARE + UNKNOWN:
        cases[address] = message(address.encode())
    return {name.strip("/").replace("/", "-") or "root": data for name, data in cases.items()}


# One kind of argument value, as type tags and the bytes of two arguments (pads and pairs read two).
VALUES = {
    "int32": (b"ii", i32(1) + i32(0)),
    "float": (b"ff", f32(0.5) + f32(0.125)),
    "string": (b"ss", pad(b"0.5") + pad(b"1")),
    "missing": (b"", b""),
    "one-of-two": (b"f", f32(0.5)),
    "int64": (b"hh", struct.pack(">qq", 1 << 40, -(1 << 62))),
    "nan": (b"ff", f32(math.nan) * 2),
    "infinity": (b"ff", f32(math.inf) + f32(-math.inf)),
    "huge": (b"ff", f32(3.4e38) * 2),
    "huge-int32": (b"ii", i32(0x7FFFFFFF) * 2),
    "negative": (b"ff", f32(-0.5) + f32(-2.0)),
    "negative-int32": (b"ii", i32(0x80000000) * 2),
    "tiny": (b"ff", struct.pack(">II", 1, 0x80000001)),
    "float-then-nan": (b"ff", f32(0.5) + f32(math.nan)),
    "mixed": (b"fs", f32(1) + pad(b"x")),
}

EVERY_ADDRESS = FADERS + PAIRS + BUTTONS + BARE[:1] + UNKNOWN


def every_address_with(value: tuple) -> bytes:
    """A bundle setting every address but /reset to one kind of value, then spawning on every pad."""
    tags, args = value
    setters = [message(a.encode(), tags, args) for a in EVERY_ADDRESS]
    spawns = [message(a.encode(), tags, args) for a in PADS]
    return bundle(*setters, bundle(*spawns))


def spawns(count: int, address: bytes = b"/pad/1") -> list:
    return [message(address, b"ff", f32((i * 37 % 100) / 100) + f32((i * 61 % 100) / 100)) for i in range(count)]


BUNDLES = {
    # Rings at their widest and farthest, then linked balls close together.
    "rings-then-spawns": bundle(floats("/1/ringFader/1", 1), floats("/1/ringFader/2", 1),
                                floats("/1/ringFader/3", 1), *spawns(12)),
    "crowd-straight-links": bundle(floats("/curvedLinks", 1), *spawns(60, b"/pad/2")),
    "camera-flight": bundle(floats("/toggleCam", 1), bundle(floats("/xyPos", 0.5, -0.5), floats("/zPos", 2),
                                                            bundle(floats("/camSpeed", 0.1), floats("/camMove", 1)))),
    "reset-between-spawns": bundle(*spawns(3), message(b"/reset"), *spawns(3, b"/pad/2")),
    "spawns-then-rings-removed": bundle(floats("/1/ringFader/1", 0.5), *spawns(5), message(b"/toggleCircles")),
    "faders-past-their-ends": bundle(*(floats(a, v) for a in FADERS for v in (-1e9, 1e9))),
    "nested-mixed": bundle(floats("/brightness/1", 0.2), bundle(message(b"/pad/1", b"is", i32(1) + pad(b"x")),
                                                                  bundle(floats("/link/1", math.nan), *spawns(2)),
                                                                  message(b"/unknown", b"h", struct.pack(">q", 5))),
                           floats("/toggleLink", 1)),
}


# Inputs that once crashed the instrument, kept so every run replays them.
REGRESSIONS = {
    # Millions of rings on the next ball: out of memory.
    "ring-count-past-fader-end": bundle(floats("/1/ringFader/1", 1e7), floats("/pad/1", 0.5, 0.5)),
    # Ring radii of count times spacing past what an int holds.
    "ring-spacing-past-fader-end": bundle(floats("/1/ringFader/1", 1), floats("/1/ringFader/3", 5e7),
                                          floats("/pad/1", 0.5, 0.5)),
}


def write(folder: pathlib.Path, groups: dict) -> None:
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.glob("*.osc"):
        old.unlink()
    for prefix, cases in groups.items():
        for name, data in cases.items():
            (folder / f"{prefix}-{name}.osc").write_bytes(data)
    print(f"wrote {sum(len(cases) for cases in groups.values())} files to {folder}")


# Numbers for the fuzzer's dictionary, from the faders' range to past what an int holds: its tracing of
# comparisons never leads it to float magnitudes.
DICTIONARY_FLOATS = [0.0, 1.0, -1.0, 0.5, 1.5, 1e3, 1e6, 1e7, 1e8, 1e9, 1e30, -1e9, math.inf, -math.inf, math.nan,
                     3.4028234e38, 1e-45]


def dictionary_entry(data: bytes) -> str:
    return '"' + "".join(f"\\x{byte:02x}" for byte in data) + '"'


def write_dictionary(path: pathlib.Path) -> None:
    """Words for fuzz_control_datagram to splice in: the addresses, type tags and numbers of controllers."""
    addresses = [pad(a.encode()) for a in FADERS + PAIRS + BUTTONS + BARE] + [pad(b"#bundle")]
    tags = [pad(b"," + t) for t in (b"f", b"ff", b"i", b"ii", b"s", b"h", b"")]
    numbers = [f32(v) for v in DICTIONARY_FLOATS] + [i32(v) for v in (1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF)]
    path.write_text("".join(dictionary_entry(entry) + "\n" for entry in addresses + tags + numbers))
    print(f"wrote {len(addresses) + len(tags) + len(numbers)} entries to {path}")


RECORDING = "\n".join([
    "lumenograph-record 1", "seed 7", "window 1024 768", "fps 60",
    'config 0 0 text "<config>\\n\\t<osc><receivePort>8000</receivePort></osc>\\n</config>\\n"',
    'image "images/ball0.png" ' + "3a" * 32, 'image "images/ball1.png" missing',
    'osc 0 1 "/pad/1" f 0.5 f 0.25', 'osc 0 2 "/label" s "a \\"quoted\\" word" i -3 h 9000000000',
    "key 0 3 pressed 114", "key 0 4 released 114", "mouse 0 5 dragged 512 384 0", "resize 0 6 800 600",
    "frame 0", "config 1 0 missing", "config 1 1 unreadable", "mouse 1 2 pressed -5 70000 2", "frame 1", "end", ""])

DAMAGED_RECORDINGS = {
    "newer-version": RECORDING.replace("lumenograph-record 1", "lumenograph-record 2"),
    "not-a-record": "seed 7\n" + RECORDING,
    "bad-number": RECORDING.replace('f 0.25', 'f zero'),
    "open-quote": RECORDING.replace('"/pad/1"', '"/pad/1'),
    "frame-backwards": RECORDING.replace("frame 1\n", "frame 1\nosc 0 9 \"/reset\" f 1\nframe 0\n"),
    "cut": RECORDING[:RECORDING.index("frame 1") + 3],
    "huge-frame": RECORDING.replace("frame 1\n", "frame 18446744073709551615\n"),
}


def write_recordings(folder: pathlib.Path) -> None:
    folder.mkdir(parents=True, exist_ok=True)
    cases = {"complete": RECORDING, **DAMAGED_RECORDINGS}
    for name, text in cases.items():
        (folder / f"{name}.lrec").write_text(text)
    print(f"wrote {len(cases)} files to {folder}")


def main() -> None:
    write(CORPUS / "osc", {"valid": VALID, "malformed": MALFORMED})
    write(CORPUS / "control", {
        "address": address_messages(),
        "values": {name: every_address_with(value) for name, value in VALUES.items()},
        "bundle": BUNDLES,
        "malformed": MALFORMED,
        "regression": REGRESSIONS,
    })
    write_dictionary(CORPUS.parent / "control.dict")
    write_recordings(CORPUS / "record")


if __name__ == "__main__":
    main()
