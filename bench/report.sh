#!/bin/sh
# Runs the benchmarks once and prints every library figure beside its floor
# from that one run, as a Markdown table, ratios first.  Needs only a POSIX
# shell and awk (and git, for the commit in the stamp).
#
#   bench/report.sh [path/to/termcap_bench [benchmark options...]]
#
# The tables also go to bench/RESULTS.md, stamped with the commit, the date,
# the CPU, the cost of a cached 1 KiB read and the load average, so that the
# figures quoted elsewhere come from one recorded run.  TERMCAP_RESULTS=FILE
# writes them to FILE instead, and TERMCAP_RESULTS= (empty) writes no file.
# A run given benchmark options of its own (a filter, say) measures only a
# part, and writes a file only where TERMCAP_RESULTS names one.
#
# Without options each benchmark runs 5 times, interleaved at random so that
# a burst of load hits library and floor alike, and the medians are used.
# Times are CPU times of the benchmark thread (the kernel's share included).
# When valgrind is installed, callgrind also counts the instructions that
# tgetent executes per KiB of database for B1 and B7 (TERMCAP_NO_CALLGRIND=1
# leaves that out); unlike the times, these counts do not depend on the load.
# When libtermcap_memory_reads.so was built beside the binary, B1, B3 and B7
# run once more with their reads served from memory, which shows what the
# scan costs apart from the system's reads (TERMCAP_NO_MEMORY_READS=1 leaves
# that out).
#
# The section "Index" sets each lookup through the indexes that `tcap index`
# writes beside the same lookup without them and beside the peer's floor,
# the open, read and close of the compiled terminfo file of the same
# terminal.  TERMCAP_BENCH_BASELINE adds the library as it was before the
# index: the path of its library file, or a commit whose library
# bench/baseline.sh then builds for the run (e72e3a8 is the last one
# without the index).  When libtermcap_syscall_count.so was built beside the
# binary, the index lookups run once more, each counting the system calls
# of one lookup (TERMCAP_NO_SYSCALL_COUNT=1 leaves that out).
#
# The section "Imported terminfo database" sets a lookup that ends in the
# imported database beside the same system calls made by plain C and beside
# the compiled file, and times `tcap import --system` of the build folder
# (TERMCAP_NO_IMPORT_TIME=1 leaves that out).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-build-bench/bench/termcap_bench}
[ $# -gt 0 ] && shift
if [ $# -eq 0 ]; then
  results=${TERMCAP_RESULTS-$here/RESULTS.md}
  options="the defaults (5 repetitions, interleaved at random)"
else
  results=${TERMCAP_RESULTS-}
  options=$*
fi
if [ $# -eq 0 ]; then
  set -- --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true
fi
if [ ! -x "$bin" ]; then
  echo "report.sh: no benchmark binary at $bin (build the termcap_bench target)" >&2
  exit 2
fi

# The commit measured, taken before the run: the tree may change meanwhile.
# An earlier record in bench/RESULTS.md is no change to what is measured.
commit=$(git -C "$here" rev-parse --short=12 HEAD 2>/dev/null || echo unknown)
if [ "$commit" != unknown ] &&
  ! git -C "$here" diff --quiet HEAD -- "$here/.." ':(top,exclude)bench/RESULTS.md' 2>/dev/null; then
  commit="$commit (with uncommitted changes)"
fi

json=$(mktemp) errors=$(mktemp) table=$(mktemp) cntjson=$(mktemp) basedir=""
trap 'rm -f "$json" "$errors" "$table" "$cntjson"; [ -z "$basedir" ] || rm -rf "$basedir"' EXIT

# The library before the index: a file, or built from a commit.
baseline=${TERMCAP_BENCH_BASELINE:-}
if [ -n "${TERMCAP_BENCH_BASELINE:-}" ] && [ ! -f "$TERMCAP_BENCH_BASELINE" ]; then
  basedir=$(mktemp -d)
  echo "report.sh: building the library of $TERMCAP_BENCH_BASELINE" >&2
  TERMCAP_BENCH_BASELINE=$(sh "$here/baseline.sh" "$TERMCAP_BENCH_BASELINE" "$basedir") || exit 1
fi
if [ -n "${TERMCAP_BENCH_BASELINE:-}" ]; then
  TERMCAP_BENCH_BASELINE=$(cd "$(dirname "$TERMCAP_BENCH_BASELINE")" && pwd)/$(basename "$TERMCAP_BENCH_BASELINE")
  export TERMCAP_BENCH_BASELINE
fi
if ! "$bin" --benchmark_format=json "$@" >"$json" 2>"$errors"; then
  cat "$errors" >&2
  echo "report.sh: the benchmark run failed" >&2
  exit 1
fi

# Instructions executed inside tgetent per KiB of database for one lookup
# benchmark, or nothing.
instructions_per_kib() {
  sh "$(dirname "$0")/instructions_per_kib.sh" "$bin" "$1"
}
ir_b1="" ir_b7=""
if command -v valgrind >/dev/null 2>&1 && [ "${TERMCAP_NO_CALLGRIND:-0}" != 1 ]; then
  ir_b1=$(instructions_per_kib '^lookup/lib/1048576$')
  ir_b7=$(instructions_per_kib '^imported/lib$')
fi
cpu=$(awk -F': *' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)

# The lookups once more with their reads served from memory, when the
# preload module was built beside the binary (TERMCAP_NO_MEMORY_READS=1
# leaves that out): both sides then copy their blocks with memcpy, and what
# the library spends above its floor is the scan's own cost, which a machine
# with dear reads hides.
mem=$(cd "$(dirname "$bin")" && pwd)/libtermcap_memory_reads.so
memjson=$(mktemp) memdir=""
trap 'rm -f "$json" "$errors" "$table" "$cntjson" "$memjson"; [ -z "$memdir" ] || rm -rf "$memdir"
  [ -z "$basedir" ] || rm -rf "$basedir"' EXIT
if [ -f "$mem" ] && [ "${TERMCAP_NO_MEMORY_READS:-0}" != 1 ]; then
  memdir=$(mktemp -d)
  TMPDIR=$memdir TERMCAP_BENCH_MEMORY_READS=$memdir/ LD_PRELOAD=$mem "$bin" --benchmark_format=json \
    "$@" --benchmark_filter='^(lookup/(lib|floor)/1048576|chain/(lib|floor)|imported/(lib|floor))$' \
    >"$memjson" 2>/dev/null || : >"$memjson"
fi

# The index lookups once more, each counting the system calls of one lookup.
count=$(cd "$(dirname "$bin")" && pwd)/libtermcap_syscall_count.so
if [ -f "$count" ] && [ "${TERMCAP_NO_SYSCALL_COUNT:-0}" != 1 ]; then
  LD_PRELOAD=$count "$bin" --benchmark_format=json --benchmark_min_time=0 \
    --benchmark_filter='^(index/(termpath|system|home|no-file)|system-import/lib$)' >"$cntjson" 2>/dev/null || : >"$cntjson"
fi

# `tcap import --system` of the build folder, timed as a command: it writes
# the build's imported terminfo database anew, as a user would after
# terminfo changes.
# Wall time, and the processor time of the command (user and system, from
# the shell's `times`), which the load of the machine does not inflate.
import_ns="" import_cpu=""
tcap=$(cd "$(dirname "$bin")/.." && pwd)/bin/tcap
if [ -x "$tcap" ] && [ "${TERMCAP_NO_IMPORT_TIME:-0}" != 1 ]; then
  start=$(date +%s%N)
  if cpu_times=$( ("$tcap" import --system 2>/dev/null && times) ); then
    import_ns=$(( $(date +%s%N) - start ))
    # The second line: the children's user and system time, as 0m0.24s.
    import_cpu=$(printf '%s\n' "$cpu_times" | awk 'NR == 2 {
      n = split($1 " " $2, t, " "); s = 0
      for (i = 1; i <= n; i++) { split(t[i], p, "m"); sub(/s$/, "", p[2]); s += p[1] * 60 + p[2] }
      printf "%.2f", s }')
  fi
fi

# The instruction budget is written once, in bench/CMakeLists.txt.
budget=$(sed -n 's/^set(termcap_instruction_budget \([0-9]*\))$/\1/p' "$here/CMakeLists.txt" 2>/dev/null || true)

status=0
awk -v ir_b1="$ir_b1" -v ir_b7="$ir_b7" -v cpu="$cpu" -v memfile="$memjson" -v budget="$budget" \
  -v cntfile="$cntjson" -v import_ns="$import_ns" -v import_cpu="$import_cpu" '
function num(s) { sub(/^[^:]*: */, "", s); sub(/,$/, "", s); gsub(/"/, "", s); return s + 0 }
function str(s) { sub(/^[^:]*: *"/, "", s); sub(/",?$/, "", s); return s }
function ns(t, unit) { return unit == "us" ? t * 1e3 : unit == "ms" ? t * 1e6 : unit == "s" ? t * 1e9 : t }
function show(t) {  # a time in ns, in a readable unit
  if (t >= 1e6) return sprintf("%.2f ms", t / 1e6)
  if (t >= 1e4) return sprintf("%.0f us", t / 1e3)
  if (t >= 1e3) return sprintf("%.2f us", t / 1e3)
  return sprintf("%.1f ns", t)
}
# A lookup measured with the reads served from memory: the cost of the library
# above its floor per KiB read, and the ratio that cost gives beside a read
# of 200 ns per KiB, what a cheap system call costs.
function memrow(label, lib, floor,   kib, scan) {
  if (!(lib in mem) || !(floor in mem)) return
  kib = counter[lib, "bytes"] / 1024
  if (kib <= 0) { printf "| %s | %s | %s | %.2f | | |\n", label, show(mem[lib]), show(mem[floor]), mem[lib] / mem[floor]; return }
  scan = (mem[lib] - mem[floor]) / kib
  printf "| %s | %s | %s | %.2f | %.0f ns | %.2f |\n", label, show(mem[lib]), show(mem[floor]), \
    mem[lib] / mem[floor], scan, 1 + scan / 200
}
function spread(k) { return (k in sd) && time[k] > 0 ? sprintf(" (+-%.0f%%)", 100 * sd[k] / time[k]) : "" }
function row(label, lib, floor, target,   r) {
  if (!(lib in time) || !(floor in time)) { printf "| %s | missing | %s | | |\n", label, target; return }
  r = time[lib] / time[floor]
  printf "| %s | %.2f | %s | %s%s | %s%s |\n", label, r, target, show(time[lib]), spread(lib), \
    show(time[floor]), spread(floor)
}
/^  "context"/ { in_context = FILENAME != memfile && FILENAME != cntfile }
in_context && /"load_avg"/ { load = $0; sub(/.*\[/, "", load); sub(/\].*/, "", load) }
in_context && /"termcap_build_type"/ { build = str($0) }
in_context && /"num_cpus"/ { cpus = num($0) }
/^  "benchmarks"/ { in_context = 0 }
/^    \{/ { name = ""; agg = ""; t = 0; rt = 0; unit = "ns"; delete c; err = ""; lab = "" }
/^      "run_name"/ { name = str($0) }
/^      "name"/ && name == "" { name = str($0) }
/^      "aggregate_name"/ { agg = str($0) }
/^      "cpu_time"/ { t = num($0) }
/^      "real_time"/ { rt = num($0) }
/^      "label"/ { lab = str($0) }
/^      "time_unit"/ { unit = str($0) }
/^      "error_message"/ { err = str($0) }
/^      "(bytes|allocations|stack_bytes|stack_one_lookup|stack_per_lookup|files|absent|calls|c_[a-z_]*)"/ {
  key = $1; gsub(/[":]/, "", key); c[key] = num($0)
}
/^    \}/ {
  sub(/\/iterations:[0-9]+(\/real_time)?$/, "", name)
  if (FILENAME == cntfile) {
    if (err != "") { errors = errors "\n  " name " (counting system calls): " err; next }
    for (key in c) calls[name, key] = c[key]
    trace[name] = lab
    next
  }
  if (FILENAME == memfile) { if (err == "" && (agg == "" || agg == "median")) { mem[name] = ns(t, unit); nmem++ }; next }
  if (err != "") { errors = errors "\n  " name ": " err; next }
  if (agg == "stddev") { sd[name] = ns(t, unit); next }
  if (agg != "" && agg != "median") next
  time[name] = ns(t, unit)
  wall[name] = ns(rt, unit)
  label[name] = lab
  for (key in c) counter[name, key] = c[key]
}
# --- The index: each lookup with indexes, without them and before them,
# beside the compiled terminfo file of the same terminal. ---
function where_text(w, src) {
  if (w == "termpath") return "TERMPATH: the " (src == "shipped" ? "shipped database" : "import") " alone"
  if (w == "system") return "no ~/.termcap, the shipped database"
  return "~/.termcap (the import), the shipped database"
}
function entry_text(key, role,   n) {
  n = label[key "/index"]
  if (n == "" && (key "/index") in trace) { n = trace[key "/index"]; sub(/ .*/, "", n) }
  if (role == "first" || role == "middle" || role == "last") return role ": " n
  if (role == "chain3") return "chain of 3: " n
  return n
}
# The calls of a lookup in order, apart from the console-size query.
function file_calls(t,   n, i, out, parts) {
  n = split(t, parts, " ")
  out = ""
  for (i = 2; i <= n; i++)
    if (parts[i] !~ /^(ioctl|open-tty|close-tty)/) out = out (out == "" ? "" : " ") parts[i]
  return out
}
function console_calls(t,   n, i, out, parts) {
  n = split(t, parts, " ")
  out = ""
  for (i = 2; i <= n; i++)
    if (parts[i] ~ /^(ioctl|open-tty|close-tty)/) out = out (out == "" ? "" : " ") parts[i]
  return out
}
function fmt_calls(k) { return (k, "calls") in calls ? sprintf("%d", calls[k, "calls"]) : "" }
function index_section(   nw, wheres, w, src, source, nr, roles, r, key, fl, floorfile, files, absent,
                          ratio, target, rows_t, rows_b, rows_c, before_seen, worst1, worst2,
                          w1, w2, worstb, wb, excess, we, budget_calls, got, console, verdict) {
  nw = split("termpath system home", wheres, " ")
  rows_t = rows_b = rows_c = ""
  worst1 = worst2 = worstb = 0; excess = -1e9
  for (w = 1; w <= nw; w++) for (src = 1; src <= 2; src++) {
    source = src == 1 ? "shipped" : "imported"
    if (wheres[w] == "system" && source == "imported") continue
    nr = split(source == "shipped" ? "first middle last vt100 xterm-256color chain3" : "first middle last", roles, " ")
    for (r = 1; r <= nr; r++) {
      key = "index/" wheres[w] "/" source "/" roles[r]
      if (!((key "/index") in time) && !((key "/index", "calls") in calls)) continue
      fl = "index/floor/" source "/" roles[r]
      files = (key "/index", "files") in counter ? counter[key "/index", "files"] : calls[key "/index", "files"]
      absent = (key "/index", "absent") in counter ? counter[key "/index", "absent"] : calls[key "/index", "absent"]
      floorfile = label[fl]; sub(/.*\//, "", floorfile)
      if ((key "/index") in time && fl in time) {
        ratio = time[key "/index"] / time[fl]
        target = files >= 2 ? 3 : 2
        if (files >= 2 && ratio > worst2) { worst2 = ratio; w2 = entry_text(key, roles[r]) ", " where_text(wheres[w], source) }
        if (files < 2 && ratio > worst1) { worst1 = ratio; w1 = entry_text(key, roles[r]) ", " where_text(wheres[w], source) }
        rows_t = rows_t sprintf("| %s | %s | %d | %.2f | <= %d | %s | %s | %s%s | %s (%s)%s | %s%s |\n", where_text(wheres[w], source), \
          entry_text(key, roles[r]), files, ratio, target, \
          "index/no-file" in time ? sprintf("%.2f", (time[key "/index"] - time["index/no-file"]) / time[fl]) : "", \
          "index/no-file/no-terminal" in time && "index/no-file" in time ? \
            sprintf("%.2f", (time[key "/index"] - time["index/no-file"] + time["index/no-file/no-terminal"]) / time[fl]) : "", \
          show(time[key "/index"]), spread(key "/index"), \
          show(time[fl]), floorfile, spread(fl), \
          (key "/plain") in time ? show(time[key "/plain"]) : "", spread(key "/plain"))
      }
      if ((key "/before") in time && (key "/plain") in time) {
        before_seen = 1
        ratio = time[key "/plain"] / time[key "/before"]
        if (ratio > worstb) { worstb = ratio; wb = entry_text(key, roles[r]) ", " where_text(wheres[w], source) }
        rows_b = rows_b sprintf("| %s | %s | %.2f | %s%s | %s%s |\n", where_text(wheres[w], source), \
          entry_text(key, roles[r]), ratio, show(time[key "/plain"]), spread(key "/plain"), \
          show(time[key "/before"]), spread(key "/before"))
      }
      if ((key "/index", "calls") in calls) {
        budget_calls = 6 * files + absent
        got = calls[key "/index", "calls"]
        if (got - budget_calls > excess) { excess = got - budget_calls; we = entry_text(key, roles[r]) ", " where_text(wheres[w], source) ": " got " against " budget_calls }
        if (console == "") console = console_calls(trace[key "/index"])
        rows_c = rows_c sprintf("| %s | %s | %s | <= %d | %s | %s | %s |\n", where_text(wheres[w], source), \
          entry_text(key, roles[r]), fmt_calls(key "/index"), budget_calls, fmt_calls(key "/plain"), \
          fmt_calls(key "/before"), file_calls(trace[key "/index"]))
      }
    }
  }
  if (rows_t == "" && rows_c == "") return
  print ""
  print "## Index"
  print ""
  print "Lookups through the indexes that `tcap index` writes (FILE.cdb), beside the"
  print "same lookups without them and the open, read and close of the compiled"
  print "terminfo file of the same terminal (xterm-256color where the machine has"
  print "none of that name).  The import is `tcap import --all` (1.6 MiB).  The"
  print "lookups run as in a program run in a terminal, standard output on a"
  print "pseudo-terminal, where the console-size query answers at its first call."
  print "\"With no terminal\" puts the query of a process with none in its place:"
  print "three failed ioctl calls and a failed open of /dev/tty."
  if (rows_t != "") {
    print ""
    print "| Files searched | Entry | Files consulted | Ratio with index / compiled file | Target | Same, less the console query | Same, with no terminal | With index | Compiled file | Without index |"
    print "|---|---|---|---|---|---|---|---|---|---|"
    printf "%s", rows_t
  }
  if (rows_b != "") {
    print ""
    print "| Without an index | Entry | Ratio to before the index | Without index | Before the index |"
    print "|---|---|---|---|---|"
    printf "%s", rows_b
  }
  if (rows_c != "") {
    print ""
    print "System calls of one lookup, apart from the console-size query (target: 6 per database file consulted, 1 per absent file):"
    print ""
    print "| Files searched | Entry | With index | Target | Without index | Before the index | With index, in order |"
    print "|---|---|---|---|---|---|---|"
    printf "%s", rows_c
    if (console != "") printf "\nThe console-size query adds to each lookup here: %s\n", console
  }
  if ("index/no-file" in time) {
    print ""
    printf "A lookup whose one file is not there (the console-size query, one failed stat and the call): %s%s", \
      show(time["index/no-file"]), spread("index/no-file")
    if (("index/no-file", "calls") in calls) printf " (%s)", substr(trace["index/no-file"], index(trace["index/no-file"], " ") + 1)
    print "; \"less the console query\" takes it off the lookup with index."
    if ("index/no-file/no-terminal" in time) {
      printf "The same with no terminal: %s%s", show(time["index/no-file/no-terminal"]), spread("index/no-file/no-terminal")
      if (("index/no-file/no-terminal", "calls") in calls)
        printf " (%s)", substr(trace["index/no-file/no-terminal"], index(trace["index/no-file/no-terminal"], " ") + 1)
      print "."
    }
  }
  print ""
  if (worst1 > 0)
    printf "- One file consulted, with index <= 2 x compiled file: %s (largest %.2f, %s)\n", worst1 <= 2 ? "holds" : "does not hold", worst1, w1
  if (worst2 > 0)
    printf "- Two files consulted, with index <= 3 x compiled file: %s (largest %.2f, %s)\n", worst2 <= 3 ? "holds" : "does not hold", worst2, w2
  if (excess > -1e9)
    printf "- System calls <= 6 per file consulted and 1 per absent file: %s (largest excess %+d: %s)\n", excess <= 0 ? "holds" : "does not hold", excess, we
  if (before_seen)
    printf "- Without an index nothing slower than before: %s (largest ratio %.2f, %s)\n", worstb <= 1 ? "holds" : "does not hold", worstb, wb
  if ("index/write/imported" in wall)
    printf "- `tcap index` on the import, wall time of the command: %s (target < 1 s): %s\n", show(wall["index/write/imported"]), wall["index/write/imported"] < 1e9 ? "holds" : "does not hold"
}
# --- The imported terminfo database: a lookup that ends in it, beside the
# same system calls in plain C and beside the compiled file. ---
function imported_section(   lib, n) {
  lib = "system-import/lib"
  if (!(lib in time) && !((lib, "calls") in calls) && import_ns == "") return
  print ""
  print "## Imported terminfo database"
  print ""
  print "A lookup by the default list with no ~/.termcap of a terminal that only the"
  print "imported terminfo database holds (`tcap import --system`): the per-user file"
  print "absent, the shipped database'"'"'s index without the name, the import'"'"'s index"
  print "with it.  Standard output on a pseudo-terminal; every side makes the"
  print "console-size query."
  if (lib in time) {
    print ""
    print "| Measure | Ratio | Target | Library | Floor |"
    print "|---|---|---|---|---|"
    if ("system-import/calls" in time)
      printf "| Lookup ending in the import vs the same system calls in plain C | %.2f | <= 1.3 | %s%s | %s%s |\n", \
        time[lib] / time["system-import/calls"], show(time[lib]), spread(lib), \
        show(time["system-import/calls"]), spread("system-import/calls")
    if ("system-import/compiled" in time)
      printf "| Same lookup vs open, read and close of the compiled entry (%s) | %.2f | | %s%s | %s%s |\n", \
        label["system-import/compiled"], time[lib] / time["system-import/compiled"], show(time[lib]), \
        spread(lib), show(time["system-import/compiled"]), spread("system-import/compiled")
  }
  print ""
  if ((lib, "calls") in calls) {
    n = calls[lib, "calls"]
    printf "- System calls of that lookup apart from the console query <= 12: %s (%d: %s)\n", \
      n <= 12 ? "holds" : "does not hold", n, file_calls(trace[lib])
  }
  if ((lib in time) && ("system-import/calls" in time))
    printf "- Lookup within 1.3 x the same calls in plain C: %s\n", \
      time[lib] / time["system-import/calls"] <= 1.3 ? "holds" : "does not hold"
  if (import_ns != "")
    printf "- `tcap import --system` of the build folder, wall time of the command: %.2f s (target < 2 s): %s; processor time (user and system): %s s\n", \
      import_ns / 1e9, import_ns < 2e9 ? "holds" : "does not hold", import_cpu
}
END {
  print "| Measure | Ratio | Target | Library | Floor |"
  print "|---|---|---|---|---|"
  row("B1 lookup: last entry of 1 MiB vs reading its blocks", "lookup/lib/1048576", "lookup/floor/1048576", "<= 1.4")
  row("B3 tc= chain of 32 lookups vs 32 read passes", "chain/lib", "chain/floor", "<= 1.4")
  row("B4 tgetnum, field at the end of 1000 characters", "tgetnum/lib", "tgetnum/floor", "<= 1.3")
  row("B4 tgetflag, same entry", "tgetflag/lib", "tgetflag/floor", "<= 1.3")
  row("B4 tgetstr, same entry (floor copies undecoded)", "tgetstr/lib", "tgetstr/floor", "<= 1.3")
  row("B5 tgoto \"\\E[%i%d;%dH\" vs snprintf", "tgoto/lib", "tgoto/floor", "<= 0.3")
  row("B6 tputs, 1000 characters + 50 pads vs plain loop", "tputs/lib", "tputs/floor", "<= 1.05")
  if ("imported/lib" in time && "imported/floor" in time)
    row(sprintf("B7 lookup: last entry of the imported database (%.1f MiB) vs reading its blocks", \
      counter["imported/lib", "bytes"] / 1048576), "imported/lib", "imported/floor", "<= 1.4")
  if (ir_b1 != "" || ir_b7 != "") {
    printf "| B1 instructions per KiB in tgetent (callgrind) | %s | %s | | |\n", ir_b1 == "" ? "missing" : ir_b1, \
      budget == "" ? "" : "<= " budget " (budget)"
    if ("imported/lib" in time || ir_b7 != "")
      printf "| B7 instructions per KiB in tgetent (callgrind) | %s | | | |\n", ir_b7 == "" ? "missing" : ir_b7
  }
  if (("memory/heap", "allocations") in counter)
    printf "| Heap calls during library calls | %d | 0 | | |\n", counter["memory/heap", "allocations"]
  if (("memory/stack", "stack_bytes") in counter)
    printf "| Stack of the deepest chain (32 lookups), bytes | %d | <= 75064 | %.0f B per lookup | one lookup: %d B |\n", \
      counter["memory/stack", "stack_bytes"], counter["memory/stack", "stack_per_lookup"], \
      counter["memory/stack", "stack_one_lookup"]

  # The cost of the scan alone: the lookups with their reads served from memory.
  if (nmem > 0) {
    print ""
    print "| Reads served from memory | Library | Floor | Ratio | Scan per KiB | Ratio where a 1 KiB read costs 200 ns |"
    print "|---|---|---|---|---|---|"
    memrow("B1", "lookup/lib/1048576", "lookup/floor/1048576")
    memrow("B3", "chain/lib", "chain/floor")
    memrow("B7", "imported/lib", "imported/floor")
  }

  # B2: the cost of a lookup per KiB of database, size by size.
  n = split("65536 131072 262144 524288 1048576 2097152 4194304", sizes, " ")
  lo = hi = 0
  rows = ""
  for (i = 1; i <= n; i++) {
    lib = "lookup/lib/" sizes[i]; floor = "lookup/floor/" sizes[i]
    if (!(lib in time) || !(floor in time)) continue
    kib = counter[lib, "bytes"] / 1024
    per = time[lib] / kib
    if (lo == 0 || per < lo) lo = per
    if (per > hi) hi = per
    rows = rows sprintf("| %s | %.0f ns | %.0f ns | %.2f |\n", \
      sizes[i] >= 1048576 ? sizes[i] / 1048576 " MiB" : sizes[i] / 1024 " KiB", \
      per, time[floor] / kib, time[lib] / time[floor])
  }
  if (rows != "") {
    print ""
    print "| B2 lookup of the last entry | Library per KiB | Floor per KiB | Ratio |"
    print "|---|---|---|---|"
    printf "%s", rows
    printf "| Largest / smallest library cost per KiB (target <= 1.2) | %.2f | | |\n", hi / lo
  }
  index_section()
  imported_section()
  print ""
  floor = "lookup/floor/1048576"
  if (floor in time && counter[floor, "bytes"] > 0)
    printf "Cost of a 1 KiB read (B1 floor per block): %.0f ns\n", time[floor] / (counter[floor, "bytes"] / 1024)
  if (cpu != "") printf "CPU: %s\n", cpu
  printf "CPU time per call, median where repeated (+- one standard deviation); build: %s; %d CPUs; load average at start: %s\n", \
    build == "" ? "unknown" : build, cpus, load
  if (build != "Release" && build != "RelWithDebInfo")
    print "WARNING: not an optimised build; configure with -DCMAKE_BUILD_TYPE=Release"
  if (errors != "") { print "ERRORS:" errors; exit 1 }
}
' "$json" "$memjson" "$cntjson" >"$table" || status=$?
cat "$table"

# The record of this run.  Not written when the run reported errors.
if [ -n "$results" ] && [ "$status" -eq 0 ]; then
  tmp=$results.tmp.$$
  {
    echo "# Benchmark results"
    echo
    echo "Written by \`bench/report.sh\`; the last run replaces this file, and"
    echo "\`git log -p bench/RESULTS.md\` keeps the earlier ones. Each library figure"
    echo "stands beside its floor from the same run, and only the ratio counts."
    echo
    echo "- Commit: $commit"
    echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "- Benchmark options: $options"
    echo "- System: $(uname -srm)"
    [ -z "$baseline" ] || echo "- Before the index: the library of $baseline (TERMCAP_BENCH_BASELINE)"
    echo
    cat "$table"
  } >"$tmp" && mv "$tmp" "$results" || { rm -f "$tmp"; echo "report.sh: cannot write $results" >&2; exit 1; }
  echo "report.sh: written to $results" >&2
fi
exit "$status"
