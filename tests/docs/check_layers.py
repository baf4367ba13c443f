#!/usr/bin/env python3
"""Checks that includes go down the layer order written in docs/architecture.md.

usage: check_layers.py SOURCE_DIR [BUILD_DIR]

The order is the first fenced block after a line starting "Layer order" in the
architecture page:
one layer a line, lowest first, folders of one layer side by side. Every #include "..."
of a source under app/, ostrel/, platform/, zelrtc/ and lumexa/ is resolved as the
compiler does (the includer's folder, then the include paths of its target, read from
BUILD_DIR/compile_commands.json); one into a folder of a higher layer fails the check.
Includes that resolve outside the source tree (Qt, generated forms) are not counted.

It also prints the include graph's strongly connected groups, a header and its source
counted as one unit, so a circle among files shows even where it stays in one folder.
"""
import collections
import json
import os
import re
import shlex
import sys

TOPS = ("app", "ostrel", "platform", "zelrtc", "lumexa")
SOURCE_EXT = (".h", ".hpp", ".cpp", ".c")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def read_order(root):
    text = open(os.path.join(root, "docs", "architecture.md"), encoding="utf-8").read()
    m = re.search(r"^Layer order.*?\n```[^\n]*\n(.*?)\n```", text, re.M | re.S)
    if not m:
        sys.exit("docs/architecture.md: no fenced block after a line starting 'Layer order'")
    rank = {}
    for i, line in enumerate(l for l in m.group(1).splitlines() if l.strip()):
        for folder in line.split():
            if folder in rank:
                sys.exit(f"docs/architecture.md: {folder} is in the layer order twice")
            rank[folder] = i
    return rank


def folder_of(path):
    """The folder a source belongs to: app/<module> (app itself for app/main.cpp),
    platform/<library>, or the top folder."""
    parts = path.split("/")
    if parts[0] in ("app", "platform"):
        return "/".join(parts[:2]) if len(parts) > 2 else parts[0]
    return parts[0]


def list_sources(root):
    files = []
    for top in TOPS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames[:] = [d for d in dirnames if d not in ("node_modules", "build")]
            for f in filenames:
                if f.endswith(SOURCE_EXT):
                    files.append(os.path.relpath(os.path.join(dirpath, f), root))
    return sorted(files)


def include_paths(root, build):
    """Source folder -> include directories of the target compiled from it, in order."""
    paths = {}
    db = os.path.join(build, "compile_commands.json") if build else ""
    if not db or not os.path.exists(db):
        return paths
    root = os.path.realpath(root)
    build = os.path.realpath(build)
    for entry in json.load(open(db)):
        src = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if src.startswith(build + os.sep):
            rel = os.path.relpath(src, build)
            if "/CMakeFiles/" not in rel:
                continue
            folder = os.path.join(root, rel.split("/CMakeFiles/")[0])  # unity batch of a target
        else:
            folder = os.path.dirname(src)
        rel_folder = os.path.relpath(folder, root)
        if rel_folder.split("/")[0] not in TOPS or rel_folder in paths:
            continue
        args = entry.get("arguments") or shlex.split(entry["command"])
        dirs = []
        for i, a in enumerate(args):
            for flag in ("-I", "-isystem", "-iquote"):
                if a == flag and i + 1 < len(args):
                    dirs.append(args[i + 1])
                elif a.startswith(flag) and len(a) > len(flag) and flag == "-I":
                    dirs.append(a[2:])
        paths[rel_folder] = [os.path.realpath(os.path.join(entry["directory"], d)) for d in dirs]
    return paths


def main():
    root = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else ".")
    build = sys.argv[2] if len(sys.argv) > 2 else ""
    rank = read_order(root)
    sources = list_sources(root)
    known = set(sources)
    by_name = collections.defaultdict(list)
    for s in sources:
        by_name[os.path.basename(s)].append(s)
    paths = include_paths(root, build)

    def search_dirs(src):
        d = os.path.dirname(src)
        while d and d not in paths:
            d = os.path.dirname(d)
        return paths.get(d)

    def resolve(src, inc):
        here = os.path.normpath(os.path.join(os.path.dirname(src), inc))
        if here in known:
            return here
        dirs = search_dirs(src)
        if dirs is not None:
            for d in dirs:
                cand = os.path.join(d, inc)
                if os.path.exists(cand):
                    rel = os.path.relpath(os.path.realpath(cand), root)
                    return rel if rel in known else None
            return None
        # no build to ask: the one source of that name, or the one whose path ends so
        cands = [c for c in by_name.get(os.path.basename(inc), []) if c.endswith(inc)]
        return cands[0] if len(cands) == 1 else None

    failures = []
    unranked = set()
    edges = collections.defaultdict(set)
    for src in sources:
        text = open(os.path.join(root, src), encoding="utf-8", errors="replace").read()
        for inc in INCLUDE_RE.findall(text):
            target = resolve(src, inc)
            if not target or target == src:
                continue
            edges[os.path.splitext(src)[0]].add(os.path.splitext(target)[0])
            a, b = folder_of(src), folder_of(target)
            if a == b:
                continue
            for f in (a, b):
                if f not in rank:
                    unranked.add(f)
            if a in rank and b in rank and rank[b] > rank[a]:
                failures.append(f'{src}: #include "{inc}" reaches up into {b} ({target})')

    groups = strongly_connected(edges)
    big = sorted((g for g in groups if len(g) > 1), key=len, reverse=True)
    print(f"include graph: {len(edges)} units, {len(big)} circles"
          + (f" of sizes {', '.join(str(len(g)) for g in big)}" if big else ""))
    for g in big:
        print(f"  circle of {len(g)}: " + " ".join(sorted(g)))
    for f in sorted(unranked):
        failures.append(f"{f}: not in the layer order of docs/architecture.md")
    if failures:
        print(f"{len(failures)} includes against the layer order:")
        for f in failures:
            print("  " + f)
        return 1
    print(f"every include of {len(sources)} sources goes down the layer order")
    return 0


def strongly_connected(edges):
    """Tarjan's algorithm, iterative: the strongly connected groups of the graph."""
    index, low, on_stack, stack, groups = {}, {}, set(), [], []
    nodes = set(edges) | {w for ws in edges.values() for w in ws}
    counter = 0
    for start in sorted(nodes):
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, ()))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            v, it = work[-1]
            advanced = False
            for w in it:
                if w not in index:
                    index[w] = low[w] = counter
                    counter += 1
                    stack.append(w)
                    on_stack.add(w)
                    work.append((w, iter(sorted(edges.get(w, ())))))
                    advanced = True
                    break
                if w in on_stack:
                    low[v] = min(low[v], index[w])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[v])
            if low[v] == index[v]:
                group = []
                while True:
                    w = stack.pop()
                    on_stack.discard(w)
                    group.append(w)
                    if w == v:
                        break
                groups.append(group)
    return groups


if __name__ == "__main__":
    sys.exit(main())
