#!/bin/sh
# Builds the answer parser fuzzer with clang and runs it for a bounded time, seeded from
# devsim's documents and the test fixtures. Exit 77 (skipped) when clang is not installed.
# usage: run_parser_fuzzer.sh <clang++ or empty> <source dir> <work dir> [seconds]
CLANGXX="$1"
SRC="$2"
OUT="$3"
SECONDS_MAX="${4:-60}"
if [ -z "$CLANGXX" ] || ! command -v "$CLANGXX" >/dev/null 2>&1; then
    echo "clang++ is not installed: answer parser fuzzing skipped"
    exit 77
fi
mkdir -p "$OUT/corpus" || exit 1
RC="$SRC/app/remoteconfig"
# shellcheck disable=SC2046
"$CLANGXX" -std=c++17 -O1 -g -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I"$RC" -I"$SRC/app/core" -I"$SRC/platform/devkora" $(pkg-config --cflags Qt5Core Qt5Xml) \
    "$SRC/tests/app/remoteconfig/fuzz_remotecfg_parsers.cpp" \
    "$RC/remote_cfg_store.cpp" "$RC/remote_cfg_store_media.cpp" "$RC/remote_cfg_xml.cpp" \
    "$RC/remote_cfg_store_network.cpp" "$RC/remote_cfg_store_platform.cpp" \
    "$RC/remote_cfg_store_stream.cpp" "$RC/remote_cfg_store_status.cpp" \
    "$SRC/app/core/text_encoding.cpp" \
    "$RC/remote_cfg_store_alarm.cpp" "$RC/remote_cfg_store_smart.cpp" "$RC/remote_cfg_store_record.cpp" \
    "$RC/remote_cfg_store_video.cpp" "$RC/remote_cfg_time_spans.cpp" "$RC/remote_cfg_store_light.cpp" \
    $(pkg-config --libs Qt5Core Qt5Xml) -o "$OUT/fuzz_remotecfg_parsers" || exit 1
cp "$SRC"/devsim/data/*.xml "$SRC"/devsim/data/nvr/*.xml "$SRC"/tests/fixtures/remoteconfig/*.xml "$OUT/corpus/"
exec "$OUT/fuzz_remotecfg_parsers" -max_total_time="$SECONDS_MAX" -timeout=1 -rss_limit_mb=2048 \
    -malloc_limit_mb=512 -max_len=65536 -print_final_stats=1 "$OUT/corpus"
