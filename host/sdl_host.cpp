#include "host/sdl_host.h"

#include <SDL.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "pc/printable.h"
#include "host/screenshot.h"
#include "host/window_icon.h"
#include "pc/cp437.h"
#include "pc/png.h"

namespace host {

namespace {

using pc::KeyCode;

// ---- keys ----

struct ScancodeEntry {
  SDL_Scancode scancode;
  KeyCode key;
};

// The 104 keys of a PC keyboard by SDL scancode (USB HID usage), with the
// two keys of the international layouts beside them. Grey keys carry the
// E0h prefix. PrintScreen is left out on purpose: the program never reads
// it, and its fake-shift sequence would only confuse a key counter.
constexpr ScancodeEntry kScancodes[] = {
    {SDL_SCANCODE_ESCAPE, {0x01}},
    {SDL_SCANCODE_F1, {0x3B}}, {SDL_SCANCODE_F2, {0x3C}}, {SDL_SCANCODE_F3, {0x3D}},
    {SDL_SCANCODE_F4, {0x3E}}, {SDL_SCANCODE_F5, {0x3F}}, {SDL_SCANCODE_F6, {0x40}},
    {SDL_SCANCODE_F7, {0x41}}, {SDL_SCANCODE_F8, {0x42}}, {SDL_SCANCODE_F9, {0x43}},
    {SDL_SCANCODE_F10, {0x44}}, {SDL_SCANCODE_F11, {0x57}}, {SDL_SCANCODE_F12, {0x58}},
    {SDL_SCANCODE_SCROLLLOCK, {0x46}}, {SDL_SCANCODE_PAUSE, pc::keys::kPause},
    // typewriter block, top row
    {SDL_SCANCODE_GRAVE, {0x29}}, {SDL_SCANCODE_1, {0x02}}, {SDL_SCANCODE_2, {0x03}},
    {SDL_SCANCODE_3, {0x04}}, {SDL_SCANCODE_4, {0x05}}, {SDL_SCANCODE_5, {0x06}},
    {SDL_SCANCODE_6, {0x07}}, {SDL_SCANCODE_7, {0x08}}, {SDL_SCANCODE_8, {0x09}},
    {SDL_SCANCODE_9, {0x0A}}, {SDL_SCANCODE_0, {0x0B}}, {SDL_SCANCODE_MINUS, {0x0C}},
    {SDL_SCANCODE_EQUALS, {0x0D}}, {SDL_SCANCODE_BACKSPACE, {0x0E}},
    // second row
    {SDL_SCANCODE_TAB, {0x0F}}, {SDL_SCANCODE_Q, {0x10}}, {SDL_SCANCODE_W, {0x11}},
    {SDL_SCANCODE_E, {0x12}}, {SDL_SCANCODE_R, {0x13}}, {SDL_SCANCODE_T, {0x14}},
    {SDL_SCANCODE_Y, {0x15}}, {SDL_SCANCODE_U, {0x16}}, {SDL_SCANCODE_I, {0x17}},
    {SDL_SCANCODE_O, {0x18}}, {SDL_SCANCODE_P, {0x19}}, {SDL_SCANCODE_LEFTBRACKET, {0x1A}},
    {SDL_SCANCODE_RIGHTBRACKET, {0x1B}}, {SDL_SCANCODE_BACKSLASH, {0x2B}},
    // third row
    {SDL_SCANCODE_CAPSLOCK, {0x3A}}, {SDL_SCANCODE_A, {0x1E}}, {SDL_SCANCODE_S, {0x1F}},
    {SDL_SCANCODE_D, {0x20}}, {SDL_SCANCODE_F, {0x21}}, {SDL_SCANCODE_G, {0x22}},
    {SDL_SCANCODE_H, {0x23}}, {SDL_SCANCODE_J, {0x24}}, {SDL_SCANCODE_K, {0x25}},
    {SDL_SCANCODE_L, {0x26}}, {SDL_SCANCODE_SEMICOLON, {0x27}}, {SDL_SCANCODE_APOSTROPHE, {0x28}},
    {SDL_SCANCODE_NONUSHASH, {0x2B}}, {SDL_SCANCODE_RETURN, {0x1C}},
    // fourth row
    {SDL_SCANCODE_LSHIFT, {0x2A}}, {SDL_SCANCODE_NONUSBACKSLASH, {0x56}},
    {SDL_SCANCODE_Z, {0x2C}}, {SDL_SCANCODE_X, {0x2D}}, {SDL_SCANCODE_C, {0x2E}},
    {SDL_SCANCODE_V, {0x2F}}, {SDL_SCANCODE_B, {0x30}}, {SDL_SCANCODE_N, {0x31}},
    {SDL_SCANCODE_M, {0x32}}, {SDL_SCANCODE_COMMA, {0x33}}, {SDL_SCANCODE_PERIOD, {0x34}},
    {SDL_SCANCODE_SLASH, {0x35}}, {SDL_SCANCODE_RSHIFT, {0x36}},
    // bottom row
    {SDL_SCANCODE_LCTRL, {0x1D}}, {SDL_SCANCODE_LGUI, {0x5B, true}}, {SDL_SCANCODE_LALT, {0x38}},
    {SDL_SCANCODE_SPACE, {0x39}}, {SDL_SCANCODE_RALT, {0x38, true}}, {SDL_SCANCODE_RGUI, {0x5C, true}},
    {SDL_SCANCODE_APPLICATION, {0x5D, true}}, {SDL_SCANCODE_RCTRL, {0x1D, true}},
    // grey block
    {SDL_SCANCODE_INSERT, {0x52, true}}, {SDL_SCANCODE_HOME, {0x47, true}},
    {SDL_SCANCODE_PAGEUP, {0x49, true}}, {SDL_SCANCODE_DELETE, {0x53, true}},
    {SDL_SCANCODE_END, {0x4F, true}}, {SDL_SCANCODE_PAGEDOWN, {0x51, true}},
    {SDL_SCANCODE_UP, {0x48, true}}, {SDL_SCANCODE_LEFT, {0x4B, true}},
    {SDL_SCANCODE_DOWN, {0x50, true}}, {SDL_SCANCODE_RIGHT, {0x4D, true}},
    // keypad
    {SDL_SCANCODE_NUMLOCKCLEAR, {0x45}}, {SDL_SCANCODE_KP_DIVIDE, {0x35, true}},
    {SDL_SCANCODE_KP_MULTIPLY, {0x37}}, {SDL_SCANCODE_KP_MINUS, {0x4A}},
    {SDL_SCANCODE_KP_7, {0x47}}, {SDL_SCANCODE_KP_8, {0x48}}, {SDL_SCANCODE_KP_9, {0x49}},
    {SDL_SCANCODE_KP_PLUS, {0x4E}}, {SDL_SCANCODE_KP_4, {0x4B}}, {SDL_SCANCODE_KP_5, {0x4C}},
    {SDL_SCANCODE_KP_6, {0x4D}}, {SDL_SCANCODE_KP_1, {0x4F}}, {SDL_SCANCODE_KP_2, {0x50}},
    {SDL_SCANCODE_KP_3, {0x51}}, {SDL_SCANCODE_KP_ENTER, {0x1C, true}},
    {SDL_SCANCODE_KP_0, {0x52}}, {SDL_SCANCODE_KP_PERIOD, {0x53}},
};

// The table above, indexed by scancode; make 0 means "no key".
const std::array<KeyCode, SDL_NUM_SCANCODES>& ScancodeTable() {
  static const auto table = [] {
    std::array<KeyCode, SDL_NUM_SCANCODES> t{};
    for (const ScancodeEntry& entry : kScancodes) t[entry.scancode] = entry.key;
    return t;
  }();
  return table;
}

// ---- time and drawing ----

// Frames an idle program may sleep through when nothing on screen depends
// on time; no more than the catch-up limit, so the clock never skips.
constexpr int kIdleFrames = 6;
// Device queries come far more often than input can; SDL's queue is read at
// most this often from Poll, which keeps a busy program's queries cheap.
constexpr double kPollIntervalMs = 1.0;
// While a child program runs: the longest the window's events wait.
constexpr double kChildSliceMs = 4.0;
// Mickeys for one notch of the wheel: one text row of the mouse driver.
constexpr int kMickeysPerWheelNotch = 16;
// How long a passing message (a screenshot saved) stays in the title.
constexpr double kMessageMs = 4000;
constexpr const char* kTitle = "Tapestry";
// How long the first window waits for the window manager to tell its
// decorations before it keeps the size it has.
constexpr uint64_t kFitWaitMs = 2000;
constexpr const char* kPointerHint = "Ctrl+Alt releases the pointer";
constexpr const char* kPointerFree = "the pointer is free until you click in the window";

// ---- the smoke test's script ----

struct ScriptedStep {
  uint64_t frame;  // frames after the program's first frame
  enum class Kind { Down, Up, Snapshot, Quit } kind;
  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
  const char* text = nullptr;  // the text the key types, as SDL would send it
  uint16_t modifiers = KMOD_NONE;  // the modifier state SDL would report with the key
};

// Keys that move around whatever screen is up without opening anything, a
// typed letter, Alt-Enter into fullscreen and out again (the Enter must not
// reach the program, or it would open the highlighted entry), then the
// snapshot and two close requests: the second must be ignored while the
// program shows its exit screen.
constexpr ScriptedStep kSelfTestSteps[] = {
    {60, ScriptedStep::Kind::Down, SDL_SCANCODE_DOWN},
    {62, ScriptedStep::Kind::Up, SDL_SCANCODE_DOWN},
    {66, ScriptedStep::Kind::Down, SDL_SCANCODE_DOWN},
    {68, ScriptedStep::Kind::Up, SDL_SCANCODE_DOWN},
    {72, ScriptedStep::Kind::Down, SDL_SCANCODE_END},
    {74, ScriptedStep::Kind::Up, SDL_SCANCODE_END},
    {78, ScriptedStep::Kind::Down, SDL_SCANCODE_HOME},
    {80, ScriptedStep::Kind::Up, SDL_SCANCODE_HOME},
    {84, ScriptedStep::Kind::Down, SDL_SCANCODE_A, "a"},
    {86, ScriptedStep::Kind::Up, SDL_SCANCODE_A},
    {90, ScriptedStep::Kind::Down, SDL_SCANCODE_LALT, nullptr, KMOD_LALT},
    {91, ScriptedStep::Kind::Down, SDL_SCANCODE_RETURN, nullptr, KMOD_LALT},
    {93, ScriptedStep::Kind::Up, SDL_SCANCODE_RETURN, nullptr, KMOD_LALT},
    {94, ScriptedStep::Kind::Up, SDL_SCANCODE_LALT},
    {110, ScriptedStep::Kind::Down, SDL_SCANCODE_LALT, nullptr, KMOD_LALT},
    {111, ScriptedStep::Kind::Down, SDL_SCANCODE_RETURN, nullptr, KMOD_LALT},
    {113, ScriptedStep::Kind::Up, SDL_SCANCODE_RETURN, nullptr, KMOD_LALT},
    {114, ScriptedStep::Kind::Up, SDL_SCANCODE_LALT},
    {130, ScriptedStep::Kind::Snapshot},
    {134, ScriptedStep::Kind::Quit},
    {136, ScriptedStep::Kind::Quit},
};

// Sets the window's title from UTF-8. SDL's X11 driver converts the title
// through the C library's character type, which in the "C" locale a
// program starts in cannot hold anything beyond ASCII: the title would not
// change at all. The conversion is done in the UTF-8 form of "C" and the
// process's own setting put back at once; where that locale is missing,
// the characters beyond ASCII become '?'.
void SetTitle(SDL_Window* window, const std::string& utf8) {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string previous = current != nullptr ? current : "C";
  if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr) {
    SDL_SetWindowTitle(window, utf8.c_str());
    std::setlocale(LC_CTYPE, previous.c_str());
    return;
  }
  std::string ascii;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      ascii += c;
    } else if ((byte & 0xC0) != 0x80) {
      ascii += '?';  // one mark for each character, none for its continuation bytes
    }
  }
  SDL_SetWindowTitle(window, ascii.c_str());
}

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

// Whether a Wayland compositor's socket could be found: it lives in the
// runtime folder unless WAYLAND_DISPLAY names it by a full path.
bool WaylandReachable() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (display != nullptr && display[0] == '/') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime != nullptr && runtime[0] != '\0';
}

}  // namespace

bool ScancodeToKey(int sdlScancode, KeyCode& key) {
  if (sdlScancode <= 0 || sdlScancode >= SDL_NUM_SCANCODES) return false;
  const KeyCode& entry = ScancodeTable()[static_cast<size_t>(sdlScancode)];
  if (entry.make == 0) return false;
  key = entry;
  return true;
}

HostCommand HostKeyCommand(int sdlScancode, uint16_t modifiers) {
  switch (sdlScancode) {
    case SDL_SCANCODE_F11:
      return HostCommand::ToggleFullscreen;
    case SDL_SCANCODE_RETURN:
      return (modifiers & KMOD_ALT) != 0 ? HostCommand::ToggleFullscreen : HostCommand::None;
    case SDL_SCANCODE_F12:
      // Shift-F12 is the screenshot key for desktops that keep PrintScreen
      // for their own screenshot tool, as most do.
      return (modifiers & KMOD_SHIFT) != 0 ? HostCommand::Screenshot : HostCommand::ToggleScaling;
    case SDL_SCANCODE_PRINTSCREEN:
      return HostCommand::Screenshot;
    default:
      return HostCommand::None;
  }
}

// ---- ReleaseChord ----

namespace {

bool IsCtrl(int scancode) { return scancode == SDL_SCANCODE_LCTRL || scancode == SDL_SCANCODE_RCTRL; }
bool IsAlt(int scancode) { return scancode == SDL_SCANCODE_LALT || scancode == SDL_SCANCODE_RALT; }

}  // namespace

void ReleaseChord::KeyDown(int sdlScancode) {
  if (IsCtrl(sdlScancode)) {
    ctrl_ = true;
  } else if (IsAlt(sdlScancode)) {
    alt_ = true;
  } else {
    // Ctrl-Alt-Del and the like are keys for the PC, not the chord.
    spoiled_ = ctrl_ || alt_;
    armed_ = false;
    return;
  }
  if (ctrl_ && alt_ && !spoiled_) armed_ = true;
}

bool ReleaseChord::KeyUp(int sdlScancode) {
  if (IsCtrl(sdlScancode)) {
    ctrl_ = false;
  } else if (IsAlt(sdlScancode)) {
    alt_ = false;
  } else {
    return false;
  }
  const bool complete = armed_;
  armed_ = false;
  if (!ctrl_ && !alt_) spoiled_ = false;
  return complete;
}

// ---- KeyInput ----

void KeyInput::Flush() {
  if (pending_ == Pending::Key) actions_.push_back({KeyAction::Kind::Press, pendingKey_, 0});
  pending_ = Pending::None;
}

void KeyInput::KeyDown(KeyCode key) {
  Flush();
  pending_ = Pending::Key;
  pendingKey_ = key;
  down_.Press(key);
}

void KeyInput::KeyRepeat() {
  Flush();
  pending_ = Pending::Repeat;
}

void KeyInput::UnmappedKeyDown() {
  Flush();
  pending_ = Pending::Unmapped;
}

void KeyInput::KeyUp(KeyCode key) {
  Flush();
  if (!down_.Release(key)) return;  // pressed before the window had the keyboard
  actions_.push_back({KeyAction::Kind::Release, key, 0});
}

void KeyInput::Text(std::string_view utf8, bool allowed) {
  const Pending pending = pending_;
  const KeyCode key = pendingKey_;
  pending_ = Pending::None;
  if (pending == Pending::Repeat) return;
  std::vector<char32_t> codePoints;
  if (allowed) pc::DecodeUtf8(utf8, codePoints);
  size_t next = 0;
  if (pending == Pending::Key) {
    // The first character is what the key typed; a character code page 437
    // lacks leaves the choice to the PC's own table.
    int typed = next < codePoints.size() ? pc::UnicodeToCp437(codePoints[next++]) : -1;
    actions_.push_back({KeyAction::Kind::Press, key, static_cast<uint8_t>(typed > 0 ? typed : 0)});
  }
  // Anything more (a dead key's accent that did not combine, an input
  // method's word) is typed as characters without a key.
  for (; next < codePoints.size(); ++next) {
    const int ch = pc::UnicodeToCp437(codePoints[next]);
    if (ch > 0) actions_.push_back({KeyAction::Kind::Type, {}, static_cast<uint8_t>(ch)});
  }
}

void KeyInput::EndOfBatch() { Flush(); }

void KeyInput::ReleaseAll() {
  Flush();
  down_.ReleaseAll(actions_);
}

std::vector<KeyAction> KeyInput::TakeActions() {
  std::vector<KeyAction> out;
  out.swap(actions_);
  return out;
}

// ---- SdlHost: opening and closing ----

std::unique_ptr<SdlHost> SdlHost::Create(std::string& error) {
  // Mickeys must not depend on the window's size or the desktop's scaling.
  SDL_SetHint(SDL_HINT_MOUSE_RELATIVE_SCALING, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // Whether the screen saver may start while the program waits for a key
  // is the desktop's setting to make, not ours.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  const bool driverChosen = EnvironmentSet("SDL_VIDEODRIVER");
  if (!driverChosen && !WaylandReachable()) {
    // Asking for Wayland without its socket only makes the client library
    // print an error of its own before ours.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = std::string("tapestry: cannot open a window: no display (SDL: ") + SDL_GetError() + ")";
    return nullptr;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driverChosen && driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    // SDL falls back to drawing nowhere when it finds no display; a window
    // nobody can see would leave the user waiting for nothing.
    SDL_Quit();
    error = std::string("tapestry: cannot open a window: no display (SDL found only its ") + driver + " driver)";
    return nullptr;
  }
  std::unique_ptr<SdlHost> host(new SdlHost());
  if (const char* scale = std::getenv("TAPESTRY_SCALE"); scale != nullptr && scale[0] != '\0') {
    if (std::strcmp(scale, "fill") == 0) {
      host->scaleMode_ = ScaleMode::Fill;
    } else if (std::strcmp(scale, "whole") != 0) {
      std::cerr << "tapestry: TAPESTRY_SCALE is whole or fill, not '" << pc::Printable(scale) << "'; using whole\n";
    }
  }

  // A first guess from the display alone; FitFirstWindow corrects it for
  // the decorations once the window manager has put them on.
  SDL_Rect usable{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 && SDL_GetDisplayBounds(0, &usable) != 0) {
    usable = SDL_Rect{0, 0, 0, 0};
  }
  const Size first = usable.w > 0 ? FirstWindowSize({usable.w, usable.h}, {}, DisplayShape({})) : DisplayShape({});
  // Hidden until the renderer is made: making it may replace the window by
  // one the graphics library can draw in, which would flash on the screen.
  host->window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, first.width, first.height,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (host->window_ == nullptr) {
    error = std::string("tapestry: cannot open a window (SDL: ") + SDL_GetError() + ")";
    return nullptr;
  }
  // No vsync: the PC's frames follow its own 70 Hz clock, and waiting for
  // the host's 60 Hz retrace inside a present would only add stalls.
  host->renderer_ = SDL_CreateRenderer(host->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  if (host->renderer_ == nullptr) host->renderer_ = SDL_CreateRenderer(host->window_, -1, SDL_RENDERER_ACCELERATED);
  if (host->renderer_ == nullptr) host->renderer_ = SDL_CreateRenderer(host->window_, -1, SDL_RENDERER_SOFTWARE);
  if (host->renderer_ == nullptr) {
    error = std::string("tapestry: cannot draw in a window (SDL: ") + SDL_GetError() + ")";
    return nullptr;
  }
  host->targetsSupported_ = SDL_RenderTargetSupported(host->renderer_) == SDL_TRUE;
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(host->renderer_, &info) == 0 && info.max_texture_width > 0 && info.max_texture_height > 0) {
    host->maxTextureSize_ = std::min(info.max_texture_width, info.max_texture_height);
  }
  SDL_SetRenderDrawColor(host->renderer_, 0, 0, 0, 255);
  host->windowId_ = SDL_GetWindowID(host->window_);
  // The program's own icon, for the task bar and the window switcher. SDL
  // copies the pixels and only reads them.
  if (SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
          const_cast<uint32_t*>(kWindowIcon.data()), kWindowIconSize, kWindowIconSize, 32,
          kWindowIconSize * static_cast<int>(sizeof(uint32_t)), SDL_PIXELFORMAT_ARGB8888)) {
    SDL_SetWindowIcon(host->window_, icon);
    SDL_FreeSurface(icon);
  }
  SDL_ShowWindow(host->window_);
  // The window manager may tell the decorations only a moment after the
  // window appears; until then (for a second or two at most) each batch of
  // events looks again.
  host->fitPending_ = !host->FitFirstWindow();
  host->fitDeadlineTicks_ = SDL_GetTicks64() + kFitWaitMs;

  host->counterStart_ = SDL_GetPerformanceCounter();
  host->msPerCount_ = 1000.0 / static_cast<double>(SDL_GetPerformanceFrequency());
  host->selfTest_ = EnvironmentSet("TAPESTRY_SDL_SELFTEST");
  if (const char* path = std::getenv("TAPESTRY_SDL_SNAPSHOT")) host->snapshotPath_ = path;

  // The window starts black until the program draws its first frame.
  SDL_RenderClear(host->renderer_);
  SDL_RenderPresent(host->renderer_);
  return host;
}

bool SdlHost::FitFirstWindow() {
  // Full screen (F11 pressed at once) has a size of its own to keep.
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return true;
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return true;
  Borders borders;
  // Without a window manager (or where the video driver cannot tell) there
  // are no decorations to allow for.
  if (SDL_GetWindowBordersSize(window_, &borders.top, &borders.left, &borders.bottom, &borders.right) != 0) {
    borders = Borders{};
  }
  const bool known = borders != Borders{};
  if (fittedFor_ == borders) return known;
  fittedFor_ = borders;
  const Size size = FirstWindowSize({usable.w, usable.h}, borders, DisplayShape({}));
  int width = 0, height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  if (width != size.width || height != size.height) SDL_SetWindowSize(window_, size.width, size.height);
  // Centred in the usable area with the frame counted, so the title bar
  // is not pushed off the top of a small screen.
  const int outerWidth = size.width + borders.left + borders.right;
  const int outerHeight = size.height + borders.top + borders.bottom;
  SDL_SetWindowPosition(window_, usable.x + std::max(0, (usable.w - outerWidth) / 2) + borders.left,
                        usable.y + std::max(0, (usable.h - outerHeight) / 2) + borders.top);
  return known;
}

SdlHost::~SdlHost() {
  if (stretched_ != nullptr) SDL_DestroyTexture(stretched_);
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_Quit();
}

// ---- SdlHost: the Host interface ----

double SdlHost::NowMs() const {
  return static_cast<double>(SDL_GetPerformanceCounter() - counterStart_) * msPerCount_;
}

void SdlHost::StartClock(pc::Pc& pc) {
  if (clock_.Started()) return;
  clock_.Start(pc, NowMs());
  selfTestStartFrame_ = pc.Frame();
}

void SdlHost::Poll(pc::Pc& pc) {
  StartClock(pc);
  const double now = NowMs();
  if (now - lastPumpMs_ >= kPollIntervalMs || lastPumpMs_ < 0) {
    lastPumpMs_ = now;
    HandleEvents(pc, nullptr);
  }
  AdvanceDueFrames(pc);
}

void SdlHost::WaitFrame(pc::Pc& pc) {
  StartClock(pc);
  // Events keep being handled while waiting, so the window stays alive and
  // keys pressed during a long wait are not late by more than a frame.
  for (;;) {
    const double now = NowMs();
    if (now >= clock_.NextMs()) break;
    SDL_Event event;
    const int timeout = static_cast<int>(std::ceil(clock_.NextMs() - now));
    if (SDL_WaitEventTimeout(&event, timeout) != 0) {
      HandleEvents(pc, &event);
    }
  }
  lastPumpMs_ = NowMs();
  AdvanceDueFrames(pc);
}

void SdlHost::Idle(pc::Pc& pc) {
  StartClock(pc);
  if (AdvanceDueFrames(pc)) return;
  const double now = NowMs();
  SDL_Event event;
  // When nothing on the screen moves with time (no blinking, no cursor) and
  // no held key repeats, an idle program has nothing to do until input
  // comes: sleep up to a few frames at once instead of waking at every
  // retrace. The frames that pass are counted when it wakes, so the clock
  // stays right; only an idle wait gets longer, never a retrace wait.
  const bool timeMatters = !haveFrame_ || frame_.usesBlink || pc.keyboard.Repeating() || selfTest_;
  const double wakeAt = timeMatters ? clock_.NextMs() : clock_.NextMs() + (kIdleFrames - 1) * pc.FramePeriodMs();
  const int timeout = static_cast<int>(std::ceil(std::max(0.0, wakeAt - now)));
  const bool woken = SDL_WaitEventTimeout(&event, timeout) != 0;
  // The frames slept through passed before the input that woke the host:
  // count them first, so a key lands at its own time and not up to a few
  // frames early (which a held key's repeat delay would notice).
  AdvanceDueFrames(pc);
  if (woken) HandleEvents(pc, &event);
  lastPumpMs_ = NowMs();
}

void SdlHost::WaitChild(pc::Pc& pc, int fd) {
  StartClock(pc);
  // SDL cannot wait on the child's terminal and the window's events at
  // once, so the wait goes in short slices: the terminal for a slice, then
  // a look at the event queue. A key reaches the child, and its echo the
  // screen, well within the frame.
  for (;;) {
    if (AdvanceDueFrames(pc)) return;
    const double remaining = clock_.NextMs() - NowMs();
    const int slice = static_cast<int>(std::clamp(std::ceil(remaining), 0.0, kChildSliceMs));
    pollfd child{fd, POLLIN, 0};
    if (poll(&child, 1, slice) > 0) return;
    SDL_Event event;
    if (SDL_PollEvent(&event) != 0) {
      HandleEvents(pc, &event);
      lastPumpMs_ = NowMs();
      return;
    }
  }
}

// ---- SdlHost: events ----

void SdlHost::HandleEvents(pc::Pc& pc, const SDL_Event* first) {
  if (first != nullptr) HandleEvent(pc, *first);
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) HandleEvent(pc, event);
  if (fitPending_ && (FitFirstWindow() || SDL_GetTicks64() >= fitDeadlineTicks_)) fitPending_ = false;
  keyInput_.EndOfBatch();
  const std::vector<KeyAction> actions = keyInput_.TakeActions();
  ApplyKeyActions(actions, pc.keyboard);
}

void SdlHost::HandleEvent(pc::Pc& pc, const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      // The program draws its exit screen after this; asking again while
      // it does changes nothing, and its own end ends the process.
      if (!quitSent_) {
        quitSent_ = true;
        pc.RequestQuit();
      }
      break;
    case SDL_WINDOWEVENT:
      HandleWindowEvent(pc, event);
      break;
    case SDL_RENDER_TARGETS_RESET:
      // The enlargement's contents are gone; the frame itself is still there.
      stretchedStale_ = true;
      needPresent_ = true;
      break;
    case SDL_RENDER_DEVICE_RESET:
      DropTextures();
      needPresent_ = true;
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      HandleKey(pc, event);
      break;
    case SDL_TEXTINPUT:
      keyInput_.Text(event.text.text, (lastModifiers_ & (KMOD_ALT | KMOD_CTRL)) == 0);
      break;
    case SDL_MOUSEMOTION:
      if (pointerOwned_) pc.mouse.Move(event.motion.xrel, event.motion.yrel);
      break;
    case SDL_MOUSEWHEEL:
      if (pointerOwned_) {
        // SDL counts notches away from the user as positive; the mouse
        // driver counts downward motion as positive.
        int notches = event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        if (notches != 0) pc.mouse.Move(0, -notches * kMickeysPerWheelNotch);
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int button = -1;
      if (event.button.button == SDL_BUTTON_LEFT) button = 0;
      if (event.button.button == SDL_BUTTON_RIGHT) button = 1;
      if (event.button.button == SDL_BUTTON_MIDDLE) button = 2;
      if (button < 0) break;
      if (event.type == SDL_MOUSEBUTTONDOWN && !pointerOwned_) {
        // A click that takes the pointer back is the user reaching for the
        // window, not a click in the program.
        TakePointer(pc);
        break;
      }
      if (pointerOwned_ || event.type == SDL_MOUSEBUTTONUP) pc.mouse.SetButton(button, event.type == SDL_MOUSEBUTTONDOWN);
      break;
    }
    default:
      break;
  }
}

void SdlHost::HandleKey(pc::Pc& pc, const SDL_Event& event) {
  const SDL_KeyboardEvent& key = event.key;
  lastModifiers_ = key.keysym.mod;
  const bool down = event.type == SDL_KEYDOWN;
  const int scancode = key.keysym.scancode;
  const size_t slot = static_cast<size_t>(scancode) < swallowed_.size() ? static_cast<size_t>(scancode) : 0;
  if (down) {
    releaseChord_.KeyDown(scancode);
    const HostCommand command = HostKeyCommand(scancode, key.keysym.mod);
    if (command != HostCommand::None) {
      // The key belongs to the window; with Alt-Enter the PC sees Alt alone.
      if (key.repeat == 0) RunHostCommand(pc, command);
      swallowed_.set(slot);
      keyInput_.KeyRepeat();  // drops any text the combination produced
      return;
    }
  } else {
    if (releaseChord_.KeyUp(scancode) && pointerOwned_) {
      ReleasePointer(pc);
      ShowMessage(kPointerFree);
    }
    if (swallowed_.test(slot)) {
      swallowed_.reset(slot);
      return;
    }
  }
  KeyCode code;
  const bool mapped = ScancodeToKey(scancode, code);
  if (!down) {
    if (mapped) keyInput_.KeyUp(code);
    return;
  }
  if (key.repeat != 0) {
    keyInput_.KeyRepeat();
  } else if (mapped) {
    keyInput_.KeyDown(code);
  } else {
    keyInput_.UnmappedKeyDown();
  }
}

void SdlHost::RunHostCommand(pc::Pc& pc, HostCommand command) {
  switch (command) {
    case HostCommand::ToggleFullscreen:
      ToggleFullscreen();
      break;
    case HostCommand::ToggleScaling:
      scaleMode_ = scaleMode_ == ScaleMode::Whole ? ScaleMode::Fill : ScaleMode::Whole;
      needPresent_ = true;
      ShowMessage(scaleMode_ == ScaleMode::Whole ? "whole-number scaling" : "the picture fills the window");
      break;
    case HostCommand::Screenshot:
      TakeScreenshot(pc);
      break;
    case HostCommand::None:
      break;
  }
}

void SdlHost::TakeScreenshot(pc::Pc& pc) {
  const ScreenshotResult result = SaveScreenshotNow(pc);
  ShowMessage(ScreenshotMessage(result));
  if (!result.saved) std::cerr << "tapestry: " << ScreenshotMessage(result) << "\n";
}

void SdlHost::ShowMessage(const std::string& message) {
  message_ = message;
  messageUntilMs_ = NowMs() + kMessageMs;
  UpdateTitle();
}

void SdlHost::UpdateTitle() {
  if (!message_.empty() && NowMs() >= messageUntilMs_) message_.clear();
  std::string title = kTitle;
  if (!message_.empty()) {
    title += " \u2014 " + message_;
  } else if (pointerOwned_) {
    title += " \u2014 ";
    title += kPointerHint;
  }
  if (title == title_) return;
  title_ = title;
  SetTitle(window_, title_);
}

void SdlHost::HandleWindowEvent(pc::Pc& pc, const SDL_Event& event) {
  if (event.window.windowID != windowId_) return;
  switch (event.window.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: {
      hasFocus_ = true;
      // The lock keys may have changed while another window had the
      // keyboard; the PC's BIOS follows the keyboard's lights.
      const SDL_Keymod mods = SDL_GetModState();
      lastModifiers_ = static_cast<uint16_t>(mods);
      pc.keyboard.numLock = (mods & KMOD_NUM) != 0;
      pc.keyboard.capsLock = (mods & KMOD_CAPS) != 0;
      TakePointer(pc);
      break;
    }
    case SDL_WINDOWEVENT_FOCUS_LOST:
      hasFocus_ = false;
      keyInput_.ReleaseAll();
      swallowed_.reset();
      releaseChord_.Reset();
      ReleasePointer(pc);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
      needPresent_ = true;
      break;
    default:
      break;
  }
}

void SdlHost::TakePointer(pc::Pc& pc) {
  (void)pc;
  if (pointerOwned_) return;
  // Relative mode hides the pointer and reports raw motion. Where the video
  // driver has no relative mode, the pointer is still hidden and motion
  // deltas of the ordinary kind are used.
  if (SDL_SetRelativeMouseMode(SDL_TRUE) != 0) SDL_ShowCursor(SDL_DISABLE);
  pointerOwned_ = true;
  if (message_ == kPointerFree) message_.clear();  // no longer true
  UpdateTitle();
}

void SdlHost::ReleasePointer(pc::Pc& pc) {
  if (!pointerOwned_) return;
  SDL_SetRelativeMouseMode(SDL_FALSE);
  SDL_ShowCursor(SDL_ENABLE);
  pointerOwned_ = false;
  // Buttons held when the pointer leaves would otherwise stay down in the PC.
  for (int button = 0; button < 3; ++button) pc.mouse.SetButton(button, false);
  UpdateTitle();
}

void SdlHost::ToggleFullscreen() {
  const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  if (!fullscreen) SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
  SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  // Without a window manager nobody gives the window its old size back.
  if (fullscreen && windowedWidth_ > 0) SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
  needPresent_ = true;
}

// ---- SdlHost: frames ----

bool SdlHost::AdvanceDueFrames(pc::Pc& pc) {
  if (clock_.Advance(pc, NowMs()) == 0) return false;
  if (selfTest_) SelfTestStep(pc);
  Present(pc);
  return true;
}

void SdlHost::Present(pc::Pc& pc) {
  const uint64_t frame = pc.Frame();
  const bool changed = !haveFrame_ || pc.vga.version != drawnVersion_ ||
                       (frame_.usesBlink && pc::BlinkPhaseOn(frame) != pc::BlinkPhaseOn(drawnFrame_));
  if (changed) {
    pc::Rasterise(pc.vga, frame, frame_);
    drawnVersion_ = pc.vga.version;
    drawnFrame_ = frame;
    haveFrame_ = true;
    if (Upload()) {
      stretchedStale_ = true;
      needPresent_ = true;
    }
  }
  if (!message_.empty() && NowMs() >= messageUntilMs_) UpdateTitle();
  if (!needPresent_ && !snapshotPending_) return;
  needPresent_ = false;
  Draw();
  // Pixels are read before the present: afterwards the back buffer's
  // contents are undefined on some renderers.
  if (snapshotPending_) {
    snapshotPending_ = false;
    WriteSnapshot();
  }
  SDL_RenderPresent(renderer_);
}

void SdlHost::Draw() {
  SDL_RenderClear(renderer_);
  if (texture_ == nullptr) return;
  int outputWidth = 0, outputHeight = 0;
  if (SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight) != 0) return;
  const Size frameSize{frame_.width, frame_.height};
  const Rect picture = PictureRect({outputWidth, outputHeight}, frameSize, scaleMode_);
  if (picture.width <= 0 || picture.height <= 0) return;  // a minimised window
  const SDL_Rect target{picture.x, picture.y, picture.width, picture.height};
  if (PrepareStretched(StretchFactors(frameSize, {picture.width, picture.height}, maxTextureSize_))) {
    SDL_RenderCopy(renderer_, stretched_, nullptr, &target);
  } else {
    // A renderer that cannot draw into textures: plain nearest neighbour,
    // lines of uneven height but no blur.
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  }
}

bool SdlHost::PrepareStretched(Size factors) {
  if (!targetsSupported_) return false;
  const Size wanted{frame_.width * factors.width, frame_.height * factors.height};
  if (stretched_ == nullptr || !(stretchedSize_ == wanted)) {
    if (stretched_ != nullptr) SDL_DestroyTexture(stretched_);
    stretched_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, wanted.width, wanted.height);
    if (stretched_ == nullptr) return false;
    // The last step to the window's size is the only smoothed one.
    SDL_SetTextureScaleMode(stretched_, SDL_ScaleModeLinear);
    stretchedSize_ = wanted;
    stretchedStale_ = true;
  }
  if (stretchedStale_) {
    if (SDL_SetRenderTarget(renderer_, stretched_) != 0) return false;
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    stretchedStale_ = false;
  }
  return true;
}

void SdlHost::DropTextures() {
  if (stretched_ != nullptr) SDL_DestroyTexture(stretched_);
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  stretched_ = nullptr;
  texture_ = nullptr;
  stretchedStale_ = true;
  haveFrame_ = false;  // drawn and uploaded again at the next present
}

bool SdlHost::Upload() {
  if (frame_.width <= 0 || frame_.height <= 0) return false;
  int textureWidth = 0, textureHeight = 0;
  if (texture_ != nullptr) SDL_QueryTexture(texture_, nullptr, nullptr, &textureWidth, &textureHeight);
  if (texture_ == nullptr || textureWidth != frame_.width || textureHeight != frame_.height) {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    // RGB888 is 0x00RRGGBB in a 32-bit word, the rasteriser's own layout.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 frame_.width, frame_.height);
    if (texture_ == nullptr) return false;
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return false;
  const size_t rowBytes = static_cast<size_t>(frame_.width) * sizeof(uint32_t);
  for (int y = 0; y < frame_.height; ++y) {
    std::memcpy(static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * static_cast<size_t>(pitch),
                frame_.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(frame_.width), rowBytes);
  }
  SDL_UnlockTexture(texture_);
  return true;
}

// ---- SdlHost: the smoke test's hooks ----

void SdlHost::SelfTestStep(pc::Pc& pc) {
  const uint64_t elapsed = pc.Frame() - selfTestStartFrame_;
  while (selfTestNext_ < std::size(kSelfTestSteps) && kSelfTestSteps[selfTestNext_].frame <= elapsed) {
    const ScriptedStep& step = kSelfTestSteps[selfTestNext_++];
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    switch (step.kind) {
      case ScriptedStep::Kind::Down:
      case ScriptedStep::Kind::Up:
        // Through SDL's own queue, so the keys take the path real keys take.
        event.type = step.kind == ScriptedStep::Kind::Down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = windowId_;
        event.key.state = step.kind == ScriptedStep::Kind::Down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = step.scancode;
        event.key.keysym.sym = SDL_GetKeyFromScancode(step.scancode);
        event.key.keysym.mod = step.modifiers;
        SDL_PushEvent(&event);
        if (step.text != nullptr) {
          SDL_Event text;
          std::memset(&text, 0, sizeof text);
          text.type = SDL_TEXTINPUT;
          text.text.windowID = windowId_;
          std::snprintf(text.text.text, sizeof text.text.text, "%s", step.text);
          SDL_PushEvent(&text);
        }
        break;
      case ScriptedStep::Kind::Snapshot:
        if (!snapshotPath_.empty()) {
          snapshotPending_ = true;
          needPresent_ = true;
        }
        break;
      case ScriptedStep::Kind::Quit:
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
        break;
    }
  }
}

void SdlHost::WriteSnapshot() {
  // The whole window, letterbox included, in the renderer's real pixels.
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0 || width <= 0 || height <= 0) {
    std::fprintf(stderr, "tapestry: snapshot failed (SDL: %s)\n", SDL_GetError());
    return;
  }
  pc::Frame shot;
  shot.width = width;
  shot.height = height;
  shot.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  const SDL_Rect all{0, 0, width, height};
  const int result = SDL_RenderReadPixels(renderer_, &all, SDL_PIXELFORMAT_RGB888, shot.pixels.data(),
                                          width * static_cast<int>(sizeof(uint32_t)));
  if (result != 0) {
    std::fprintf(stderr, "tapestry: snapshot failed (SDL: %s)\n", SDL_GetError());
    return;
  }
  if (!pc::WritePng(snapshotPath_, shot)) std::fprintf(stderr, "tapestry: cannot write %s\n", snapshotPath_.c_str());
}

}  // namespace host
