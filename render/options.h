// The command line of tapestry-render, shared by its commands:
//
//   tapestry-render COMMAND [FLAG...] [--small] (--raw | --png OUT.png) FILE...
//   tapestry-render COMMAND [FLAG...] [--small] --each (--png-dir DIR | --raw-dir DIR) FILE...
//
// Each command names the flags of its own it accepts (--ice, --grey ...).
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "render/png_writer.h"

namespace render {

enum class Output { kRaw, kPng, kRawDir, kPngDir };

struct Options {
  std::string command;
  std::set<std::string> flags;  // the command's own flags that were given
  Output output = Output::kPng;
  std::string target;           // OUT.png or DIR
  Compression compression = Compression::kFast;
  std::vector<std::string> files;

  bool Has(std::string_view flag) const { return flags.count(std::string(flag)) != 0; }
  bool Each() const { return output == Output::kRawDir || output == Output::kPngDir; }
};

// Parses argv[2...] for the command in argv[1]; returns false with a message
// for a usage error.
bool ParseOptions(int argc, char** argv, const std::set<std::string>& commandFlags, Options& options,
                  std::string& error);

}  // namespace render
