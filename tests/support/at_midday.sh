#!/bin/sh
# Runs a test with the wall clock moved to midday of the day it starts, so a run started
# just before midnight, or lasting across it, sees the same "today", "yesterday" and month
# in the test, the program and the simulator. The offset is fixed once here and reaches
# every child process through the environment; monotonic clocks keep the machine's time.
# usage: at_midday.sh program [arguments...]
lib=""
for d in /usr/lib/x86_64-linux-gnu/faketime /usr/lib/*/faketime /usr/lib/faketime; do
    if [ -f "$d/libfaketimeMT.so.1" ]; then lib="$d/libfaketimeMT.so.1"; break; fi
done
if [ -z "$lib" ]; then
    echo "at_midday.sh: libfaketime is not installed (scripts/install-deps installs it)" >&2
    exit 1
fi
now=$(date +%s)
noon=$(date -d "$(date -d "@$now" +%Y-%m-%d) 12:00:00" +%s)
export FAKETIME="$(( noon - now ))"
case "$FAKETIME" in -*) ;; *) FAKETIME="+$FAKETIME" ;; esac
export FAKETIME_DONT_FAKE_MONOTONIC=1
export LD_PRELOAD="$lib${LD_PRELOAD:+:$LD_PRELOAD}"
# a sanitizer build wants its runtime first; the preloaded clock comes before it here
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
exec "$@"
