#!/usr/bin/env python3
"""Checks that docs/architecture.md names only things that exist.

Every text in backticks is either a path (its first part is a top-level entry of the
tree), which must exist, or a name, which must occur as a word in the sources. A name
`A::b` needs the class A and its member b: either the text "A::b" in a source file or a
file that declares A and mentions b. Tokens with spaces or only digits and signs are not
names and are skipped. Exit status 1 lists what is missing.
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..'))
DOC = os.path.join(ROOT, 'docs', 'architecture.md')
SOURCE_DIRS = ['app', 'ostrel', 'daemon', 'zelrtc', 'lumexa', 'devsim', 'platform', 'tests', 'scripts',
               'cmake', 'proto']
SOURCE_EXT = ('.h', '.hpp', '.cpp', '.c', '.py', '.cmake', '.txt', '.json', '.sh', '.proto')


def sources():
    for top in SOURCE_DIRS:
        base = os.path.join(ROOT, top)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames[:] = [d for d in dirnames if d not in ('node_modules', 'build', '.git')]
            for f in filenames:
                if f.endswith(SOURCE_EXT) or '.' not in f:
                    path = os.path.join(dirpath, f)
                    try:
                        with open(path, encoding='utf-8', errors='replace') as fh:
                            yield path, fh.read()
                    except OSError:
                        pass
    for f in ('Makefile', 'CMakeLists.txt'):
        path = os.path.join(ROOT, f)
        if os.path.exists(path):
            with open(path, encoding='utf-8', errors='replace') as fh:
                yield path, fh.read()


def tokens(text):
    # fenced blocks hold the layer picture, not names
    text = re.sub(r'```.*?```', '', text, flags=re.S)
    return re.findall(r'`([^`\n]+)`', text)


def main():
    with open(DOC, encoding='utf-8') as fh:
        doc = fh.read()
    tops = set(os.listdir(ROOT))
    files = list(sources())
    joined = '\n'.join(t for _, t in files)
    words = set(re.findall(r'\w+', joined))
    qualified = set(re.sub(r'<[^>]*>', '', q) for q in re.findall(r'\w+(?:<[^>]*>)?::\w+', joined))
    missing = []
    for tok in dict.fromkeys(tokens(doc)):
        if ' ' in tok or re.fullmatch(r'[-+0-9x|()<>=.,]+', tok):
            continue
        first = tok.split('/')[0]
        if '/' in tok and first in tops:
            if not os.path.exists(os.path.join(ROOT, tok.rstrip('/'))):
                missing.append(tok + ' (path)')
            continue
        if tok in tops:
            continue
        if '::' in tok:
            cls, member = tok.rsplit('::', 1)
            cls_short = cls.split('::')[-1].split('<')[0]
            direct = re.compile(r'\b' + re.escape(cls_short) + r'(<[^>]*>)?::' + re.escape(member) + r'\b')
            declares = re.compile(r'\b(class|struct)\s+(\w+\s+)?' + re.escape(cls_short) + r'\b')
            word = re.compile(r'\b' + re.escape(member) + r'\b')
            if cls_short + '::' + member not in qualified and not any(
                    member in t and (direct.search(t) or (declares.search(t) and word.search(t)))
                    for _, t in files):
                missing.append(tok + ' (member)')
            continue
        pattern = re.compile(r'(?<![\w])' + re.escape(tok) + r'(?![\w])')
        if re.fullmatch(r'\w+', tok):
            if tok not in words:
                missing.append(tok + ' (name)')
            continue
        if tok not in joined or not pattern.search(joined):
            missing.append(tok + ' (name)')
    if missing:
        print('docs/architecture.md names what the tree does not have:')
        for m in missing:
            print('  ' + m)
        return 1
    print('docs/architecture.md: every path and name found')
    return 0


if __name__ == '__main__':
    sys.exit(main())
