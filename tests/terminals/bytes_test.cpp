// Our database's entries for today's terminals, byte for byte against each
// terminal's documentation: the keys that tmux cannot type for them, the
// colours and attributes that set them apart, and the whole of the VT52,
// whose sequences tmux does not interpret.  Each entry is loaded through
// the library from data/termcap.dat, in a child with only TERMPATH set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes.hpp"
#include "support.hpp"
#include "termcap.h"

namespace {

// What a row asks: a string, a number, a flag, or a string expanded by
// tgoto for column `col` and line `line`.
enum class Ask { str, num, flag, motion };

struct Row {
  const char *term;
  const char *cap;
  Ask ask;
  std::string want;  // "null" for a string the entry must not have
  int col = 0, line = 0;
};

const std::string E = "\033";
const std::string CSI = E + "[";
const std::string SS3 = E + "O";

Row str(const char *term, const char *cap, std::string want) {
  return {term, cap, Ask::str, std::move(want)};
}
Row num(const char *term, const char *cap, int want) {
  return {term, cap, Ask::num, std::to_string(want)};
}
Row flag(const char *term, const char *cap, bool want) {
  return {term, cap, Ask::flag, want ? "1" : "0"};
}
Row motion(const char *term, const char *cap, int col, int line, std::string want) {
  return {term, cap, Ask::motion, std::move(want), col, line};
}

// The answer of one row, in the child that loaded the row's entry.
std::string answer(const Row &r) {
  char area[1024], *ap = area;
  switch (r.ask) {
    case Ask::str: {
      const char *s = tgetstr(r.cap, &ap);
      return s != nullptr ? s : "null";
    }
    case Ask::num:
      return std::to_string(tgetnum(r.cap));
    case Ask::flag:
      return std::to_string(tgetflag(r.cap));
    case Ask::motion: {
      const char *s = tgetstr(r.cap, &ap);
      return s != nullptr ? tgoto(s, r.col, r.line) : "null";
    }
  }
  return "";
}

const std::vector<Row> &rows() {
  static const std::vector<Row> table = {
      // tmux(1): tmux-256color names the tmux entry.
      num("tmux-256color", "Co", 256),
      motion("tmux-256color", "AF", 0, 196, CSI + "38;5;196m"),
      str("tmux-256color", "ZH", CSI + "3m"),
      // screen: 256 colours over the screen entry.
      num("screen-256color", "Co", 256),
      motion("screen-256color", "AB", 0, 21, CSI + "48;5;21m"),
      str("screen-256color", "ti", CSI + "?1049h"),

      // urxvt(7): 88 colours by 38;5;n, its own key codes, no faint.
      num("rxvt-unicode", "Co", 88),
      motion("rxvt-unicode", "AF", 0, 87, CSI + "38;5;87m"),
      str("rxvt-unicode", "ZH", CSI + "3m"),
      str("rxvt-unicode", "ZR", CSI + "23m"),
      str("rxvt-unicode", "mh", "null"),
      str("rxvt-unicode", "ks", CSI + "?1h" + E + "="),
      str("rxvt-unicode", "ku", SS3 + "A"),
      str("rxvt-unicode", "kh", CSI + "7~"),
      str("rxvt-unicode", "@7", CSI + "8~"),
      str("rxvt-unicode", "kI", CSI + "2~"),
      str("rxvt-unicode", "kD", CSI + "3~"),
      str("rxvt-unicode", "kP", CSI + "5~"),
      str("rxvt-unicode", "kN", CSI + "6~"),
      str("rxvt-unicode", "kb", "\177"),
      str("rxvt-unicode", "k1", CSI + "11~"),
      str("rxvt-unicode", "k4", CSI + "14~"),
      str("rxvt-unicode", "k5", CSI + "15~"),
      str("rxvt-unicode", "k6", CSI + "17~"),
      str("rxvt-unicode", "k;", CSI + "21~"),
      str("urxvt", "kh", CSI + "7~"),
      // --enable-256-color: the 256-colour table, the same keys.
      num("urxvt-256color", "Co", 256),
      motion("urxvt-256color", "AB", 0, 255, CSI + "48;5;255m"),
      str("urxvt-256color", "k1", CSI + "11~"),
      num("rxvt-unicode-256color", "Co", 256),
      str("rxvt-unicode-256color", "kh", CSI + "7~"),

      // alacritty.yml: xterm-256color, with italics.
      num("alacritty", "Co", 256),
      str("alacritty", "ZH", CSI + "3m"),
      str("alacritty", "kh", SS3 + "H"),
      str("alacritty", "kb", "\177"),

      // kitty's keyboard protocol, legacy key table.
      num("xterm-kitty", "Co", 256),
      str("xterm-kitty", "ZH", CSI + "3m"),
      str("xterm-kitty", "kI", CSI + "2~"),
      str("xterm-kitty", "kD", CSI + "3~"),
      str("xterm-kitty", "kP", CSI + "5~"),
      str("xterm-kitty", "kN", CSI + "6~"),
      str("xterm-kitty", "ku", SS3 + "A"),
      str("xterm-kitty", "kl", SS3 + "D"),
      str("xterm-kitty", "kh", SS3 + "H"),
      str("xterm-kitty", "@7", SS3 + "F"),
      str("xterm-kitty", "k1", SS3 + "P"),
      str("xterm-kitty", "k4", SS3 + "S"),
      str("xterm-kitty", "k5", CSI + "15~"),
      str("xterm-kitty", "k6", CSI + "17~"),
      str("xterm-kitty", "k;", CSI + "21~"),
      str("xterm-kitty", "kb", "\177"),

      // foot-ctlseqs(7) and foot(1).
      num("foot", "Co", 256),
      str("foot", "mh", CSI + "2m"),
      str("foot", "ZH", CSI + "3m"),
      str("foot", "mb", CSI + "5m"),
      str("foot", "sc", E + "7"),
      str("foot", "rc", E + "8"),
      str("foot", "ti", CSI + "?1049h"),
      str("foot", "vi", CSI + "?25l"),
      str("foot", "kb", "\177"),

      // st's FAQ and its default key table.
      num("st-256color", "Co", 256),
      str("st-256color", "ks", CSI + "?1h" + E + "="),
      str("st-256color", "ke", CSI + "?1l" + E + ">"),
      str("st-256color", "kb", "\177"),
      str("st-256color", "kh", CSI + "1~"),
      str("st-256color", "@7", CSI + "4~"),
      str("st-256color", "kD", CSI + "3~"),
      str("st-256color", "ZH", CSI + "3m"),

      // Konsole's default.keytab.
      num("konsole", "Co", 8),
      str("konsole", "ZH", CSI + "3m"),
      str("konsole", "kb", "\177"),
      str("konsole", "ku", SS3 + "A"),
      str("konsole", "kh", SS3 + "H"),
      str("konsole", "@7", SS3 + "F"),
      str("konsole", "kI", CSI + "2~"),
      str("konsole", "kD", CSI + "3~"),
      str("konsole", "kP", CSI + "5~"),
      str("konsole", "kN", CSI + "6~"),
      str("konsole", "k1", SS3 + "P"),
      str("konsole", "k5", CSI + "15~"),
      str("konsole", "k;", CSI + "21~"),
      num("konsole-256color", "Co", 256),
      motion("konsole-256color", "AB", 0, 202, CSI + "48;5;202m"),
      str("konsole-256color", "@7", SS3 + "F"),

      // VTE: xterm-256color, with italics.
      num("vte-256color", "Co", 256),
      motion("vte-256color", "AF", 0, 100, CSI + "38;5;100m"),
      str("vte-256color", "ZH", CSI + "3m"),

      // The PuTTY user manual: default keyboard settings, no faint.
      num("putty", "Co", 8),
      str("putty", "mh", "null"),
      str("putty", "kb", "\177"),
      str("putty", "kh", CSI + "1~"),
      str("putty", "@7", CSI + "4~"),
      str("putty", "k1", CSI + "11~"),
      str("putty", "k2", CSI + "12~"),
      str("putty", "k3", CSI + "13~"),
      str("putty", "k4", CSI + "14~"),
      str("putty", "k5", CSI + "15~"),
      str("putty", "ku", SS3 + "A"),
      str("putty", "ti", CSI + "?1049h"),
      num("putty-256color", "Co", 256),
      motion("putty-256color", "AF", 0, 196, CSI + "38;5;196m"),
      str("putty-256color", "k1", CSI + "11~"),

      // The newer terminals' documentation: the xterm 256-colour palette, and
      // what sets each apart.
      motion("wezterm", "AF", 0, 196, CSI + "38;5;196m"),
      str("wezterm", "ZH", CSI + "3m"),
      motion("xterm-ghostty", "AB", 0, 21, CSI + "48;5;21m"),
      str("xterm-ghostty", "kb", "\177"),
      motion("contour", "AF", 0, 202, CSI + "38;5;202m"),
      // Windows Terminal: DECCKM alone switches the cursor keys.
      motion("ms-terminal", "AF", 0, 196, CSI + "38;5;196m"),
      str("ms-terminal", "ks", CSI + "?1h"),
      str("ms-terminal", "ku", SS3 + "A"),
      motion("iTerm2.app", "AB", 0, 100, CSI + "48;5;100m"),
      num("iTerm2.app", "Co", 256),
      // GNOME Terminal: the alternate screen of mode 47, its own reset.
      motion("gnome-256color", "AF", 0, 196, CSI + "38;5;196m"),
      str("gnome-256color", "ti", E + "7" + CSI + "?47h"),
      str("gnome-256color", "r1", E + "c"),

      // The VT52 manual, every capability of the entry.
      flag("vt52", "am", false),
      flag("vt52", "bs", true),
      num("vt52", "co", 80),
      num("vt52", "it", 8),
      str("vt52", "bl", "\007"),
      str("vt52", "cr", "\r"),
      str("vt52", "ta", "\t"),
      str("vt52", "cl", E + "H" + E + "J"),
      str("vt52", "cd", E + "J"),
      str("vt52", "ce", E + "K"),
      str("vt52", "ho", E + "H"),
      str("vt52", "up", E + "A"),
      str("vt52", "do", "\n"),
      str("vt52", "nd", E + "C"),
      str("vt52", "le", "\b"),
      str("vt52", "sf", "\n"),
      str("vt52", "sr", E + "I"),
      str("vt52", "ks", E + "="),
      str("vt52", "ke", E + ">"),
      str("vt52", "ku", E + "A"),
      str("vt52", "kd", E + "B"),
      str("vt52", "kr", E + "C"),
      str("vt52", "kl", E + "D"),
      str("vt52", "kb", "\b"),
      str("vt52", "k1", E + "P"),
      str("vt52", "k2", E + "Q"),
      str("vt52", "k3", E + "R"),
      // ESC Y, the line plus 32, the column plus 32.
      motion("vt52", "cm", 0, 0, E + "Y  "),
      motion("vt52", "cm", 10, 5, E + "Y%*"),
      motion("vt52", "cm", 4, 10, E + "Y*$"),
      motion("vt52", "cm", 79, 23, E + "Y7o"),
      // No attributes, no scrolling region, no insert or delete.
      str("vt52", "so", "null"),
      str("vt52", "us", "null"),
      str("vt52", "md", "null"),
      str("vt52", "cs", "null"),
      str("vt52", "al", "null"),
      str("vt52", "dc", "null"),
  };
  return table;
}

TEST(Terminals, AnswerAsTheirDocumentationSays) {
  const tt::Env env = tt::path_env(TERMCAP_DATABASE);
  for (const Row &r : rows()) {
    const tt::Outcome o = tt::isolated(env, [&r] {
      static char bp[1024];
      if (tgetent(bp, r.term) != 1) return std::string("no entry");
      return answer(r);
    });
    EXPECT_EQ(tcap::readable(o.out), tcap::readable(r.want)) << r.term << " " << r.cap;
    EXPECT_EQ(o.err, "") << r.term;
  }
}

// Every entry loads, and its tc= chain fits the entry buffer whole: a chain
// cut to length would write "Termcap entry too long".
TEST(Terminals, LoadWholeWithoutAMessage) {
  const std::vector<std::string> names = {
      "tmux-256color",  "screen-256color", "rxvt-unicode",  "rxvt-unicode-256color",
      "alacritty",      "xterm-kitty",     "foot",          "st-256color",
      "konsole",        "konsole-256color", "vte-256color", "putty",
      "putty-256color", "vt52",            "wezterm",       "xterm-ghostty",
      "contour",        "ms-terminal",     "iTerm2.app",    "gnome-256color"};
  std::string err;
  EXPECT_EQ(tt::load_each(tt::path_env(TERMCAP_DATABASE), names, &err),
            std::string(names.size(), '1'));
  EXPECT_EQ(err, "");
}

}  // namespace
