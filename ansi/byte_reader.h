// Where a loader's bytes come from: a file, memory, anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ansi {

// Read is called once per chunk, never per byte, and a loader stops calling
// it as soon as the text has ended, so a huge file costs only the chunks
// before its end of text.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Fills the front of buffer and returns how many bytes it stored; 0 means
  // the physical end of the file.
  virtual size_t Read(std::span<uint8_t> buffer) = 0;
};

// Bytes already in memory.
class MemoryByteReader : public ByteReader {
 public:
  explicit MemoryByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t Read(std::span<uint8_t> buffer) override;

 private:
  std::span<const uint8_t> bytes_;
};

}  // namespace ansi
