// The real window: an SDL2 window that shows the PC's picture, feeds it the
// host's keyboard and mouse, and paces the PC's frames by the wall clock.
//
// The first window is the largest whole multiple of the 4:3 picture that
// fits the screen with its decorations. The picture is shown in one of two
// scaling modes (see scaling.h), switched by F12: whole multiples, centred
// (the default; TAPESTRY_SCALE=fill starts in the other), or filling the
// window. F11 and Alt-Enter switch desktop full screen; PrintScreen (or
// Shift-F12) saves
// the adapter's frame in the pictures folder (see screenshot.h) and says so
// in the title. Keys reach the PC as set-1 scan codes with the character
// the host's layout typed attached; the pointer belongs to the program
// (relative mode, never shown) while the window has focus, until Ctrl+Alt
// hands it back to the desktop, which the title says while it is held.
// Frames follow the VGA's own refresh (about 70 Hz), not the monitor's vsync.
//
// Environment hooks for the smoke test (no effect when unset):
//   TAPESTRY_SDL_SELFTEST=1     after a short while the host sends itself a
//                               few keys through SDL's event queue, then asks
//                               to quit (twice, as an impatient user would)
//   TAPESTRY_SDL_SNAPSHOT=FILE  the window's contents as a PNG, written just
//                               before the self-test's quit
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/frame_clock.h"
#include "host/key_actions.h"
#include "host/scaling.h"
#include "host/stdout_terminal.h"
#include "pc/keyboard.h"
#include "pc/pc.h"
#include "pc/raster.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace host {

// ---- pieces without a display, kept apart so they can be tested alone ----

// The set-1 key for an SDL scancode (a USB HID usage). False for keys the
// PC's keyboard does not have, and for PrintScreen, which the program never
// reads.
bool ScancodeToKey(int sdlScancode, pc::KeyCode& key);

// The window's own keys, which never reach the PC: full screen (F11 and
// Alt-Enter), the scaling mode (F12) and a screenshot (PrintScreen, or
// Shift-F12 where the desktop takes PrintScreen for itself). Decided from
// the key going down with the modifiers held at that moment.
enum class HostCommand : uint8_t { None, ToggleFullscreen, ToggleScaling, Screenshot };
HostCommand HostKeyCommand(int sdlScancode, uint16_t modifiers);

// The key that hands the pointer back to the desktop: Ctrl and Alt pressed
// together and released with no other key in between, as virtual machine
// windows do it. Both keys still reach the PC, where alone they do nothing.
class ReleaseChord {
 public:
  void KeyDown(int sdlScancode);
  // True when this release completes the chord.
  bool KeyUp(int sdlScancode);
  // The window lost the keyboard: whatever was held is forgotten.
  void Reset() { *this = ReleaseChord(); }

 private:
  bool ctrl_ = false;
  bool alt_ = false;
  bool armed_ = false;    // both went down with nothing else between
  bool spoiled_ = false;  // another key went down since the first of them
};

// Pairs the host's key events with the text they type. SDL reports a key
// press first and the layout-aware text it produced as a separate event
// right after it (in the same batch of events), so a press is held back
// until its text arrives, another event shows that none will, or the batch
// ends. Text with no key before it (an input method, a compose sequence)
// is typed as a character of its own.
class KeyInput {
 public:
  // A key went down (not the host's own auto-repeat).
  void KeyDown(pc::KeyCode key);
  // The host's auto-repeat of a held key. The PC's keyboard repeats held
  // keys itself, so the repeat and the text it types are dropped.
  void KeyRepeat();
  // A key the PC's keyboard does not have went down: text it types is
  // passed on as characters of their own.
  void UnmappedKeyDown();
  void KeyUp(pc::KeyCode key);
  // UTF-8 text from the host's layout. `allowed` is false while Alt or Ctrl
  // is held: then the PC's own tables decide what the key means.
  void Text(std::string_view utf8, bool allowed);
  // No more events for now: a held-back press goes out without text.
  void EndOfBatch();
  // The window lost the keyboard: every key the PC believes down goes up,
  // so no key stays stuck in the PC.
  void ReleaseAll();

  // The actions gathered so far, emptying the list.
  std::vector<KeyAction> TakeActions();

 private:
  enum class Pending : uint8_t { None, Key, Repeat, Unmapped };
  void Flush();
  Pending pending_ = Pending::None;
  pc::KeyCode pendingKey_{};
  HeldKeys down_;
  std::vector<KeyAction> actions_;
};

// ---- the window ----

class SdlHost : public StdoutTerminalHost {
 public:
  // Opens the window. On failure returns null and sets `error` to one line
  // for the user (no display, no renderer).
  static std::unique_ptr<SdlHost> Create(std::string& error);
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  void Poll(pc::Pc& pc) override;
  void WaitFrame(pc::Pc& pc) override;
  void Idle(pc::Pc& pc) override;
  void WaitChild(pc::Pc& pc, int fd) override;

 private:
  SdlHost() = default;

  double NowMs() const;
  void StartClock(pc::Pc& pc);
  // Handles every event waiting in SDL's queue; `first` is one already taken.
  void HandleEvents(pc::Pc& pc, const SDL_Event* first);
  void HandleEvent(pc::Pc& pc, const SDL_Event& event);
  void HandleKey(pc::Pc& pc, const SDL_Event& event);
  void HandleWindowEvent(pc::Pc& pc, const SDL_Event& event);
  void RunHostCommand(pc::Pc& pc, HostCommand command);
  void TakePointer(pc::Pc& pc);
  void ReleasePointer(pc::Pc& pc);
  void ToggleFullscreen();
  void TakeScreenshot(pc::Pc& pc);
  // Sizes the new window to fit the display's usable area with its
  // decorations, and centres it there. False while the window manager has
  // not told the decorations yet.
  bool FitFirstWindow();
  // The title: the program's name, with a word about the pointer while it
  // is held, or a passing message (a screenshot saved) for a few seconds.
  void ShowMessage(const std::string& message);
  void UpdateTitle();
  // Runs the frame boundaries that have passed and shows the newest frame.
  // Returns false if none had passed.
  bool AdvanceDueFrames(pc::Pc& pc);
  void Present(pc::Pc& pc);
  void Draw();
  bool Upload();
  // Brings the whole-number enlargement of the frame up to date; false
  // when the renderer cannot draw into textures.
  bool PrepareStretched(Size factors);
  void DropTextures();
  void SelfTestStep(pc::Pc& pc);
  void WriteSnapshot();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;    // the frame, pixel for pixel
  SDL_Texture* stretched_ = nullptr;  // the frame enlarged by whole numbers
  Size stretchedSize_{};
  bool stretchedStale_ = true;
  bool targetsSupported_ = false;
  int maxTextureSize_ = 0;  // 0: no limit known
  uint32_t windowId_ = 0;
  bool fitPending_ = false;
  // The decorations the window was last fitted for: it is moved again only
  // when they change, not at every batch of events while the fit waits.
  std::optional<Borders> fittedFor_;
  uint64_t fitDeadlineTicks_ = 0;
  ScaleMode scaleMode_ = ScaleMode::Whole;

  // Time, in milliseconds of SDL's performance counter since the start.
  uint64_t counterStart_ = 0;
  double msPerCount_ = 0;
  FrameClock clock_;
  double lastPumpMs_ = -1;

  // The picture as last drawn, and what it was drawn from.
  pc::Frame frame_;
  bool haveFrame_ = false;
  uint64_t drawnVersion_ = 0;
  uint64_t drawnFrame_ = 0;
  bool needPresent_ = true;

  KeyInput keyInput_;
  uint16_t lastModifiers_ = 0;
  // Keys whose press went to the window (F11, Alt-Enter, ...), so their
  // release is not sent to the PC either.
  std::bitset<512> swallowed_;
  ReleaseChord releaseChord_;
  std::string title_;
  std::string message_;
  double messageUntilMs_ = 0;
  // The window's size before fullscreen, to return to.
  int windowedWidth_ = 0, windowedHeight_ = 0;
  bool pointerOwned_ = false;
  bool hasFocus_ = false;
  bool quitSent_ = false;

  // The smoke test's hooks.
  bool selfTest_ = false;
  uint64_t selfTestStartFrame_ = 0;
  size_t selfTestNext_ = 0;
  std::string snapshotPath_;
  bool snapshotPending_ = false;
};

}  // namespace host
