#!/usr/bin/env python3
"""Compares two registry exports of `reg export` (Wine or Windows).

    regdiff.py BEFORE.reg AFTER.reg [--ignore KEY-PREFIX]...
    regdiff.py -b BEFORE.reg [-b ...] -a AFTER.reg [-a ...] [--ignore KEY-PREFIX]...

(exports of several hives on each side: each side is the union of its files)

prints one line per difference, sorted:

    + <key>                      a key that was added
    - <key>                      a key that was removed
    + <key> | <name> | <data>    a value that was added (or changed: - and +)
    - <key> | <name> | <data>    a value that was removed

Key paths are compared without letter case (as the registry does) and printed
in lower case; "@" names a key's default value. String data is shown unescaped
in double quotes, e.g. "C:\\Program Files\\x.exe" /in "%1"; other types as
written in the export (dword:00000001, hex(2):...). Keys under an --ignore
prefix (and their values) are left out.
"""
import sys


def read_export(path):
    raw = open(path, "rb").read()
    if raw.startswith(b"\xff\xfe"):
        text = raw[2:].decode("utf-16-le")
    else:
        text = raw.decode("utf-8-sig", errors="replace")
    lines = text.replace("\r\n", "\n").replace("\r", "\n").split("\n")
    # Join continuation lines of hex data: "...,\" then "  ..."
    joined = []
    for line in lines:
        if joined and joined[-1].endswith("\\") and not joined[-1].startswith("["):
            if line.startswith("  "):
                joined[-1] = joined[-1][:-1] + line.strip()
                continue
        joined.append(line)
    return joined


def parse_quoted(s, i):
    """Parses a double-quoted .reg string starting at s[i] == '"'; returns
    (text, index after the closing quote)."""
    assert s[i] == '"'
    out = []
    i += 1
    while i < len(s):
        c = s[i]
        if c == "\\" and i + 1 < len(s):
            nxt = s[i + 1]
            out.append({"n": "\n", "0": "\0"}.get(nxt, nxt))
            i += 2
            continue
        if c == '"':
            return "".join(out), i + 1
        out.append(c)
        i += 1
    return "".join(out), i


def records(path, ignore):
    result = set()
    key = None
    for line in read_export(path):
        if not line or line.startswith("Windows Registry Editor") or line.startswith("REGEDIT"):
            continue
        if line.startswith("[") and line.endswith("]"):
            key = line[1:-1].lower()
            if any(key == p or key.startswith(p + "\\") for p in ignore):
                key = None
                continue
            result.add(key)
            continue
        if key is None:
            continue
        if line.startswith("@="):
            name, rest = "@", line[2:]
        elif line.startswith('"'):
            name, end = parse_quoted(line, 0)
            rest = line[end + 1:]  # after '='
        else:
            continue
        if rest.startswith('"'):
            data, _ = parse_quoted(rest, 0)
            data = '"' + data + '"'
        else:
            data = rest
        result.add(f"{key} | {name} | {data}")
    return result


def main(argv):
    args = argv[1:]
    ignore = []
    files = []
    sides = {"-b": [], "-a": []}
    while args:
        a = args.pop(0)
        if a == "--ignore" and args:
            ignore.append(args.pop(0).lower())
        elif a in sides and args:
            sides[a].append(args.pop(0))
        else:
            files.append(a)
    if len(files) == 2 and not sides["-b"] and not sides["-a"]:
        sides = {"-b": [files[0]], "-a": [files[1]]}
    elif files or not sides["-b"] or not sides["-a"]:
        print(__doc__, file=sys.stderr)
        return 2
    before, after = (set().union(*(records(f, ignore) for f in sides[s])) for s in ("-b", "-a"))
    lines = [f"- {r}" for r in before - after] + [f"+ {r}" for r in after - before]
    for line in sorted(lines, key=lambda s: (s[2:], s[0])):
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
