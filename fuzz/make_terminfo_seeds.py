#!/usr/bin/env python3
"""Writes the seeds of fuzz_terminfo: compiled terminfo entries built here in
the layout of term(5) (both magic numbers, with and without the extended
section), and a few damaged ones."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
out_dir = os.path.join(here, "corpus", "fuzz_terminfo")


def build(names, flags, numbers, strings, extended=(), magic=0o432):
    wide = magic == 0o1036
    table = b""
    offsets = []
    for s in strings:
        if s is None:
            offsets.append(-1)
        else:
            offsets.append(len(table))
            table += s + b"\0"
    out = struct.pack("<6h", magic, len(names) + 1, len(flags), len(numbers),
                      len(strings), len(table))
    out += names + b"\0" + bytes(flags)
    if len(out) % 2:
        out += b"\0"
    for n in numbers:
        out += struct.pack("<i" if wide else "<h", n)
    for o in offsets:
        out += struct.pack("<h", o)
    out += table
    if not extended:
        return out
    if len(out) % 2:
        out += b"\0"
    kinds = {"b": [], "n": [], "s": []}
    for kind, name, value in extended:
        kinds[kind].append((name, value))
    values = b""
    value_offsets = []
    for name, value in kinds["s"]:
        value_offsets.append(len(values))
        values += value + b"\0"
    names_table = b""
    name_offsets = []
    for kind in "bns":
        for name, _ in kinds[kind]:
            name_offsets.append(len(names_table))
            names_table += name + b"\0"
    out += struct.pack("<5h", len(kinds["b"]), len(kinds["n"]), len(kinds["s"]),
                       len(value_offsets) + len(name_offsets), len(values) + len(names_table))
    out += b"\1" * len(kinds["b"])
    if len(out) % 2:
        out += b"\0"
    for _, n in kinds["n"]:
        out += struct.pack("<i" if wide else "<h", n)
    for o in value_offsets + name_offsets:
        out += struct.pack("<h", o)
    return out + values + names_table


def strings_at(values, size=None):
    size = size or max(values) + 1
    return [values.get(i) for i in range(size)]


E = b"\x1b"
common = {1: b"\a", 5: E + b"[H" + E + b"[2J$<50>", 6: E + b"[K",
          10: E + b"[%i%p1%d;%p2%dH", 35: E + b"[7m", 146: b"a:b\\c^d\x7f\x80",
          359: E + b"[%?%p1%{8}%<%t3%p1%d%e38;5;%p1%d%;m",
          112: E + b"[%p1%dC", 8: E + b"[%i%p1%dG"}
seeds = {
    "seed-legacy": build(b"ansi|generic ANSI", [0, 1, 0, 0, 1], [80, 8, 24],
                         strings_at(common)),
    "seed-wide-extended": build(b"xt-256|xt with 256: colours", [0, 1], [80, 8, 24, -1, 65536],
                                strings_at(common),
                                [("b", b"AX", 1), ("n", b"U8", 1), ("s", b"E3", E + b"[3J"),
                                 ("s", b"kUP5", E + b"[1;5A"), ("s", b"Ss", E + b"[%p1%d q")],
                                magic=0o1036),
    "seed-adm": build(b"adm|lsi adm", [0, 1], [80, -1, 24],
                      strings_at({5: b"\x1a$<1>", 10: E + b"=%p1%' '%+%c%p2%' '%+%c",
                                  4: b"^H", 11: b"\x1e"})),
    "seed-reversed": build(b"hp|hp style", [], [80],
                           strings_at({10: E + b"&a%p2%dc%p1%dY$<6>", 8: E + b"&a%p1%02dC"})),
    "seed-long": build(b"long|" + b"n" * 70 + b"|a long one",
                       [1] * 44, list(range(39)),
                       strings_at({i: E + b"[" + str(i).encode() + b"~" for i in range(414)})),
    "seed-cancelled": build(b"cx|cancelled", [0, 0xFE], [-2, 5],
                            [None, b"", None, b"%p1%p2%p3%d"]),
}
base = seeds["seed-legacy"]
seeds["seed-short"] = base[:11]
seeds["seed-bad-magic"] = b"\x1b\x02" + base[2:]
seeds["seed-offset-past"] = base[:-3]
seeds["seed-no-nul"] = base[:-1] + b"x"

os.makedirs(out_dir, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(out_dir, name), "wb") as f:
        f.write(data)
