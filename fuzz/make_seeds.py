#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/seed-*.

Seeds come from the cases the tests use and, when it exists, from the
shipped database data/termcap.dat.  Only seed-* files are rewritten: cov-*
are the minimised corpus of long fuzzing runs, regress-* the inputs of
fuzzing findings, kept for good.  Run from anywhere:
    python3 fuzz/make_seeds.py
"""
import hashlib
import pathlib
import re
import struct

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "corpus"
DATABASE = HERE.parent / "data" / "termcap.dat"


def put(target, data):
    d = CORPUS / target
    d.mkdir(parents=True, exist_ok=True)
    (d / ("seed-" + hashlib.sha1(data).hexdigest()[:16])).write_bytes(data)


def clear_seeds():
    for f in CORPUS.glob("*/seed-*"):
        f.unlink()


# --- fuzz_tgetent: flags, name, TERMCAP, TERMPATH, HOME, database ------------

def tgetent(flags, name, termcap=b"", termpath=b"", home=b"", db=b""):
    put("fuzz_tgetent", bytes([flags]) + b"\0".join([name, termcap, termpath, home]) + b"\0" + db)


TERMCAP, TERMPATH, HOME = 1, 2, 4

SMALL_DB = (b"# comment\\\nansi|hidden:am:\n"
            b"a0|ansi|ansi console:am:bs:co#80:cm=\\E[%i%d;%dH:cl=\\E[H\\E[J:\n"
            b"vt|vt100:xn:tc=ansi:\n"
            b"cont|continued:\\\n\t:am:\\\n  :bs:\n"
            b"loop:tc=loop:\n"
            b"|empty-first:am:\n"
            b"\n")


def chain(n):
    lines = [b"t%d:c%d#%d:tc=t%d:" % (i, i % 10, i, i + 1) for i in range(n)]
    lines.append(b"t%d:end:" % n)
    return b"\n".join(lines) + b"\n"


def tgetent_seeds():
    for name in [b"ansi", b"vt100", b"cont", b"loop", b"", b"hidden", b"ANSI", b"ansi console"]:
        tgetent(TERMPATH, name, termpath=b"termcap", db=SMALL_DB)
    tgetent(TERMPATH, b"t0", termpath=b"termcap", db=chain(31))
    tgetent(TERMPATH, b"t0", termpath=b"termcap", db=chain(32))
    tgetent(TERMCAP | TERMPATH, b"pc", termcap=b"pc|ansi:co#132:", termpath=b"termcap", db=SMALL_DB)
    tgetent(TERMCAP | TERMPATH, b"x", termcap=b"x:li#5:tc=vt100:", termpath=b"termcap", db=SMALL_DB)
    tgetent(TERMCAP | TERMPATH, b"x", termcap=b"x:tc=", termpath=b"termcap", db=SMALL_DB)
    tgetent(TERMCAP | TERMPATH, b"x|y", termcap=b"x|y:am:", termpath=b"termcap", db=SMALL_DB)
    tgetent(TERMCAP, b"ansi", termcap=b"/missing termcap", db=SMALL_DB)
    tgetent(TERMCAP, b"ansi", termcap=b"c:/missing;termcap", db=SMALL_DB)
    tgetent(TERMPATH, b"ansi", termpath=b"a  ;;folder ; termcap ", db=SMALL_DB)
    tgetent(TERMPATH, b"ansi", termpath=b"  termcap", db=SMALL_DB)
    tgetent(TERMPATH, b"ansi", termpath=b"m " * 30 + b"termcap", db=SMALL_DB)
    tgetent(TERMPATH, b"ansi", termpath=b"m " * 31 + b"termcap", db=SMALL_DB)
    tgetent(TERMPATH, b"ansi", termpath=b"x" * 600, db=SMALL_DB)
    tgetent(HOME, b"ansi", home=b".", db=SMALL_DB)
    tgetent(HOME, b"ansi", home=b"", db=SMALL_DB)
    tgetent(HOME, b"ansi", home=b"h" * 490, db=SMALL_DB)
    tgetent(HOME, b"ansi", home=b"my home;x", db=SMALL_DB)
    tgetent(TERMPATH, b"ansi", termpath=b"termcap", db=b"ansi:am:")  # no final line feed
    tgetent(TERMPATH, b"ansi", termpath=b"termcap", db=b"a" * 1023 + b"\n" + b"b" * 1024 + b"\nansi:am:\n")
    tgetent(TERMPATH, b"ansi", termpath=b"termcap", db=b"ansi:\\\r\n:am:\r\n")
    tgetent(TERMPATH, b"ansi", termpath=b"termcap", db=b"ansi:" + b"xy:" * 400 + b"\n")
    tgetent(TERMPATH, b"ansi", termpath=b"termcap",
            db=b"ansi:" + b"a" * 1000 + b":tc=big:\nbig:" + b"b" * 100 + b":\n")
    tgetent(TERMPATH, b"ansi", termpath=b"termcap", db=b"\0" * 2000 + b"\nansi:am:\n")
    tgetent(TERMPATH | 8, b"ansi", termpath=b"termcap", db=SMALL_DB)
    tgetent(TERMPATH | 16, b"ansi", termpath=b"termcap", db=SMALL_DB)
    if DATABASE.exists():
        text = DATABASE.read_bytes()
        names = [m.group(1) for m in re.finditer(rb"^([^#\s|:][^|:\n]*)[|:]", text, re.M)]
        # The whole database for a few names, and small slices for all.
        for name in names[:8]:
            tgetent(TERMPATH, name, termpath=b"termcap", db=text)
        lines = text.split(b"\n")
        for i in range(0, len(lines), 40):
            piece = b"\n".join(lines[i:i + 60]) + b"\n"
            found = [n for n in names if piece.find(n) >= 0]
            if found:
                tgetent(TERMPATH, found[-1], termpath=b"termcap", db=piece)


# --- fuzz_query: capability name, entry ---------------------------------------

def query(cap, entry):
    put("fuzz_query", cap + b"\0" + entry)


def query_seeds():
    cases = [
        (b"co", b"ansi:co#80:li#25:co#132:"), (b"co", b"x:co=5:co#7:"), (b"co", b"x:col#9:co#7:"),
        (b"co", b"x:co@:co#7:"), (b"ab", b"x:ab#1:ab:"), (b"ab", b"x:ab"), (b"st", b"x:st@:st=a:"),
        (b"st", b"x:st=:"), (b"co", b"x::co#7:"), (b"co", b"x:c:co#7:co#8:"), (b"c", b"x:c#7:"),
        (b"cols", b"x:co#7:"), (b"co", b"x:co#019:li#010:"), (b"co", b"x:co#4294967297:"),
        (b"st", b"x:st=a\\:co#5:"), (b"st", b"x:st=^A^a^[^@^?^^^\\E:"),
        (b"st", b"x:st=\\E\\^\\\\\\:\\n\\r\\t\\b\\f\\e\\a:"),
        (b"st", b"x:st=\\101\\012\\200\\377\\777\\0123\\12345:"),
        (b"st", b"x:st=\\18\\19\\81\\99\\08\\1x\\1a7\\1!:"), (b"st", b"x:st=\\1:co#5:"),
        (b"st", b"x:st=^@x:"), (b"st", b"x:st=^"), (b"st", b"x:st=\\"), (b"st", b"x:st=\\1"),
        (b"cm", b"ansi:cm=\\E[%i%d;%dH:up=\\EM:bc=^H:"), (b"", b"ab:cd:"), (b"co", b"x|co#9:co#7:"),
    ]
    for cap, entry in cases:
        query(cap, entry)
    if DATABASE.exists():
        for line in DATABASE.read_bytes().replace(b"\\\n", b"").split(b"\n"):
            if line and not line.startswith(b"#"):
                caps = re.findall(rb":([^:]{2})=", line)
                query(caps[0] if caps else b"co", line[:1023])


# --- fuzz_tgoto: col, line, flags, BC, UP, format -------------------------------

def tgoto(col, line, fmt, bc=None, up=None):
    flags = (1 if bc is not None else 0) | (2 if up is not None else 0)
    put("fuzz_tgoto", struct.pack("<iiB", col, line, flags) + (bc or b"") + b"\0" + (up or b"") + b"\0" + fmt)


def tgoto_seeds():
    tgoto(10, 5, b"\033[%i%d;%dH")
    tgoto(0, 0, b"")
    tgoto(3, 4, b"plain")
    tgoto(3, 4, b"%%%d")
    tgoto(3, 4, b"abc%")
    tgoto(1, 2, b"%i%i%d %d")
    tgoto(1, 2, b"%d%d%r%d")
    tgoto(0, 10, b"%.%.", up=b"\033M")
    tgoto(0, 10, b"%.%.")
    tgoto(4, 4, b"%r%.", bc=b"")
    tgoto(256, 0, b"%.%.")
    tgoto(5, 7, b"\033=%+ %+ ")
    tgoto(5, 7, b"%+%%+")
    tgoto(5, 7, b"%+")
    tgoto(7, 1000, b"%3 %2 %d")
    tgoto(-1, -1, b"%d %d")
    tgoto(2147483647, -2147483648, b"%i%d%d")
    tgoto(0, 0, b"%.%.%.%.%.%.", bc=b"\b\b\b\b", up=b"\033[A")
    tgoto(1, 1, b"x" * 63)
    tgoto(1, 1, b"x" * 64)
    tgoto(1, 1, b"%0%1%>%B%n")
    tgoto(0, 0, b"%r%.", bc=b"b" * 12)
    if DATABASE.exists():
        text = DATABASE.read_bytes().replace(b"\\\n", b"")
        for fmt in sorted(set(re.findall(rb":(?:cm|cs|ch|cv|CM)=([^:\n]*)", text))):
            tgoto(79, 23, fmt.replace(b"\\E", b"\033"), bc=b"\b", up=b"\033[A")


# --- fuzz_tputs: affcnt, ospeed, PC, flags, string --------------------------------

def tputs(s, affcnt=1, speed=13, pc=0, flags=0):
    put("fuzz_tputs", struct.pack("<ihBB", affcnt, speed, pc, flags) + s)


def tputs_seeds():
    tputs(b"3.5*\033K", affcnt=4, speed=13)
    tputs(b"50", speed=13)
    tputs(b".5x", speed=14)
    tputs(b"*x", speed=13)
    tputs(b".abc", speed=13)
    tputs(b"2.57X", speed=13)
    tputs(b"10*X", affcnt=0, speed=13)
    tputs(b"371x", speed=4)
    tputs(b"372x", speed=4)
    tputs(b"20x", speed=9)
    tputs(b"5\xff", speed=13, pc=0xff)
    tputs(b"5x", speed=-1)
    tputs(b"5x", speed=15)
    tputs(b"9" * 100 + b"*x", affcnt=2147483647, speed=1)
    tputs(b"9" * 100 + b"*x", affcnt=-2147483648, speed=14)
    tputs(b"214748364*x", affcnt=1, speed=2)
    tputs(b"x", flags=1)
    tputs(b"x", flags=2)
    tputs(b"", speed=13)


def main():
    clear_seeds()
    tgetent_seeds()
    query_seeds()
    tgoto_seeds()
    tputs_seeds()
    for d in sorted(CORPUS.iterdir()):
        print(d.name, len(list(d.iterdir())))


if __name__ == "__main__":
    main()
