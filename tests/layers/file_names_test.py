#!/usr/bin/env python3
"""The file names of a class directory, of the tools and of a course are spelled once, in
common/file_names.h: every other C++ source refers to them by their constants, so that no two
places can spell one file two ways. This check prints every string literal of a C++ source
outside common/ and tests/ that holds one of the names, and fails when there is one; comments
may name files. A literal is found the way the compiler sees it: comments, character literals
and raw strings are told apart from ordinary strings.

Usage: file_names_test.py [TREE] (default: the tree this script is in).
"""
import os
import re
import sys

NAMES = ["PARAM.TXT", "RUN.SYS", "PEDIGREE.SYS", "SIMVAL.SYS", "SIRES.SYS", "DAMS.SYS",
         "CALVES.SYS", "RECORDS.SYS", "EFFECTS.SYS", "EVOL.SYS", "CENSUS.SYS", "COWS.CSV",
         "YEARLINGS.TXT", "MATINGS.TXT", "JOKER.TXT", "ADVICE.TXT", "PLAN.CSV", "course.db",
         "passwords.csv", "login-slips.html", "dashboard.html", "GENOTYPES.SYS", "GENOTYPING.TXT"]

# Known exceptions: (folder or file, name or None for every name). None today.
ALLOWED = []

SOURCES = (".cpp", ".h", ".cpp.in")


def string_literals(text):
    """(line, body) of every ordinary string literal of C++ source `text`."""
    out = []
    i, line, n = 0, 1, len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            line += text.count("\n", i, j)
            i = j
        elif c == "R" and text.startswith('R"', i) and not (i > 0 and (text[i - 1].isalnum()
                                                                       or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append((line, text[i:j]))
            line += text.count("\n", i, j)
            i = j
        elif c == "'" and not (i > 0 and text[i - 1].isalnum()):  # not a digit separator
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
        elif c == '"':
            j = i + 1
            while j < n and text[j] != '"' and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append((line, text[i:j + 1]))
            i = j + 1
        else:
            i += 1
    return out


def allowed(path, name):
    return any(path.startswith(where) and (only is None or only == name)
               for where, only in ALLOWED)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..",
                                                              "..")
    os.chdir(root)
    found = []
    for folder, dirs, files in os.walk("."):
        dirs[:] = sorted(d for d in dirs if not d.startswith((".", "build"))
                         and not (folder == "." and d in ("common", "tests")))
        for f in sorted(files):
            if not f.endswith(SOURCES):
                continue
            path = os.path.relpath(os.path.join(folder, f))
            with open(path, encoding="utf-8", errors="replace") as src:
                text = src.read()
            for line, body in string_literals(text):
                for name in NAMES:
                    if name in body and not allowed(path, name):
                        found.append(f"{path}:{line} spells {name}: {body[:60]}")
    for f in found:
        print(f)
    if found:
        print(f"{len(found)} string literals spell a file name; use its constant of "
              "common/file_names.h")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
