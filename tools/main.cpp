// tcap: terminal capabilities from the shell.  Sends, prints or tests one
// capability of a terminal, as the POSIX utility for this does; shows an
// entry as the library's queries see it; lists and checks database files
// the way the library reads them.  Asks the library through its public
// header, with one exception: the index reader of src/ and its platform
// calls are compiled in, with the index format's header, so that check and
// show report the library's own verdict on an index (tools/CMakeLists.txt).
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "chars.hpp"
#include "index_writer.hpp"
#include "tool.hpp"

#ifndef TCAP_VERSION
// Used when the build defines no TCAP_VERSION; --version then prints "tcap 0".
#define TCAP_VERSION "0"
#endif

namespace {

using tcap::Command;
using tcap::Invocation;

// The commands, in the order of the usage; any other first operand is a
// capability (or longname, init, reset), the first of several.
constexpr Command commands[] = {
    {"show", tcap::run_show, "tcap show [-T NAME]", false},
    {"list", tcap::run_list, "tcap list [FILE...]", false},
    {"check", tcap::run_check, "tcap check FILE...", false},
    {"index", tcap::run_index, "tcap index FILE...", false},
    {"import", tcap::run_import, "tcap import [-d DIR] [--force] [--into FILE] [--all | --system | NAME...]", true},
    {"probe", tcap::run_probe, "tcap [-T NAME] probe [--timeout MS]", true},
};

// The first part of the usage text. print_help() puts one line per command after it and then
// help_text, so it has to end in a newline.
constexpr char usage_head[] =
    "Usage: tcap [-T NAME] [-C] CAP [P1 [P2]] [CAP [P1 [P2]]]...\n"
    "       tcap [-T NAME] [-C] -S\n";
// Seven blanks, the width of "Usage: ", so that the command lines stand under the first one.
constexpr char usage_indent[] = "       ";

// What --help prints after the usage lines.
constexpr char help_text[] =
    R"(       tcap --help | --version

Query terminal capabilities through the termcap library, as tput does.

  tcap [-T NAME] CAP [P1 [P2]]...
                 Send string capability CAP (decoded, with its padding) to
                 standard output, print numeric capability CAP in decimal,
                 or test boolean capability CAP through the exit status;
                 each CAP in turn.  P1 and P2 are the string's parameters in
                 tput's order: cup ROW COL, csr TOP BOTTOM, setaf COLOUR,
                 numbers from 0 up.  A string that takes parameters needs
                 all of them, and no other takes any.  A CAP may also be:
                   longname  the last name of the terminal's entry
                   init      the initialisation strings: is1, is2, the if
                             file, is3
                   reset     the same with rs1, rs2, the rf file, rs3 where
                             present
  tcap -S        Read CAP [P1 [P2]]... from standard input, one line at a
                 time, each answered as soon as it is read.  Lines longer
                 than 4096 bytes are passed over.
  tcap show      The entry as the queries see it: the names of the entry
                 found, the file of the entry and of each tc= level (and the
                 index that gave it), then one capability per line in entry
                 order, with string values escaped (\E, ^X, \ooo) and notes
                 on fields that an earlier field hides or cancels.
  tcap list      Every entry of the files searched (or of the files given,
                 - for standard input): names, description, file and line.
  tcap check     Read database files (- for standard input) as the library
                 reads them and report faults by file and line.  The library
                 itself resolves each tc= reference, in the same file and
                 the files after it.  Warns of an index FILE.cdb that the
                 library ignores (stale, foreign, untrusted or malformed),
                 with the library's reason.
  tcap index     Write FILE.cdb beside each database FILE: an index that
                 the library consults for lookups in FILE while FILE is
                 unchanged since, and ignores otherwise.
  tcap import    Write compiled terminfo entries NAME... (or --all of them)
                 as entries of this format.  Looks in DIR, else $TERMINFO,
                 ~/.terminfo, $TERMINFO_DIRS, /etc/terminfo, /lib/terminfo,
                 /usr/share/terminfo.  --into FILE adds them to FILE, except
                 the names that FILE carries already, and renews FILE.cdb.
                 --system writes every entry of the machine's folders (or
                 DIR) whose names the system database lacks into the
                 imported database, searched after it, and indexes it; run
                 it again after terminfo changes.
  tcap probe     Ask the terminal on standard input and output where the
                 entry's strings put the cursor, and who it says it is;
                 --timeout MS bounds each answer (300).  Status 1 when a
                 check is wrong, 4 when the terminal does not answer or
                 nothing could be checked.

Options:
  -T NAME     terminal name (default: $TERM)
  -S          read the queries from standard input
  -C          take each CAP as a two-character code of the termcap format
  --help      show this help and exit
  --version   show the version and the system database and exit

CAP is a terminfo name (cup, cols, setaf, ed, dl), else a two-character code
of the termcap format (cm, co, AF); with -C only the codes count (ed is then
the code ed, not clear to end of screen).  A two-character name in neither
table is asked of the entry as it stands.

Files searched: the names in TERMCAP when it begins with '/', '\' or a drive
such as c:/, else those in TERMPATH.  When neither names files, the library
searches $HOME/.termcap (none when HOME is unset or empty) and then the
system database (--version shows its path).  TERMCAP may also hold an entry.

Exit status:
  0  done; boolean capability present; check found no fault
  1  boolean or string capability absent (an absent number prints -1,
     status 0); check reported faults
     (with several CAPs, or lines of -S: the status of the first that fails)
  2  usage error
  3  the terminal cannot be loaded
  4  unknown capability name
  5  an input that cannot be read, a string that cannot be expanded, or
     an output error
For index: 0 every FILE indexed, 2 usage error, 5 a FILE not indexed (the
others still are).  Ended by SIGINT, SIGTERM or SIGHUP, index and import
--into first remove the temporary file that would have replaced a file;
the status is then 128 plus the signal's number.
)";

// Builds the whole text before a single write, so a failed write shows in the exit status. The
// usage lines come from the commands table, so a command added there appears here by itself; its
// description in help_text has to be written by hand.
int print_help() {
  std::string text = usage_head;
  for (const Command &c : commands) {
    text += usage_indent;
    text += c.usage;
    text += '\n';
  }
  // help_text opens with the last usage line, already indented, so it must follow the loop with
  // nothing between.
  text += help_text;
  return tcap::write_out(text) ? tcap::exit_ok : tcap::exit_error;
}

// The command that `word` names, or null.
const Command *find_command(std::string_view word) {
  // The whole word has to match, case included: "show" is found, "sho" and "Show" are not. The
  // pointer returned leads into the constant table and stays valid for the whole run.
  for (const Command &c : commands)
    if (c.name == word) return &c;
  // Null is no error: run() then takes the word as a capability.
  return nullptr;
}

int print_version() {
  const std::string text =
      std::string("tcap ") + TCAP_VERSION + "\ndatabase: " + tcap::database_path() + "\n";
  return tcap::write_out(text) ? tcap::exit_ok : tcap::exit_error;
}

// Sorts the arguments into options and operands in one pass, then hands over to one of three:
// run_lines() for -S, the command that the first operand names, or run_query(). Options may stand
// before or after operands until "--" or a command with own_options ends them. Usage errors,
// --help and --version return at once, so whichever comes first on the line decides.
int run(int argc, char **argv) {
  Invocation in;
  std::vector<char *> operands;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    char *a = argv[i];
    // A lone "-" is an operand, since list and check take it for standard input. So is a dash
    // before a digit: "-5" reaches the query as a parameter and is not refused as an unknown
    // option. An empty argument is an operand too, and a[1] is read only after a[0] proved to be
    // '-'.
    if (options_done || a[0] != '-' || a[1] == '\0' || tcap::is_digit(a[1])) {
      operands.push_back(a);
      // Only the first operand can name a command. In "tcap probe --timeout 300", probe has
      // own_options, so the two words after it pass through as operands for run_probe; in "tcap
      // show -T NAME", the -T is still read here.
      if (operands.size() == 1) {
        const Command *c = find_command(a);
        // Or-ed in, so that an earlier "--" keeps its effect when the first operand is no such
        // command.
        options_done |= c != nullptr && c->own_options;
      }
    } else if (strcmp(a, "--") == 0) {
      // This "--" is dropped; a later one, or one after a command with own_options, is kept as an
      // operand.
      options_done = true;
    } else if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
      return print_help();
    } else if (strcmp(a, "--version") == 0 || strcmp(a, "-V") == 0) {
      return print_version();
    } else if (strcmp(a, "-S") == 0) {
      in.from_stdin = true;
    } else if (strcmp(a, "-C") == 0) {
      in.codes = true;
    } else if (strncmp(a, "-T", 2) == 0) {
      if (in.term != nullptr) return tcap::usage("-T given twice");
      // "-TNAME" gives the text after the T; "-T NAME" takes the next argument and steps past it,
      // whatever it looks like, so "-T -S" names a terminal "-S". A -T at the end of the line
      // gives null, refused below.
      in.term = a[2] != '\0' ? a + 2 : i + 1 < argc ? argv[++i] : nullptr;
      if (in.term == nullptr) return tcap::usage("-T needs a terminal name");
    } else {
      // Options are compared whole, so letters cannot be joined: "-SC" ends here.
      return tcap::usage("unknown option '%s'", a);
    }
  }
  // Tested before the commands, so with -S a word such as show is not looked up as a command; it
  // goes to run_lines() with the other operands, and having none is allowed.
  if (in.from_stdin) {
    in.operands = operands;
    return tcap::run_lines(in);
  }
  // Must come before operands[0] is read below.
  if (operands.empty()) return tcap::usage("missing capability name or command");
  if (const Command *c = find_command(operands[0])) {
    // The command's own name is left off: "tcap list a b" passes a and b. The span points into
    // operands, which must neither grow nor go away before the command returns.
    in.operands = std::span<char *const>(operands).subspan(1);
    return c->run(in);
  }
  // Here the first word stays, being itself a capability: "cup 5 10" passes all three.
  in.operands = operands;
  return tcap::run_query(in);
}

}  // namespace

int main(int argc, char **argv) {
  // Only a failed allocation is caught; another exception would leave main and terminate the
  // program.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc &) {
    // The inputs are bounded, but a machine may still run short.
    fputs("tcap: out of memory\n", stderr);
    return tcap::exit_error;
  }
}
