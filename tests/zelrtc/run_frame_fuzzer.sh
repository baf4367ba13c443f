#!/bin/sh
# Builds the frame decoder fuzzer with clang and runs it for a bounded time.
# Exit 77 (skipped) when clang is not installed.
# usage: run_frame_fuzzer.sh <clang++ or empty> <source dir> <work dir> [seconds]
CLANGXX="$1"
SRC="$2"
OUT="$3"
SECONDS_MAX="${4:-60}"
if [ -z "$CLANGXX" ] || ! command -v "$CLANGXX" >/dev/null 2>&1; then
    echo "clang++ is not installed: frame decoder fuzzing skipped"
    exit 77
fi
mkdir -p "$OUT/corpus" || exit 1
"$CLANGXX" -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I"$SRC/zelrtc/engine" \
    "$SRC/tests/zelrtc/fuzz_frame_decoder.cpp" "$SRC/zelrtc/engine/ext_helper.cpp" \
    -o "$OUT/fuzz_frame_decoder" || exit 1
# seeds: tests/zelrtc/fuzz_seeds (also replayed by CTest in every build)
cp "$SRC"/tests/zelrtc/fuzz_seeds/frame_decoder/* "$OUT/corpus/"
exec "$OUT/fuzz_frame_decoder" -max_total_time="$SECONDS_MAX" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "$OUT/corpus"
