#include "pc/child_terminal.h"

#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "pc/bios_tables.h"
#include "pc/console.h"
#include "pc/cp437.h"
#include "pc/pc.h"
#include "pc/raster.h"

namespace pc {

namespace {

constexpr uint8_t kStandIn = 0xFE;          // the small block
constexpr uint8_t kDefaultForeground = 7;   // light grey
constexpr uint8_t kDefaultBackground = 0;   // black
constexpr uint8_t kBright = 0x08;
constexpr uint8_t kBlinkBit = 0x80;
// libvterm marks the right half of a double-width character with this.
constexpr uint32_t kWideContinuation = 0xFFFFFFFF;

// The 16 colours of the VGA's default palette in 8-bit RGB, VGA numbering.
const std::array<std::array<uint8_t, 3>, 16> kVgaRgb = [] {
  std::array<std::array<uint8_t, 3>, 16> rgb{};
  for (int i = 0; i < 16; ++i) {
    const DacColor c = VgaDefaultDacColor(i);
    rgb[static_cast<size_t>(i)] = {Expand6(c.r), Expand6(c.g), Expand6(c.b)};
  }
  return rgb;
}();

// ANSI colour order (red = 1) to VGA order (blue = 1): bits 0 and 2 swap;
// the bright bit stays.
uint8_t AnsiToVga(uint8_t index) {
  return static_cast<uint8_t>((index & kBright) | ((index & 1) << 2) | (index & 2) | ((index & 4) >> 2));
}

uint8_t CellCharacter(const VTermScreenCell& cell) {
  const uint32_t cp = cell.chars[0];
  if (cp == 0 || cp == kWideContinuation) return ' ';
  if (cell.width > 1) return kStandIn;  // a VGA cell holds half of it at most
  const int code = UnicodeToCp437(cp);
  return code < 0 ? kStandIn : static_cast<uint8_t>(code);
}

// A cell's colour in VGA numbering; `base` tells whether it is one of the
// eight dark colours (or the default) that bold brightens.
uint8_t CellColor(const VTermScreen* screen, VTermColor color, bool foreground, bool& base) {
  base = false;
  if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&color)) {
    base = true;
    return kDefaultForeground;
  }
  if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&color)) return kDefaultBackground;
  if (VTERM_COLOR_IS_INDEXED(&color) && color.indexed.idx < 16) {
    base = color.indexed.idx < 8;
    return AnsiToVga(color.indexed.idx);
  }
  vterm_screen_convert_color_to_rgb(screen, &color);
  return NearestVgaColor(color.rgb.red, color.rgb.green, color.rgb.blue);
}

uint8_t CellAttribute(const VTermScreen* screen, const VTermScreenCell& cell) {
  bool baseForeground = false;
  bool unused = false;
  uint8_t fg = CellColor(screen, cell.fg, true, baseForeground);
  uint8_t bg = CellColor(screen, cell.bg, false, unused);
  if (cell.attrs.bold && baseForeground) fg |= kBright;
  if (cell.attrs.reverse) std::swap(fg, bg);
  const bool bit7 = cell.attrs.blink || (bg & kBright) != 0;
  return static_cast<uint8_t>((bit7 ? kBlinkBit : 0) | ((bg & 0x07) << 4) | fg);
}

}  // namespace

uint8_t NearestVgaColor(uint8_t red, uint8_t green, uint8_t blue) {
  uint8_t best = 0;
  int bestDistance = 1 << 30;
  for (size_t i = 0; i < kVgaRgb.size(); ++i) {
    const int dr = red - kVgaRgb[i][0];
    const int dg = green - kVgaRgb[i][1];
    const int db = blue - kVgaRgb[i][2];
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<uint8_t>(i);
    }
  }
  return best;
}

// libvterm's callbacks, which only note what changed; Present draws it.
struct ChildTerminalCallbacks {
  static int Damage(VTermRect rect, void* user) {
    auto* terminal = static_cast<ChildTerminal*>(user);
    for (int row = std::max(rect.start_row, 0); row < std::min(rect.end_row, ChildTerminal::kRows); ++row) {
      terminal->dirtyRows_.set(static_cast<size_t>(row));
    }
    terminal->cellsChanged_ = true;
    return 1;
  }
  // A scroll (or an insertion or deletion of lines or characters) moves
  // cells already converted; the terminal then reports only the cells it
  // cleared as damaged.
  static int MoveRect(VTermRect dest, VTermRect src, void* user) {
    auto* terminal = static_cast<ChildTerminal*>(user);
    terminal->MoveCells(dest.start_row, dest.start_col, src.start_row, src.start_col, src.end_row - src.start_row,
                        src.end_col - src.start_col);
    terminal->cellsChanged_ = true;
    return 1;
  }
  static int MoveCursor(VTermPos, VTermPos, int, void* user) {
    static_cast<ChildTerminal*>(user)->cursorChanged_ = true;
    return 1;
  }
  static int SetTermProp(VTermProp property, VTermValue* value, void* user) {
    auto* terminal = static_cast<ChildTerminal*>(user);
    if (property == VTERM_PROP_CURSORVISIBLE && (value->boolean != 0) != terminal->cursorVisible_) {
      terminal->cursorVisible_ = value->boolean != 0;
      terminal->visibilityChanged_ = true;
    }
    // Titles, mouse modes and the rest have nothing to show here; they are
    // taken as handled so the terminal keeps its state consistent.
    return 1;
  }
  static void Output(const char* bytes, size_t length, void* user) {
    std::string& pending = static_cast<ChildTerminal*>(user)->toChild_;
    const size_t room = ChildTerminal::kMaxPendingInput - std::min(pending.size(), ChildTerminal::kMaxPendingInput);
    pending.append(bytes, std::min(length, room));
  }
};

ChildTerminal::ChildTerminal() {
  vterm_ = vterm_new(kRows, kColumns);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, &ChildTerminalCallbacks::Output, this);
  screen_ = vterm_obtain_screen(vterm_);
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.damage = &ChildTerminalCallbacks::Damage;
    c.moverect = &ChildTerminalCallbacks::MoveRect;
    c.movecursor = &ChildTerminalCallbacks::MoveCursor;
    c.settermprop = &ChildTerminalCallbacks::SetTermProp;
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // Every change is reported as it happens, scrolls as moves: the merged
  // reports of libvterm 0.1 lose changes in some sequences (an erase
  // above the cursor on the first row, scrolls across pending damage),
  // and marking a row costs next to nothing.
  vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_CELL);
  // Full-screen programs get the alternate screen a terminal offers, and
  // leave the screen they found as it was.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  Redraw();
}

ChildTerminal::~ChildTerminal() { vterm_free(vterm_); }

void ChildTerminal::LoadScreen(const Pc& pc) {
  const Vga& vga = pc.vga;
  std::string bytes;
  int attr = -1;
  for (int row = 0; row < kRows; ++row) {
    bytes += "\x1b[" + std::to_string(row + 1) + "H";
    for (int column = 0; column < kColumns; ++column) {
      const uint32_t offset = static_cast<uint32_t>((row * kColumns + column) * 2);
      const uint8_t cellAttr = vga.TextByte(offset + 1);
      if (cellAttr != attr) {
        bytes += AttributeToSgr(cellAttr);
        if (cellAttr & kBlinkBit) bytes += "\x1b[5m";
        attr = cellAttr;
      }
      bytes += Cp437ToUtf8(vga.TextByte(offset));
    }
  }
  const BiosVideo& video = pc.video;
  bytes += "\x1b[0m\x1b[" + std::to_string(video.cursorRow + 1) + ";" + std::to_string(video.cursorColumn + 1) + "H";
  Feed(bytes);
  // The cursor the child shows when it asks for one: the adapter's, unless
  // that is hidden (the browser hides it), then the usual underline.
  const bool hidden = ((video.cursorShape >> 8) & 0x60) == 0x20;
  visibleShape_ = hidden ? kDefaultCursorShape : video.cursorShape;
}

void ChildTerminal::Feed(std::string_view bytes) {
  if (bytes.empty()) return;
  guarded_.clear();
  guard_.Filter(bytes, guarded_);
  vterm_input_write(vterm_, guarded_.data(), guarded_.size());
  vterm_screen_flush_damage(screen_);
}

void ChildTerminal::SendKey(const TerminalKey& key) {
  switch (key.kind) {
    case TerminalKey::Kind::kKey:
      vterm_keyboard_key(vterm_, key.key, key.modifiers);
      break;
    case TerminalKey::Kind::kCharacter:
      vterm_keyboard_unichar(vterm_, key.character, key.modifiers);
      break;
    case TerminalKey::Kind::kNone:
      break;
  }
}

void ChildTerminal::ConvertRow(int row) {
  VTermScreenCell cell;
  for (int column = 0; column < kColumns; ++column) {
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    const size_t offset = static_cast<size_t>((row * kColumns + column) * 2);
    cells_[offset] = CellCharacter(cell);
    cells_[offset + 1] = CellAttribute(screen_, cell);
  }
}

void ChildTerminal::MoveCells(int destRow, int destColumn, int srcRow, int srcColumn, int rows, int columns) {
  const bool inside = rows > 0 && columns > 0 && std::min(destRow, srcRow) >= 0 &&
                      std::max(destRow, srcRow) + rows <= kRows && std::min(destColumn, srcColumn) >= 0 &&
                      std::max(destColumn, srcColumn) + columns <= kColumns;
  if (!inside) {
    Redraw();  // never expected; converting everything again is always right
    return;
  }
  // Rows are copied in the order that never overwrites a row still to be
  // read; within a row memmove copes with the overlap. A row waiting to be
  // converted again (several reads can come before a Present) takes that
  // wait along to where it moves.
  const bool upward = destRow <= srcRow;
  const std::bitset<kRows> waiting = dirtyRows_;
  for (int i = 0; i < rows; ++i) {
    const int r = upward ? i : rows - 1 - i;
    std::memmove(&cells_[static_cast<size_t>(((destRow + r) * kColumns + destColumn) * 2)],
                 &cells_[static_cast<size_t>(((srcRow + r) * kColumns + srcColumn) * 2)],
                 static_cast<size_t>(columns * 2));
    if (waiting.test(static_cast<size_t>(srcRow + r))) dirtyRows_.set(static_cast<size_t>(destRow + r));
  }
}

bool ChildTerminal::Present(Pc& pc) {
  const bool drawn = cellsChanged_ || dirtyRows_.any() || cursorChanged_ || visibilityChanged_;
  if (cellsChanged_ || dirtyRows_.any()) {
    for (int row = 0; row < kRows; ++row) {
      if (dirtyRows_.test(static_cast<size_t>(row))) ConvertRow(row);
    }
    dirtyRows_.reset();
    // Only changed bytes are written, so an unchanged screen leaves the
    // adapter's picture (and its version) alone.
    Vga& vga = pc.vga;
    for (uint32_t i = 0; i < kCellBytes; ++i) {
      if (vga.TextByte(i) != cells_[i]) vga.SetTextByte(i, cells_[i]);
    }
  }
  if (cursorChanged_) {
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &cursor);
    pc.video.SetCursorPosition(static_cast<uint8_t>(std::clamp(cursor.row, 0, kRows - 1)),
                               static_cast<uint8_t>(std::clamp(cursor.col, 0, kColumns - 1)));
  }
  if (visibilityChanged_) pc.video.SetCursorShape(cursorVisible_ ? visibleShape_ : kHiddenCursorShape);
  cellsChanged_ = cursorChanged_ = visibilityChanged_ = false;
  return drawn;
}

}  // namespace pc
