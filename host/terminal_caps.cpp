#include "host/terminal_caps.h"

#include <algorithm>

namespace host {

namespace {
constexpr int kSixelAttribute = 4;       // in the device attributes
constexpr int kColourRegisters = 1;      // XTSMGRAPHICS item
constexpr int kMaxSixelRegisters = 256;  // all a frame of ours can use
}  // namespace

std::string CapabilityQueries() {
  return "\x1b[?u"                                           // keyboard protocol flags
         "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"        // a 1x1 query image
         "\x1b[?1;1;0S"                                      // sixel colour registers
         "\x1b[16t"                                          // cell size in pixels
         "\x1b[14t"                                          // text area in pixels
         "\x1b[c";                                           // device attributes, last
}

bool ApplyReply(const TerminalReply& reply, TerminalCapabilities& caps) {
  const auto number = [&](size_t i) { return i < reply.numbers.size() ? reply.numbers[i] : 0; };
  switch (reply.kind) {
    case TerminalReply::Kind::DeviceAttributes:
      caps.answered = true;
      // The first number is the terminal's class; the features follow it.
      caps.sixel = std::find(reply.numbers.begin() + std::min<size_t>(1, reply.numbers.size()), reply.numbers.end(),
                             kSixelAttribute) != reply.numbers.end();
      return true;
    case TerminalReply::Kind::KeyboardFlags:
      caps.keyboardProtocol = true;
      caps.keyboardFlags = number(0);
      return false;
    case TerminalReply::Kind::Graphics:
      // "i=31;OK" for the query image; an error names why.
      if (reply.text.rfind("i=31;", 0) == 0) caps.kittyGraphics = reply.text.substr(5) == "OK";
      return false;
    case TerminalReply::Kind::GraphicsAttribute:
      if (number(0) == kColourRegisters && number(1) == 0 && number(2) > 0) {
        caps.sixelRegisters = std::min(number(2), kMaxSixelRegisters);
      }
      return false;
    case TerminalReply::Kind::CellSize:
      if (number(0) > 0 && number(1) > 0) {
        caps.cellHeight = number(0);
        caps.cellWidth = number(1);
      }
      return false;
    case TerminalReply::Kind::TextAreaPixels:
      if (number(0) > 0 && number(1) > 0) {
        caps.areaHeight = number(0);
        caps.areaWidth = number(1);
      }
      return false;
  }
  return false;
}

}  // namespace host
