#!/usr/bin/env python3
"""Lists the functions of the device folders of src/ whose definition runs over 120 lines.

    scripts/check_function_length.py [ROOT] [--limit N]

A function's length counts the lines from the first line of its name to its closing brace. The
scan blanks comments and literals and follows the braces: a brace after a parameter list (and its
qualifiers or member initializers) opens a body, and everything up to the matching brace, lambdas
and local classes included, belongs to that function. Exits 1 when it lists anything.
"""
import argparse
import re
import sys
from pathlib import Path

FOLDERS = ["src/payments", "src/cashmachines", "src/drivers"]
LIMIT = 120
SCOPE = re.compile(r"\b(namespace|class|struct|union|enum)\b|\bextern\s*$")
QUALIFIERS = re.compile(r"^(\s|const\b|volatile\b|noexcept\b|override\b|final\b|mutable\b|&|->[^{;]*|\[\[[^\]]*\]\])*$")
CONTROL = re.compile(r"\b(if|for|while|switch|catch|return)\s*$")


def blank(text):
    """The text with comments, string and character literals turned to spaces, line breaks kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
        elif text.startswith('R"', i) and (m := re.match(r'R"([^(\s]*)\(', text[i:])):
            end = text.find(")" + m[1] + '"', i)
            j = n if end < 0 else end + len(m[1]) + 2
        elif text[i] in "\"'" and not (text[i] == "'" and i > 0 and text[i - 1].isalnum()):
            quote, j = text[i], i + 1
            while j < n and text[j] != quote and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
        else:
            out.append(text[i])
            i += 1
            continue
        out.append(re.sub(r"[^\n]", " ", text[i:j]))
        i = j
    return "".join(out)


def after_parameters(header):
    """What follows the parameter list of a function header, or None when it has none."""
    end = header.rstrip()
    # A constructor's member initializers ("X::X(int a) : a_(a), b_{}") end in a bracket; a brace
    # after a bare member name opens that member's initializer, not the body.
    if re.search(r"\)\s*(?:const\s*|noexcept\s*)*:(?!:)", end):
        return "" if end.endswith((")", "}")) else None
    close = end.rfind(")")
    return None if close < 0 else end[close + 1 :]


def is_function(header):
    if "(" not in header or "=" in header.replace("==", "").split("(")[0]:
        return False
    if CONTROL.search(header.split("(")[0]):
        return False
    rest = after_parameters(header)
    return rest is not None and QUALIFIERS.match(rest) is not None


def functions(text):
    """(name, first line, last line) of every function body in the text."""
    code = blank(text)
    found = []
    header_start = 0  # where the declaration being read began
    i, n = 0, len(code)
    while i < n:
        c = code[i]
        if c in ";}":
            header_start = i + 1
        elif c == "{":
            header = code[header_start:i]
            if SCOPE.search(header) and "(" not in header:
                header_start = i + 1  # a namespace or class: its members are declarations
            elif is_function(header):
                close = matching(code, i)
                start = header_start + len(header) - len(header.lstrip())
                name = re.search(r"([~\w:]+)\s*\(", header)
                found.append((name[1] if name else "?", code.count("\n", 0, start) + 1,
                              code.count("\n", 0, close) + 1))
                i = close
                header_start = i + 1
            else:
                # An initializer, or the braces of a member initializer: part of the declaration.
                i = matching(code, i)
        i += 1
    return found


def matching(code, open_at):
    depth = 0
    for j in range(open_at, len(code)):
        if code[j] == "{":
            depth += 1
        elif code[j] == "}":
            depth -= 1
            if depth == 0:
                return j
    return len(code) - 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root", nargs="?", default=".")
    parser.add_argument("--limit", type=int, default=LIMIT)
    args = parser.parse_args()
    root = Path(args.root)
    long_ones = []
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".cpp", ".h") or not path.is_file():
                continue
            for name, first, last in functions(path.read_text(errors="replace")):
                if last - first + 1 > args.limit:
                    long_ones.append((path.relative_to(root), first, name, last - first + 1))
    for path, first, name, length in long_ones:
        print(f"{path}:{first}: {name} runs {length} lines")
    print(f"function length: {len(long_ones)} functions over {args.limit} lines")
    return 1 if long_ones else 0


if __name__ == "__main__":
    sys.exit(main())
