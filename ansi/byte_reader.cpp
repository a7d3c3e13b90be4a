/*
 * Serves bytes already in memory to a loader by copying from the front of a span and then
 * shrinking the span.
 */
#include "ansi/byte_reader.h"

#include <algorithm>
#include <cstring>

namespace ansi {

size_t MemoryByteReader::Read(std::span<uint8_t> buffer) {
  const size_t n = std::min(buffer.size(), bytes_.size());
  if (n > 0) std::memcpy(buffer.data(), bytes_.data(), n);
  // Dropping the copied bytes makes the next call continue after them; once the span is empty,
  // every call returns 0.
  bytes_ = bytes_.subspan(n);
  return n;
}

}  // namespace ansi
