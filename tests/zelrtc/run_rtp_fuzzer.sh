#!/bin/sh
# Builds the RTP receiver fuzzer with clang and runs it for a bounded time.
# Exit 77 (skipped) when clang is not installed.
# usage: run_rtp_fuzzer.sh <clang++ or empty> <source dir> <work dir> [seconds]
CLANGXX="$1"
SRC="$2"
OUT="$3"
SECONDS_MAX="${4:-10}"
if [ -z "$CLANGXX" ] || ! command -v "$CLANGXX" >/dev/null 2>&1; then
    echo "clang++ is not installed: RTP receiver fuzzing skipped"
    exit 77
fi
mkdir -p "$OUT/corpus" || exit 1
M="$SRC/zelrtc/media"
"$CLANGXX" -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I"$M" -I"$SRC/zelrtc/engine" \
    "$SRC/tests/zelrtc/fuzz_rtp_receiver.cpp" \
    "$M/rtp-packet.cpp" "$M/rtp-payload.cpp" "$M/rtp-h264-annexb.cpp" \
    "$M/rtp-h264-pack.cpp" "$M/rtp-h264-unpack.cpp" "$M/rtp-h265-pack.cpp" \
    "$M/rtp-h265-unpack.cpp" "$M/rtp-mpeg4-generic-pack.cpp" \
    "$M/rtp-mpeg4-generic-unpack.cpp" "$M/rtp-common-pack.cpp" "$M/rtp-common-unpack.cpp" \
    "$M/rtp-queue.cpp" "$M/rtp-demuxer.cpp" \
    -o "$OUT/fuzz_rtp_receiver" || exit 1
# seeds (also replayed by CTest in every build): an H.264 FU-A pair, a STAP-A, an H.265 AP,
# an AAC packet with two AU headers
cp "$SRC"/tests/zelrtc/fuzz_seeds/rtp_receiver/* "$OUT/corpus/"
exec "$OUT/fuzz_rtp_receiver" -max_total_time="$SECONDS_MAX" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "$OUT/corpus"
