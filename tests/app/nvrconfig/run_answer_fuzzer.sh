#!/bin/sh
# Builds the recorder answer fuzzer with clang and runs it for a bounded time, seeded from
# devsim's recorder documents. Exit 77 (skipped) when clang is not installed.
# usage: run_answer_fuzzer.sh <clang++ or empty> <source dir> <work dir> [seconds]
CLANGXX="$1"
SRC="$2"
OUT="$3"
SECONDS_MAX="${4:-60}"
if [ -z "$CLANGXX" ] || ! command -v "$CLANGXX" >/dev/null 2>&1; then
    echo "clang++ is not installed: recorder answer fuzzing skipped"
    exit 77
fi
mkdir -p "$OUT/corpus" || exit 1
NC="$SRC/app/nvrconfig"
# shellcheck disable=SC2046
"$CLANGXX" -std=c++17 -O1 -g -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I"$NC" $(pkg-config --cflags Qt5Core Qt5Xml tinyxml) \
    "$SRC/tests/app/nvrconfig/fuzz_nvr_answers.cpp" "$NC/lan_port_record.cpp" "$NC/cloud_password_answer.cpp" \
    "$NC/gb28181_answer.cpp" "$SRC/app/core/text_encoding.cpp" -I"$SRC/app/core" \
    $(pkg-config --libs Qt5Core Qt5Xml tinyxml) -o "$OUT/fuzz_nvr_answers" || exit 1
cp "$SRC"/devsim/data/nvr/2005.xml "$SRC"/devsim/data/nvr/2515.xml "$SRC"/devsim/data/nvr/2015.xml "$OUT/corpus/"
# answers that once broke a reader, run first every time
cp "$SRC"/tests/app/nvrconfig/fuzz_seeds/* "$OUT/corpus/"
exec "$OUT/fuzz_nvr_answers" -max_total_time="$SECONDS_MAX" -timeout=1 -rss_limit_mb=2048 \
    -malloc_limit_mb=512 -max_len=65536 -print_final_stats=1 "$OUT/corpus"
