// How an art file's line ends are read.
//
// Art drawn on DOS ends its lines with CR LF, and the interpreter's LF alone
// keeps the column. Files saved on Unix end their lines with LF alone; read
// that way they come out as a staircase. So a file whose text (its bytes
// before the first 1Ah, all of them when it has none) holds at least one LF
// and no CR at all is read with every LF acting as CR LF. A file with any CR
// in its text is read exactly as stored.
//
// Deciding needs the whole text, while the loaders read a file a chunk at a
// time and stop once the text has ended. LineEndScan makes the decision from
// chunks, and ForEachTextChunk reads a ByteReader, holds back what it must
// until the decision is made and hands the loader its bytes with the rule to
// read them by. A loader of any page uses it like this:
//
//   ansi::ForEachTextChunk(reader, [&](std::span<const uint8_t> bytes, ansi::LineEnds ends) {
//     const size_t used = ansi::InterpretAnsiBytes(state, store, bytes, ends);
//     return used == bytes.size();  // false once the text has ended: stop reading
//   });
//
// and a loader of bytes already in memory calls DetectLineEnds(bytes) first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "ansi/byte_reader.h"

namespace ansi {

enum class LineEnds : uint8_t {
  kAsStored,  // LF moves down and keeps the column
  kUnix,      // LF acts as CR LF
};

// The decision reads no further than this many bytes: beyond it the file is
// judged by what it has shown so far. Without a bound a file with neither CR
// nor 1Ah (a huge log, /dev/zero) would have to be read, and held, to its
// end before its first row could be drawn. Art files are far smaller.
constexpr size_t kLineEndLookAhead = size_t{1} << 20;

// The decision made from the bytes of a file in order.
class LineEndScan {
 public:
  // Looks at the next bytes of the file; true once the decision is made
  // (a CR or a 1Ah was seen, or the look-ahead is used up).
  bool Feed(std::span<const uint8_t> bytes);
  // The physical end of the file: decides with what was seen.
  void End() { decided_ = true; }

  bool Decided() const { return decided_; }
  LineEnds Result() const { return !sawCarriageReturn_ && sawLineFeed_ ? LineEnds::kUnix : LineEnds::kAsStored; }

 private:
  size_t seen_ = 0;
  bool sawLineFeed_ = false;
  bool sawCarriageReturn_ = false;
  bool decided_ = false;
};

// The rule for a whole file in memory.
LineEnds DetectLineEnds(std::span<const uint8_t> file);

// Reads the reader chunk by chunk up to its physical end and passes every
// byte, in order and once, to consume(bytes, ends), which returns false to
// stop reading (the text has ended). Chunks read before the rule is decided
// are held and passed on once it is; that is at most the look-ahead, and for
// a file with a CR in its first chunk nothing is held at all.
template <typename Consume>
void ForEachTextChunk(ByteReader& reader, Consume&& consume);

// ---------------------------------------------------------------------------

namespace detail {
// Chunks are small enough that a file whose text ends early (at a 1Ah or
// row 400) costs little beyond that point, and large enough that the
// reader is called rarely.
constexpr size_t kChunkBytes = 16384;
}  // namespace detail

template <typename Consume>
void ForEachTextChunk(ByteReader& reader, Consume&& consume) {
  // Not cleared when made: the reader fills what is used.
  const std::unique_ptr<uint8_t[]> chunk(new uint8_t[detail::kChunkBytes]);
  std::vector<uint8_t> held;
  LineEndScan scan;
  for (;;) {
    const size_t got = reader.Read(std::span<uint8_t>(chunk.get(), detail::kChunkBytes));
    const std::span<const uint8_t> bytes(chunk.get(), got);
    if (!scan.Decided()) {
      if (got == 0) {
        scan.End();
      } else if (!scan.Feed(bytes)) {
        held.insert(held.end(), bytes.begin(), bytes.end());
        continue;
      }
      if (!held.empty() && !consume(std::span<const uint8_t>(held), scan.Result())) return;
      held = {};
    }
    if (got == 0) return;  // the physical end of the file
    if (!consume(bytes, scan.Result())) return;
  }
}

}  // namespace ansi
