/*
 * Runs the PC with no window, in virtual time, with input from a script. ParseScript checks each
 * line of the script. It stops at the first bad line with "script line N: why: line", or gives one
 * command for each line that is not blank or a comment. HeadlessHost moves the PC one frame each
 * time the program waits or idles, and then calls RunDue. RunDue first carries out the scheduled
 * releases and typed characters whose frame has come. It then reads script commands until a wait,
 * a key hold or a condition holds it back. When the script is used up and nothing is pending, it
 * asks the PC to quit. Commands that cannot be carried out, and condition waits that time out, are
 * reported on standard error and set `failed`.
 */
#include "host/headless.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "host/font_characters.h"
#include "pc/cp437.h"
#include "pc/png.h"
#include "pc/raster.h"

namespace host {

namespace {

using Kind = ScriptCommand::Kind;
using pc::KeyCode;
namespace keys = pc::keys;

// A key or a click is held down this many frames before it is released, and the script pauses for
// as long.
constexpr int kKeyHoldFrames = 2;

struct NamedKey {
  std::string_view name;
  KeyCode key;
};

// Names must match exactly, including letter case.
constexpr NamedKey kNamedKeys[] = {
    {"Enter", keys::kEnter}, {"Esc", keys::kEsc},   {"Space", keys::kSpace},
    {"Backspace", keys::kBackspace}, {"Tab", keys::kTab}, {"Up", keys::kUp},
    {"Down", keys::kDown},   {"Left", keys::kLeft}, {"Right", keys::kRight},
    {"Home", keys::kHome},   {"End", keys::kEnd},   {"PgUp", keys::kPgUp},
    {"PgDn", keys::kPgDn},   {"Ins", keys::kIns},   {"Del", keys::kDel},
    {"F1", keys::kF1},       {"F2", keys::kF2},     {"F3", keys::kF3},
    {"F4", keys::kF4},       {"F5", keys::kF5},     {"F6", keys::kF6},
    {"F7", keys::kF7},       {"F8", keys::kF8},     {"F9", keys::kF9},
    {"F10", keys::kF10},     {"F11", keys::kF11},   {"F12", keys::kF12},
    {"KP+", keys::kKeypadPlus}, {"KP-", keys::kKeypadMinus},
};

// '\r' counts as a blank, so a carriage return inside a line is trimmed like a space.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view TrimFront(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  s = TrimFront(s);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The mouse driver counts motion in 16 bits; a motion it cannot hold is
// no motion a host could deliver.
constexpr int kMinMickeys = -32768;
constexpr int kMaxMickeys = 32767;

// from_chars takes no '+', so one is dropped first. The whole text must be a number: "+5" gives 5,
// while "12x", "" and out-of-range values fail.
bool ParseInt(std::string_view s, int& value) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
  return result.ec == std::errc() && result.ptr == s.data() + s.size();
}

// Decodes UTF-8 into code page 437; false on a character it cannot show.
bool Utf8ToCp437(std::string_view text, std::string& out) {
  // On failure `out` can hold part of the text; the caller then refuses the line.
  std::vector<char32_t> codePoints;
  if (!pc::DecodeUtf8(text, codePoints)) return false;
  for (char32_t cp : codePoints) {
    const int code = pc::UnicodeToCp437(cp);
    if (code < 0) return false;
    out += static_cast<char>(code);
  }
  return true;
}

}  // namespace

// Tried in this order: the named keys, Ctrl-Break (left Ctrl and Pause), Alt with an uppercase
// letter, then a single printable ASCII character on the US layout. "A" gives left Shift and the A
// key. "Alt-a" and " " are refused; a space is named "Space".
std::optional<ScriptKey> ParseKeyName(std::string_view name) {
  ScriptKey result;
  for (const NamedKey& named : kNamedKeys) {
    if (named.name == name) {
      result.keys.push_back(named.key);
      return result;
    }
  }
  if (name == "Ctrl-Break") {
    result.keys = {keys::kLeftCtrl, keys::kPause};
    return result;
  }
  if (name.size() == 5 && name.substr(0, 4) == "Alt-" && name[4] >= 'A' && name[4] <= 'Z') {
    KeyCode key;
    bool shifted = false;
    // The key is looked up by the lowercase letter, and no Shift is added.
    pc::FindUsKey(static_cast<char>(name[4] - 'A' + 'a'), key, shifted);
    result.keys = {keys::kLeftAlt, key};
    return result;
  }
  if (name.size() == 1 && name[0] > ' ' && name[0] < 0x7F) {
    KeyCode key;
    bool shifted = false;
    if (!pc::FindUsKey(name[0], key, shifted)) return std::nullopt;
    if (shifted) result.keys.push_back(keys::kLeftShift);
    result.keys.push_back(key);
    return result;
  }
  return std::nullopt;
}

// Each command keeps its line number, which the fuzz check and the messages during the run rely
// on.
std::optional<std::vector<ScriptCommand>> ParseScript(std::string_view text, std::string& error) {
  struct Verb {
    std::string_view word;
    Kind kind;
  };
  static constexpr Verb kVerbs[] = {
      {"wait", Kind::Wait},   {"waitfor", Kind::WaitFor}, {"waitchild", Kind::WaitChild},
      {"key", Kind::Key},     {"down", Kind::Down},
      {"up", Kind::Up},       {"type", Kind::Type},       {"move", Kind::Move},
      {"press", Kind::Press}, {"release", Kind::Release}, {"click", Kind::Click},
      {"snap", Kind::Snap},   {"screen", Kind::Screen},   {"text", Kind::Text},
      {"dac", Kind::Dac},     {"quit", Kind::Quit},
  };
  std::vector<ScriptCommand> commands;
  int lineNumber = 0;
  size_t start = 0;
  // The `<=` makes empty text one empty line. The loop ends at a break once the last line has been
  // read. "wait 1\n" reads two lines, and the second is empty.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);  // a CR LF line end
    // The line as written from its first word on, and the same without
    // trailing blanks.
    const std::string_view rest = TrimFront(raw);
    const std::string_view line = Trim(rest);
    // A comment is a line whose first non-blank character is '#'.
    if (line.empty() || line.front() == '#') {
      if (end == text.size()) break;
      continue;
    }
    // The word is split off `rest` rather than `line`, so that `type` keeps its trailing blanks.
    const size_t space = rest.find_first_of(" \t");
    const std::string_view word = rest.substr(0, space);
    // `type` types the rest of the line as written, inner and trailing
    // blanks included; the other arguments are trimmed.
    std::string_view argument = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    if (word != "type") argument = Trim(argument);
    auto fail = [&](const std::string& why) {
      error = "script line " + std::to_string(lineNumber) + ": " + why + ": " + std::string(line);
      return std::nullopt;
    };
    const Verb* verb = nullptr;
    for (const Verb& v : kVerbs) {
      if (v.word == word) verb = &v;
    }
    if (verb == nullptr) return fail("unknown command");
    ScriptCommand command;
    command.kind = verb->kind;
    command.line = lineNumber;
    switch (verb->kind) {
      case Kind::Wait:
      case Kind::WaitChild:
        // A count of 0 is allowed; it does not hold the script back.
        if (!ParseInt(argument, command.number) || command.number < 0) return fail(std::string(word) + " needs a frame count");
        break;
      // "waitfor 50 Press any key" gives 50 frames and the text "Press any key", with its inner
      // blanks kept.
      case Kind::WaitFor: {
        const size_t blank = argument.find_first_of(" \t");
        if (blank == std::string_view::npos || !ParseInt(argument.substr(0, blank), command.number) ||
            command.number < 0) {
          return fail("waitfor needs a frame count and a text");
        }
        command.argument = std::string(Trim(argument.substr(blank + 1)));
        if (command.argument.empty()) return fail("waitfor needs a frame count and a text");
        break;
      }
      case Kind::Move:
        if (!ParseInt(argument, command.number) || command.number < kMinMickeys || command.number > kMaxMickeys) {
          return fail("move needs a number of mickeys from " + std::to_string(kMinMickeys) + " to " +
                      std::to_string(kMaxMickeys));
        }
        break;
      case Kind::Key:
      case Kind::Down:
      case Kind::Up:
        // Only the name is stored. It is resolved again each time it is pressed or released.
        if (!ParseKeyName(argument)) return fail("unknown key name");
        command.argument = std::string(argument);
        break;
      case Kind::Type: {
        std::string cp437;
        // The text is stored as code page 437 bytes, one per character, so typing can schedule it
        // byte by byte.
        if (argument.empty() || !Utf8ToCp437(argument, cp437)) return fail("type needs text that code page 437 can show");
        command.argument = cp437;
        break;
      }
      case Kind::Press:
      case Kind::Release:
      case Kind::Click:
        // Left is button 0 and right is button 1, and the words must be lowercase.
        if (argument == "left") {
          command.number = 0;
        } else if (argument == "right") {
          command.number = 1;
        } else {
          return fail("the button is left or right");
        }
        break;
      case Kind::Snap:
      case Kind::Screen:
      case Kind::Text:
      case Kind::Dac:
        if (argument.empty()) return fail("a file name is needed");
        command.argument = std::string(argument);
        break;
      case Kind::Quit:
        if (!argument.empty()) return fail("quit takes no argument");
        break;
    }
    commands.push_back(std::move(command));
    if (end == text.size()) break;
  }
  return commands;
}

HeadlessHost::HeadlessHost(std::vector<ScriptCommand> script) : script_(std::move(script)) {}

// Before the first frame this runs the commands that are due at frame 0 once, so they come before
// the program's first poll. Later polls do nothing.
void HeadlessHost::Poll(pc::Pc& pc) {
  // Input arrives only at frame boundaries, except what the script says
  // before the first frame.
  if (!running_) {
    running_ = true;
    RunDue(pc);
  }
}

// The frame always comes first, so each script step starts at a frame boundary.
void HeadlessHost::WaitFrame(pc::Pc& pc) {
  running_ = true;
  pc.AdvanceFrame();
  RunDue(pc);
}

void HeadlessHost::Idle(pc::Pc& pc) { WaitFrame(pc); }

void HeadlessHost::RunDue(pc::Pc& pc) {
  const uint64_t now = pc.Frame();
  // Releases and typed characters scheduled earlier come first.
  for (size_t i = 0; i < pending_.size();) {
    // An erased entry is not stepped past, because the next entry has moved into index i.
    if (pending_[i].frame <= now) {
      const ScriptCommand command = pending_[i].command;
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
      Execute(pc, command);
    } else {
      ++i;
    }
  }
  // The script is read only while no condition wait is unmet, commands remain, and no wait or hold
  // reaches past this frame.
  while (ConditionWaitOver(pc, now) && next_ < script_.size() && resumeFrame_ <= now) {
    const ScriptCommand& command = script_[next_++];
    switch (command.kind) {
      case Kind::Wait:
        // "wait 5" at frame 100 holds the script until frame 105.
        resumeFrame_ = now + static_cast<uint64_t>(command.number);
        break;
      case Kind::WaitFor:
      case Kind::WaitChild:
        // The wait is checked on every later RunDue until it is met or its deadline passes.
        conditionWait_ = &command;
        conditionDeadline_ = now + static_cast<uint64_t>(command.number);
        break;
      case Kind::Key:
        PressKey(pc, command.argument);
        // A key at frame 10 goes down now, comes up at frame 12, and the script carries on at
        // frame 12.
        pending_.push_back({now + kKeyHoldFrames, ScriptCommand{Kind::Up, command.line, 0, command.argument}});
        resumeFrame_ = now + kKeyHoldFrames;
        break;
      case Kind::Click:
        pc.mouse.SetButton(command.number, true);
        pending_.push_back({now + kKeyHoldFrames, ScriptCommand{Kind::Release, command.line, command.number, {}}});
        resumeFrame_ = now + kKeyHoldFrames;
        break;
      case Kind::Type:
        // "ab" typed at frame 10: a goes down at 10 and up at 11, b goes down at 12 and up at 13,
        // and the script carries on at 14. A space is renamed "Space" because ParseKeyName refuses
        // " ".
        for (size_t k = 0; k < command.argument.size(); ++k) {
          const char c = command.argument[k];
          const std::string one = c == ' ' ? std::string("Space") : std::string(1, c);
          pending_.push_back({now + 2 * k, ScriptCommand{Kind::Down, command.line, 1, one}});
          pending_.push_back({now + 2 * k + 1, ScriptCommand{Kind::Up, command.line, 1, one}});
        }
        resumeFrame_ = now + 2 * command.argument.size();
        // The nested call carries out the down scheduled for this frame. Its script loop stops at
        // once because resumeFrame_ is now past this frame.
        RunDue(pc);  // the first character goes down now
        return;
      default:
        Execute(pc, command);
        break;
    }
  }
  // When the script has run out and nothing is left to release, the run
  // ends as if the window had been closed.
  if (next_ >= script_.size() && pending_.empty() && resumeFrame_ <= now && conditionWait_ == nullptr) pc.RequestQuit();
}

// Gives false only while the condition is unmet and the deadline has not come. At the deadline the
// miss is reported, `failed` is set and the script carries on. A "waitfor 50" started at frame 100
// and still unmet at frame 150 is reported then.
bool HeadlessHost::ConditionWaitOver(const pc::Pc& pc, uint64_t now) {
  if (conditionWait_ == nullptr) return true;
  const ScriptCommand& wait = *conditionWait_;
  // WaitChild is met once no child program is running.
  const bool met = wait.kind == Kind::WaitFor ? ScreenShows(pc, wait.argument) : !pc.ChildRunning();
  if (!met) {
    if (now < conditionDeadline_) return false;
    std::cerr << "script line " << wait.line << ": ";
    if (wait.kind == Kind::WaitFor) {
      std::cerr << "\"" << wait.argument << "\" not seen";
    } else {
      std::cerr << "the child program did not end";
    }
    std::cerr << " within " << wait.number << " frames\n";
    failed = true;
  }
  conditionWait_ = nullptr;
  return true;
}

// Each 80-column row is searched on its own, so text that runs from one row onto the next is not
// found.
bool HeadlessHost::ScreenShows(const pc::Pc& pc, std::string_view utf8) {
  for (const std::string& row : TextMemoryRows(pc.vga)) {
    if (row.find(utf8) != std::string::npos) return true;
  }
  return false;
}

void HeadlessHost::PressKey(pc::Pc& pc, const std::string& name) {
  const auto key = ParseKeyName(name);
  // The name is a typed character that ParseKeyName cannot name, so it goes in through
  // TypeCharacter. ReleaseKey then has nothing to release for it.
  if (!key) {  // a typed character outside the US layout
    pc.keyboard.TypeCharacter(static_cast<uint8_t>(name[0]));
    return;
  }
  for (const KeyCode& code : key->keys) pc.keyboard.Press(code);
}

void HeadlessHost::ReleaseKey(pc::Pc& pc, const std::string& name) {
  const auto key = ParseKeyName(name);
  if (!key) return;
  // Keys are released in reverse order, so for "A" the A key comes up before Shift.
  for (auto it = key->keys.rbegin(); it != key->keys.rend(); ++it) pc.keyboard.Release(*it);
}

bool HeadlessHost::WriteFile(const std::string& path, std::string_view bytes, int line) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::cerr << "script line " << line << ": cannot write " << path << "\n";
    failed = true;
    return false;
  }
  return true;
}

void HeadlessHost::Execute(pc::Pc& pc, const ScriptCommand& command) {
  switch (command.kind) {
    case Kind::Down:
      PressKey(pc, command.argument);
      break;
    case Kind::Up:
      ReleaseKey(pc, command.argument);
      break;
    case Kind::Move:
      // The motion goes on the driver's second axis; the first gets 0.
      pc.mouse.Move(0, command.number);
      break;
    case Kind::Press:
      pc.mouse.SetButton(command.number, true);
      break;
    case Kind::Release:
      pc.mouse.SetButton(command.number, false);
      break;
    case Kind::Snap: {
      pc::Frame frame;
      // The picture is rasterised from the adapter's state at the current frame.
      pc::Rasterise(pc.vga, pc.Frame(), frame);
      if (!pc::WritePng(command.argument, frame)) {
        std::cerr << "script line " << command.line << ": cannot write " << command.argument << "\n";
        failed = true;
      }
      break;
    }
    case Kind::Screen: {
      // 4000 bytes are 80 x 25 cells of a character and an attribute, read from offset 0 of text
      // memory.
      std::string bytes(4000, '\0');
      for (uint32_t i = 0; i < 4000; ++i) bytes[i] = static_cast<char>(pc.vga.TextByte(i));
      WriteFile(command.argument, bytes, command.line);
      break;
    }
    case Kind::Text: {
      std::string out;
      for (const std::string& row : TextMemoryRows(pc.vga)) out += row + '\n';
      WriteFile(command.argument, out, command.line);
      break;
    }
    case Kind::Dac: {
      const auto& rgb = pc.vga.dac.rgb;
      // The DAC's rgb table is written as raw bytes, in its own order.
      WriteFile(command.argument, std::string_view(reinterpret_cast<const char*>(rgb.data()), rgb.size()), command.line);
      break;
    }
    case Kind::Quit:
      pc.RequestQuit();
      break;
    default:
      break;
  }
}

}  // namespace host
