// Decoding what a terminal sends: keys in the legacy encodings and the
// kitty protocol, mouse reports, pastes, focus and the answers to queries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal_input.h"

namespace {

using host::InputEvent;
using host::TermKey;

// Renders an event as a string so sequences of events compare with EXPECT_EQ. Only non-zero fields
// are printed, in the order base, text, mods, action, and the helpers below must match that order.
std::string Describe(const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Kind::Key: {
      std::string s = "key " + std::to_string(static_cast<int>(e.key.key));
      if (e.key.base != 0) s += " base " + std::to_string(e.key.base);
      if (e.key.text != 0) s += " text " + std::to_string(e.key.text);
      if (e.key.modifiers != 0) s += " mods " + std::to_string(e.key.modifiers);
      if (e.key.action == host::KeyEvent::Action::Repeat) s += " repeat";
      if (e.key.action == host::KeyEvent::Action::Release) s += " release";
      return s;
    }
    case InputEvent::Kind::Mouse:
      return "mouse " + std::to_string(static_cast<int>(e.mouse.kind)) + " button " + std::to_string(e.mouse.button) +
             " at " + std::to_string(e.mouse.column) + "," + std::to_string(e.mouse.row);
    case InputEvent::Kind::Paste:
      return "paste " + e.paste;
    case InputEvent::Kind::FocusIn:
      return "focus in";
    case InputEvent::Kind::FocusOut:
      return "focus out";
    case InputEvent::Kind::Reply: {
      std::string s = "reply " + std::to_string(static_cast<int>(e.reply.kind));
      for (int n : e.reply.numbers) s += " " + std::to_string(n);
      if (!e.reply.text.empty()) s += " " + e.reply.text;
      return s;
    }
  }
  return "?";
}

// The action suffix is appended as given, so callers pass it with its leading space, such as "
// release".
std::string Key(TermKey key, int modifiers = 0, const char* action = "") {
  std::string s = "key " + std::to_string(static_cast<int>(key));
  if (modifiers != 0) s += " mods " + std::to_string(modifiers);
  return s + action;
}

// Typed text is expected with key number 0 and the code point in decimal, so 'a' reads "key 0 text
// 97".
std::string Text(char32_t text, int modifiers = 0) {
  std::string s = "key 0 text " + std::to_string(text);
  if (modifiers != 0) s += " mods " + std::to_string(modifiers);
  return s;
}

std::string Base(char32_t base, int modifiers = 0) {
  std::string s = "key 0 base " + std::to_string(base);
  if (modifiers != 0) s += " mods " + std::to_string(modifiers);
  return s;
}

// Each call uses a fresh decoder. The final Flush emits whatever is still held, so a lone ESC,
// which could begin a sequence, comes out as the Escape key.
std::vector<std::string> Decode(std::string_view bytes, bool flush = true) {
  host::InputDecoder decoder;
  std::vector<InputEvent> events;
  decoder.Feed(bytes, events);
  if (flush) decoder.Flush(events);
  std::vector<std::string> out;
  for (const InputEvent& e : events) out.push_back(Describe(e));
  return out;
}

constexpr int kShift = host::modifier::kShift, kAlt = host::modifier::kAlt, kCtrl = host::modifier::kCtrl;

TEST(InputDecoder, LegacyKeys) {
  // Notable cases: ESC before a character adds Alt, so ESC 0x03 is Ctrl+Alt+c, and ESC [ alone
  // reads as Alt+[. Also covered are the CSI and SS3 spellings of one key and two spellings each
  // for F3 and F12.
  struct Case {
    const char* bytes;
    std::vector<std::string> events;
  } cases[] = {
      {"a", {Text('a')}},
      {"A!", {Text('A'), Text('!')}},
      {"\xc3\xa9", {Text(0xE9)}},
      {"\r\t\x7f\x08", {Key(TermKey::Enter), Key(TermKey::Tab), Key(TermKey::Backspace), Key(TermKey::Backspace)}},
      {"\x1b", {Key(TermKey::Escape)}},
      {"\x1bx", {Text('x', kAlt)}},
      {"\x1b\x03", {Base('c', kAlt | kCtrl)}},
      {"\x1b\x1b", {Key(TermKey::Escape), Key(TermKey::Escape)}},
      {"\x1b[", {Text('[', kAlt)}},
      {"\x1b[A\x1b[B\x1bOC\x1bOD", {Key(TermKey::Up), Key(TermKey::Down), Key(TermKey::Right), Key(TermKey::Left)}},
      {"\x1b[1;5B", {Key(TermKey::Down, kCtrl)}},
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~", {Key(TermKey::Home), Key(TermKey::End), Key(TermKey::Home), Key(TermKey::End)}},
      {"\x1b[5~\x1b[6~\x1b[2~\x1b[3;2~",
       {Key(TermKey::PageUp), Key(TermKey::PageDown), Key(TermKey::Insert), Key(TermKey::Delete, kShift)}},
      {"\x1bOP\x1b[13~\x1b[1;2R\x1b[24~\x1b[24;2~",
       {Key(TermKey::F1), Key(TermKey::F3), Key(TermKey::F3, kShift), Key(TermKey::F12), Key(TermKey::F12, kShift)}},
      {"\x1b[[A\x1b[[E", {Key(TermKey::F1), Key(TermKey::F5)}},
      {"\x1b[Z", {Key(TermKey::Tab, kShift)}},
      {"\x1bOk\x1bOm\x1bOM\x1bOp", {Key(TermKey::KeypadAdd), Key(TermKey::KeypadSubtract), Key(TermKey::KeypadEnter),
                                    Key(TermKey::Keypad0)}},
      {"\x1b[27;5;99~", {Base('c', kCtrl)}},
      {"\x1b\x1b[A", {Key(TermKey::Escape), Key(TermKey::Up)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(Decode(c.bytes), c.events);
  }
  // A string_view with an explicit length keeps the NUL byte, which reads as Ctrl+space.
  EXPECT_EQ(Decode(std::string_view("\x03\x1a\x00", 3)), (std::vector<std::string>{Base('c', kCtrl), Base('z', kCtrl),
                                                                                    Base(' ', kCtrl)}));
}

// The kitty keyboard protocol with event types, alternate keys and text.
TEST(InputDecoder, KittyKeys) {
  // Event 2 is a repeat and 3 a release, and the modifier parameter is one more than the mask, so
  // ;2 prints as mods 1. The base layout key names the physical key, so Cyrillic es with base 99
  // reads as c. Keys the PC lacks, and text without a key, produce nothing.
  struct Case {
    const char* bytes;
    std::vector<std::string> events;
  } cases[] = {
      {"\x1b[97u", {Base('a')}},
      {"\x1b[97;1:3u", {Base('a') + " release"}},
      {"\x1b[97;1:2u", {Base('a') + " repeat"}},
      {"\x1b[97:65;2;65u", {"key 0 base 97 text 65 mods 1"}},
      {"\x1b[1089::99;5u", {Base('c', kCtrl)}},  // Cyrillic es: the c key
      {"\x1b[27u\x1b[13u\x1b[57441u\x1b[57442;5:3u",
       {Key(TermKey::Escape), Key(TermKey::Enter), Key(TermKey::LeftShift), Key(TermKey::LeftCtrl, kCtrl, " release")}},
      {"\x1b[1;1:3B\x1b[5;1:2~\x1b[57413u\x1b[57362u",
       {Key(TermKey::Down, 0, " release"), Key(TermKey::PageUp, 0, " repeat"), Key(TermKey::KeypadAdd),
        Key(TermKey::Pause)}},
      {"\x1b[57376u\x1b[57428u", {}},  // F13, media keys: none the PC has
      {"\x1b[0;;229u", {}},            // text without a key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(Decode(c.bytes), c.events);
  }
}

// SGR reports, CSI < button;column;row with M for press and m for release, come out 0-based.
// Adding 32 to the button means motion, 64 and 65 are the wheel, and 66 gives nothing; a huge
// column clamps to 65535. OSC and DCS answers are skipped, and the text after them still decodes.
TEST(InputDecoder, MouseFocusAndReplies) {
  struct Case {
    const char* bytes;
    std::vector<std::string> events;
  } cases[] = {
      {"\x1b[<0;10;5M\x1b[<0;10;5m", {"mouse 0 button 0 at 9,4", "mouse 1 button 0 at 9,4"}},
      {"\x1b[<2;1;1M", {"mouse 0 button 2 at 0,0"}},
      {"\x1b[<35;80;25M\x1b[<32;3;3M", {"mouse 2 button 0 at 79,24", "mouse 2 button 0 at 2,2"}},
      {"\x1b[<64;5;5M\x1b[<65;5;5M\x1b[<66;5;5M", {"mouse 3 button 0 at 4,4", "mouse 4 button 0 at 4,4"}},
      {"\x1b[<35;999999999;1M", {"mouse 2 button 0 at 65535,0"}},
      {"\x1b[I\x1b[O", {"focus in", "focus out"}},
      {"\x1b[?62;4;22c", {"reply 0 62 4 22"}},
      {"\x1b[?31u", {"reply 1 31"}},
      {"\x1b_Gi=31;OK\x1b\\", {"reply 2 i=31;OK"}},
      {"\x1b[6;20;10t\x1b[4;500;800t", {"reply 3 20 10", "reply 4 500 800"}},
      {"\x1b[?1;0;256S", {"reply 5 1 0 256"}},
      {"\x1b]11;rgb:0000/0000/0000\x07x", {Text('x')}},  // an OSC answer is read past
      {"\x1bP1$r0m\x1b\\y", {Text('y')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(Decode(c.bytes), c.events);
  }
}

// Sequences split anywhere come out the same as whole.
TEST(InputDecoder, SplitSequences) {
  // Seven events: Ctrl+Down, a graphics reply, a mouse press, a two-byte UTF-8 é, F1, a paste and
  // device attributes.
  const std::string all = "\x1b[1;5B\x1b_Gi=31;OK\x1b\\\x1b[<0;10;5M\xc3\xa9\x1bOP\x1b[200~hi\x1b[201~\x1b[?1;2c";
  const std::vector<std::string> whole = Decode(all);
  ASSERT_EQ(whole.size(), 7u);
  // Cuts fall inside every sequence, including between UTF-8 bytes and inside paste markers. No
  // Flush follows, so each event must complete from the bytes alone.
  for (size_t cut = 1; cut < all.size(); ++cut) {
    host::InputDecoder decoder;
    std::vector<InputEvent> events;
    decoder.Feed(std::string_view(all).substr(0, cut), events);
    decoder.Feed(std::string_view(all).substr(cut), events);
    std::vector<std::string> out;
    for (const InputEvent& e : events) out.push_back(Describe(e));
    EXPECT_EQ(out, whole) << "cut at " << cut;
  }
}

TEST(InputDecoder, Pastes) {
  // Inside a bracketed paste, escape sequences and CR LF stay text until the 201~ marker.
  EXPECT_EQ(Decode("\x1b[200~a\x1b[Ab\r\n\x1b[201~x"), (std::vector<std::string>{"paste a\x1b[Ab\r\n", Text('x')}));
  // A paste whose end never comes ends when the terminal goes quiet.
  host::InputDecoder decoder;
  std::vector<InputEvent> events;
  // The trailing ESC [ 20 could still become the end marker, so everything is held for at least
  // 500 ms, and Flush then emits it as the paste.
  decoder.Feed("\x1b[200~abc\x1b[20", events);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(decoder.Waiting());
  EXPECT_GE(decoder.FlushDelayMs(), 500);
  decoder.Flush(events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].paste, "abc\x1b[20");
  // A paste keeps its first kMaxPasteBytes.
  const std::string huge(100000, 'p');
  events.clear();
  decoder.Feed("\x1b[200~", events);
  // Fed in 1000-byte pieces, the paste is cut to kMaxPasteBytes, yet its end marker is still found
  // and the q after it decodes.
  for (size_t i = 0; i < huge.size(); i += 1000) decoder.Feed(std::string_view(huge).substr(i, 1000), events);
  decoder.Feed("\x1b[201~q", events);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].paste.size(), host::InputDecoder::kMaxPasteBytes);
  EXPECT_EQ(Describe(events[1]), Text('q'));
}

// Garbage never stops the decoder or makes it hold on to bytes.
TEST(InputDecoder, BadInput) {
  // 0xFF is no UTF-8 lead byte and 0xC3 lacks its continuation, so both are dropped while '('
  // survives. An oversized number drops its sequence, as does an end-of-paste marker with no paste
  // open.
  EXPECT_EQ(Decode("\xff\xc3(z"), (std::vector<std::string>{Text('('), Text('z')}));
  EXPECT_EQ(Decode("\x1b[999999999999999999;5u\x1b[201~k"), (std::vector<std::string>{Text('k')}));
  host::InputDecoder decoder;
  std::vector<InputEvent> events;
  // A CSI of 5000 digits ended by A leaves nothing held.
  decoder.Feed("\x1b[" + std::string(5000, '1'), events);
  decoder.Feed("A", events);
  EXPECT_FALSE(decoder.Waiting());
  decoder.Feed("\x1b_G" + std::string(10000, 'x'), events);
  EXPECT_FALSE(decoder.Waiting()) << "an endless string is dropped";
  decoder.Feed("m", events);
  // The 10000-byte APC string with no terminator is dropped rather than held, so the m after it
  // decodes as text and is the last event.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(Describe(events.back()), Text('m'));
}

}  // namespace
