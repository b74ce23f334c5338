# Reads the output of tmux capture-pane -p -e, in which each cell's
# attributes come as SGR sequences in front of it, and writes the plain text
# with a mark <attr,...> in front of every run of cells that differs from the
# run before it: <> for none, rev, ul, bold, dim, it, blink, fgN and bgN for
# the colours of the palette (SGR 30-37, 90-97 and 38;5;N alike).
# Attributes carry over from line to line, as on the terminal.
BEGIN { reset(); shown = "" }

function reset() { bold = dim = it = ul = blink = rev = 0; fg = bg = -1 }

function attrs(  s) {
  s = ""
  if (bold) s = s ",bold"
  if (dim) s = s ",dim"
  if (it) s = s ",it"
  if (ul) s = s ",ul"
  if (blink) s = s ",blink"
  if (rev) s = s ",rev"
  if (fg >= 0) s = s ",fg" fg
  if (bg >= 0) s = s ",bg" bg
  return substr(s, 2)
}

function sgr(params,  n, p, i, v) {
  n = split(params, p, /[;:]/)
  if (n == 0) { reset(); return }
  for (i = 1; i <= n; i++) {
    v = p[i] + 0
    if (v == 0) reset()
    else if (v == 1) bold = 1
    else if (v == 2) dim = 1
    else if (v == 3) it = 1
    else if (v == 4) ul = 1
    else if (v == 5) blink = 1
    else if (v == 7) rev = 1
    else if (v == 22) bold = dim = 0
    else if (v == 23) it = 0
    else if (v == 24) ul = 0
    else if (v == 25) blink = 0
    else if (v == 27) rev = 0
    else if (v >= 30 && v <= 37) fg = v - 30
    else if (v >= 40 && v <= 47) bg = v - 40
    else if (v >= 90 && v <= 97) fg = v - 90 + 8
    else if (v >= 100 && v <= 107) bg = v - 100 + 8
    else if (v == 39) fg = -1
    else if (v == 49) bg = -1
    else if ((v == 38 || v == 48) && p[i + 1] == 5) {
      if (v == 38) fg = p[i + 2] + 0; else bg = p[i + 2] + 0
      i += 2
    } else if ((v == 38 || v == 48) && p[i + 1] == 2) i += 4
  }
}

{
  line = $0
  out = ""
  while (line != "") {
    c = substr(line, 1, 1)
    if (c == "\033" && substr(line, 2, 1) == "[" && match(line, /^\033\[[0-9;:]*m/)) {
      sgr(substr(line, 3, RLENGTH - 3))
      line = substr(line, RLENGTH + 1)
      continue
    }
    a = attrs()
    if (a != shown || (out == "" && a != "")) { out = out "<" a ">"; shown = a }
    out = out c
    line = substr(line, 2)
  }
  print out
}
