#!/usr/bin/env python3
"""Copies a C++ source with the text of its string and character literals
in GB 2312, as octal escapes: what g++'s -fexec-charset=GB2312 does, for a
compiler (clang) that only knows UTF-8. Comments and code stay as they are.

    gb_literals.py IN OUT
"""
import sys


def convert(src: str, name: str) -> str:
    out, i, n = [], 0, len(src)
    while i < n:
        c = src[i]
        if src.startswith("//", i):
            j = src.find("\n", i)
            j = n if j < 0 else j
        elif src.startswith("/*", i):
            j = src.find("*/", i + 2)
            j = n if j < 0 else j + 2
        elif c in "\"'" and not (c == "'" and i and src[i - 1].isalnum()):  # 1'000
            j = i + 1
            while j < n and src[j] != c:
                j += 2 if src[j] == "\\" else 1
            j += 1
            body = []
            for ch in src[i:j]:
                if ord(ch) < 0x80:
                    body.append(ch)
                    continue
                try:
                    body.extend("\\%03o" % b for b in ch.encode("gb2312"))
                except UnicodeEncodeError:
                    sys.exit(f"{name}: {ch!r} in a literal is not GB 2312")
            out.append("".join(body))
            i = j
            continue
        else:
            j = i + 1
        out.append(src[i:j])
        i = j
    return "".join(out)


def main() -> None:
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        text = convert(f.read(), sys.argv[1])
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
