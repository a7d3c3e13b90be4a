/*
 * Reads each argument after the command in turn: an argument not starting with "--", or any after
 * "--", is a file; the command's own switches and valued options are recorded; the rest are the
 * shared options. Afterwards it checks that exactly one output was given, that --each goes with a
 * folder output, and that there is a file.
 */
#include "render/options.h"

namespace render {

bool ParseOptions(int argc, char** argv, const CommandLine& commandLine, Options& options, std::string& error) {
  // argv[1] is read unchecked, so argc must be at least 2.
  options.command = argv[1];
  bool each = false;
  int outputs = 0;
  bool optionsEnded = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-" is shorter than two characters and counts as a file.
    if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      options.files.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (commandLine.flags.count(arg) != 0) {
      options.flags.insert(arg);
    } else if (commandLine.valued.count(arg) != 0) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      // A repeated option keeps its last value.
      options.values[arg] = argv[++i];
    } else if (arg == "--small") {
      options.compression = Compression::kSmall;
    } else if (arg == "--each") {
      each = true;
    } else if (arg == "--raw") {
      options.output = Output::kRaw;
      ++outputs;
    } else if (arg == "--png" || arg == "--png-dir" || arg == "--raw-dir") {
      if (i + 1 >= argc) {
        error = arg + " needs " + (arg == "--png" ? "an output file" : "a folder");
        return false;
      }
      options.output = arg == "--png" ? Output::kPng : arg == "--png-dir" ? Output::kPngDir : Output::kRawDir;
      options.target = argv[++i];
      ++outputs;
    } else {
      error = "unknown option '" + arg + "'";
      return false;
    }
  }
  // "--raw --png a.png" counts two outputs and fails here, although the second one set output.
  if (outputs != 1) {
    error = each ? "give exactly one of --png-dir and --raw-dir" : "give exactly one of --raw and --png";
    return false;
  }
  // Each() follows the output kind, so "--each --png a.png" fails here.
  if (each != options.Each()) {
    error = each ? "--each writes into a folder: give --png-dir or --raw-dir"
                 : "--png-dir and --raw-dir go with --each";
    return false;
  }
  if (options.files.empty()) {
    error = "no art file given";
    return false;
  }
  return true;
}

}  // namespace render
