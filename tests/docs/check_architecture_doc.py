#!/usr/bin/env python3
"""Checks that docs/architecture.md names only things that exist.

Every text in backticks is either a path (its first part is a top-level entry of the
tree), which must exist, or a name, which the program's sources (not the tests, not a
comment) must define: a type, alias, macro, enumerator, function, variable or member of
that name in C++, or the word in the code of a script or build file. A name `A::b` needs
the class A defined and its member b defined: "A::b(" out of line, or b declared in a
file that defines A. Tokens with spaces or only digits and signs are not names and are
skipped. Exit status 1 lists what is missing.
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..'))
DOC = os.path.join(ROOT, 'docs', 'architecture.md')
SOURCE_DIRS = ['app', 'ostrel', 'daemon', 'zelrtc', 'lumexa', 'devsim', 'platform', 'scripts',
               'cmake', 'proto']
CPP_EXT = ('.h', '.hpp', '.cpp', '.c')
KEYWORDS = {'return', 'new', 'delete', 'else', 'case', 'throw', 'co_return', 'sizeof', 'emit', 'goto'}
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


def strip_comments(path, text):
    """The code of a source without its comments (string literals kept)."""
    if path.endswith(CPP_EXT) or path.endswith('.proto'):
        out, i, n = [], 0, len(text)
        while i < n:
            c = text[i]
            if c == '"' or c == "'":
                j = i + 1
                while j < n and text[j] != c and text[j] != '\n':
                    j += 2 if text[j] == '\\' else 1
                out.append(text[i:j + 1])
                i = j + 1
            elif text.startswith('//', i):
                while i < n and text[i] != '\n':
                    i += 1
            elif text.startswith('/*', i):
                j = text.find('*/', i + 2)
                i = n if j < 0 else j + 2
                out.append(' ')
            else:
                out.append(c)
                i += 1
        return ''.join(out)
    if path.endswith(('.py', '.cmake', '.txt', '.sh')) or os.path.basename(path) in ('Makefile',) or '.' not in os.path.basename(path):
        return re.sub(r'(?m)(^|\s)#.*$', r'\1', text)
    return text


def defines(name, code, cpp):
    """Whether code defines name (C++), or names it at all (scripts, build files)."""
    if not re.search(r'\b' + re.escape(name) + r'\b', code):
        return False
    if not cpp:
        return True
    n = re.escape(name)
    patterns = (
        r'\b(class|struct|union|enum(\s+class)?|namespace)\s+(\w+\s+)?' + n + r'\b',
        r'\busing\s+' + n + r'\b', r'\btypedef\b[^;]*\b' + n + r'\s*;', r'#\s*define\s+' + n + r'\b',
        r'(?m)^\s*' + n + r'\s*(=[^=]|,|$)',                                  # an enumerator
        r'([\w>*&]|::)\s+[*&]?(\w+::)*' + n + r'\s*(\(|=[^=]|;|\{|\[)',      # function, variable, member
        r'\b\w+::' + n + r'\s*\(',                                             # defined out of line
    )
    for p in patterns:
        for m in re.finditer(p, code):
            before = code[max(0, m.start() - 12):m.start() + len(m.group(0))]
            if not any(re.search(r'\b' + k + r'\s+[*&]?(\w+::)*' + n + r'\b', before) for k in KEYWORDS):
                return True
    return False


def tokens(text):
    # fenced blocks hold the layer picture, not names
    text = re.sub(r'```.*?```', '', text, flags=re.S)
    return re.findall(r'`([^`\n]+)`', text)


def main():
    with open(DOC, encoding='utf-8') as fh:
        doc = fh.read()
    tops = set(os.listdir(ROOT))
    files = [(p, strip_comments(p, t), p.endswith(CPP_EXT)) for p, t in sources()]
    joined = '\n'.join(t for _, t, _ in files)
    # word -> the files whose code holds it, so a name is looked for only where it occurs
    holders = {}
    for i, (_, code, _) in enumerate(files):
        for w in set(re.findall(r'\w+', code)):
            holders.setdefault(w, []).append(i)

    def holding(word):
        return [files[i] for i in holders.get(word, ())]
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
            declares = re.compile(r'\b(class|struct)\s+(\w+\s+)?' + re.escape(cls_short) + r'\b(?!\s*;)')
            out_of_line = re.compile(r'\b' + re.escape(cls_short) + r'(<[^>]*>)?::' + re.escape(member) + r'\s*\(')
            ok = any(cpp and (out_of_line.search(t) or (declares.search(t) and defines(member, t, True)))
                     for _, t, cpp in holding(member))
            if not ok:
                missing.append(tok + ' (member)')
            continue
        if re.fullmatch(r'\w+_', tok):   # a prefix: `DVK_` calls
            if not any(cpp and re.search(r'\b' + tok + r'\w+\s*\(', t) for _, t, cpp in files):
                missing.append(tok + ' (prefix)')
            continue
        if re.fullmatch(r'\w+', tok):
            if not any(defines(tok, t, cpp) for _, t, cpp in holding(tok)):
                missing.append(tok + ' (name)')
            continue
        pattern = re.compile(r'(?<![\w])' + re.escape(tok) + r'(?![\w])')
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
