#include "ansi/line_ends.h"

#include <algorithm>
#include <cstring>

#include "ansi/parser.h"

namespace ansi {

bool LineEndScan::Feed(std::span<const uint8_t> bytes) {
  if (decided_) return true;
  if (bytes.empty()) return false;
  const size_t room = kLineEndLookAhead - seen_;
  const bool lookAheadEnds = bytes.size() >= room;
  if (lookAheadEnds) bytes = bytes.first(room);
  seen_ += bytes.size();
  // memchr runs far faster than a loop over the bytes, and most files are
  // decided by a CR in their first line.
  const auto* begin = bytes.data();
  const auto* textEnd = static_cast<const uint8_t*>(std::memchr(begin, kEndOfText, bytes.size()));
  const size_t text = textEnd != nullptr ? static_cast<size_t>(textEnd - begin) : bytes.size();
  if (std::memchr(begin, ansibyte::kCarriageReturn, text) != nullptr) {
    sawCarriageReturn_ = true;
    decided_ = true;
    return true;
  }
  if (!sawLineFeed_ && std::memchr(begin, ansibyte::kLineFeed, text) != nullptr) sawLineFeed_ = true;
  decided_ = textEnd != nullptr || lookAheadEnds;
  return decided_;
}

LineEnds DetectLineEnds(std::span<const uint8_t> file) {
  LineEndScan scan;
  if (!scan.Feed(file)) scan.End();
  return scan.Result();
}

}  // namespace ansi
