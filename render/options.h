// The command line of tapestry-render, shared by its commands:
//
//   tapestry-render COMMAND [OPTION...] [--small] (--raw | --png OUT.png) FILE...
//   tapestry-render COMMAND [OPTION...] [--small] --each (--png-dir DIR | --raw-dir DIR) FILE...
//
// Each command names the options of its own it accepts: switches (--ice,
// --grey ...) and options that take a value (--scale N).
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "render/png_writer.h"

namespace render {

enum class Output { kRaw, kPng, kRawDir, kPngDir };

// The options a command adds to the shared ones.
struct CommandLine {
  std::set<std::string> flags;   // switches
  std::set<std::string> valued;  // options followed by a value
};

struct Options {
  std::string command;
  std::set<std::string> flags;                // the command's own switches that were given
  std::map<std::string, std::string> values;  // the command's own options with a value, the last one given
  Output output = Output::kPng;
  std::string target;           // OUT.png or DIR
  Compression compression = Compression::kFast;
  std::vector<std::string> files;

  bool Has(std::string_view flag) const { return flags.count(std::string(flag)) != 0; }
  // The value given for an option, or null when it was not given.
  const std::string* Value(const std::string& option) const {
    const auto it = values.find(option);
    return it != values.end() ? &it->second : nullptr;
  }
  bool Each() const { return output == Output::kRawDir || output == Output::kPngDir; }
  bool Pictures() const { return output == Output::kPng || output == Output::kPngDir; }
};

// Parses argv[2...] for the command in argv[1]; returns false with a message
// for a usage error.
bool ParseOptions(int argc, char** argv, const CommandLine& commandLine, Options& options, std::string& error);

}  // namespace render
