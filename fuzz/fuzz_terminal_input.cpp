// Random bytes as a terminal's input, fed in pieces of random sizes, through
// the decoder and on to the PC's keys and mouse. The decoder must never
// hold more than its bounds allow, every event it gives must be one the
// host can take (keys the PC has or none, mouse cells that are not
// negative), and whatever the pieces, the events must be those of the same
// bytes in one piece.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal_input.h"
#include "host/terminal_keys.h"
#include "host/terminal_mouse.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_terminal_input: %s\n", what);
    std::abort();
  }
}

std::string Describe(const std::vector<host::InputEvent>& events) {
  std::string out;
  for (const host::InputEvent& e : events) {
    out += std::to_string(static_cast<int>(e.kind)) + ":" + std::to_string(static_cast<int>(e.key.key)) + "," +
           std::to_string(e.key.base) + "," + std::to_string(e.key.text) + "," + std::to_string(e.key.modifiers) +
           "," + std::to_string(e.mouse.column) + "," + std::to_string(e.mouse.row) + "," + e.paste + ";";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t step = 1 + data[0] % 17;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  host::InputDecoder whole;
  std::vector<host::InputEvent> once;
  whole.Feed(bytes, once);
  whole.Flush(once);

  host::InputDecoder pieces;
  std::vector<host::InputEvent> split;
  for (size_t start = 0; start < bytes.size(); start += step) {
    pieces.Feed(bytes.substr(start, step), split);
    Check(!pieces.Waiting() || pieces.FlushDelayMs() > 0, "a wait without a delay");
  }
  pieces.Flush(split);
  Check(!pieces.Waiting(), "bytes held after the flush");
  Check(Describe(once) == Describe(split), "pieces decode differently from the whole");

  host::TerminalKeyboard keyboard;
  host::TerminalMouse mouse;
  pc::Mouse driver;
  std::vector<host::KeyAction> actions;
  double now = 0;
  for (const host::InputEvent& e : once) {
    now += 10;
    if (e.kind == host::InputEvent::Kind::Key) {
      keyboard.Key(e.key, now, actions);
      keyboard.SetReportsReleases(e.key.action != host::KeyEvent::Action::Press);
    } else if (e.kind == host::InputEvent::Kind::Mouse) {
      Check(e.mouse.column >= 0 && e.mouse.row >= 0, "a mouse report off the screen");
      const host::MouseUpdate update = mouse.Report(e.mouse, host::PictureArea{}, driver);
      driver.Move(update.dxMickeys, update.dyMickeys);
    } else if (e.kind == host::InputEvent::Kind::Paste) {
      Check(e.paste.size() <= host::InputDecoder::kMaxPasteBytes, "a paste past its bound");
      std::vector<std::vector<host::KeyAction>> groups;
      host::PasteActions(e.paste, groups);
    }
  }
  keyboard.Expire(now + 1000, actions);
  for (const host::KeyAction& a : actions) {
    Check(a.kind == host::KeyAction::Kind::Type || a.key.make != 0, "a key the PC does not have");
  }
  return 0;
}
