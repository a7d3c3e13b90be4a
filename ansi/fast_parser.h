// The ANSI grammar of ansi/parser.h arranged for speed: what the loaders
// feed whole files through.
//
// Real art is mostly short runs of printed bytes between colour sequences
// (half of the bytes of a typical file are inside sequences, and the median
// run of printed bytes is two long), so the time goes into finding where
// each run and sequence ends and what the sequence does, not into storing
// cells. The fast path therefore:
//   - classifies 64 bytes at a time into bit masks (control bytes, ESC,
//     parameter bytes), so that the end of a run or a sequence is found
//     from the bits, not from the bytes one after another;
//   - recognises a whole sequence in one step: its bytes are the key of a
//     small cache that holds what it does, worked out once by reading it
//     the plain way (a colour sequence becomes one change of the attribute
//     byte, however many codes it lists);
//   - keeps the cursor and the attribute byte in registers and hands a run
//     of printed bytes to the store in one call;
//   - leaves everything it does not know (an unusual or unfinished
//     sequence, erase display and erase line, a cell beyond column 80, the
//     last bytes, where a block cannot be read whole) to InterpretAnsiByte,
//     one byte at a time.
// The page and the state it leaves are those of InterpretAnsiByte for each
// byte; the tests and the fuzz target compare the two.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ansi/line_ends.h"
#include "ansi/parser.h"

namespace ansi {

// Besides the members ansi/parser.h names, a store for the fast path has
//   Pen MakePen(uint8_t attribute);
//   void PutCells(int row, int column, const Pen& pen, const uint8_t* bytes, size_t count);
// A pen is what the store needs to draw with an attribute byte
// (CurrentAttribute's layout), made once each time the attribute changes.
// PutCells stores `count` printed bytes as cells from (row, column) on with
// it. The cells lie within one row (row 0-399, column 1-80, column + count
// - 1 <= 80), the bytes up to sixteen past the run may be read, and the
// caller moves the cursor.

namespace detail {

// A rendition code, or a whole list of them, as a change of the attribute
// byte: keep the bits of `keep`, then set those of `set`.
struct RenditionEffect {
  uint8_t keep;
  uint8_t set;
};
constexpr RenditionEffect kNoEffect{0xFF, 0x00};

// Each code's effect: 0 clears all and sets light grey, 1 bold, 5 blink,
// 30-37 replace bits 0-2 and 40-47 bits 4-6; the rest change nothing.
constexpr std::array<RenditionEffect, 256> MakeRenditionEffects() {
  std::array<RenditionEffect, 256> table{};
  table.fill(kNoEffect);
  table[0] = {0x00, 0x07};
  table[1] = {0xFF, 0x08};
  table[5] = {0xFF, 0x80};
  for (int c = 0; c < 8; ++c) {
    table[30 + c] = {0xF8, kAnsiToVgaColor[c]};
    table[40 + c] = {0x8F, static_cast<uint8_t>(kAnsiToVgaColor[c] << 4)};
  }
  return table;
}
inline constexpr std::array<RenditionEffect, 256> kRenditionEffects = MakeRenditionEffects();

// One effect after another is again one effect.
constexpr RenditionEffect Then(RenditionEffect first, RenditionEffect second) {
  return {static_cast<uint8_t>(first.keep & second.keep), static_cast<uint8_t>((first.set & second.keep) | second.set)};
}

// Writes the attribute byte back as the state's fields.
inline void SetAttribute(AnsiState& s, unsigned attribute) {
  s.Foreground = static_cast<uint8_t>(attribute & 0x07);
  s.Bold = (attribute & 0x08) != 0;
  s.Background = static_cast<uint8_t>((attribute >> 4) & 0x07);
  s.Blink = (attribute & 0x80) != 0;
}

// The common shape of a sequence, ESC '[' then up to sixteen parameters of
// up to nine digits separated by ';' and a final letter, read in one go
// into the state the byte-at-a-time reading would leave just before the
// final letter. Returns the final letter's position, or nullptr for
// anything else (another byte inside, a longer number, the end of the
// bytes). Nine digits never reach the overflow, so the number is the
// parameter text's exact value.
inline const uint8_t* ReadPlainSequence(AnsiState& s, const uint8_t* p, const uint8_t* end) {
  constexpr int kMaxDigits = 9;
  constexpr uint8_t kMaxParameters = 16;
  const uint8_t* q = p + 1;
  if (q == end || *q != ansibyte::kIntroducer) return nullptr;
  ++q;

  std::array<uint8_t, 4> parameters{};
  uint8_t count = 0;
  for (;;) {
    uint32_t value = 0;
    int digits = 0;
    while (q != end && static_cast<uint8_t>(*q - '0') <= 9) {
      value = value * 10 + static_cast<uint8_t>(*q - '0');
      ++digits;
      ++q;
    }
    if (q == end || digits > kMaxDigits) return nullptr;
    const AnsiByteClass c = kAnsiByteClasses[*q];
    if (c == AnsiByteClass::kFinal) {
      s.Parameters = parameters;
      s.ParameterCount = count;
      s.Text.Length = static_cast<uint8_t>(digits);
      s.Text.Value = value;
      return q;
    }
    if (c != AnsiByteClass::kSeparator || count == kMaxParameters) return nullptr;
    ++count;
    parameters[ParameterSlot(count)] = digits == 0 ? 0 : static_cast<uint8_t>(value);
    ++q;
  }
}

// What a whole sequence does, worked out once, in one form for every kind,
// so that moving the cursor takes no branch on the kind of move (which art
// makes hard to foretell): the attribute byte keeps the bits of Keep and
// gains those of Set; the row and the column are a base plus an amount,
// the base being the cursor's own (Relative), the saved position's (Saved)
// or 0 (neither); the row then has a floor and the column a floor of 1 and
// a ceiling; Save stores the cursor, as it was, as the saved position. All
// zero when made: Length 0 marks a sequence the fast path does not carry
// out (J and K, which act on the page, and anything unusual), so that an
// empty cache costs nothing to start with.
struct SequenceAction {
  uint8_t Length = 0;  // ESC through the final letter
  uint8_t Keep = 0;
  uint8_t Set = 0;
  int8_t Relative = 0;  // -1 or 0: a mask
  int8_t Saved = 0;     // -1 or 0: a mask
  int8_t Save = 0;      // -1 or 0: a mask
  int16_t RowAmount = 0;
  int16_t ColumnAmount = 0;
  int16_t RowFloor = 0;
  int16_t ColumnCeiling = 0;
};

// The sequence at p (an ESC) read the plain way, as its action.
inline SequenceAction DescribeSequence(const uint8_t* p, const uint8_t* end) {
  AnsiState s;
  const uint8_t* final = ReadPlainSequence(s, p, end);
  if (final == nullptr) return {};
  StoreFinalParameter(s);
  SequenceAction action;
  action.Keep = kNoEffect.keep;
  action.Set = kNoEffect.set;
  action.Relative = -1;
  action.RowFloor = INT16_MIN;
  action.ColumnCeiling = INT16_MAX;
  // A count of 0 leaves slot 1 at 0: a move without a parameter is one.
  const int16_t move = s.ParameterCount == 0 ? 1 : s.Parameters[0];
  switch (*final) {
    case 'A': action.RowAmount = static_cast<int16_t>(-move); action.RowFloor = 1; break;
    case 'B': action.RowAmount = move; break;
    case 'C': action.ColumnAmount = move; action.ColumnCeiling = kPageColumns; break;
    case 'D': action.ColumnAmount = static_cast<int16_t>(-move); break;
    case 'H': case 'f':
      action.Relative = 0;
      action.RowAmount = s.Parameters[0];
      action.ColumnAmount = s.Parameters[1];
      break;
    case 'm': {
      // As SelectGraphicRendition: slots 1 to the count, at most four.
      RenditionEffect effect = kNoEffect;
      for (int i = 0; i < std::min<int>(s.ParameterCount, 4); ++i) effect = Then(effect, kRenditionEffects[s.Parameters[i]]);
      action.Keep = effect.keep;
      action.Set = effect.set;
      break;
    }
    case 's': action.Save = -1; break;
    case 'u': action.Relative = 0; action.Saved = -1; break;
    default: return {};  // J and K act on the page: the plain way
  }
  action.Length = static_cast<uint8_t>(final + 1 - p);
  return action;
}

// The bytes of the first `length` (1-8) of eight, the rest cleared.
inline uint64_t FirstBytes(uint64_t word, int length) {
  static constexpr std::array<uint64_t, 9> kMasks = [] {
    std::array<uint64_t, 9> masks{};
    for (int n = 1; n <= 8; ++n) masks[n] = ~uint64_t{0} >> (64 - 8 * n);
    return masks;
  }();
  return word & kMasks[length];
}

// Sequences by their bytes, with their actions. A file uses few distinct
// ones (a hundred or so; a thousand in the largest animations), so almost
// every sequence is found here after its first use. Sequences of up to
// eight bytes, nine in ten in real art, are keyed by one word; longer ones
// (up to sixteen bytes) by two, in a table of their own.
class SequenceCache {
 public:
  // The action of the sequence at p (an ESC) whose final letter, if it is
  // a sequence, lies `length` bytes on; sixteen bytes from p on can be
  // read. Longer sequences than sixteen bytes are read the plain way each
  // time.
  const SequenceAction& Find(const uint8_t* p, int length, const uint8_t* end) {
    if (length > 16) [[unlikely]] return Scratch(DescribeSequence(p, end));
    if (length <= 8) [[likely]] {
      uint64_t word;
      std::memcpy(&word, p, 8);
      const uint64_t key = FirstBytes(word, length);
      Short& entry = short_[(key * 0x9E3779B97F4A7C15u) >> (64 - kShortBits)];
      if (entry.key == key) [[likely]] return entry.action;
      return Learn(entry, key, p, end);
    }
    return FindLong(p, length, end);
  }

 private:
  static constexpr int kShortBits = 10;
  static constexpr int kLongBits = 8;
  // The sequence's bytes, zeros after its end; 0 for no sequence (a
  // sequence starts with ESC).
  struct Short {
    uint64_t key = 0;
    SequenceAction action;
  };
  struct Long {
    uint64_t low = 0;
    uint64_t high = 0;
    SequenceAction action;
  };

  [[gnu::noinline]] const SequenceAction& Learn(Short& entry, uint64_t key, const uint8_t* p, const uint8_t* end) {
    const SequenceAction action = DescribeSequence(p, end);
    if (action.Length == 0) return Scratch(action);
    entry = {key, action};
    return entry.action;
  }

  [[gnu::noinline]] const SequenceAction& FindLong(const uint8_t* p, int length, const uint8_t* end) {
    uint64_t low;
    uint64_t high;
    std::memcpy(&low, p, 8);
    std::memcpy(&high, p + 8, 8);
    high = FirstBytes(high, length - 8);
    Long& entry = long_[((low ^ (high * 0x2545F4914F6CDD1Du)) * 0x9E3779B97F4A7C15u) >> (64 - kLongBits)];
    if (entry.low == low && entry.high == high) return entry.action;
    const SequenceAction action = DescribeSequence(p, end);
    if (action.Length == 0) return Scratch(action);
    entry = {low, high, action};
    return entry.action;
  }

  const SequenceAction& Scratch(const SequenceAction& action) {
    scratch_ = action;
    return scratch_;
  }

  std::array<Short, size_t{1} << kShortBits> short_{};
  std::array<Long, size_t{1} << kLongBits> long_{};
  SequenceAction scratch_;
};

// What the bytes of a block of 64 are, one bit a byte: CR, LF, TAB, ESC and
// 1Ah (every other byte is printed outside a sequence), and the bytes a
// sequence's parameters are made of ('0'-';').
struct BlockBits {
  uint64_t control = 0;
  uint64_t parameter = 0;
};
constexpr size_t kBlock = 64;

inline BlockBits ClassifyBlock(const uint8_t* block) {
  BlockBits bits;
#if defined(__SSE2__)
  const __m128i carriageReturn = _mm_set1_epi8(ansibyte::kCarriageReturn);
  const __m128i lineFeed = _mm_set1_epi8(ansibyte::kLineFeed);
  const __m128i tab = _mm_set1_epi8(ansibyte::kTab);
  const __m128i escape = _mm_set1_epi8(ansibyte::kEscape);
  const __m128i endOfText = _mm_set1_epi8(static_cast<char>(kEndOfText));
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i parameterSpan = _mm_set1_epi8(';' - '0');
  for (int k = 0; k < 4; ++k) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k));
    const __m128i isControl = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, carriageReturn), _mm_cmpeq_epi8(bytes, lineFeed)),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, tab), _mm_cmpeq_epi8(bytes, endOfText)),
                     _mm_cmpeq_epi8(bytes, escape)));
    const __m128i offset = _mm_sub_epi8(bytes, zero);
    const __m128i isParameter = _mm_cmpeq_epi8(_mm_min_epu8(offset, parameterSpan), offset);
    const int shift = 16 * k;
    bits.control |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(isControl))} << shift;
    bits.parameter |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(isParameter))} << shift;
  }
#else
  for (size_t k = 0; k < kBlock; ++k) {
    const AnsiByteClass c = kAnsiByteClasses[block[k]];
    const uint64_t bit = uint64_t{1} << k;
    if (c < AnsiByteClass::kOther) bits.control |= bit;
    if (static_cast<uint8_t>(block[k] - '0') <= ';' - '0') bits.parameter |= bit;
  }
#endif
  return bits;
}

// The length of the sequence at p (an ESC) if its final letter is the first
// byte from the third on that is no parameter byte, reading sixteen bytes;
// 0 when all sixteen could be part of it.
inline int SequenceLength(const uint8_t* p) {
  for (int i = 2; i < 16; ++i) {
    if (static_cast<uint8_t>(p[i] - '0') > ';' - '0') return i + 1;
  }
  return 0;
}

// The state the fast path keeps while it reads: the cursor and the
// attribute byte in registers (passed by value through the loop), the rest
// here.
struct FastState {
  int savedRow;
  int savedColumn;
  bool unix;  // LF acts as CR LF
  // The last sequence carried out: its parameters are what the state keeps
  // of it, and they are read again only when the fast path returns.
  const uint8_t* lastSequence = nullptr;
};

// Reads whole blocks from p on as long as it can without InterpretAnsiByte
// (see the top of this file), the state out of an escape, and returns where
// it stopped with the state written back: where a block of 64 and the
// sixteen bytes after it can no longer be read, once the row has reached
// 400, or in front of a byte for the plain reading.
template <typename Store>
[[gnu::noinline]] const uint8_t* ReadBlocks(AnsiState& s, Store& store, const uint8_t* const begin,
                                            const uint8_t* const end, LineEnds ends, SequenceCache& cache) {
  // A column below 1 (only a state made by hand has one) is floored by
  // any sequence: the plain way.
  if (s.Column < 1) return begin;
  int row = s.Row;
  int column = s.Column;
  unsigned attribute = CurrentAttribute(s);
  auto pen = store.MakePen(static_cast<uint8_t>(attribute));
  FastState f{s.SavedRow, s.SavedColumn, ends == LineEnds::kUnix};

  // A block is read while 80 bytes from its start can be: its 64, and the
  // sixteen a run or a sequence starting in it may read beyond them.
  constexpr size_t kReach = kBlock + 16;
  const uint8_t* block = begin;
  size_t i = 0;  // the next byte, from the block's start
  while (static_cast<size_t>(end - block) >= kReach) {
    const BlockBits bits = ClassifyBlock(block);
    while (i < kBlock) {
      // A run of printed bytes, perhaps empty, to the next control byte or
      // the end of the block.
      const size_t toControl = std::min(static_cast<size_t>(std::countr_zero(bits.control >> i)), kBlock - i);
      if (column > kPageColumns) [[unlikely]] {
        if (toControl != 0) goto leave;  // a cell beyond the row: the plain way
      } else {
        const auto room = static_cast<size_t>(kPageColumns + 1 - column);
        if (toControl >= room) [[unlikely]] {
          // The run fills the row: the cursor wraps to the next.
          store.PutCells(row, column, pen, block + i, room);
          i += room;
          column = 1;
          if (++row >= kPageRows) goto leave;
          continue;
        }
        if (toControl != 0) store.PutCells(row, column, pen, block + i, toControl);
        i += toControl;
        column += static_cast<int>(toControl);
        if (i == kBlock) break;
      }
      const uint8_t byte = block[i];
      if (byte == ansibyte::kEscape) {
        // The final letter is the first byte from the third on that is no
        // parameter byte. The length comes from the bits, not from the
        // cache, so that the next event need not wait for the cache.
        const uint64_t finals = (~bits.parameter >> i) >> 2;
        const int length = finals != 0 ? std::countr_zero(finals) + 3 : SequenceLength(block + i);
        if (length == 0) goto leave;
        const SequenceAction& action = cache.Find(block + i, length, end);
        if (action.Length == 0) goto leave;  // J, K, or no sequence the fast path reads
        // Whether the cursor moves is told by the final letter itself, which
        // is known before the cache has been read.
        if (block[i + static_cast<size_t>(length) - 1] == 'm') [[likely]] {
          // Most sequences set colours: the cursor stays.
          attribute = (attribute & action.Keep) | action.Set;
          pen = store.MakePen(static_cast<uint8_t>(attribute));
        } else {
          const int rowBase = (row & action.Relative) | (f.savedRow & action.Saved);
          const int columnBase = (column & action.Relative) | (f.savedColumn & action.Saved);
          f.savedRow = (row & action.Save) | (f.savedRow & ~action.Save);
          f.savedColumn = (column & action.Save) | (f.savedColumn & ~action.Save);
          row = std::max<int>(rowBase + action.RowAmount, action.RowFloor);
          column = std::max(std::min<int>(columnBase + action.ColumnAmount, action.ColumnCeiling), 1);
        }
        f.lastSequence = block + i;
        i += static_cast<size_t>(length);
        if (row >= kPageRows) goto leave;
        continue;
      }
      if (byte == ansibyte::kCarriageReturn) {
        column = 1;
      } else if (byte == ansibyte::kLineFeed) {
        if (f.unix) column = 1;
        ++row;
      } else if (byte == ansibyte::kTab) {
        column += 8;
        if (column > kPageColumns) {
          ++row;
          column = 1;
        }
      } else {
        goto leave;  // 1Ah
      }
      ++i;
      if (row >= kPageRows) goto leave;
    }
    block += kBlock;
    i -= kBlock;
  }
leave:
  s.Row = static_cast<int16_t>(row);
  s.Column = static_cast<int16_t>(column);
  s.SavedRow = static_cast<int16_t>(f.savedRow);
  s.SavedColumn = static_cast<int16_t>(f.savedColumn);
  SetAttribute(s, attribute);
  if (f.lastSequence != nullptr) {
    ReadPlainSequence(s, f.lastSequence, end);
    StoreFinalParameter(s);
  }
  return block + i;
}

}  // namespace detail

// Feeds bytes as the loaders do: stops before a 1Ah byte, and before any byte
// once the row has reached 400. Returns how many bytes were interpreted; a
// result shorter than the input means the text has ended. The effect is that
// of InterpretAnsiByte for each of those bytes, with an LF read by the given
// line-end rule.
template <typename Store>
size_t InterpretAnsiBytes(AnsiState& shared, Store& store, std::span<const uint8_t> bytes,
                          LineEnds ends = LineEnds::kAsStored) {
  // The sequences of this thread's files. Kept from call to call (a load
  // comes in chunks, and one file's sequences are much like another's);
  // each worker of a batch has its own. Made on the heap at the first use:
  // in a thread's own storage it would be cleared, every page of it, when
  // each process starts, whether it reads any art or not.
  static thread_local std::unique_ptr<detail::SequenceCache> cacheOfThread;
  if (cacheOfThread == nullptr) cacheOfThread = std::make_unique<detail::SequenceCache>();
  detail::SequenceCache& cache = *cacheOfThread;
  // Work on a copy of the state: a store writes its page through byte
  // pointers, which may alias anything, and the compiler would otherwise
  // reload the state from memory after every cell.
  AnsiState s = shared;
  const uint8_t* const begin = bytes.data();
  const uint8_t* const end = begin + bytes.size();
  const uint8_t* p = begin;
  while (p != end && s.Row < kPageRows) {
    if (!s.InEscape && static_cast<size_t>(end - p) >= detail::kBlock + 16) {
      p = detail::ReadBlocks(s, store, p, end, ends, cache);
      if (p == end || s.Row >= kPageRows) break;
    }
    AnsiByteClass c = kAnsiByteClasses[*p];
    if (c == AnsiByteClass::kEndOfText) break;
    if (s.InEscape && IsSequenceBody(c)) {
      // The body of a sequence ('[', digits, ';' and the bytes it drops)
      // touches neither the cursor nor the page, so it needs no row test.
      do {
        if (c == AnsiByteClass::kDigit) {
          AppendDigit(s.Text, static_cast<uint8_t>(*p - '0'));
        } else if (c == AnsiByteClass::kSeparator) {
          StoreParameter(s);
        }
        ++p;
      } while (p != end && IsSequenceBody(c = kAnsiByteClasses[*p]));
      continue;
    }
    InterpretAnsiByte(s, store, *p, ends);
    ++p;
  }
  shared = s;
  return static_cast<size_t>(p - begin);
}

}  // namespace ansi
