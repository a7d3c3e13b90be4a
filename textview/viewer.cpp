// The smooth-scrolling text viewer.
//
// The file is interpreted into a 400-row page; 26 of its rows are copied to
// the text screen and the view moves one scan line at a time by changing the
// CRTC preset-row-scan register, copying the rows again only when it crosses
// a character row. Keys come from our own keyboard interrupt handler, so that
// a held key scrolls once per retrace and keys can act on their release.
#include "textview/viewer.h"

#include <algorithm>
#include <memory>

#include "core/program.h"
#include "display/screen.h"
#include "display/vga_ops.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "pc/pc.h"
#include "pc/vga.h"
#include "textview/load_text_page.h"
#include "textview/scrolling.h"

namespace textview {

using core::ViewerAction;

void WriteScanLine(pc::Pc& pc, int8_t scanLine) {
  pc.Out8(pc::vgaport::kCrtcData, static_cast<uint8_t>(scanLine));
}

void ShowTextRows(pc::Pc& pc, const TextView& view) {
  // The top row can lie so far down (a load that a cursor-down sequence
  // pushed past row 399 ends there) that part or all of the 26 rows is
  // beyond the page. Those rows are shown as zero bytes; the page itself is
  // never read outside its 64000 bytes.
  const int32_t start = int32_t{view.TopRow} * kRowBytes;
  const int32_t inPage = std::clamp<int32_t>(kPageBytes - start, 0, kShownBytes);
  if (inPage > 0) {
    display::MoveBytes(pc, display::Address::Of(view.Page->Bytes.data() + start),
                       display::Address::At(pc::kTextSegment, 0), static_cast<uint16_t>(inPage));
  }
  if (inPage < kShownBytes) {
    display::FillBytes(pc, display::Address::At(pc::kTextSegment, static_cast<uint16_t>(inPage)),
                       static_cast<uint16_t>(kShownBytes - inPage), 0);
  }
}

void ScrollUp(pc::Pc& pc, TextView& view, uint8_t n) {
  display::WaitRetrace(pc);
  if (view.TopRow == 1 && view.ScanLine < n) {
    view.ScanLine = 0;
  } else {
    view.ScanLine = static_cast<int8_t>(view.ScanLine - n);
  }
  if (view.ScanLine < 0) {
    view.ScanLine = static_cast<int8_t>(view.ScanLine + kScanLinesPerRow);
    --view.TopRow;
    // The register first, so that the retrace shows the new scan line of the
    // old rows rather than the old scan line of the new ones while we copy.
    WriteScanLine(pc, view.ScanLine);
    ShowTextRows(pc, view);
  }
  WriteScanLine(pc, view.ScanLine);
}

void ScrollDown(pc::Pc& pc, TextView& view, uint8_t n) {
  display::WaitRetrace(pc);
  if (int{view.TopRow} == view.MaxTopRow - 1 && view.ScanLine + n > kScanLinesPerRow - 1) {
    // Cut the step so that the view stops exactly at the maximum top row.
    view.ScanLine = kScanLinesPerRow;
  } else {
    view.ScanLine = static_cast<int8_t>(view.ScanLine + n);
  }
  if (view.ScanLine > kScanLinesPerRow - 1) {
    view.ScanLine = static_cast<int8_t>(view.ScanLine - kScanLinesPerRow);
    ++view.TopRow;
    WriteScanLine(pc, view.ScanLine);
    ShowTextRows(pc, view);
  }
  WriteScanLine(pc, view.ScanLine);
}

void ScrollByMickeys(pc::Pc& pc, TextView& view, int32_t mickeys) {
  if (mickeys == 0) return;
  mickeys = std::clamp<int32_t>(mickeys, -kFastStep, kFastStep);
  if (mickeys > 0) {
    ScrollDown(pc, view, static_cast<uint8_t>(mickeys));
  } else {
    ScrollUp(pc, view, static_cast<uint8_t>(-mickeys));
  }
}

namespace {

// Everything one run of the viewer works on.
struct Viewer {
  core::Program& program;
  pc::Pc& pc;
  input::KeyState& keys;
  TextView& view;
  bool& greyscale;
  bool& iceColor;

  bool CanScrollDown() const { return int{view.TopRow} < view.MaxTopRow; }

  // The keys both loops know. Returns false for any other key.
  bool CommonKey(uint8_t code) {
    if (const core::ViewerAction action = core::NavigationAction(code); action != core::ViewerAction::None) {
      view.Action = action;
      return true;
    }
    switch (code) {
      case input::scan::kG:
        // Toggled once per press: the new palette comes when the key is let go.
        input::WaitUntilKeysReleased(pc, keys);
        greyscale = !greyscale;
        if (greyscale) {
          display::GreyColors(pc, program.Colors);
        } else {
          display::RestoreColors(pc, program.Colors);
        }
        return true;
      case input::scan::kI:
        input::WaitUntilKeysReleased(pc, keys);
        iceColor = !iceColor;
        display::SetBlink(pc, !iceColor);
        return true;
      default:
        return false;
    }
  }

  // One action of the scrolling loop's key phase, for the last make code.
  void ScrollingKey(uint8_t code) {
    switch (code) {
      case input::scan::kUp:
        ScrollUp(pc, view, kSlowStep);
        break;
      case input::scan::kDown:
        if (CanScrollDown()) ScrollDown(pc, view, kSlowStep);
        break;
      case input::scan::kPgUp:
        ScrollUp(pc, view, kFastStep);
        // A short press glides on for eight and a half rows, slowing down;
        // any key pressed meanwhile stops it.
        if (keys.KeysDown == 0) {
          for (int step = kFastStep; step >= 1; --step) {
            if (keys.KeysDown == 0) ScrollUp(pc, view, static_cast<uint8_t>(step));
          }
        }
        break;
      case input::scan::kPgDn:
        if (CanScrollDown()) ScrollDown(pc, view, kFastStep);
        if (keys.KeysDown == 0) {
          for (int step = kFastStep; step >= 1; --step) {
            if (CanScrollDown() && keys.KeysDown == 0) ScrollDown(pc, view, static_cast<uint8_t>(step));
          }
        }
        break;
      case input::scan::kHome:
        view.TopRow = 1;
        view.ScanLine = 0;
        WriteScanLine(pc, 0);
        ShowTextRows(pc, view);
        break;
      case input::scan::kEnd:
        WriteScanLine(pc, 0);
        view.ScanLine = 0;
        view.TopRow = static_cast<uint16_t>(view.MaxTopRow);
        ShowTextRows(pc, view);
        break;
      default:
        CommonKey(code);
        break;
    }
  }

  bool Leaving() { return view.Action != core::ViewerAction::None || input::AsksToLeave(pc, keys); }

  // The page is longer than the screen: keys and mouse motion scroll it.
  //
  // The loop was written for a machine where polling cost nothing: it spun
  // without pause. Here a pass that finds nothing to do (and so let no frame
  // go by) gives up the time slice with pc.Idle(), which returns at the next
  // input or retrace, so an idle viewer costs no CPU. Scrolling steps are
  // paced by their retrace waits and need no such pause.
  void ScrollingLoop() {
    for (;;) {
      const uint64_t passStart = pc.Frame();
      view.MouseMotion = static_cast<int8_t>(static_cast<uint16_t>(input::MouseMickeysY(pc)) & 0xFF);
      if (CanScrollDown()) ScrollByMickeys(pc, view, view.MouseMotion);
      // At the end of the page only upward motion is applied.
      if (view.MouseMotion < 0 && int{view.TopRow} == view.MaxTopRow) ScrollByMickeys(pc, view, view.MouseMotion);
      if (keys.KeysDown == 0 && !input::MouseRight(pc)) {
        if (pc.Frame() == passStart) pc.Idle();
        continue;
      }
      if (keys.KeysDown > 0) {
        for (;;) {
          const uint64_t actionStart = pc.Frame();
          ScrollingKey(keys.LastMakeCode);
          if (!input::KeyPhaseGoesOn(keys)) break;
          // A held key whose action did not wait for a retrace (Home, End,
          // Left, Down at the end of the page, a key without a meaning)
          // waits here instead, and the state is looked at afresh.
          if (pc.Frame() == actionStart) {
            pc.Idle();
            if (!input::KeyPhaseGoesOn(keys)) break;
          }
        }
      }
      if (Leaving()) return;
    }
  }

  // The page fits on the screen: nothing scrolls, and mouse motion is not
  // read. Passes that find nothing to do give up the time slice as above.
  void FixedLoop() {
    for (;;) {
      const uint64_t passStart = pc.Frame();
      if (keys.KeysDown > 0) CommonKey(keys.LastMakeCode);
      while (keys.KeysDown > 0 && !keys.KeyDown[input::scan::kEsc]) pc.Idle();
      if (Leaving()) return;
      if (pc.Frame() == passStart) pc.Idle();
    }
  }
};

}  // namespace

core::ViewerAction RunTextViewer(core::Program& program, std::string_view name, bool& greyscale, bool& eightDot,
                                  bool& iceColor) {
  pc::Pc& pc = program.pc;
  if (greyscale) {
    display::GreyColors(pc, program.Colors);
  } else {
    display::RestoreColors(pc, program.Colors);
  }
  display::SetBlink(pc, !iceColor);
  if (eightDot) display::SetEightDot(pc);

  TextView view;
  view.Action = core::ViewerAction::None;
  display::SetCursorShape(pc, false);
  auto page = std::make_unique<TextPage>();
  view.Page = page.get();
  view.TopRow = 1;
  view.ScanLine = 0;
  LoadTextPage(program, *page, name);
  view.MaxTopRow = static_cast<int16_t>(program.TextAnsi.LastRow - 24);

  input::KeyState& keys = program.Keys;
  {
    const input::KeyHandlerGuard handler(pc, keys);
    ShowTextRows(pc, view);
    keys.LastMakeCode = 0;
    // The picture starts where it was asked to: motion made in the browser
    // would otherwise open the file already scrolled.
    input::DiscardMouseMotion(pc);

    Viewer viewer{program, pc, keys, view, greyscale, iceColor};
    if (view.MaxTopRow > 0) {
      viewer.ScrollingLoop();
    } else {
      viewer.FixedLoop();
    }

    // The button that left the viewer must not reach the browser as a click.
    while (input::MouseRight(pc)) pc.Idle();
    WriteScanLine(pc, 0);
  }
  page.reset();
  display::SetVideoMode(pc, 3);
  pc.console.textAttr = program.StartupAttribute;
  return view.Action;
}

}  // namespace textview
