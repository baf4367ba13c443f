#!/usr/bin/env python3
"""Unfinished recordings for bench_record_recovery, made from one closed recording of ours
(bench_record_recovery record): each case in <out>/record/<case>/20261229/080000-vv-0.mp4.part.

  make_recovery_cases.py <recording.mp4> <out>
"""
import os
import struct
import sys


def boxes(data):
    pos = 0
    while pos + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        yield pos, size, kind.decode("latin-1")
        pos += size


def main():
    data = open(sys.argv[1], "rb").read()
    out = sys.argv[2]
    top = list(boxes(data))
    moofs = [(p, s) for p, s, k in top if k == "moof"]
    mfra = [p for p, s, k in top if k == "mfra"][0]
    frags = data[:mfra]   # what a crash leaves before the close: no mfra
    last = moofs[-1][0]
    torn = frags[:last] + frags[last:last + (mfra - last) // 2]   # the last fragment half written
    fragment_ends = [p for p, s in moofs[1:]] + [mfra]

    cases = {}
    cases["torn-end"] = torn
    # a block a power cut left unwritten over the 31st fragment's moof, and a torn end
    hole = bytearray(torn)
    at = moofs[30][0]
    hole[at:at + 8192] = bytes(8192)
    cases["hole-and-torn-end"] = bytes(hole)
    # ten whole fragments, then 16 MiB of 17-byte moofs that hold no frame
    tiny = struct.pack(">I4sI4sB", 17, b"moof", 9, b"free", 0)
    cases["tiny-box-tail"] = frags[:fragment_ends[9]] + tiny * (16 * 1024 * 1024 // 17)
    # a torn end of 2 MiB, longer than any fragment of the file: a moof, then an mdat that
    # claims 8 MiB
    cases["long-torn-end"] = frags + frags[moofs[-1][0]:moofs[-1][0] + moofs[-1][1]] + \
        struct.pack(">I4s", 8 * 1024 * 1024, b"mdat") + os.urandom(2 * 1024 * 1024)
    for name, body in cases.items():
        day = os.path.join(out, "record", name, "20261229")
        os.makedirs(day, exist_ok=True)
        with open(os.path.join(day, "080000-vv-0.mp4.part"), "wb") as f:
            f.write(body)
        print(name, len(body))


if __name__ == "__main__":
    main()
