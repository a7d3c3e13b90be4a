// Random environments through the DOS layer's configuration. The input is
// split into entries at line ends; a line starting with "D" becomes a
// TAPESTRY_DRIVES value and one starting with "T" a TAPESTRY_DATE value (the
// rest of the line), so that the mutations reach both settings at once, and
// any other line is an entry as it stands ("NAME=value").
//
// Whatever the entries, the configuration must hold only drives on letters
// A-Z other than C, each once, on absolute folders; a date only when the
// value was a real date in DOS's range, written back exactly as given; and
// a problem, naming its variable, for every value or item that was not used.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_environment: %s\n", what);
    std::abort();
  }
}

const std::string* FirstValue(const pc::DosConfig& config, std::string_view name) {
  for (const auto& [key, value] : config.environment) {
    if (key == name) return &value;
  }
  return nullptr;
}

// An item of TAPESTRY_DRIVES, judged on its own: a letter (with or without
// a colon), "=" and an absolute folder. Gives the letter, or 0.
char DriveLetterOf(std::string_view item) {
  const size_t eq = item.find('=');
  if (eq == std::string_view::npos) return 0;
  std::string_view letter = item.substr(0, eq);
  if (letter.size() == 2 && letter[1] == ':') letter.remove_suffix(1);
  if (letter.size() != 1) return 0;
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
  if (upper < 'A' || upper > 'Z' || upper == 'C') return 0;
  const std::string_view path = item.substr(eq + 1);
  if (path.empty() || path[0] != '/') return 0;
  return upper;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> entries;
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    // A NUL cannot stand in a real environment entry.
    if (line.find('\0') != std::string_view::npos) continue;
    if (line[0] == 'D') {
      entries.push_back("TAPESTRY_DRIVES=" + std::string(line.substr(1)));
    } else if (line[0] == 'T') {
      entries.push_back("TAPESTRY_DATE=" + std::string(line.substr(1)));
    } else {
      entries.emplace_back(line);
    }
  }

  // Without COMSPEC the configuration names the host's shell as a DOS path,
  // which lists /bin (thousands of names) on every run: given here unless
  // the input brings a shell of its own.
  bool shell = false;
  for (const std::string& entry : entries) shell = shell || entry.starts_with("SHELL=");
  if (!shell) entries.emplace_back("COMSPEC=C:\\COMMAND.COM");

  std::vector<std::string> problems;
  const pc::DosConfig config = pc::DosConfigFromEnvironment(entries, "/", &problems);

  size_t driveProblems = 0, dateProblems = 0;
  for (const std::string& problem : problems) {
    const bool drives = problem.starts_with("TAPESTRY_DRIVES: ");
    const bool date = problem.starts_with("TAPESTRY_DATE: ");
    Check(drives || date, "a problem that names no variable");
    driveProblems += drives;
    dateProblems += date;
  }

  // Drives: one mapping per distinct good letter, a problem per bad item.
  std::set<char> goodLetters;
  size_t badItems = 0;
  if (const std::string* value = FirstValue(config, "TAPESTRY_DRIVES")) {
    std::string_view rest(*value);
    while (!rest.empty()) {
      const size_t semicolon = rest.find(';');
      const std::string_view item = rest.substr(0, semicolon);
      rest = semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
      if (item.empty()) continue;
      if (const char letter = DriveLetterOf(item)) {
        goodLetters.insert(letter);
      } else {
        ++badItems;
      }
    }
  }
  Check(driveProblems == badItems, "a drive item was refused without a word, or a good one refused");
  Check(config.drives.size() == goodLetters.size(), "drive letters lost or doubled");
  std::set<char> seen;
  for (const pc::DriveMapping& drive : config.drives) {
    Check(drive.letter >= 'A' && drive.letter <= 'Z' && drive.letter != 'C', "a drive on a letter it may not have");
    Check(seen.insert(drive.letter).second, "a letter mapped twice");
    Check(!drive.hostRoot.empty() && drive.hostRoot[0] == '/', "a drive on a relative folder");
  }

  // Date: set exactly when the value is a real date, written back unchanged.
  const std::string* date = FirstValue(config, "TAPESTRY_DATE");
  if (date == nullptr || date->empty()) {
    Check(!config.date && dateProblems == 0, "a date without a value");
  } else if (config.date) {
    Check(dateProblems == 0, "a date used and refused at once");
    const pc::DosDate& d = *config.date;
    Check(d.year >= 1980 && d.year <= 2099 && d.weekday < 7, "a date outside DOS's range");
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned{d.year}, unsigned{d.month}, unsigned{d.day});
    Check(*date == text, "the date is not the one asked for");
  } else {
    Check(dateProblems == 1, "a bad date passed over in silence");
  }
  return 0;
}
