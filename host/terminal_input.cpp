#include "host/terminal_input.h"

#include <algorithm>
#include <array>

namespace host {

namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kPasteEnd = "\x1b[201~";
constexpr int kPasteStartCode = 200;
constexpr int kPasteEndCode = 201;
constexpr int kModifyOtherKeys = 27;  // xterm's CSI 27 ; mods ; code ~

// ---- keys by their codes ----

// The kitty protocol's private-use numbers for keys that type nothing.
struct NumberedKey {
  uint32_t number;
  TermKey key;
};
constexpr NumberedKey kKittyNumbers[] = {
    {27, TermKey::Escape},     {13, TermKey::Enter},        {9, TermKey::Tab},
    {127, TermKey::Backspace}, {8, TermKey::Backspace},
    {57358, TermKey::CapsLock}, {57359, TermKey::ScrollLock}, {57360, TermKey::NumLock},
    {57361, TermKey::PrintScreen}, {57362, TermKey::Pause}, {57363, TermKey::Menu},
    {57399, TermKey::Keypad0}, {57400, TermKey::Keypad1}, {57401, TermKey::Keypad2}, {57402, TermKey::Keypad3},
    {57403, TermKey::Keypad4}, {57404, TermKey::Keypad5}, {57405, TermKey::Keypad6}, {57406, TermKey::Keypad7},
    {57407, TermKey::Keypad8}, {57408, TermKey::Keypad9}, {57409, TermKey::KeypadDecimal},
    {57410, TermKey::KeypadDivide}, {57411, TermKey::KeypadMultiply}, {57412, TermKey::KeypadSubtract},
    {57413, TermKey::KeypadAdd}, {57414, TermKey::KeypadEnter},
    // The keypad's keys with NumLock off are the same keys.
    {57417, TermKey::Keypad4}, {57418, TermKey::Keypad6}, {57419, TermKey::Keypad8}, {57420, TermKey::Keypad2},
    {57421, TermKey::Keypad9}, {57422, TermKey::Keypad3}, {57423, TermKey::Keypad7}, {57424, TermKey::Keypad1},
    {57425, TermKey::Keypad0}, {57426, TermKey::KeypadDecimal}, {57427, TermKey::Keypad5},
    {57441, TermKey::LeftShift}, {57442, TermKey::LeftCtrl}, {57443, TermKey::LeftAlt},
    {57444, TermKey::LeftSuper}, {57447, TermKey::RightShift}, {57448, TermKey::RightCtrl},
    {57449, TermKey::RightAlt}, {57450, TermKey::RightSuper},
    {57453, TermKey::RightAlt},  // ISO level 3 shift: AltGr
};

// CSI number ~
struct TildeKey {
  int number;
  TermKey key;
};
constexpr TildeKey kTildeKeys[] = {
    {1, TermKey::Home},  {2, TermKey::Insert}, {3, TermKey::Delete}, {4, TermKey::End},
    {5, TermKey::PageUp}, {6, TermKey::PageDown}, {7, TermKey::Home}, {8, TermKey::End},
    {11, TermKey::F1},   {12, TermKey::F2},    {13, TermKey::F3},    {14, TermKey::F4},
    {15, TermKey::F5},   {17, TermKey::F6},    {18, TermKey::F7},    {19, TermKey::F8},
    {20, TermKey::F9},   {21, TermKey::F10},   {23, TermKey::F11},   {24, TermKey::F12},
    {57427, TermKey::Keypad5},
};

// The final byte of CSI 1 ; mods X and of SS3 X.
TermKey LetterKey(char final) {
  switch (final) {
    case 'A': return TermKey::Up;
    case 'B': return TermKey::Down;
    case 'C': return TermKey::Right;
    case 'D': return TermKey::Left;
    case 'H': return TermKey::Home;
    case 'F': return TermKey::End;
    case 'E': return TermKey::Keypad5;
    case 'P': return TermKey::F1;
    case 'Q': return TermKey::F2;
    case 'R': return TermKey::F3;
    case 'S': return TermKey::F4;
    default: return TermKey::None;
  }
}

// SS3 sequences of the keypad in application mode.
TermKey KeypadKey(char final) {
  if (final >= 'p' && final <= 'y') return static_cast<TermKey>(static_cast<int>(TermKey::Keypad0) + (final - 'p'));
  switch (final) {
    case 'M': return TermKey::KeypadEnter;
    case 'j': return TermKey::KeypadMultiply;
    case 'k': return TermKey::KeypadAdd;
    case 'm': return TermKey::KeypadSubtract;
    case 'n': return TermKey::KeypadDecimal;
    case 'o': return TermKey::KeypadDivide;
    default: return TermKey::None;
  }
}

// A CSI sequence's parameters: fields split at ';', sub-fields at ':'.
struct Parameters {
  char marker = 0;  // '<', '=', '>' or '?' before the numbers, or none
  std::vector<std::vector<int>> fields;
  // Field i, sub-field k, or `otherwise` when absent or empty.
  int At(size_t i, size_t k = 0, int otherwise = 0) const {
    if (i >= fields.size() || k >= fields[i].size() || fields[i][k] < 0) return otherwise;
    return fields[i][k];
  }
};

Parameters ParseParameters(std::string_view text) {
  Parameters p;
  if (!text.empty() && (text[0] == '<' || text[0] == '=' || text[0] == '>' || text[0] == '?')) {
    p.marker = text[0];
    text.remove_prefix(1);
  }
  p.fields.emplace_back(1, -1);
  for (char c : text) {
    if (c == ';') {
      p.fields.emplace_back(1, -1);
    } else if (c == ':') {
      p.fields.back().push_back(-1);
    } else if (c >= '0' && c <= '9') {
      int& v = p.fields.back().back();
      v = std::min(v < 0 ? 0 : v, 100000000) * 10 + (c - '0');
    }
  }
  return p;
}

std::vector<int> Numbers(const Parameters& p) {
  std::vector<int> numbers;
  for (size_t i = 0; i < p.fields.size(); ++i) numbers.push_back(p.At(i));
  return numbers;
}

// The modifiers field (1 + bits) and its event sub-field.
void ApplyModifiers(const Parameters& p, size_t field, KeyEvent& key) {
  const int value = p.At(field, 0, 1);
  key.modifiers = static_cast<uint8_t>((value - 1) & (modifier::kShift | modifier::kAlt | modifier::kCtrl));
  switch (p.At(field, 1, 1)) {
    case 2: key.action = KeyEvent::Action::Repeat; break;
    case 3: key.action = KeyEvent::Action::Release; break;
    default: key.action = KeyEvent::Action::Press; break;
  }
}

InputEvent KeyOf(TermKey named, uint8_t modifiers = 0) {
  InputEvent e;
  e.kind = InputEvent::Kind::Key;
  e.key.key = named;
  e.key.modifiers = modifiers;
  return e;
}

InputEvent ReplyOf(TerminalReply::Kind kind, std::vector<int> numbers, std::string text = {}) {
  InputEvent e;
  e.kind = InputEvent::Kind::Reply;
  e.reply.kind = kind;
  e.reply.numbers = std::move(numbers);
  e.reply.text = std::move(text);
  return e;
}

// A key of the kitty protocol's CSI number ... u (and of xterm's
// modifyOtherKeys): a named key, or a text key by its code point.
void NumberedKeyEvent(uint32_t number, KeyEvent& key) {
  for (const NumberedKey& k : kKittyNumbers) {
    if (k.number == number) {
      key.key = k.key;
      return;
    }
  }
  // Another private-use key (F13, media keys) is none the PC has; a number
  // past the last code point is none at all.
  if ((number >= 0xE000 && number <= 0xF8FF) || number > 0x10FFFF) return;
  key.key = TermKey::None;
  key.base = number;
}

// The length of the UTF-8 sequence a lead byte starts (0: not a lead byte).
size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

}  // namespace

void InputDecoder::Feed(std::string_view bytes, std::vector<InputEvent>& out) {
  pending_.append(bytes.data(), bytes.size());
  size_t start = 0;
  while (start < pending_.size()) {
    if (pasting_) {
      pending_.erase(0, start);
      start = 0;
      FeedPaste(out);
      if (pasting_) return;
      continue;
    }
    size_t used = 0;
    InputEvent event;
    const Step step = Decode(std::string_view(pending_).substr(start), used, event);
    if (step == Step::NeedMore) break;
    start += std::max<size_t>(used, 1);
    if (step == Step::Event) {
      if (event.kind == InputEvent::Kind::Paste) {
        pasting_ = true;
        paste_.clear();
        continue;
      }
      out.push_back(std::move(event));
    }
  }
  pending_.erase(0, start);
  // An unfinished sequence that keeps growing is not one the decoder knows.
  if (!pasting_ && pending_.size() > kMaxStringBytes) pending_.clear();
}

void InputDecoder::TakePasted(size_t length) {
  paste_.append(pending_, 0, std::min(length, kMaxPasteBytes - std::min(kMaxPasteBytes, paste_.size())));
  pending_.erase(0, length);
}

void InputDecoder::EndPaste(std::vector<InputEvent>& out) {
  pasting_ = false;
  InputEvent event;
  event.kind = InputEvent::Kind::Paste;
  event.paste = std::move(paste_);
  paste_.clear();
  out.push_back(std::move(event));
}

void InputDecoder::FeedPaste(std::vector<InputEvent>& out) {
  const size_t end = pending_.find(kPasteEnd);
  if (end == std::string::npos) {
    // Without the end marker, all but what could be its beginning is text.
    TakePasted(pending_.size() - std::min(pending_.size(), kPasteEnd.size() - 1));
    return;
  }
  TakePasted(end);
  pending_.erase(0, kPasteEnd.size());
  EndPaste(out);
}

void InputDecoder::Flush(std::vector<InputEvent>& out) {
  if (pasting_) {
    TakePasted(pending_.size());
    EndPaste(out);
    return;
  }
  if (pending_.empty()) return;
  if (pending_ == std::string(1, kEsc)) {
    out.push_back(KeyOf(TermKey::Escape));
  } else if (pending_.size() == 2 && pending_[0] == kEsc && (pending_[1] == '[' || pending_[1] == 'O')) {
    // Alt with '[' or 'O', which start sequences.
    InputEvent event = KeyOf(TermKey::None, modifier::kAlt);
    event.key.text = static_cast<char32_t>(pending_[1]);
    out.push_back(event);
  }
  pending_.clear();
}

InputDecoder::Step InputDecoder::Decode(std::string_view in, size_t& used, InputEvent& event) {
  const auto c = static_cast<unsigned char>(in[0]);
  used = 1;
  if (c == kEsc) {
    if (in.size() < 2) return Step::NeedMore;
    const char next = in[1];
    if (next == '[') {
      const Step step = DecodeCsi(in.substr(2), used, event);
      used += 2;
      return step;
    }
    if (next == 'O') {
      if (in.size() < 3) return Step::NeedMore;
      used = 3;
      TermKey key = LetterKey(in[2]);
      if (key == TermKey::None) key = KeypadKey(in[2]);
      if (key == TermKey::None) return Step::Nothing;
      event = KeyOf(key);
      return Step::Event;
    }
    if (next == '_' || next == ']' || next == 'P') {
      // A string: APC (the graphics protocol's answers), OSC or DCS, ended
      // by ST (ESC \) or, for OSC, BEL.
      for (size_t i = 2; i < in.size(); ++i) {
        const bool bel = in[i] == '\x07';
        const bool st = in[i] == kEsc && i + 1 < in.size() && in[i + 1] == '\\';
        if (!bel && !st) {
          if (in[i] == kEsc && i + 1 == in.size()) return Step::NeedMore;
          continue;
        }
        used = i + (st ? 2 : 1);
        if (next == '_' && in.size() > 2 && in[2] == 'G') {
          event = ReplyOf(TerminalReply::Kind::Graphics, {}, std::string(in.substr(3, i - 3)));
          return Step::Event;
        }
        return Step::Nothing;
      }
      if (in.size() > kMaxStringBytes) {
        used = in.size();
        return Step::Nothing;
      }
      return Step::NeedMore;
    }
    if (next == kEsc) {
      // ESC ESC: the first is the Esc key; what follows is decoded afresh.
      event = KeyOf(TermKey::Escape);
      return Step::Event;
    }
    // ESC and a key: that key with Alt.
    size_t inner = 0;
    InputEvent plain;
    const Step step = Decode(in.substr(1), inner, plain);
    if (step == Step::NeedMore) return step;
    used = 1 + inner;
    if (step != Step::Event || plain.kind != InputEvent::Kind::Key) return Step::Nothing;
    event = plain;
    event.key.modifiers |= modifier::kAlt;
    return Step::Event;
  }
  if (c == '\r') {
    event = KeyOf(TermKey::Enter);
    return Step::Event;
  }
  if (c == '\t') {
    event = KeyOf(TermKey::Tab);
    return Step::Event;
  }
  if (c == 0x7F || c == 0x08) {
    // Terminals send DEL for Backspace; some send BS.
    event = KeyOf(TermKey::Backspace);
    return Step::Event;
  }
  if (c < 0x20) {
    // Ctrl and a key: the control code of a letter, or of the few
    // punctuation keys that have one.
    static constexpr char kControlKeys[] = " abcdefghijklmnopqrstuvwxyz[\\]6-";
    event = KeyOf(TermKey::None, modifier::kCtrl);
    event.key.base = static_cast<char32_t>(kControlKeys[c]);
    return Step::Event;
  }
  const size_t length = Utf8Length(c);
  if (length == 0) return Step::Nothing;
  if (in.size() < length) return Step::NeedMore;
  char32_t cp = length == 1 ? c : (c & (0x7F >> length));
  for (size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(in[k]);
    if ((b & 0xC0) != 0x80) return Step::Nothing;  // broken: the lead byte is dropped
    cp = (cp << 6) | (b & 0x3F);
  }
  used = length;
  event = KeyOf(TermKey::None);
  event.key.text = cp;
  return Step::Event;
}

InputDecoder::Step InputDecoder::DecodeCsi(std::string_view in, size_t& used, InputEvent& event) {
  // The linux console's F1-F5: ESC [ [ A to E.
  if (!in.empty() && in[0] == '[') {
    if (in.size() < 2) return Step::NeedMore;
    used = 2;
    if (in[1] < 'A' || in[1] > 'E') return Step::Nothing;
    event = KeyOf(static_cast<TermKey>(static_cast<int>(TermKey::F1) + (in[1] - 'A')));
    return Step::Event;
  }
  size_t i = 0;
  while (i < in.size() && static_cast<unsigned char>(in[i]) >= 0x20 && static_cast<unsigned char>(in[i]) <= 0x3F) ++i;
  if (i == in.size()) {
    if (i > kMaxSequenceBytes) {
      used = i;
      return Step::Nothing;
    }
    return Step::NeedMore;
  }
  const char final = in[i];
  used = i + 1;
  if (static_cast<unsigned char>(final) < 0x40 || static_cast<unsigned char>(final) > 0x7E) {
    used = i;  // not a sequence after all: the byte is decoded on its own
    return Step::Nothing;
  }
  const Parameters p = ParseParameters(in.substr(0, i));

  if (p.marker == '<' && (final == 'M' || final == 'm')) {
    // SGR mouse: button code ; column ; row, 'm' for a release.
    const int code = p.At(0);
    event.kind = InputEvent::Kind::Mouse;
    // Bounded, so that no report, however bogus, overflows the motion
    // worked out from it.
    constexpr int kMaxCell = 65535;
    event.mouse.column = std::clamp(p.At(1, 0, 1) - 1, 0, kMaxCell);
    event.mouse.row = std::clamp(p.At(2, 0, 1) - 1, 0, kMaxCell);
    if ((code & 64) != 0) {
      if ((code & 3) > 1) return Step::Nothing;  // sideways wheel
      event.mouse.kind = (code & 3) == 0 ? MouseEvent::Kind::WheelUp : MouseEvent::Kind::WheelDown;
    } else if ((code & 32) != 0) {
      event.mouse.kind = MouseEvent::Kind::Motion;
    } else {
      event.mouse.kind = final == 'm' ? MouseEvent::Kind::Release : MouseEvent::Kind::Press;
      event.mouse.button = code & 3;
      if (event.mouse.button == 3) return Step::Nothing;
    }
    return Step::Event;
  }
  if (p.marker == '?') {
    if (final == 'c') event = ReplyOf(TerminalReply::Kind::DeviceAttributes, Numbers(p));
    else if (final == 'u') event = ReplyOf(TerminalReply::Kind::KeyboardFlags, Numbers(p));
    else if (final == 'S') event = ReplyOf(TerminalReply::Kind::GraphicsAttribute, Numbers(p));
    else return Step::Nothing;
    return Step::Event;
  }
  if (p.marker != 0) return Step::Nothing;

  switch (final) {
    case 'u': {
      event = KeyOf(TermKey::None);
      NumberedKeyEvent(static_cast<uint32_t>(p.At(0)), event.key);
      // The base layout key, when the terminal reports it, names the
      // physical key whatever the layout.
      if (event.key.key == TermKey::None && p.At(0, 2) > 0) event.key.base = static_cast<char32_t>(p.At(0, 2));
      ApplyModifiers(p, 1, event.key);
      if (p.At(2) > 0) event.key.text = static_cast<char32_t>(p.At(2));
      if (event.key.key == TermKey::None && event.key.base == 0) return Step::Nothing;
      return Step::Event;
    }
    case '~': {
      const int number = p.At(0);
      if (number == kPasteStartCode) {
        event.kind = InputEvent::Kind::Paste;
        return Step::Event;
      }
      if (number == kPasteEndCode) return Step::Nothing;  // an end without a start
      if (number == kModifyOtherKeys) {
        event = KeyOf(TermKey::None);
        NumberedKeyEvent(static_cast<uint32_t>(p.At(2)), event.key);
        ApplyModifiers(p, 1, event.key);
        return event.key.key == TermKey::None && event.key.base == 0 ? Step::Nothing : Step::Event;
      }
      for (const TildeKey& k : kTildeKeys) {
        if (k.number == number) {
          event = KeyOf(k.key);
          ApplyModifiers(p, 1, event.key);
          return Step::Event;
        }
      }
      return Step::Nothing;
    }
    case 'Z':
      event = KeyOf(TermKey::Tab, modifier::kShift);
      return Step::Event;
    case 'I':
      event.kind = InputEvent::Kind::FocusIn;
      return Step::Event;
    case 'O':
      event.kind = InputEvent::Kind::FocusOut;
      return Step::Event;
    case 't': {
      const int what = p.At(0);
      if (what == 6) event = ReplyOf(TerminalReply::Kind::CellSize, {p.At(1), p.At(2)});
      else if (what == 4) event = ReplyOf(TerminalReply::Kind::TextAreaPixels, {p.At(1), p.At(2)});
      else return Step::Nothing;
      return Step::Event;
    }
    case 'M':
      if (i == 0) {
        // The old X10 mouse report: three bytes follow. Only the SGR form
        // is asked for; this one is read past.
        if (in.size() < 4) return Step::NeedMore;
        used = 4;
        return Step::Nothing;
      }
      return Step::Nothing;
    default: {
      const TermKey key = LetterKey(final);
      if (key == TermKey::None) return Step::Nothing;
      event = KeyOf(key);
      ApplyModifiers(p, 1, event.key);
      return Step::Event;
    }
  }
}

}  // namespace host
