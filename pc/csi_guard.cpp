/*
 * Follows the escape-sequence state of a byte stream that arrives in pieces, and copies every byte
 * to the output except the CSI parameter separators past the per-sequence limit. The state lives
 * in the object, so a sequence split across two Filter calls is still counted as one. The
 * separator count is reset only when ESC [ opens a new CSI.
 */
#include "pc/csi_guard.h"

namespace pc {

namespace {
constexpr uint8_t kNul = 0x00, kBel = 0x07, kCan = 0x18, kSub = 0x1A, kEsc = 0x1B, kDel = 0x7F;
constexpr uint8_t kCsiIntroducer = '[', kOscIntroducer = ']', kDcsIntroducer = 'P', kStringTerminator = '\\';

bool IsIntermediate(uint8_t c) { return c >= 0x20 && c <= 0x2F; }
bool IsLeader(uint8_t c) { return c >= 0x3C && c <= 0x3F; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsSeparator(uint8_t c) { return c == ';' || c == ':'; }
}  // namespace

void CsiGuard::Filter(std::string_view bytes, std::string& out) {
  out.reserve(out.size() + bytes.size());
  for (const char byte : bytes) {
    const auto c = static_cast<uint8_t>(byte);
    bool keep = true;
    // Bytes the parser takes the same way in every state. Other C0
    // controls are carried out inside a sequence without ending it.
    if (c == kNul || c == kDel) {
    } else if (c == kCan || c == kSub) {
      state_ = State::kNormal;
    } else if (c == kEsc) {
      // Inside an OSC or DCS string, ESC may begin the ESC backslash terminator. Anywhere else it
      // starts a fresh escape and abandons any CSI in progress.
      state_ = state_ == State::kString ? State::kEscapeInString : State::kEscape;
    } else if (c < 0x20 && !(c == kBel && state_ == State::kString)) {
    } else {
      switch (state_) {
        case State::kNormal:
          break;
        case State::kEscapeInString:
          if (c == kStringTerminator) {
            state_ = State::kNormal;
            break;
          }
          // Any byte but a backslash after ESC in a string is handled as the start of a new
          // escape, so ESC [ there opens a CSI.
          state_ = State::kEscape;
          [[fallthrough]];
        case State::kEscape:
          if (c == kCsiIntroducer) {
            state_ = State::kCsiLeader;
            separators_ = 0;
          } else if (c == kOscIntroducer || c == kDcsIntroducer) {
            state_ = State::kString;
          } else if (!IsIntermediate(c) && c >= 0x30 && c < 0x7F) {
            state_ = State::kNormal;
          }
          // An intermediate, or a byte the parser does not take, keeps the escape.
          break;
        case State::kCsiLeader:
          if (IsLeader(c)) break;
          state_ = State::kCsiParameters;
          [[fallthrough]];
        case State::kCsiParameters:
          if (IsDigit(c)) break;
          if (IsSeparator(c)) {
            // For example, ESC [ followed by 20 ";" keeps the first 15 and drops the other 5.
            keep = separators_ < kMaxSeparators;
            if (keep) ++separators_;
            break;
          }
          state_ = IsIntermediate(c) ? State::kCsiIntermediate : State::kNormal;
          break;
        case State::kCsiIntermediate:
          if (!IsIntermediate(c)) state_ = State::kNormal;  // the final byte, or an invalid one
          break;
        case State::kString:
          if (c == kBel) state_ = State::kNormal;
          break;
      }
    }
    if (keep) out += byte;
  }
}

}  // namespace pc
