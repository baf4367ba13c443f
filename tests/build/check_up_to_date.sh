#!/usr/bin/env bash
# Fails when building the tree again would compile or link anything: a finished build
# must be stable, so that a second `make test` rebuilds nothing.
set -u
build_dir=$1
out=$(make -n -C "$build_dir" all 2>/dev/null | grep -E 'cmake_link_script|-o [^ ]+\.o( |$)|skinrender ' | head -n 20)
if [ -n "$out" ]; then
  echo "a rebuilt build tree would still run:"
  echo "$out"
  exit 1
fi
echo "build tree is up to date"
