#include "host/terminal_output.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstdio>

#include "pc/cp437.h"

namespace host {

namespace {

constexpr char32_t kUnknown = 0;
// Unchanged cells between two changed ones are written again rather than
// jumped over when there are this few: a cursor move costs as much.
constexpr int kJoinGap = 4;
// A scroll is used when it saves writing at least this many rows.
constexpr int kScrollGain = 3;
// DECSCUSR cursor styles; the blinking ones, as the adapter's cursor blinks.
constexpr int kBlinkingBlock = 1;
constexpr int kBlinkingUnderline = 3;

void AppendCsi(std::string& out, int a, char final) {
  out += "\x1b[";
  AppendDecimal(out, a);
  out += final;
}

bool Printable(char32_t c) { return c >= 0x20 && !(c >= 0x7F && c < 0xA0) && c <= 0x10FFFF && !(c >= 0xD800 && c < 0xE000); }

uint64_t RowHash(const CellGrid& grid, int row) {
  uint64_t h = 1469598103934665603ull;
  const auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  for (int column = 0; column < grid.columns; ++column) {
    const Cell& c = grid.At(row, column);
    mix(c.character);
    mix(c.foreground);
    mix(c.background);
  }
  return h;
}

bool RowKnown(const CellGrid& grid, int row) {
  for (int column = 0; column < grid.columns; ++column) {
    if (grid.At(row, column).character == kUnknown) return false;
  }
  return true;
}

bool RowsEqual(const CellGrid& a, int rowA, const CellGrid& b, int rowB) {
  return std::equal(a.cells.begin() + static_cast<std::ptrdiff_t>(rowA) * a.columns,
                    a.cells.begin() + static_cast<std::ptrdiff_t>(rowA + 1) * a.columns,
                    b.cells.begin() + static_cast<std::ptrdiff_t>(rowB) * b.columns);
}

}  // namespace

void AppendDecimal(std::string& out, long value) {
  char digits[24];
  const int n = std::snprintf(digits, sizeof digits, "%ld", value);
  out.append(digits, static_cast<size_t>(n));
}

uint8_t Nearest256(uint32_t rgb) {
  const int r = static_cast<int>((rgb >> 16) & 0xFF), g = static_cast<int>((rgb >> 8) & 0xFF),
            b = static_cast<int>(rgb & 0xFF);
  // The 6 x 6 x 6 cube (16-231), levels 0, 95, 135, 175, 215, 255.
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  const auto level = [](int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
      if (std::abs(kLevels[i] - v) < std::abs(kLevels[best] - v)) best = i;
    }
    return best;
  };
  const int lr = level(r), lg = level(g), lb = level(b);
  const auto distance = [&](int cr, int cg, int cb) {
    return (cr - r) * (cr - r) + (cg - g) * (cg - g) + (cb - b) * (cb - b);
  };
  const int cube = 16 + 36 * lr + 6 * lg + lb;
  const int cubeDistance = distance(kLevels[lr], kLevels[lg], kLevels[lb]);
  // The grey ramp (232-255), levels 8, 18, ... 238.
  const int grey = std::clamp(((r + g + b) / 3 - 8 + 5) / 10, 0, 23);
  const int greyLevel = 8 + 10 * grey;
  const int greyDistance = distance(greyLevel, greyLevel, greyLevel);
  return static_cast<uint8_t>(greyDistance < cubeDistance ? 232 + grey : cube);
}

void TerminalScreen::SetColourMode(ColourMode colours) {
  if (colours == colours_) return;
  colours_ = colours;
  known_ = false;
}

void TerminalScreen::Resize(int rows, int columns) {
  termRows_ = rows;
  termColumns_ = columns;
  Forget();
}

void TerminalScreen::Forget() {
  known_ = false;
  statusKnown_ = false;
  cursorRow_ = cursorColumn_ = -1;
  cursorVisible_ = Tristate::Unknown;
  cursorStyle_ = -1;
  ForgetColours();
}

void TerminalScreen::ForgetColours() { foregroundKnown_ = backgroundKnown_ = false; }

void TerminalScreen::Clear(std::string& out) {
  // The terminal's own colours for the cleared screen: the border around
  // the picture looks like the rest of the terminal.
  out += "\x1b[0m\x1b[2J";
  ForgetColours();
  // Every row is blank now, the message's too.
  statusKnown_ = true;
  shownStatus_.clear();
}

void TerminalScreen::MoveTo(int row, int column, std::string& out) {
  if (row == cursorRow_ && column == cursorColumn_) return;
  out += "\x1b[";
  AppendDecimal(out, row + 1);
  out += ';';
  AppendDecimal(out, column + 1);
  out += 'H';
  cursorRow_ = row;
  cursorColumn_ = column;
}

void TerminalScreen::SetColour(bool foreground, uint32_t rgb, std::string& out) {
  bool& known = foreground ? foregroundKnown_ : backgroundKnown_;
  uint32_t& current = foreground ? foreground_ : background_;
  if (known && current == rgb) return;
  known = true;
  current = rgb;
  out += foreground ? "\x1b[38;" : "\x1b[48;";
  if (colours_ == ColourMode::TrueColour) {
    out += "2;";
    AppendDecimal(out, static_cast<int>((rgb >> 16) & 0xFF));
    out += ';';
    AppendDecimal(out, static_cast<int>((rgb >> 8) & 0xFF));
    out += ';';
    AppendDecimal(out, static_cast<int>(rgb & 0xFF));
  } else {
    auto found = palette_.find(rgb);
    if (found == palette_.end()) found = palette_.emplace(rgb, Nearest256(rgb)).first;
    out += "5;";
    AppendDecimal(out, found->second);
  }
  out += 'm';
}

void TerminalScreen::WriteCell(const Cell& cell, std::string& out) {
  const char32_t character = Printable(cell.character) ? cell.character : U' ';
  // A blank shows only its background.
  if (character != U' ') SetColour(true, cell.foreground, out);
  SetColour(false, cell.background, out);
  out += pc::CodePointToUtf8(character);
  ++cursorColumn_;
  // At the terminal's right edge the cursor's next place depends on the
  // terminal (and on autowrap); it is placed again before the next write.
  if (cursorColumn_ >= termColumns_) cursorRow_ = cursorColumn_ = -1;
}

void TerminalScreen::TryScroll(const CellGrid& grid, std::string& out) {
  const int rows = grid.rows;
  if (rows < kScrollGain + 1) return;
  std::vector<uint64_t> now(static_cast<size_t>(rows)), before(static_cast<size_t>(rows));
  std::vector<bool> beforeKnown(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    now[static_cast<size_t>(r)] = RowHash(grid, r);
    before[static_cast<size_t>(r)] = RowHash(shown_, r);
    beforeKnown[static_cast<size_t>(r)] = RowKnown(shown_, r);
  }
  // How many rows would already be right after shifting the picture by
  // `shift` rows (positive: its content moved up).
  const auto matching = [&](int shift) {
    int count = 0;
    for (int r = 0; r < rows; ++r) {
      const int from = r + shift;
      if (from < 0 || from >= rows || !beforeKnown[static_cast<size_t>(from)]) continue;
      if (now[static_cast<size_t>(r)] == before[static_cast<size_t>(from)] && RowsEqual(grid, r, shown_, from)) ++count;
    }
    return count;
  };
  const int unchanged = matching(0);
  int bestShift = 0, best = unchanged;
  for (int shift = 1; shift < rows; ++shift) {
    for (int sign : {1, -1}) {
      if (rows - shift <= best) continue;  // cannot do better
      const int count = matching(sign * shift);
      if (count > best) {
        best = count;
        bestShift = sign * shift;
      }
    }
  }
  if (bestShift == 0 || best < unchanged + kScrollGain) return;

  // Scroll the picture's rows only. Lines that come into view take the
  // current background, so the colours are reset first; they are written
  // below anyway.
  out += "\x1b[0m\x1b[";
  ForgetColours();
  AppendDecimal(out, top_ + 1);
  out += ';';
  AppendDecimal(out, top_ + rows);
  out += 'r';
  AppendCsi(out, std::abs(bestShift), bestShift > 0 ? 'S' : 'T');
  out += "\x1b[r";  // the whole screen again; this also homes the cursor
  cursorRow_ = cursorColumn_ = -1;

  CellGrid moved = shown_;
  for (int r = 0; r < rows; ++r) {
    const int from = r + bestShift;
    for (int column = 0; column < grid.columns; ++column) {
      moved.At(r, column) = from >= 0 && from < rows ? shown_.At(from, column) : Cell{kUnknown, 0, 0};
    }
  }
  shown_ = std::move(moved);
}

void TerminalScreen::Draw(const CellGrid& grid, int top, int left, std::string& out) {
  const bool fresh = !known_ || grid.rows != shown_.rows || grid.columns != shown_.columns || top != top_ ||
                     left != left_;
  if (fresh) {
    Clear(out);
    shown_.Resize(grid.columns, grid.rows);
    for (Cell& cell : shown_.cells) cell.character = kUnknown;
    top_ = top;
    left_ = left;
    known_ = true;
  } else {
    TryScroll(grid, out);
  }

  for (int row = 0; row < grid.rows; ++row) {
    int column = 0;
    while (column < grid.columns) {
      if (grid.At(row, column) == shown_.At(row, column)) {
        ++column;
        continue;
      }
      // A run of changed cells, with short stretches of unchanged ones
      // inside it.
      int end = column + 1;
      for (int next = end, gap = 0; next < grid.columns && gap <= kJoinGap; ++next) {
        if (grid.At(row, next) == shown_.At(row, next)) {
          ++gap;
        } else {
          end = next + 1;
          gap = 0;
        }
      }
      MoveTo(top + row, left + column, out);
      for (; column < end; ++column) {
        WriteCell(grid.At(row, column), out);
        shown_.At(row, column) = grid.At(row, column);
      }
    }
  }

  if (grid.cursor.shown) {
    const int style = grid.cursor.block ? kBlinkingBlock : kBlinkingUnderline;
    if (style != cursorStyle_) {
      AppendCsi(out, style, ' ');
      out += 'q';
      cursorStyle_ = style;
    }
    shownCursorRow_ = top + grid.cursor.row;
    shownCursorColumn_ = left + grid.cursor.column;
    MoveTo(shownCursorRow_, shownCursorColumn_, out);
    if (cursorVisible_ != Tristate::Yes) out += "\x1b[?25h";
    cursorVisible_ = Tristate::Yes;
  } else if (cursorVisible_ != Tristate::No) {
    out += "\x1b[?25l";
    cursorVisible_ = Tristate::No;
  }
}

void TerminalScreen::DrawMessage(const std::vector<std::string>& lines, std::string& out) {
  Forget();
  Clear(out);
  out += "\x1b[?25l";
  cursorVisible_ = Tristate::No;
  const int first = std::max(0, (termRows_ - static_cast<int>(lines.size())) / 2);
  for (size_t i = 0; i < lines.size() && first + static_cast<int>(i) < termRows_; ++i) {
    std::vector<char32_t> characters;
    pc::DecodeUtf8(lines[i], characters);
    const int width = static_cast<int>(characters.size());
    MoveTo(first + static_cast<int>(i), std::max(0, (termColumns_ - width) / 2), out);
    AppendShown(characters, out);
    cursorRow_ = cursorColumn_ = -1;
  }
  // The picture is written afresh once it can be shown again.
  known_ = false;
}

void TerminalScreen::AppendShown(const std::vector<char32_t>& characters, std::string& out) const {
  for (size_t k = 0; k < characters.size() && static_cast<int>(k) < termColumns_; ++k) {
    out += pc::CodePointToUtf8(Printable(characters[k]) ? characters[k] : U' ');
  }
}

void TerminalScreen::SetStatus(int row, std::string text) {
  statusRow_ = row;
  status_ = std::move(text);
}

void TerminalScreen::DrawStatus(std::string& out) {
  if (statusKnown_ && shownStatusRow_ == statusRow_ && shownStatus_ == status_) return;
  // A message left on another row (the picture moved without a clear) goes.
  if (statusKnown_ && shownStatusRow_ != statusRow_ && !shownStatus_.empty()) WriteLine(shownStatusRow_, "", out);
  WriteLine(statusRow_, status_, out);
  statusKnown_ = true;
  shownStatusRow_ = statusRow_;
  shownStatus_ = status_;
  if (cursorVisible_ == Tristate::Yes) MoveTo(shownCursorRow_, shownCursorColumn_, out);
}

void TerminalScreen::WriteLine(int row, std::string_view text, std::string& out) {
  if (row < 0 || row >= termRows_) return;
  MoveTo(row, 0, out);
  out += "\x1b[0m";
  ForgetColours();
  std::vector<char32_t> characters;
  pc::DecodeUtf8(text, characters);
  AppendShown(characters, out);
  out += "\x1b[K";
  cursorRow_ = cursorColumn_ = -1;
}

}  // namespace host
