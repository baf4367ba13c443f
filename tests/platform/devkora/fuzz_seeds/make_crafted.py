#!/usr/bin/env python3
"""Writes the crafted recordings of local_file_crafted/ from the two seeds in local_file/,
and beside those seeds the crafted ones that must still play.

Each crafted file is a seed with one field changed so that the file claims far more than it
holds (entry counts, sample counts, box sizes), or a file whose tables each fit their boxes but
multiply when a demuxer expands them (many tracks over the same media, each with a long edit
list or many tiny samples). Run it from this folder after changing a seed:
    python3 make_crafted.py
The larger files of the local-file benchmarks (a few MB each, not committed), the segment
index runs after the moov of RECORDING (a plain MP4 whose mdat comes before its moov; the
plain seed when none is given):
    python3 make_crafted.py --bench FOLDER [RECORDING]
and those after a fragmented recording with an mfra:
    python3 make_crafted.py --bench-fragmented FOLDER FRAGMENTED
and a fragmented recording (FFmpeg's, an mfra at its end) whose fragments after its 10th
second go on later or earlier, as a camera's that lost its link and went on in the same file:
    python3 make_crafted.py --gaps FOLDER FRAGMENTED
"""
import os
import struct
import sys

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


def box(kind, payload):
    return struct.pack(">I4s", 8 + len(payload), kind) + payload


def full(kind, payload, version=0, flags=0):
    return box(kind, struct.pack(">I", version << 24 | flags) + payload)


def part(data, *path):
    o, size = find(data, *path)
    return bytes(data[o:o + size])


def many_tracks(plain, tracks, samples, edits, delta=2048, media_bytes=0, edits_in=None):
    """The seed's picture as `tracks` video tracks over the same media: each track's samples
    are the same `samples` bytes (one byte each, one chunk), and each track has `edits` edit
    list entries that all span the whole track. Every table fits its box and every track's
    samples fit the file, so only what the tables expand to together is out of bounds. The
    media is padded to media_bytes, so that all tracks' samples together fit the file too.
    With edits_in, each track's edit list is put inside a box of that type (which the demuxer
    also descends into) instead of straight in the track."""
    media = bytearray(plain[48:40 + 3389])   # the seed's mdat payload
    media += bytes(max(0, max(samples, media_bytes) - len(media)))
    head = part(plain, b"ftyp") + part(plain, b"free")
    offset = len(head) + 8                   # the first sample: just past the mdat header
    duration = samples * delta               # in the seed's media time scale, 10240
    movie = duration * 1000 // 10240         # in its movie time scale, 1000
    traks = b""
    for t in range(tracks):
        tkhd = bytearray(part(plain, b"tkhd"))
        struct.pack_into(">I", tkhd, 20, t + 1)     # track id
        struct.pack_into(">I", tkhd, 28, movie)
        edts = b""
        if edits:
            whole = struct.pack(">IiI", movie, 0, 0x10000)
            edts = box(b"edts", full(b"elst", struct.pack(">I", edits) + whole * edits))
            if edits_in:
                edts = box(edits_in, edts)
        mdhd = bytearray(part(plain, b"mdhd"))
        struct.pack_into(">I", mdhd, 24, duration)
        stbl = (part(plain, b"stsd") + full(b"stts", struct.pack(">III", 1, samples, delta)) +
                full(b"stsc", struct.pack(">IIII", 1, 1, samples, 1)) +
                full(b"stsz", struct.pack(">II", 1, samples)) + full(b"stco", struct.pack(">II", 1, offset)))
        minf = box(b"minf", part(plain, b"vmhd") + part(plain, b"dinf") + box(b"stbl", stbl))
        traks += box(b"trak", bytes(tkhd) + edts + box(b"mdia", bytes(mdhd) + part(plain, b"hdlr") + minf))
    mvhd = bytearray(part(plain, b"mvhd"))
    struct.pack_into(">I", mvhd, 24, movie)
    struct.pack_into(">I", mvhd, len(mvhd) - 4, tracks + 1)   # next track id
    return head + box(b"mdat", bytes(media)) + box(b"moov", bytes(mvhd) + traks)


def sidx_runs(recording, boxes, refs, descending, track=1, timescale=1000, length_ms=20000):
    """The recording followed by `boxes` segment indexes of `refs` one-byte references each,
    which the demuxer reads after the moov. Ascending, every box's references lie above the
    previous box's; descending, below all of them, so that each reference is inserted below
    every one before it. The references name offsets past the file, as the crafted files of
    the field do, and their durations add up to length_ms."""
    out = bytearray(recording)
    base = 1 << 32                         # the lowest offset named
    for k in range(boxes):
        run = boxes - 1 - k if descending else k
        first = base + run * refs          # where this box's references start
        size = 8 + 4 + 28 + 12 * refs
        end = len(out) + size              # offsets count from the end of the box
        head = struct.pack(">IIQqHH", track, timescale, 0, first - end, 0, refs)
        last = length_ms if k == boxes - 1 else 0
        body = b"".join(struct.pack(">III", 1, last if i == refs - 1 else 0, 0x90000000) for i in range(refs))
        out += full(b"sidx", head + body, version=1)
    return bytes(out)


def with_ctts(plain, offset, entries=1):
    """The plain seed with a composition offset table of `entries` entries that together
    shift every sample by `offset`, which the demuxer adds to each sample's time."""
    d = bytearray(plain)
    o, size = find(d, b"stts")
    samples = struct.unpack(">I", d[o + 16:o + 20])[0]
    counts = [samples // entries] * entries
    counts[-1] += samples - sum(counts)
    ctts = full(b"ctts", struct.pack(">I", entries) + b"".join(struct.pack(">Ii", c, offset) for c in counts))
    for path in ((b"moov",), (b"trak",), (b"mdia",), (b"minf",), (b"stbl",)):
        po, psize = find(d, *path)
        put32(d, po, psize + len(ctts))
    o, size = find(d, b"stts")
    d[o + size:o + size] = ctts
    return bytes(d)


def get32(data, offset):
    return struct.unpack(">I", data[offset:offset + 4])[0]


def grow(data, delta, *paths):
    """Adds delta to the size of the first box at each of the paths."""
    for path in paths:
        o, size = find(data, *path)
        put32(data, o, size + delta)


def edits_past_samples(plain, edits, past=None):
    """The plain recording (its mdat before its moov) with one key frame, and an edit list of
    `edits` entries that each start `past` ticks after its samples end, inside the second the
    check allows past the end: the demuxer adds every sample from the key frame on once per
    edit, all marked to be dropped, and a seek's search of its index walks that run once for
    each entry it steps back."""
    d = bytearray(plain)
    o, size = find(d, b"stts")
    count = get32(d, o + 12)
    duration = sum(get32(d, o + 16 + 8 * i) * get32(d, o + 20 + 8 * i) for i in range(count))
    o, _ = find(d, b"mdhd")
    past = get32(d, o + 20) if past is None else past   # a second
    try:
        o, size = find(d, b"stss")
    except KeyError:
        o, size = find(d, b"stts")
        o, size = o + size, 0
    stss = full(b"stss", struct.pack(">II", 1, 1))
    d[o:o + size] = stss
    grow(d, len(stss) - size, (b"moov",), (b"trak",), (b"mdia",), (b"minf",), (b"stbl",))
    o, size = find(d, b"mvhd")
    movie = get32(d, o + 24) if d[o + 8] == 0 else 0
    edts = box(b"edts", full(b"elst", struct.pack(">I", edits) + struct.pack(">IiI", movie, duration + past, 0x10000) * edits))
    try:
        o, size = find(d, b"trak", b"edts")
    except KeyError:
        o, size = find(d, b"trak", b"tkhd")
        o, size = o + size, 0
    d[o:o + size] = edts
    grow(d, len(edts) - size, (b"moov",), (b"trak",))
    return bytes(d)


def empty_boxes(recording, count):
    """The recording followed by `count` empty free boxes."""
    return bytes(recording) + struct.pack(">I4s", 8, b"free") * count


def fragments(data):
    """(offset, size) of every top-level moof, in file order."""
    out, pos = [], 0
    while pos + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if size < 8:
            break
        if kind == b"moof":
            out.append((pos, size))
        pos += size
    return out


def tfra_entries(data, mfra_at):
    """(entry offset, version) of every tfra entry of the mfra at mfra_at."""
    out = []
    end = mfra_at + get32(data, mfra_at)
    pos = mfra_at + 8
    while pos + 8 <= end:
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"tfra":
            version = data[pos + 8]
            sizes = get32(data, pos + 16)
            entry = (16 if version == 1 else 8) + ((sizes >> 4) & 3) + ((sizes >> 2) & 3) + (sizes & 3) + 3
            for i in range(get32(data, pos + 20)):
                out.append((pos + 24 + entry * i, version))
        pos += size
    return out


def retimed_mfra(data, time=None, offset=None):
    """A copy of the file's mfra (the last box) whose tfra entries name `time(i, old)` and
    `offset(i, old)` instead; version 1 entries."""
    mfra_at = len(data) - get32(data, len(data) - 4)
    m = bytearray(data[mfra_at:])
    for i, (at, version) in enumerate(tfra_entries(data, mfra_at)):
        at -= mfra_at
        assert version == 1
        t, o = struct.unpack(">QQ", m[at:at + 16])
        m[at:at + 16] = struct.pack(">QQ", time(i, t) if time else t, offset(i, o) if offset else o)
    return bytes(m)


def lying_lengths(frag):
    """A fragmented recording with an mfra (the last box) made to claim what it does not hold."""
    frag = bytes(frag)
    mfra = len(frag) - get32(frag, len(frag) - 4)
    body = frag[:mfra]
    o, _ = find(frag, b"mdhd")
    ticks = get32(frag, o + 20)   # a second of the first track
    scale = lambda years: (lambda i, t: t if i == 0 else int(years * 365.25 * 86400 * ticks))
    out = {}
    # the entries' times claim a century
    out["mfra_times_100_years.mp4"] = body + retimed_mfra(frag, time=scale(100))
    # the only mfra is inside the last mdat, which runs to the end of the file over it
    lying = retimed_mfra(frag, time=scale(50))
    last, size = fragments(body)[-1]
    mdat = last + size
    grown = bytearray(body)
    put32(grown, mdat, len(body) - mdat + len(lying))
    out["mfra_inside_mdat.mp4"] = bytes(grown) + lying
    # two mfra, the second (which the mfro at the end names) lying
    out["mfra_second_lying.mp4"] = frag + retimed_mfra(frag, time=scale(100))
    # entries naming fragments past the end of the file, or near 2^63
    out["tfra_offsets_past_end.mp4"] = body + retimed_mfra(frag, offset=lambda i, o: len(frag) + 4096 * (i + 1))
    out["tfra_offsets_near_2_63.mp4"] = body + retimed_mfra(frag, offset=lambda i, o: (1 << 63) - 4096 * (8 - i))
    return out


def timescale_one(frag, duration):
    """The fragmented seed in a media time scale of 1, every sample lasting `duration`."""
    d = bytearray(frag)
    o, _ = find(d, b"mdhd")
    put32(d, o + 20, 1)
    moofs = fragments(d)
    for n, (at, size) in enumerate(moofs):
        t, _ = find(d[at:at + size], b"tfhd")
        t += at
        put32(d, t + 24, duration)   # default sample duration
        f, _ = find(d[at:at + size], b"tfdt")
        d[at + f + 12:at + f + 20] = struct.pack(">Q", 2 * duration * n)
    return d


def fragmented_edit(frag, media_time, version):
    """The fragmented seed with an edit list in its video track that starts at media_time."""
    return fragmented_edits(frag, [media_time], version)


def fragmented_edits(frag, media_times, version=0):
    """The fragmented seed with an edit list in its video track of edits of no duration that
    start at media_times."""
    d = bytearray(frag)
    entry = (lambda t: struct.pack(">QqI", 0, t, 0x10000)) if version == 1 else (lambda t: struct.pack(">IiI", 0, t, 0x10000))
    edts = box(b"edts", full(b"elst", struct.pack(">I", len(media_times)) + b"".join(entry(t) for t in media_times),
                             version=version))
    o, size = find(d, b"trak", b"tkhd")
    d[o + size:o + size] = edts
    grow(d, len(edts), (b"moov",), (b"trak",))
    shift_data(d, len(edts))
    return d


def shift_data(d, delta):
    """Moves the explicit data offsets of every fragment by delta (the boxes before them grew)."""
    for at, size in fragments(d):
        t, _ = find(d[at:at + size], b"tfhd")
        t += at
        if get32(d, t + 8) & 1:
            base = struct.unpack(">Q", d[t + 16:t + 24])[0]
            d[t + 16:t + 24] = struct.pack(">Q", base + delta)
    mfra = len(d) - get32(d, len(d) - 4)
    for at, version in tfra_entries(d, mfra):
        t, o = struct.unpack(">QQ", d[at:at + 16])
        d[at:at + 16] = struct.pack(">QQ", t, o + delta)


def stretched(frag, seconds):
    """The fragmented seed (two fragments of two and one pictures, and an mfra) made to last
    `seconds`: every sample lasts a third of it."""
    d = bytearray(frag)
    o, _ = find(d, b"mdhd")
    each = get32(d, o + 20) * seconds // 3
    for n, (at, size) in enumerate(fragments(d)):
        t, _ = find(d[at:at + size], b"tfhd")
        put32(d, at + t + 24, each)
        f, _ = find(d[at:at + size], b"tfdt")
        d[at + f + 12:at + f + 20] = struct.pack(">Q", 2 * each * n)
    mfra = len(d) - get32(d, len(d) - 4)
    for n, (at, version) in enumerate(tfra_entries(d, mfra)):
        d[at:at + 8] = struct.pack(">Q", 2 * each * n)
    return bytes(d)


def hidden_random_access(frag, entries):
    """The fragmented recording whose only mfra lies inside its last mdat and names `entries`
    fragments in ascending order (version 0, one byte for each number)."""
    frag = bytes(frag)
    body = frag[:len(frag) - get32(frag, len(frag) - 4)]
    tfra = full(b"tfra", struct.pack(">III", 1, 0, entries) +
                b"".join(struct.pack(">II", i, (1 << 31) + i) + b"\x01\x01\x01" for i in range(entries)))
    mfro = full(b"mfro", struct.pack(">I", 8 + len(tfra) + 16))
    mfra = box(b"mfra", tfra + mfro)
    last, size = fragments(body)[-1]
    grown = bytearray(body)
    put32(grown, last + size, len(body) - (last + size) + len(mfra))
    return bytes(grown) + mfra


def fragment_composition_offset(frag, offset):
    """The fragmented seed whose last fragment shows its picture `offset` ticks late."""
    d = bytearray(frag)
    at, size = fragments(d)[-1]
    t, tsize = find(d[at:at + size], b"trun")
    t += at
    put32(d, t + 8, get32(d, t + 8) | 0x800)
    d[t + tsize:t + tsize] = struct.pack(">I", offset)
    for box_at in (at, at + find(d[at:at + size], b"traf")[0], t):
        put32(d, box_at, get32(d, box_at) + 4)
    put32(d, t + 16, get32(d, t + 16) + 4)   # its data moved with the mdat
    return d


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

    # tracks times edits: 8 tracks of 5,500 samples, each with 500 edits over the whole
    # track, expand to 22 million index entries from 57 KB
    out["tracks_x_edits_8x500x5500.mp4"] = many_tracks(plain, 8, 5500, 500)
    # two tracks each of which alone would be opened, together past the bound
    out["tracks_x_edits_2x600x1000.mp4"] = many_tracks(plain, 2, 1000, 600)
    # an edit list in the track's user data, which the demuxer applies as well
    out["edits_in_udta_1x1000x2000.mp4"] = many_tracks(plain, 1, 2000, 1000, edits_in=b"udta")
    # tracks times samples: 32 tracks of 2,000 one-byte samples a tenth of a millisecond
    # long, so every track is read and probed
    out["tracks_x_samples_32x2000.mp4"] = many_tracks(plain, 32, 2000, 0, delta=1, media_bytes=64000)
    # segment indexes whose references the demuxer inserts into its sorted fragment index:
    # three runs of 4,800, each below the one before, move 69 million entries
    out["sidx_descending_3x4800.mp4"] = sidx_runs(plain, 3, 4800, True)
    # track defaults for 64 tracks: the demuxer looks each fragment's track up among them
    d = bytearray(frag)
    o, size = find(d, b"mvex", b"trex")
    trex = bytes(d[o:o + size])
    d[o + size:o + size] = trex * 63
    for path in ((b"moov",), (b"mvex",)):
        po, psize = find(d, *path)
        put32(d, po, psize + 63 * len(trex))
    out["trex_64.mp4"] = d
    # composition offsets that put every picture 58 hours past the end of the file
    out["ctts_offsets_int32_max.mp4"] = with_ctts(plain, 0x7FFFFFFF)
    # 6,000 edits a second past the samples of a file with one key frame: a seek's search
    # steps back over their 18,000 dropped index entries one by one
    out["edits_past_samples_6000.mp4"] = edits_past_samples(plain, 6000)
    # a fragmented file's times far outside it: an edit at 2^31-1 or 2^62, a composition
    # offset of 2^31-1 in a fragment run
    out["fragmented_elst_int32_max.mp4"] = fragmented_edit(frag, 0x7FFFFFFF, 0)
    out["fragmented_elst_2_62.mp4"] = fragmented_edit(frag, 1 << 62, 1)
    out["trun_composition_int32_max.mp4"] = fragment_composition_offset(frag, 0x7FFFFFFF)
    return out


def bench_fragmented(fragmented):
    """Files after a fragmented recording with an mfra (the last box): lengths its index
    claims, and times outside it."""
    frag = open(fragmented, "rb").read()
    seed = open(os.path.join(SEEDS, "seed_fragmented.mp4"), "rb").read()
    out = {"frag_" + name: data for name, data in lying_lengths(frag).items()}
    out["frag_mfra_inside_mdat_4M_entries.mp4"] = hidden_random_access(frag, 4_000_000)
    out["frag_mfra_inside_mdat_8M_entries.mp4"] = hidden_random_access(frag, 8_000_000)
    out["seed_timescale_1_overflow.mp4"] = bytes(timescale_one(seed, 0xFFFFFFFF))
    out["seed_fragmented_elst_int32_max.mp4"] = bytes(fragmented_edit(seed, 0x7FFFFFFF, 0))
    out["seed_fragmented_elst_2_62.mp4"] = bytes(fragmented_edit(seed, 1 << 62, 1))
    out["seed_trun_composition_int32_max.mp4"] = bytes(fragment_composition_offset(seed, 0x7FFFFFFF))
    return out


def bench_files(recording=None):
    """Files of the size met in the field (2-2.5 MB): 32 tracks over the same media, with
    long edit lists or without."""
    plain = open(os.path.join(SEEDS, "seed_plain.mp4"), "rb").read()
    rec = open(recording, "rb").read() if recording else plain
    return {
        # segment indexes after a recording's moov (its mdat comes first), as met in the field
        "sidx_descending_2x65535.mp4": sidx_runs(rec, 2, 65535, True),
        "sidx_descending_4x65535.mp4": sidx_runs(rec, 4, 65535, True),
        "sidx_descending_10x65535.mp4": sidx_runs(rec, 10, 65535, True),
        "sidx_ascending_100x65535.mp4": sidx_runs(rec, 100, 65535, False),
        # the most that is still opened: 983,025 references in file order, or runs that go
        # below each other moving 64 million entries
        "sidx_bound_ascending_15x65535.mp4": sidx_runs(rec, 15, 65535, False),
        "sidx_bound_descending_2x8000.mp4": sidx_runs(rec, 2, 8000, True),
        "ctts_offsets_int32_max.mp4": with_ctts(rec, 0x7FFFFFFF),
        "tracks_x_edits_32x5000x10000.mp4": many_tracks(plain, 32, 10000, 5000),
        "tracks_x_edits_32x4000x15000.mp4": many_tracks(plain, 32, 15000, 4000),
        "tracks_x_samples_32x70000.mp4": many_tracks(plain, 32, 70000, 0, delta=1, media_bytes=2240000),
        # the most that is still opened: 2^20 index entries in one track or in eight
        "bound_1x1024x1024.mp4": many_tracks(plain, 1, 1024, 1024),
        "bound_8x128x1024.mp4": many_tracks(plain, 8, 1024, 128),
        "bound_1x1048576.mp4": many_tracks(plain, 1, 1 << 20, 0),
        # edits a second past the samples of a recording with one key frame, and at their end
        "edits_past_samples_100.mp4": edits_past_samples(rec, 100),
        "edits_past_samples_1000.mp4": edits_past_samples(rec, 1000),
        "edits_past_samples_2000.mp4": edits_past_samples(rec, 2000),
        "edits_at_end_2000.mp4": edits_past_samples(rec, 2000, past=0),
        # the moov, then 10 million empty boxes (80 MB)
        "empty_boxes_10M.mp4": empty_boxes(rec, 10_000_000),
    }


def playing():
    """Crafted seeds of local_file/ that still play: segment index runs in file order, and a
    21-s fragmented file whose mfra claims what its fragments do not hold, whose length is
    that of its fragments."""
    plain = open(os.path.join(SEEDS, "seed_plain.mp4"), "rb").read()
    frag = open(os.path.join(SEEDS, "seed_fragmented.mp4"), "rb").read()
    out = {"seed_sidx_ascending_2x500.mp4": sidx_runs(plain, 2, 500, False)}
    long = stretched(frag, 21)
    out["seed_length_21s.mp4"] = long
    # an edit that starts at the end of its 21 s (inside the second allowed past it): the
    # demuxer stamps the pictures up to 21 s before the file
    out["seed_length_21s_elst_at_end.mp4"] = bytes(fragmented_edit(long, 21 * 10240, 0))
    for name, data in lying_lengths(long).items():
        out["seed_length_21s_" + name] = data
    # in a time scale of 1: a last tfra time of 10^9 s, and samples of 2^32-1 s, whose length
    # does not fit the int it is returned in
    second = bytes(timescale_one(frag, 1))
    out["seed_length_timescale_1_tfra_1e9.mp4"] = second[:len(second) - get32(second, len(second) - 4)] + \
        retimed_mfra(second, time=lambda i, t: t if i == 0 else 10 ** 9)
    out["seed_length_timescale_1_overflow.mp4"] = bytes(timescale_one(frag, 0xFFFFFFFF))
    out.update(jumping(frag))
    out["seed_stts_swallows_its_table.mp4"] = stts_swallowing(plain)
    out["seed_tiny_samples_4096_no_picture_size.mp4"] = tiny_samples(plain, 4096, picture_size=False)
    out.update(lengths(plain, frag))
    return out


def fragment_run(frag, times, each, random_access=True):
    """The fragmented seed's header and its last fragment (one key picture) again and again:
    the k-th copy's decode time is times[k] and its picture lasts `each`, in the media's
    ticks; with an mfra naming every copy at its decode time."""
    frag = bytes(frag)
    head = frag[:fragments(frag)[0][0]]
    at, size = fragments(frag)[-1]
    mdat = frag[at + size:at + size + get32(frag, at + size)]
    out = bytearray(head)
    entries = []
    for k, time in enumerate(times):
        moof = bytearray(frag[at:at + size])
        o, _ = find(moof, b"mfhd")
        put32(moof, o + 12, k + 1)
        o, _ = find(moof, b"tfhd")
        assert get32(moof, o + 8) & 1
        moof[o + 16:o + 24] = struct.pack(">Q", len(out))   # the base: this moof
        put32(moof, o + 24, each)                           # the default sample duration
        o, _ = find(moof, b"tfdt")
        moof[o + 12:o + 20] = struct.pack(">Q", time % (1 << 64))
        entries.append((time % (1 << 64), len(out)))
        out += moof + mdat
    if random_access:
        tfra = full(b"tfra", struct.pack(">III", 1, 0, len(entries)) +
                    b"".join(struct.pack(">QQ", t, o) + b"\x01\x01\x01" for t, o in entries), version=1)
        mfro = full(b"mfro", struct.pack(">I", 8 + len(tfra) + 16))
        out += box(b"mfra", tfra + mfro)
    return bytes(out)


def jumping(frag):
    """Fragmented recordings of one-picture fragments of 4 s (four in line: 16 s) whose decode
    times leave the line, with their mfra and without: a gap ahead or back within a day plays
    on, and the span that plays ends where they leave it further."""
    o, _ = find(frag, b"mdhd")
    second = get32(frag, o + 20)
    each = 4 * second
    line = [k * each for k in range(4)]

    def gap(seconds):
        return line[:2] + [t + seconds * second for t in line[2:]] + [4 * each + seconds * second]
    kinds = {
        "in_line": line + [4 * each],
        "last_at_int32_max_less_1_s": line + [((1 << 31) - 2) * second],
        "last_at_int32_max_s": line + [((1 << 31) - 1) * second],
        "last_at_int32_max_plus_1_s": line + [(1 << 31) * second],
        "last_tfdt_2_63_less_1": line + [(1 << 63) - 1],
        "last_tfdt_2_64_less_1": line + [(1 << 64) - 1],
        "gap_of_5_s": gap(5),
        "gap_of_10_s": gap(10),
        "gap_of_60_s": gap(60),
        "gap_of_1_h": gap(3600),
        # the samples' starts 20 s less than a day apart, and a day and 8 s
        "gap_of_a_day_less_36_s": gap(86400 - 36),
        "gap_of_a_day": gap(86400),
        "back_6_s": gap(-6),
        # in line, from 2^31 s on: a length past an int
        "in_line_from_2_31_s": [(1 << 31) * second + t for t in line + [4 * each]],
        "backwards": [(4 - k) * each for k in range(5)],
    }
    out = {}
    for name, times in kinds.items():
        out["seed_jump_%s.mp4" % name] = fragment_run(frag, times, each)
        out["seed_jump_%s_no_mfra.mp4" % name] = fragment_run(frag, times, each, random_access=False)
    return out


def gapped(frag, after, gap):
    """The fragmented recording whose every fragment that starts at `after` seconds or later
    (its decode time, tfdt) starts `gap` seconds later (earlier when negative), its mfra's
    entries with it."""
    d = bytearray(frag)
    o, _ = find(d, b"mdhd")
    second = get32(d, o + 20)

    def moved(t):
        return t + gap * second if t >= after * second else t
    for at, _ in fragments(d):
        o, _ = find(d[at:], b"tfdt")
        o += at
        if d[o + 8] == 1:
            d[o + 12:o + 20] = struct.pack(">Q", moved(struct.unpack(">Q", d[o + 12:o + 20])[0]))
        else:
            put32(d, o + 12, moved(get32(d, o + 12)))
    if get32(d, len(d) - 8) == 16 and d[len(d) - 12:len(d) - 8] == b"mfro":
        mfra_at = len(d) - get32(d, len(d) - 4)
        for at, version in tfra_entries(d, mfra_at):
            if version == 1:
                d[at:at + 8] = struct.pack(">Q", moved(struct.unpack(">Q", d[at:at + 8])[0]))
            else:
                put32(d, at, moved(get32(d, at)))
    return bytes(d)


def gaps(fragmented):
    """A recording's fragments after its 10th second 5 s, 60 s, an hour and two days later,
    and 5 s earlier."""
    frag = open(fragmented, "rb").read()
    return {"gap_%s.mp4" % name: gapped(frag, 10, gap)
            for name, gap in (("5_s", 5), ("60_s", 60), ("1_h", 3600), ("2_days", 2 * 86400), ("back_5_s", -5))}


def movie_of(plain, seconds):
    """The plain seed whose movie, track, media and edit claim `seconds`, whatever its
    samples hold."""
    d = bytearray(plain)
    o, _ = find(d, b"mvhd")
    movie = get32(d, o + 20)
    put32(d, o + 24, seconds * movie)
    o, _ = find(d, b"tkhd")
    put32(d, o + 28, seconds * movie)
    o, _ = find(d, b"mdhd")
    put32(d, o + 24, seconds * get32(d, o + 20))
    o, _ = find(d, b"elst")
    put32(d, o + 16, seconds * movie)
    return d


def with_edits(d, entries):
    """d with its one edit replaced by `entries`, (duration in the movie's time scale, media
    time) pairs, version 0."""
    o, size = find(d, b"edts")
    edts = box(b"edts", full(b"elst", struct.pack(">I", len(entries)) +
                             b"".join(struct.pack(">IiI", dur, t, 0x10000) for dur, t in entries)))
    d[o:o + size] = edts
    grow(d, len(edts) - size, (b"moov",), (b"trak",))   # the mdat comes first: nothing moves
    return d


def last_fragment_lasting(frag, ticks):
    """The fragmented seed whose last fragment's picture lasts `ticks` (its tfhd's default)."""
    d = bytearray(frag)
    at, size = fragments(d)[-1]
    t, _ = find(d[at:at + size], b"tfhd")
    put32(d, at + t + 24, ticks)
    return bytes(d)


def lengths(plain, frag):
    """Files whose tables claim a length past where their frames start: the plain seed (three
    pictures at 0, 200 and 400 ms in a time scale of 10240) whose movie claims 20 s, its
    pictures all at 0 (time-to-sample deltas of 0), all in one chunk of 4 G samples, behind
    2,000 edits of no duration or one edit of 2^32-1 ms, or shown a second after the end
    (composition offsets at their bound); the 21-s fragmented seed behind 2,000 edits at the
    end of its samples, and the fragmented seed whose last picture lasts 4 G ticks."""
    out = {}
    d = movie_of(plain, 20)
    o, _ = find(d, b"stts")
    put32(d, o + 20, 0)
    out["seed_length_deltas_of_0.mp4"] = bytes(d)
    d = movie_of(plain, 20)
    o, _ = find(d, b"stsc")
    put32(d, o + 20, 0xFFFFFFFF)
    out["seed_length_4G_samples_per_chunk.mp4"] = bytes(d)
    out["seed_length_2000_edits_of_0.mp4"] = bytes(with_edits(movie_of(plain, 20), [(0, 0)] * 2000))
    out["seed_length_edit_of_2_32_ms.mp4"] = bytes(with_edits(movie_of(plain, 20), [(0xFFFFFFFF, 0)]))
    out["seed_length_ctts_at_bound.mp4"] = with_ctts(bytes(movie_of(plain, 20)), 6144 + 10240)
    long = stretched(frag, 21)
    o, _ = find(long, b"mdhd")
    out["seed_length_21s_2000_edits_at_end.mp4"] = bytes(fragmented_edits(long, [21 * get32(long, o + 20)] * 2000))
    out["seed_length_last_lasting_4G_ticks.mp4"] = last_fragment_lasting(frag, 0xFFFFFFFF)
    return out


def tiny_samples(plain, samples, picture_size=True):
    """The plain seed's picture track made to claim `samples` samples of ten bytes (zeros),
    all at one time, its sample entry naming no picture size unless picture_size: the
    demuxer's probe would read them up to 5 MB, and the video filter takes none."""
    d = bytearray(plain)
    mdat, _ = find(d, b"mdat")
    moov, _ = find(d, b"moov")
    o, _ = find(d, b"stts")
    d[o + 16:o + 24] = struct.pack(">II", samples, 0)
    o, _ = find(d, b"stsc")
    put32(d, o + 20, samples)
    o, _ = find(d, b"stsz")
    d[o + 12:o + 20] = struct.pack(">II", 10, samples)
    if not picture_size:
        o, _ = find(d, b"avc1")
        d[o + 32:o + 36] = bytes(4)
    return bytes(d[:mdat]) + struct.pack(">I4s", 8 + 10 * samples, b"mdat") + bytes(10 * samples) + bytes(d[moov:])


def stts_swallowing(plain):
    """The plain seed whose stts box grows over the tables after it: its track has no
    sample (stsz, stco and the rest are inside the stts now), yet a duration."""
    d = bytearray(plain)
    o, size = find(d, b"stts")
    so, ssize = find(d, b"stbl")
    put32(d, o, so + ssize - o)
    return bytes(d)


def main():
    out, files = OUT, crafted
    if len(sys.argv) in (3, 4) and sys.argv[1] == "--bench":
        out, files = sys.argv[2], lambda: bench_files(sys.argv[3] if len(sys.argv) == 4 else None)
    elif len(sys.argv) == 4 and sys.argv[1] == "--bench-fragmented":
        out, files = sys.argv[2], lambda: bench_fragmented(sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "--gaps":
        out, files = sys.argv[2], lambda: gaps(sys.argv[3])
    os.makedirs(out, exist_ok=True)
    written = [(out, files())]
    if files is crafted:
        written.append((SEEDS, playing()))
    for folder, named in written:
        for name, data in named.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
