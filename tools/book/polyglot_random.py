#!/usr/bin/env python3
"""Writes the C++ header of the Polyglot book key's 781 random numbers.

The input holds the numbers one a line in hexadecimal, in the order the key uses
them (lines starting with "#" are comments); the header holds them as a constexpr
table, four to a line.

Usage: polyglot_random.py polyglot-random64.txt src/book/polyglotrandom.h
"""
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    numbers = []
    with open(sys.argv[1]) as source:
        for line in source:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            value = int(line, 16)
            if value >= 1 << 64:
                sys.exit("not a 64-bit number: " + line)
            numbers.append(value)
    if len(numbers) != 781:
        sys.exit("expected 781 numbers, found %d" % len(numbers))
    out = [
        "// The 781 random numbers of the Polyglot book key, in the order the key uses them:",
        "// 0-767 a piece on a square (64 * kind + 8 * rank + file, kind = 2 * piece + colour",
        "// with pawn 0 ... king 5 and black 0, white 1), 768-771 the castling rights (white",
        "// short, white long, black short, black long), 772-779 the en passant file, 780 White",
        "// to move. Written by tools/book/polyglot_random.py; do not edit.",
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "constexpr uint64_t polyglotRandom[781] = {",
    ]
    for i in range(0, len(numbers), 4):
        row = ", ".join("0x%016xull" % n for n in numbers[i:i + 4])
        out.append("    " + row + ",")
    out.append("};")
    with open(sys.argv[2], "w") as header:
        header.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
