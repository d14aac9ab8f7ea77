#!/usr/bin/env python3
"""Prints every warning and error format string that libtiff's reading path can hand to the
handlers of a TIFF opened from memory, one a line: "warning" or "error", a tab, the format string
as C writes it (backslash escapes for backslashes, quotes and control characters).

Usage: libtiff-messages.py LIBTIFF_SOURCE CONFIGURED_BUILD

LIBTIFF_SOURCE is libtiff's source tree (as Debian ships it: the upstream release with Debian's
patches applied), CONFIGURED_BUILD a folder where its CMake build was configured (for
tif_config.h and tiffconf.h; nothing needs to be built). Each of libtiff's C files is run
through the C preprocessor, so that PRIu32 and its kin are the letters this machine's format
strings hold, and every call of TIFFErrorExtR, TIFFWarningExtR or _TIFFErrorEarly is read with
its format: the concatenated string literals of its format argument, or each literal of a
conditional one. Left out are the files that only write, print or open files by name (the reader
opens memory through its own procedures) and the functions that only encode or write: those whose
names say Encode (but not ReadEncoded), Flush or Register, and WebP's writer of encoded data.
Messages of writing that share a function with reading are kept. A call whose format is not a
literal is reported on standard error.
"""

import os
import re
import subprocess
import sys

WRITING_FILES = {"tif_dirwrite.c", "tif_write.c", "tif_flush.c", "tif_print.c", "tif_unix.c", "tif_win32.c",
                 "mkg3states.c", "tif_stream.cxx"}
WRITING_FUNCTION = re.compile(r"(?<!Read)Encode|DatasetWriter|Flush|Register")
# The argument that is the format, by the function called.
FORMAT_ARGUMENT = {"TIFFErrorExtR": (2, "error"), "TIFFWarningExtR": (2, "warning"), "_TIFFErrorEarly": (3, "error")}

TOKEN = re.compile(r'''\s+|"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'|[A-Za-z_]\w*|\d[\w.]*|->|&&|\|\||.''')


def tokens_of(text, source_dir):
    """The tokens of preprocessed C that come from libtiff's own files, line markers left out."""
    keep = True
    for line in text.split("\n"):
        if line.startswith("#"):
            marker = re.match(r'# \d+ "([^"]*)"', line)
            if marker:
                keep = os.path.abspath(marker.group(1)).startswith(source_dir)
            continue
        if not keep:
            continue
        for token in TOKEN.findall(line):
            if not token.isspace():
                yield token


def unquote(literal):
    return literal[1:-1]


def formats_of(argument, where):
    """The format strings an argument can be: its literals joined, or each branch of ?: on its own."""
    if "?" in argument:
        branches = [t for t in argument if t.startswith('"')]
        return branches
    literals = [t for t in argument if t.startswith('"')]
    if not literals or len(literals) != len([t for t in argument if t not in ("(", ")")]):
        print(f"{where}: format is no literal: {' '.join(argument)}", file=sys.stderr)
        return []
    # Adjacent literals are one string.
    return ['"' + "".join(unquote(t) for t in literals) + '"']


def messages_of(tokens, where):
    """(kind, format literal) of each call, with the function it is in, walking the braces: a
    function is named by the identifier before the first parenthesis of its declaration."""
    depth = 0
    function = declared = None
    i = 0
    while i < len(tokens):
        token = tokens[i]
        if token == "{":
            if depth == 0:
                function = declared
            depth += 1
        elif token == "}":
            depth -= 1
            if depth == 0:
                declared = None
        elif depth == 0 and token == ";":
            declared = None
        elif depth == 0 and token == "(" and declared is None and i > 0 and re.match(r"[A-Za-z_]\w*$", tokens[i - 1]):
            declared = tokens[i - 1]
        if depth > 0 and token in FORMAT_ARGUMENT and i + 1 < len(tokens) and tokens[i + 1] == "(":
            position, kind = FORMAT_ARGUMENT[token]
            arguments, current, nesting, j = [], [], 0, i + 2
            while j < len(tokens):
                t = tokens[j]
                if t in "([{":
                    nesting += 1
                elif t in ")]}":
                    if nesting == 0:
                        break
                    nesting -= 1
                elif t == "," and nesting == 0:
                    arguments.append(current)
                    current = []
                    j += 1
                    continue
                current.append(t)
                j += 1
            arguments.append(current)
            if not WRITING_FUNCTION.search(function or ""):
                for literal in formats_of(arguments[position], f"{where}:{function}"):
                    yield kind, literal
            i = j
        i += 1


def main():
    source_dir, build_dir = (os.path.abspath(p) for p in sys.argv[1:3])
    library = os.path.join(source_dir, "libtiff")
    includes = ["-I", os.path.join(build_dir, "libtiff"), "-I", library]
    found = set()
    for name in sorted(os.listdir(library)):
        if not name.endswith(".c") or name in WRITING_FILES:
            continue
        text = subprocess.run(["cc", "-E", "-DHAVE_CONFIG_H", *includes, os.path.join(library, name)], check=True,
                              capture_output=True, text=True).stdout
        found.update(messages_of(list(tokens_of(text, library)), name))
    for kind, literal in sorted(found, key=lambda m: (m[1], m[0])):
        print(f"{kind}\t{unquote(literal)}")


if __name__ == "__main__":
    main()
