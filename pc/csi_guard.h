// A guard in front of libvterm's parser. libvterm (0.1 to 0.3) keeps a
// control sequence's parameters in 16 slots and counts the separators
// without a bound: a child that writes "ESC [" and 17 or more ";" makes it
// write past them, which corrupts its memory and crashes the program. The
// guard follows the parser's states over the child's output and drops the
// separators past the 15th of a sequence, so the parameters that are left
// fill the slots and no more. Nothing else is changed: a real program never
// sends that many, and text outside control sequences passes untouched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

class CsiGuard {
 public:
  // The most separators (";" or ":") one sequence keeps: 16 parameters.
  static constexpr int kMaxSeparators = 15;

  // Appends `bytes` to `out` without the separators that would overflow.
  // The state carries over between calls, as the parser's does.
  void Filter(std::string_view bytes, std::string& out);

 private:
  // The parser's states, as far as they matter for where a control
  // sequence's parameters are.
  enum class State : uint8_t {
    kNormal,
    kEscape,          // after ESC
    kCsiLeader,       // after ESC [: private markers < = > ?
    kCsiParameters,   // digits and separators
    kCsiIntermediate, // bytes 20h-2Fh before the final byte
    kString,          // OSC or DCS text, ended by BEL or ESC backslash
    kEscapeInString,
  };
  State state_ = State::kNormal;
  int separators_ = 0;
};

}  // namespace pc
