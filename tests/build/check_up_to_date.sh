#!/usr/bin/env bash
# Fails when building the tree again would compile or link anything: a finished build
# must be stable, so that a second `make test` rebuilds nothing.
set -u
build_dir=$1
if [ -f "$build_dir/build.ninja" ]; then
  # a dry run lists every edge it would run; a finished tree has none but its own check
  out=$(ninja -C "$build_dir" -n all 2>/dev/null | grep -E '^\[[0-9]+/[0-9]+\]' \
        | grep -vE 'Re-checking globbed directories|Re-running CMake' | head -n 20)
else
  out=$(make -n -C "$build_dir" all 2>/dev/null | grep -E 'cmake_link_script|-o [^ ]+\.o( |$)|skinrender ' | head -n 20)
fi
if [ -n "$out" ]; then
  echo "a rebuilt build tree would still run:"
  echo "$out"
  exit 1
fi
echo "build tree is up to date"
