// The miniature viewer.
//
// The file is rendered into the 800-line pixel page (two lines a text row)
// while mode 13h is set, with its shade blends programmed into the DAC; a
// 200-line window of the page is copied to the middle of the screen. The
// mouse and the cursor keys move the window a line or two at a time, and
// a held key redraws as fast as the copies follow each other, without
// waiting for the retrace. A picture of 100 text rows or fewer stands still,
// centred. Keys come from our own keyboard interrupt handler, as in the text
// viewer.
#include "miniview/viewer.h"

#include <algorithm>
#include <memory>

#include "core/program.h"
#include "display/screen.h"
#include "display/vga_ops.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "miniview/load_pixel_page.h"
#include "miniview/mini_view.h"
#include "pc/pc.h"

namespace miniview {

namespace scan = input::scan;

namespace {

constexpr uint8_t kMode13h = 0x13;
constexpr uint8_t kTextMode = 0x03;

display::Address ScreenLine(int line) {
  return display::Address::At(pc::kGraphicsSegment, static_cast<uint16_t>(line * kScreenWidth + kPictureLeft));
}

void ShowPageLine(pc::Pc& pc, const MiniView& view, int pageLine, int screenLine) {
  if (pageLine < kPageLines) {
    display::MoveBytes(pc, display::Address::Of(view.Page->Bytes.data() + pageLine * kLineWidth),
                       ScreenLine(screenLine), kLineWidth);
  } else {
    display::FillBytes(pc, ScreenLine(screenLine), kLineWidth, 0);
  }
}

}  // namespace

bool IsScrollKey(uint8_t scanCode) {
  switch (scanCode) {
    case scan::kHome:
    case scan::kUp:
    case scan::kPgUp:
    case scan::kEnd:
    case scan::kDown:
    case scan::kPgDn:
      return true;
    default:
      return false;
  }
}

uint16_t ScrollKeyStep(uint16_t position, int16_t limit, uint8_t scanCode) {
  const int p = position;
  switch (scanCode) {
    case scan::kUp: return static_cast<uint16_t>(p > 1 ? p - 1 : p);
    case scan::kDown: return static_cast<uint16_t>(p < limit ? p + 1 : p);
    // Two lines up, but from line 2 only one: the window never starts above line 1.
    case scan::kPgUp: return static_cast<uint16_t>(p > 2 ? p - 2 : (p == 2 ? 1 : p));
    case scan::kPgDn: return static_cast<uint16_t>(p + 2 <= limit ? p + 2 : std::max<int>(p, limit));
    case scan::kHome: return 1;
    case scan::kEnd: return static_cast<uint16_t>(limit);
    default: return position;
  }
}

uint16_t ScrollByMotion(uint16_t position, int16_t limit, int8_t motion) {
  const int next = position + motion;
  if (next > limit) return static_cast<uint16_t>(limit);
  if (next < 1) return 1;
  return static_cast<uint16_t>(next);
}

void ShowPixelRows(pc::Pc& pc, const MiniView& view) {
  for (int i = 0; i < kScreenLines; ++i) ShowPageLine(pc, view, view.ScrollPosition + i, i);
}

void ShowShortPage(pc::Pc& pc, const MiniView& view) {
  const int top = kMiddleLine - view.LastRow;
  for (int i = 0; i <= 2 * view.LastRow; ++i) {
    const int screenLine = top + i;
    if (screenLine >= 0 && screenLine < kScreenLines) ShowPageLine(pc, view, i, screenLine);
  }
}

void GreyscaleDac(pc::Pc& pc, const MiniView& view) {
  const display::DacImage grey = display::GreyImage(view.SavedDac);
  for (int entry = 0; entry < 256; ++entry) {
    const uint8_t level = grey[static_cast<size_t>(3 * entry)];
    display::SetDac(pc, static_cast<uint8_t>(entry), level, level, level);
  }
}

namespace {

// Everything one run of the viewer works on.
struct Viewer {
  pc::Pc& pc;
  input::KeyState& keys;
  MiniView& view;
  bool& greyscale;

  // G: once per press, when the key is let go. Only the palette changes;
  // the picture is not drawn again.
  void GreyToggle() {
    input::WaitUntilKeysReleased(pc, keys);
    greyscale = !greyscale;
    if (greyscale) {
      GreyscaleDac(pc, view);
    } else {
      display::SetAllDac(pc, view.SavedDac);
    }
  }

  // The keys both loops know: they choose where to go next, or switch grey.
  void CommonKey(uint8_t code) {
    if (const core::ViewerAction action = core::NavigationAction(code); action != core::ViewerAction::None) {
      view.Action = action;
    } else if (code == scan::kG) {
      GreyToggle();
    }
    // Enter leaves by the test that ends each loop.
  }

  bool Leaving() { return view.Action != core::ViewerAction::None || input::AsksToLeave(pc, keys); }

  // The picture is taller than the screen: mouse motion and the cursor keys
  // move the window.
  void ScrollingLoop() {
    for (;;) {
      // The driver's count of vertical motion since the last read, of which
      // only the low byte counts, taken as signed.
      const auto motion = static_cast<int8_t>(static_cast<uint16_t>(input::MouseMickeysY(pc)) & 0xFF);
      view.ScrollPosition = ScrollByMotion(view.ScrollPosition, view.Limit, motion);
      // Drawn again even when a limit kept the window where it was.
      if (motion != 0) ShowPixelRows(pc, view);
      if (keys.KeysDown == 0 && !input::MouseRight(pc)) {
        // Nothing to do: give up the time slice until input or the next
        // retrace, as a DOS program does with the idle call, instead of
        // spinning on the driver.
        if (motion == 0) pc.Idle();
        continue;
      }
      // While a key is held, its step and a redraw follow each other as
      // fast as the copy allows, and the mouse is not read.
      for (;;) {
        if (keys.KeysDown > 0 && !keys.KeyDown[scan::kEsc]) {
          if (IsScrollKey(keys.LastMakeCode)) {
            view.ScrollPosition = ScrollKeyStep(view.ScrollPosition, view.Limit, keys.LastMakeCode);
          } else {
            CommonKey(keys.LastMakeCode);
          }
        }
        const bool redrawn = IsScrollKey(keys.LastMakeCode);
        if (redrawn) ShowPixelRows(pc, view);
        if (!input::KeyPhaseGoesOn(keys)) break;
        // On a real machine the keyboard interrupt comes between any two
        // instructions of the copy; here it comes when the PC is called.
        // The copy itself took the bus time of its 16000 bytes; a pass that
        // drew nothing (a held Left, say) waits for news instead.
        if (redrawn) {
          pc.Pump();
        } else {
          pc.Idle();
        }
      }
      if (Leaving()) return;
    }
  }

  // The whole picture is on the screen: nothing moves, nothing is redrawn
  // and the mouse is not read; the keys that leave or switch grey work.
  void StillLoop() {
    for (;;) {
      const uint64_t passStart = pc.Frame();
      if (keys.KeysDown > 0) CommonKey(keys.LastMakeCode);
      if (Leaving()) return;
      if (pc.Frame() == passStart) pc.Idle();
    }
  }
};

}  // namespace

core::ViewerAction RunMiniViewer(core::Program& program, std::string_view name, bool& greyscale) {
  pc::Pc& pc = program.pc;
  MiniView view;
  view.Action = core::ViewerAction::None;
  view.ScrollPosition = 1;
  auto page = std::make_unique<PixelPage>();
  view.Page = page.get();
  display::SetVideoMode(pc, kMode13h);
  // The load reads the base colours of the mode just set and programs its
  // blends into the DAC; the tables are of no use once it is done.
  ShadeTables shades;
  LoadPixelPage(program, *page, shades, name);
  SetLastRow(view, program.MiniAnsi.LastRow);
  display::GetAllDac(pc, view.SavedDac);
  if (greyscale) GreyscaleDac(pc, view);

  input::KeyState& keys = program.Keys;
  {
    const input::KeyHandlerGuard handler(pc, keys);
    if (view.MaxScrollPosition > 0) {
      ShowPixelRows(pc, view);
    } else {
      ShowShortPage(pc, view);
    }
    keys.LastMakeCode = 0;
    // Motion from before the viewer opened (in the browser, or in the
    // viewer that handed over to this one) is not scrolling.
    input::DiscardMouseMotion(pc);

    Viewer viewer{pc, keys, view, greyscale};
    if (view.MaxScrollPosition > 0) {
      viewer.ScrollingLoop();
    } else {
      viewer.StillLoop();
    }

    // Every key and the right button are let go before the viewer returns,
    // so none of them reaches the next viewer or the browser.
    while (input::MouseRight(pc) || keys.KeysDown > 0) pc.Idle();
    keys.LastMakeCode = 0;
  }
  page.reset();
  display::SetVideoMode(pc, kTextMode);
  pc.console.textAttr = program.StartupAttribute;
  return view.Action;
}

}  // namespace miniview
