#!/usr/bin/env python3
"""Writes the crafted recordings of local_file_crafted/ from the two seeds in local_file/.

Each crafted file is a seed with one field changed so that the file claims far more than it
holds (entry counts, sample counts, box sizes). Run it from this folder after changing a seed:
    python3 make_crafted.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SEEDS = os.path.join(HERE, "local_file")
OUT = os.path.join(HERE, "local_file_crafted")

CONTAINERS = {b"mfra", b"moov", b"trak", b"mdia", b"minf", b"stbl", b"edts", b"dinf", b"mvex", b"moof", b"traf"}


def boxes(data, start, end, path=()):
    """(path, offset, size) of every box under [start, end), containers walked."""
    pos = start
    while pos + 8 <= end:
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if size < 8:
            break
        yield path + (kind,), pos, size
        if kind in CONTAINERS:
            yield from boxes(data, pos + 8, pos + size, path + (kind,))
        elif kind == b"stsd":
            yield from boxes(data, pos + 16, pos + size, path + (kind,))
        elif kind == b"avc1":
            yield from boxes(data, pos + 8 + 78, pos + size, path + (kind,))
        pos += size


def find(data, *path):
    for p, offset, size in boxes(data, 0, len(data)):
        if p[-len(path):] == path:
            return offset, size
    raise KeyError(path)


def put32(data, offset, value):
    data[offset:offset + 4] = struct.pack(">I", value)


def crafted():
    plain = bytearray(open(os.path.join(SEEDS, "seed_plain.mp4"), "rb").read())
    frag = bytearray(open(os.path.join(SEEDS, "seed_fragmented.mp4"), "rb").read())
    out = {}

    # a constant sample size and 80 million samples in a file of a few KiB
    d = bytearray(plain)
    o, _ = find(d, b"stsz")
    put32(d, o + 12, 1)
    put32(d, o + 16, 80_000_000)
    out["stsz_constant_size_80M_samples.mp4"] = d

    # entry counts far beyond their tables
    for box, field, count in ((b"stco", 12, 200_000_000), (b"stsc", 12, 300_000_000),
                              (b"stss", 12, 500_000_000), (b"stts", 12, 250_000_000),
                              (b"stsz", 16, 400_000_000)):
        d = bytearray(plain)
        o, _ = find(d, box)
        put32(d, o + field, count)
        out["%s_%dM_entries.mp4" % (box.decode(), count // 1_000_000)] = d

    # one time-to-sample entry naming 80 million samples
    d = bytearray(plain)
    o, _ = find(d, b"stts")
    put32(d, o + 16, 80_000_000)
    out["stts_entry_80M_samples.mp4"] = d

    # a fragment run of 80 million samples without per-sample fields
    d = bytearray(frag)
    o, _ = find(d, b"moof", b"traf", b"trun")
    flags = struct.unpack(">I", d[o + 8:o + 12])[0] & 0x00FFFFFF
    put32(d, o + 8, flags & 0x000005)   # keeps the data offset and first-sample flags only
    put32(d, o + 12, 80_000_000)
    out["trun_80M_samples.mp4"] = d
    d = bytearray(frag)
    o, _ = find(d, b"moof", b"traf", b"trun")
    put32(d, o + 12, 80_000_000)   # with its per-sample fields: a table far past the box
    out["trun_80M_entries.mp4"] = d

    # the closing fragment index naming 100 million fragments
    d = bytearray(frag)
    o, _ = find(d, b"mfra", b"tfra")
    put32(d, o + 20, 100_000_000)
    out["tfra_100M_entries.mp4"] = d

    # boxes larger than the file or than their parent
    d = bytearray(plain)
    o, _ = find(d, b"moov")
    put32(d, o, 0x40000000)
    out["moov_past_end.mp4"] = d
    d = bytearray(plain)
    o, _ = find(d, b"avcC")
    put32(d, o, 0x7FFFFFF0)
    out["avcC_past_parent.mp4"] = d
    return out


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in crafted().items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
