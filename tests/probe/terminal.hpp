// A small terminal for the probe's tests: it follows the cursor through the
// ECMA-48 and DEC functions that the test entries use, wraps at once at the
// right margin (it has auto margins, without the VT100's delayed wrap), and
// answers the cursor position report, the device attributes and the
// version report as xterm's documentation gives them.
#pragma once

#include <algorithm>
#include <string>

class Terminal {
 public:
  Terminal(int cols, int lines) : cols_(cols), lines_(lines), bottom_(lines) {}

  void resize(int cols, int lines) {
    cols_ = cols;
    lines_ = lines;
    top_ = 1;
    bottom_ = lines;
    row_ = std::min(row_, lines);
    col_ = std::min(col_, cols);
  }

  // Interprets what was written since the last call; returns the answers.
  std::string take(const std::string &written) {
    std::string answers;
    for (; seen_ < written.size(); ++seen_) byte(written[seen_], &answers);
    return answers;
  }

 private:
  void byte(char c, std::string *answers) {
    switch (state_) {
      case State::escape:
        state_ = c == '[' ? State::csi : c == 'P' ? State::dcs : State::ground;
        if (c == '7') saved_row_ = row_, saved_col_ = col_;
        if (c == '8') row_ = saved_row_, col_ = saved_col_;
        params_.clear();
        return;
      case State::csi:
        if (c >= 0x30 && c <= 0x3f) {
          params_ += c;
        } else {
          state_ = State::ground;
          control(c, answers);
        }
        return;
      case State::dcs:
        if (c == '\\') state_ = State::ground;
        return;
      case State::ground:
        break;
    }
    if (c == '\033') state_ = State::escape;
    else if (c == '\r') col_ = 1;
    else if (c == '\n') down(1);
    else if (c == '\b') col_ = std::max(col_ - 1, 1);
    else if (c == '\t') col_ = std::min((col_ - 1) / 8 * 8 + 9, cols_);
    else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) print();
  }

  void print() {
    if (col_ < cols_) {
      ++col_;
      return;
    }
    col_ = 1;
    down(1);
  }

  // Down, stopping at the bottom of the region (where the terminal scrolls)
  // or of the screen.
  void down(int n) { row_ = std::min(row_ + n, row_ <= bottom_ ? bottom_ : lines_); }
  void up(int n) { row_ = std::max(row_ - n, row_ >= top_ ? top_ : 1); }

  int param(std::size_t i, int absent) const {
    std::size_t start = 0;
    for (; i > 0; --i) {
      start = params_.find(';', start);
      if (start == std::string::npos) return absent;
      ++start;
    }
    int v = 0;
    bool any = false;
    for (std::size_t k = start; k < params_.size() && params_[k] >= '0' && params_[k] <= '9'; ++k)
      v = v * 10 + (params_[k] - '0'), any = true;
    return any && v > 0 ? v : absent;
  }

  void control(char final, std::string *answers) {
    const int n = param(0, 1);
    switch (final) {
      case 'H': row_ = std::min(n, lines_), col_ = std::min(param(1, 1), cols_); break;
      case 'A': up(n); break;
      case 'B': down(n); break;
      case 'C': col_ = std::min(col_ + n, cols_); break;
      case 'D': col_ = std::max(col_ - n, 1); break;
      case 'G': col_ = std::min(n, cols_); break;
      case 'd': row_ = std::min(n, lines_); break;
      case 'r': top_ = n, bottom_ = std::min(param(1, lines_), lines_), row_ = col_ = 1; break;
      case 'n':
        if (params_ == "6") *answers += "\033[" + std::to_string(row_) + ";" + std::to_string(col_) + "R";
        break;
      case 'c':
        *answers += params_ == ">" ? "\033[>41;379;0c" : "\033[?62;1;4c";
        break;
      case 'q':
        if (params_ == ">0") *answers += "\033P>|XTerm(379)\033\\";
        break;
      default: break;
    }
  }

  enum class State { ground, escape, csi, dcs };
  int cols_, lines_;
  int top_ = 1, bottom_;
  int row_ = 1, col_ = 1;
  int saved_row_ = 1, saved_col_ = 1;
  State state_ = State::ground;
  std::string params_;
  std::size_t seen_ = 0;
};
