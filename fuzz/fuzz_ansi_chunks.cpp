// The text page loader reading a file in chunks of any size gives the page
// and state it gives for the whole file in memory: the line-end rule is
// decided the same way, held-back chunks are all passed on, and a sequence
// or a run cut by a chunk's edge reads as if it were whole. The first bytes
// of the input choose the chunk sizes, the rest is the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "textview/text_page.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_ansi_chunks: %s\n", what);
    std::abort();
  }
}

// Hands out the file in chunks whose sizes cycle through the given list
// (0 in the list: a single byte), never more than the loader asks for.
class ChunkReader : public ansi::ByteReader {
 public:
  ChunkReader(std::span<const uint8_t> file, std::vector<size_t> sizes) : file_(file), sizes_(std::move(sizes)) {}
  size_t Read(std::span<uint8_t> buffer) override {
    size_t want = sizes_.empty() ? buffer.size() : std::max<size_t>(sizes_[next_++ % sizes_.size()], 1);
    const size_t n = std::min({want, buffer.size(), file_.size()});
    std::copy_n(file_.begin(), n, buffer.begin());
    file_ = file_.subspan(n);
    return n;
  }

 private:
  std::span<const uint8_t> file_;
  std::vector<size_t> sizes_;
  size_t next_ = 0;
};

bool SameState(const ansi::AnsiState& a, const ansi::AnsiState& b) {
  return a.Foreground == b.Foreground && a.Background == b.Background && a.ParameterCount == b.ParameterCount &&
         a.Blink == b.Blink && a.InEscape == b.InEscape && a.Bold == b.Bold && a.Parameters == b.Parameters &&
         a.Column == b.Column && a.SavedColumn == b.SavedColumn && a.Row == b.Row && a.SavedRow == b.SavedRow &&
         a.LastRow == b.LastRow && a.Text.Length == b.Text.Length && a.Text.Value == b.Text.Value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // First byte: how many chunk sizes follow (0-7), each one byte, scaled so
  // that chunks both smaller and larger than a sequence come up.
  const size_t sizeCount = std::min<size_t>(data[0] & 7, size - 1);
  std::vector<size_t> sizes;
  for (size_t i = 0; i < sizeCount; ++i) sizes.push_back(data[1 + i] < 200 ? data[1 + i] : (data[1 + i] - 199) * 4096);
  const std::span<const uint8_t> file(data + 1 + sizeCount, size - 1 - sizeCount);

  static auto whole = std::make_unique<textview::TextPage>();
  static auto chunked = std::make_unique<textview::TextPage>();
  ansi::AnsiState wholeState;
  wholeState.Background = 3;
  wholeState.Bold = true;
  ansi::AnsiState chunkedState = wholeState;
  const size_t wholeUsed = textview::LoadTextPageFromMemory(wholeState, *whole, file);
  ChunkReader reader(file, sizes);
  const size_t chunkedUsed = textview::LoadTextPageFromBytes(chunkedState, *chunked, reader);
  Check(wholeUsed == chunkedUsed, "another number of bytes interpreted in chunks");
  Check(SameState(wholeState, chunkedState), "another state in chunks");
  Check(whole->Bytes == chunked->Bytes, "another page in chunks");
  return 0;
}
