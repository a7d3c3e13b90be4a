// What every command of tapestry-render does with the art files it is
// given, whatever page it draws:
//   - without --each, the files are loaded in order through one interpreter
//     state, as if viewed one after another, and the last one is written
//     (--raw to standard output, --png to OUT.png);
//   - with --each, every file is rendered on its own, as if it were the
//     first one viewed, into a folder, by a worker per core (render/batch.h).
// A command supplies the page: a PageRenderer, one per worker.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ansi/byte_reader.h"
#include "render/options.h"
#include "render/png_writer.h"

namespace render {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The lines of the usage text that are the same for every command, after
// the command's own.
extern const char kEachUsage[];

class PageRenderer {
 public:
  virtual ~PageRenderer() = default;
  // Back to the state the program starts with, as if no file had been
  // viewed yet.
  virtual void Reset() = 0;
  // Loads the next file through the state the files before it left.
  virtual void Load(ansi::ByteReader& reader) = 0;
  // The output for the file loaded last: the bytes --raw writes, or the
  // picture --png writes.
  virtual void Raw(std::vector<uint8_t>& out) = 0;
  virtual void Picture(PngWriter& png, std::vector<uint8_t>& out) = 0;
};

using PageRendererFactory = std::function<std::unique_ptr<PageRenderer>()>;

// Runs the command on options.files; returns the exit code: 0 done, 1 a
// file could not be read or written, 130 interrupted (--each).
int RunCommand(const Options& options, const PageRendererFactory& make);

// A little-endian 32-bit integer, as the raw outputs begin.
void PutInt32(std::vector<uint8_t>& out, int32_t value);

}  // namespace render
