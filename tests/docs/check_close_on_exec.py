#!/usr/bin/env python3
"""Checks that every descriptor the suite's sources open closes on exec from its creation.

usage: check_close_on_exec.py SOURCE_DIR

A program the suite starts (the watchdog, a restarted client, the export tool) keeps every
descriptor that lacks close-on-exec, and hands it on to what it starts in turn. In the
sources of the deliverables and of devsim, each call that makes a descriptor must ask for
the flag in the call itself:
  socket, socketpair, accept4        SOCK_CLOEXEC
  open, openat, pipe2, dup3, mkostemp  O_CLOEXEC
  eventfd EFD_CLOEXEC, timerfd_create TFD_CLOEXEC, epoll_create1 EPOLL_CLOEXEC,
  inotify_init1 IN_CLOEXEC, memfd_create MFD_CLOEXEC, signalfd SFD_CLOEXEC
  fopen, fdopen, freopen             a literal mode with "e"
and the calls that cannot ask for it are not used: accept, pipe, dup, dup2, epoll_create,
inotify_init, mkstemp, popen, creat. A file that runs a libcurl transfer opens its
sockets itself (CURLOPT_OPENSOCKETFUNCTION, or setCurlSocketCloexec that sets it), as
libcurl does not set the flag.

Calls are found as calls: a member call (x.open(), p->open()) or a qualified one
(Storage::open) is not one of these; open and socket count only when their arguments name
an O_ or AF_/PF_ constant, so a class's own open(row) is left alone.
"""
import os
import re
import sys

TOPS = ("app", "daemon", "ostrel", "platform", "zelrtc", "lumexa", "devsim")
SOURCE_EXT = (".h", ".hpp", ".cpp", ".c", ".cc")

NEEDS = {
    "socket": "SOCK_CLOEXEC", "socketpair": "SOCK_CLOEXEC", "accept4": "SOCK_CLOEXEC",
    "open": "O_CLOEXEC", "openat": "O_CLOEXEC", "pipe2": "O_CLOEXEC", "dup3": "O_CLOEXEC",
    "mkostemp": "O_CLOEXEC", "eventfd": "EFD_CLOEXEC", "timerfd_create": "TFD_CLOEXEC",
    "epoll_create1": "EPOLL_CLOEXEC", "inotify_init1": "IN_CLOEXEC",
    "memfd_create": "MFD_CLOEXEC", "signalfd": "SFD_CLOEXEC",
}
INSTEAD = {
    "accept": "accept4(..., SOCK_CLOEXEC)", "pipe": "pipe2(..., O_CLOEXEC)",
    "dup": "fcntl(fd, F_DUPFD_CLOEXEC, 0)", "dup2": "dup3(..., O_CLOEXEC)",
    "epoll_create": "epoll_create1(EPOLL_CLOEXEC)", "inotify_init": "inotify_init1(IN_CLOEXEC)",
    "mkstemp": "mkostemp(..., O_CLOEXEC)", "popen": "QProcess", "creat": "open(..., O_CLOEXEC)",
}
MODES = ("fopen", "fdopen", "freopen")
# only these name the system's open and socket, not a class's own function of that name
SYSTEM_ARGS = {"open": "O_", "openat": "O_", "socket": ("AF_", "PF_", "SOCK_")}

NAMES = sorted(set(NEEDS) | set(INSTEAD) | set(MODES), key=len, reverse=True)
CALL_RE = re.compile(r"(?<![\w.>:])(?:(?:::|std::)\s*)?(" + "|".join(NAMES) + r")\s*\(")
# what may stand before a call: an operator, an opening, the end of a statement, return
BEFORE_RE = re.compile(r"(?:[=(,!?:{};&|)]|\breturn)$")


TOKEN_RE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def strip(text):
    """Comments become blanks and string literals keep only their quotes (and a mode such
    as "rbe"), line breaks kept, so positions still give line numbers."""
    def blank(m):
        t = m.group(0)
        if t[0] in "\"'":
            body = t[1:-1]
            return t if re.fullmatch(r"[rwaxbe+]{1,5}", body) else t[0] + re.sub(r"[^\n]", " ", body) + t[-1]
        return re.sub(r"[^\n]", " ", t)
    return TOKEN_RE.sub(blank, text)


def arguments(text, start):
    """The text between the parenthesis at start and its match."""
    depth = 0
    for j in range(start, len(text)):
        if text[j] == "(":
            depth += 1
        elif text[j] == ")":
            depth -= 1
            if depth == 0:
                return text[start + 1:j]
    return text[start + 1:]


def split_arguments(args):
    """The top-level arguments of a call."""
    parts, depth, current = [], 0, ""
    for c in args:
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        if c == "," and depth == 0:
            parts.append(current)
            current = ""
        else:
            current += c
    return parts + [current]


def check_file(path, rel, problems):
    try:
        raw = open(path, encoding="utf-8", errors="replace").read()
    except OSError as e:
        problems.append(f"{rel}: cannot read: {e}")
        return
    text = strip(raw)
    for m in CALL_RE.finditer(text):
        name = m.group(1)
        before = text[max(0, m.start() - 4000):m.start()].rstrip()
        if before and not BEFORE_RE.search(before[-8:]):
            continue
        args = arguments(text, m.end() - 1)
        line = text.count("\n", 0, m.start()) + 1
        where = f"{rel}:{line}: {name}("
        marker = SYSTEM_ARGS.get(name)
        if marker and not any(k in args for k in ((marker,) if isinstance(marker, str) else marker)):
            continue
        if name in INSTEAD:
            if args.strip():
                problems.append(f"{where}) cannot close on exec; use {INSTEAD[name]}")
        elif name in MODES:
            # the mode is the second argument of all three
            parts = split_arguments(args)
            mode = re.fullmatch(r'\s*"([^"]*)"\s*', parts[1]) if len(parts) > 1 else None
            if not mode:
                problems.append(f"{where}) needs a literal mode with \"e\"")
            elif "e" not in mode.group(1):
                problems.append(f"{where}..., \"{mode.group(1)}\") needs \"e\" in its mode")
        elif NEEDS[name] not in args:
            problems.append(f"{where}) needs {NEEDS[name]}")
    if re.search(r"\bcurl_easy_perform\s*\(", text) and not re.search(r"setCurlSocketCloexec|CURLOPT_OPENSOCKETFUNCTION", text):
        problems.append(f"{rel}: runs a libcurl transfer without opening its sockets with SOCK_CLOEXEC")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    problems, files = [], 0
    for top in TOPS:
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if name.endswith(SOURCE_EXT):
                    path = os.path.join(folder, name)
                    check_file(path, os.path.relpath(path, root), problems)
                    files += 1
    for p in problems:
        print(p)
    print(f"{files} files, {len(problems)} descriptors that may pass to a started program")
    return 1 if problems or files == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
