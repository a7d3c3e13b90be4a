// A whole archive in one process: every file rendered on its own, from a
// fresh start, into a folder, by a worker per core.
//
// Any command of the tool can run this way: it supplies a FileRenderer,
// one per worker, that turns one file into the bytes of its output.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace render {

class FileRenderer {
 public:
  virtual ~FileRenderer() = default;
  // The output for the file at path, as if it were the first file viewed.
  // Returns false with the reason in `error`.
  virtual bool Render(const std::string& path, std::vector<uint8_t>& out, std::string& error) = 0;
};

using RendererFactory = std::function<std::unique_ptr<FileRenderer>()>;

struct BatchOptions {
  std::string dir;        // where the outputs go; made if missing
  std::string extension;  // of the outputs: ".png", ".raw"
  unsigned workers = 0;   // 0: one per core
};

// The output name of every input, in order: its file name plus the
// extension, and where two inputs would share one (or one would replace an
// input in the output folder), the later gets "-2", "-3" ... before the
// extension. Inputs are never replaced, and no two outputs of a run share a
// name, whichever worker finishes first. A suffix of 0 means none.
std::vector<uint32_t> OutputSuffixes(const std::vector<std::string>& files, const std::string& extension,
                                     const std::string& dir);
std::string OutputName(const std::string& file, const std::string& extension, uint32_t suffix);

// Renders every file to dir/<name><extension>. A file that fails is
// reported on standard error by name and the rest go on; a progress line is
// kept on standard error when it is a terminal. Returns the exit code: 0 all
// written, 1 any failed (or the folder cannot be written), 130 interrupted.
int RunBatch(const std::vector<std::string>& files, const BatchOptions& options, const RendererFactory& make);

}  // namespace render
