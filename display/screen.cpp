#include "display/screen.h"

#include "pc/pc.h"

namespace display {

namespace {

constexpr uint8_t kUpperHalf = 223;
constexpr uint8_t kLowerHalf = 220;
constexpr uint8_t kFullBlock = 219;
constexpr uint8_t kVerticalRetrace = 0x08;

uint16_t CellOffset(uint8_t column, uint8_t row) {
  return static_cast<uint16_t>((row - 1) * 160 + (column - 1) * 2);
}

uint8_t Load(pc::Pc& pc, Address a, uint16_t i) {
  return a.host != nullptr ? a.host[i] : pc.Peek(pc::FarPtr{a.far.segment, static_cast<uint16_t>(a.far.offset + i)});
}

void Store(pc::Pc& pc, Address a, uint16_t i, uint8_t value) {
  if (a.host != nullptr) {
    a.host[i] = value;
  } else {
    pc.Poke(pc::FarPtr{a.far.segment, static_cast<uint16_t>(a.far.offset + i)}, value);
  }
}

}  // namespace

void PutChar(pc::Pc& pc, uint8_t ch, uint8_t column, uint8_t row) {
  pc.Poke(pc::FarPtr{pc::kTextSegment, CellOffset(column, row)}, ch);
}

void PutAttr(pc::Pc& pc, uint8_t attr, uint8_t column, uint8_t row) {
  pc.Poke(pc::FarPtr{pc::kTextSegment, static_cast<uint16_t>(CellOffset(column, row) + 1)}, attr);
}

void PutText(pc::Pc& pc, std::string_view text, uint8_t column, uint8_t row) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto at = static_cast<uint8_t>(column + i);
    PutChar(pc, static_cast<uint8_t>(text[i]), at, row);
    PutAttr(pc, pc.console.textAttr, at, row);
  }
}

void DrawBox(pc::Pc& pc, uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  // Byte arithmetic throughout, as the positions are bytes; the loops use
  // int so that an empty range (first beyond last) draws nothing.
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      PutAttr(pc, 0, static_cast<uint8_t>(column), static_cast<uint8_t>(row));
    }
  }
  for (int row = top + 1; row <= bottom; ++row) {  // the shadow, one column wide
    PutAttr(pc, 0, static_cast<uint8_t>(right + 1), static_cast<uint8_t>(row));
  }
  for (int column = left; column <= right; ++column) {  // bottom edge
    PutChar(pc, kUpperHalf, static_cast<uint8_t>(column), bottom);
    PutAttr(pc, kDarkEdge, static_cast<uint8_t>(column), bottom);
  }
  for (int row = top; row <= bottom - 1; ++row) {  // side edges
    PutChar(pc, kFullBlock, left, static_cast<uint8_t>(row));
    PutAttr(pc, kLightEdge, left, static_cast<uint8_t>(row));
    PutChar(pc, kFullBlock, right, static_cast<uint8_t>(row));
    PutAttr(pc, kDarkEdge, right, static_cast<uint8_t>(row));
  }
  for (int column = left; column <= right; ++column) {  // top edge, over the sides' tops
    PutChar(pc, kLowerHalf, static_cast<uint8_t>(column), top);
    PutAttr(pc, kLightEdge, static_cast<uint8_t>(column), top);
  }
}

namespace {
// The edit line shows every byte of its text as its glyph, as the list
// does: a title or group may hold bytes 7, 8, 10 or 13 (another tool wrote
// them, or the user typed Ctrl-J), and the console would obey those as
// bell, backspace and line ends, scattering the text outside the dialog or
// scrolling the whole screen away.
void WriteGlyphs(pc::Console& console, std::string_view text) {
  for (char c : text) console.WriteGlyph(static_cast<uint8_t>(c));
}
}  // namespace

std::string EditLine(pc::Pc& pc, uint8_t colour, uint8_t maximum, std::string_view initial) {
  auto& console = pc.console;
  std::string text(initial);
  // Fixed-width fields arrive padded with zero bytes; trailing blanks stay.
  while (!text.empty() && text.back() == '\0') text.pop_back();
  const int x = console.WhereX();
  const int y = console.WhereY();
  const uint8_t saved = console.textAttr;
  console.textAttr = colour;
  for (int i = 0; i < maximum; ++i) {
    PutAttr(pc, colour, static_cast<uint8_t>(x + i), static_cast<uint8_t>(y));
  }
  for (;;) {
    for (int i = 0; i < maximum; ++i) PutChar(pc, 0, static_cast<uint8_t>(x + i), static_cast<uint8_t>(y));
    console.GotoXY(x, y);
    WriteGlyphs(console, text);
    const uint8_t key = console.ReadKey();
    if (key == 0) {
      console.ReadKey();  // an extended key: its scan code is dropped
    } else if (key == 8) {
      if (!text.empty()) text.pop_back();
    } else if (key == 27) {
      text = std::string(initial);
      break;
    } else if (key == 13) {
      break;
    } else if (text.size() < maximum) {
      text += static_cast<char>(key);
    }
  }
  console.textAttr = saved;
  console.GotoXY(x, y);
  WriteGlyphs(console, text);
  console.Write("\r\n");
  for (int i = 0; i < maximum; ++i) {
    PutAttr(pc, saved, static_cast<uint8_t>(x + i), static_cast<uint8_t>(y));
  }
  return text;
}

void SetCursorShape(pc::Pc& pc, bool on) {
  pc::Regs r;
  r.ax = 0x0100;
  r.cx = on ? 0x0506 : 0x2607;
  pc.Int10(r);
}

void WaitRetrace(pc::Pc& pc) {
  while (pc.In8(pc::vgaport::kInputStatus1) & kVerticalRetrace) {
  }
  while (!(pc.In8(pc::vgaport::kInputStatus1) & kVerticalRetrace)) {
  }
}

void MoveBytes(pc::Pc& pc, Address source, Address destination, uint16_t count) {
  if (source.host != nullptr && destination.host != nullptr) {
    // Both in the program's memory: a plain forward copy.
    for (uint16_t i = 0; i < count; ++i) destination.host[i] = source.host[i];
    return;
  }
  const uint16_t groups = count / 4;
  uint16_t i = 0;
  for (uint16_t g = 0; g < groups; ++g) {
    for (int k = 0; k < 4; ++k, ++i) Store(pc, destination, i, Load(pc, source, i));
  }
  for (; i < count; ++i) Store(pc, destination, i, Load(pc, source, i));
}

void FillBytes(pc::Pc& pc, Address destination, uint16_t count, uint8_t value) {
  for (uint16_t i = 0; i < count; ++i) Store(pc, destination, i, value);
}

}  // namespace display
