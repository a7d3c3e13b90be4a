/*
 * Turns the process's arguments into one action and carries it out before anything else starts.
 * HandleCommandLine copies the arguments after the program's name and hands them to
 * ParseCommandLine, which looks at no file. Help and version text go to `out`, and a refusal with
 * the usage goes to `err`; each of these gives an exit code. A run with a folder goes through
 * EnterStartFolder, which checks that the path exists, picks its folder, checks that the folder
 * can be listed and only then changes into it. The help text is built from constant tables by
 * AppendSection, which lines up every meaning at one column.
 */
#include "host/command_line.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "pc/printable.h"

#ifndef TAPESTRY_VERSION
#error "the build defines TAPESTRY_VERSION from the project's version"
#endif

namespace host {

namespace {

// One line of a help section: the keys (or variable) and what they do.
struct HelpEntry {
  // May be empty, for a line that only carries on the meaning of the entry above it.
  std::string_view keys;
  // Empty when the keys stand alone on their line, with no padding after them.
  std::string_view meaning;
};
// A titled table of the help text: the browser's and viewers' keys, each
// host's own keys, and the environment.
struct HelpSection {
  std::string_view title;
  // A view of one of the constant tables below, which live for the whole program.
  std::span<const HelpEntry> entries;
};

// ---- the help text ----
//
// Tables of keys and meanings, laid out in two columns. A meaning is kept
// short enough for the line to fit an 80-column terminal.

constexpr HelpEntry kBrowserKeys[] = {
    {"Up Down PgUp PgDn", "move the selection (PgUp and PgDn by 6)"},
    {"Home End", "the first or the last entry"},
    {"mouse", "the pointer's row is the selection (never shown)"},
    {"a-z, A-Z", "the next file (a-z) or folder (A-Z) of that letter"},
    {"Enter, left button", "open: enter a folder, view a file"},
    {"F1", "help"},
    {"F2", "options: sorting, SAUCE, iCE colours, 8-dot font"},
    {"F3", "view mode: text or miniature"},
    {"Alt-E", "edit the SAUCE record: title, author, group, date"},
    {"Alt-M, Alt-D", "file mask, drive"},
    {"Del", "delete the selected file (asks first)"},
    {"Alt-S", "a shell; leave it with exit"},
    {"Esc, -, Alt-X, right button", "leave Tapestry"},
};

constexpr HelpEntry kViewerKeys[] = {
    {"Up Down PgUp PgDn, mouse", "scroll"},
    {"Home, End", "the top or the end of the picture"},
    {"Left, Right", "the previous or the next file"},
    {"F3, keypad +", "the same file in the other view mode"},
    {"G", "grey on and off"},
    {"I", "iCE colours: bright backgrounds, no blinking"},
    {"Esc, Enter, right button", "back to the browser"},
};

constexpr HelpEntry kWindowKeys[] = {
    {"F11, Alt-Enter", "full screen on and off"},
    {"F12", "scaling: whole multiples (the default) or fill"},
    {"PrintScreen, Shift-F12", "save the picture as a PNG in your pictures folder"},
    {"Ctrl+Alt", "free the pointer until the next click in the window"},
};

constexpr HelpEntry kTerminalKeys[] = {
    {"F12", "pixels on and off, where the terminal shows images"},
    {"Shift-F12", "save the picture as a PNG in your pictures folder"},
    {"Ctrl-C", "Ctrl-Break: the browser ends, a child program stops"},
};

// The drive entry has no meaning and the next entry has no keys, so the example value gets a line
// to itself and its meaning follows on the next line at the meaning column.
constexpr HelpEntry kEnvironment[] = {
    {"TAPESTRY_SCALE=fill", "start with the picture filling the window"},
    {"TAPESTRY_DRIVES=D=/media/art;E=/mnt/cd", ""},
    {"", "more drive letters; C: is the root folder, /"},
    {"TAPESTRY_DATE=YYYY-MM-DD", "the date DOS reports (the SAUCE editor stamps it)"},
    {"TAPESTRY_MOUSE=none", "no mouse driver (then Tapestry will not start)"},
    {"TAPESTRY_HOST=terminal", "in this terminal (the default without a display)"},
    {"TAPESTRY_HOST=window", "in a window (the default with a display)"},
    {"TAPESTRY_HOST=headless", "no window: virtual time, input from a script"},
    {"TAPESTRY_TERMINAL=pixels", "start the terminal in pixel mode"},
    {"COLORTERM=truecolor", "the terminal takes 24-bit colour (else 256)"},
    {"TAPESTRY_SCRIPT=FILE", "the headless host's script"},
    {"XDG_PICTURES_DIR", "where screenshots go (else ~/Pictures)"},
};

// The order here is the order the sections appear in the help text.
constexpr HelpSection kHelpSections[] = {
    {"Browser", kBrowserKeys},
    {"Viewers", kViewerKeys},
    {"Window", kWindowKeys},
    {"Terminal", kTerminalKeys},
    {"Environment", kEnvironment},
};

// The meanings of every section start in one column, so the tables read
// as one; a key too long for it (an example value) stands on its own line.
constexpr size_t kMeaningColumn = 28;

// A key line needs two blanks before the meaning column or it is put on its own line. "  Home End"
// is 10 characters; 12 is within 28, so it is padded to 28 and the meaning follows. "  Esc, -,
// Alt-X, right button" is 29 characters; 31 is more than 28, so the keys get their own line and
// the meaning starts the next one.
void AppendSection(std::string& text, const HelpSection& section) {
  text += "\n";
  text += section.title;
  text += ":\n";
  for (const HelpEntry& entry : section.entries) {
    std::string line = "  ";
    line += entry.keys;
    // An entry without a meaning is written as it is, with no trailing blanks.
    if (!entry.meaning.empty()) {
      if (line.size() + 2 > kMeaningColumn) {
        text += line + "\n";
        line.clear();
      }
      // The line is at most 26 characters here, or empty after a break, so resize only pads it.
      line.resize(kMeaningColumn, ' ');
      line += entry.meaning;
    }
    text += line + "\n";
  }
}

// An empty argument is an operand. A lone "-" counts as an option and is refused.
bool StartsWithDash(const std::string& argument) { return !argument.empty() && argument[0] == '-'; }

// The path is put in single quotes as pc::Printable renders it, for messages to the user.
std::string Quoted(const std::string& path) { return "'" + pc::Printable(path) + "'"; }

std::string Describe(int error) { return std::strerror(error); }

}  // namespace

// Help and each refusal both start with this text.
std::string UsageText() {
  return "Usage: tapestry [FOLDER]\n"
         "       tapestry --help | --version\n";
}

// TAPESTRY_VERSION must come from the build, or the file does not compile.
std::string VersionText() { return std::string("tapestry ") + TAPESTRY_VERSION + "\n"; }

std::string HelpText() {
  std::string text = UsageText();
  text +=
      "\n"
      "Browse and view text-mode art (ANSI art) as an MS-DOS PC with a VGA showed it.\n"
      "Tapestry starts in FOLDER (the folder of FOLDER when it names a file), or in\n"
      "the current directory. Long names are shown as DOS 8.3 aliases (LONGNA~1.ANS).\n"
      "While the window has the focus, Tapestry owns the pointer. Without a display\n"
      "it runs in the terminal, which must be at least 80 x 25.\n";
  for (const HelpSection& section : kHelpSections) AppendSection(text, section);
  return text;
}

// The first --help, --version or unknown option decides at once. "--help --bogus" gives the help,
// and "--bogus --help" is refused. After "--" every argument is an operand, even "--help".
CommandLine ParseCommandLine(std::span<const std::string> arguments) {
  CommandLine result;
  std::vector<std::string> operands;
  bool options = true;
  for (const std::string& argument : arguments) {
    if (options && argument == "--") {
      options = false;
    } else if (options && argument == "--help") {
      result.action = CommandLine::Action::Help;
      return result;
    } else if (options && argument == "--version") {
      result.action = CommandLine::Action::Version;
      return result;
    } else if (options && StartsWithDash(argument)) {
      result.action = CommandLine::Action::Refuse;
      result.problem = "unknown option " + Quoted(argument);
      return result;
    } else {
      operands.push_back(argument);
    }
  }
  // Too many operands are only counted once every argument has been read. For example, "a b" is
  // refused with "one FOLDER at most, not 2".
  if (operands.size() > 1) {
    result.action = CommandLine::Action::Refuse;
    result.problem = "one FOLDER at most, not " + std::to_string(operands.size());
    return result;
  }
  // With no operand the folder stays empty, and the run starts in the current directory.
  if (!operands.empty()) result.folder = operands.front();
  return result;
}

bool EnterStartFolder(const std::string& path, std::string& error) {
  struct stat target {};
  if (stat(path.c_str(), &target) != 0) {
    // errno is saved before lstat, which could change it.
    const int reason = errno;
    struct stat link {};
    // stat follows links and lstat does not. A path that stat cannot find but lstat finds as a
    // link is a dangling link.
    if (reason == ENOENT && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      error = Quoted(path) + " is a link to nothing";
    } else if (reason == ENOENT) {
      error = "no such folder: " + Quoted(path);
    } else {
      error = "cannot reach " + Quoted(path) + ": " + Describe(reason);
    }
    return false;
  }
  // A file opens its folder: the one its path names, so a link to a file
  // elsewhere opens the folder the link is in, where the user found it.
  std::string folder = path;
  if (!S_ISDIR(target.st_mode)) {
    const size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos) {
      folder = ".";
    } else {
      // "art/x.ans" gives "art". "/file" has its slash at 0 and gives "/". A name with no slash
      // gives "." (set above).
      folder.resize(std::max<size_t>(slash, 1));  // "/file" lies in "/"
    }
  }
  // The folder must be readable as well as enterable: a folder the browser
  // could enter but not list would show nothing, with no word why.
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) {
    error = "cannot read the folder " + Quoted(folder) + ": " + Describe(errno);
    return false;
  }
  // The listing is only opened as a test and is closed at once. Nothing has changed yet, so a
  // failure leaves the current directory as it was.
  closedir(listing);
  if (chdir(folder.c_str()) != 0) {
    error = "cannot enter the folder " + Quoted(folder) + ": " + Describe(errno);
    return false;
  }
  return true;
}

// argv[0] is skipped, so ParseCommandLine sees only the arguments.
std::optional<int> HandleCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  const CommandLine command = ParseCommandLine(arguments);
  switch (command.action) {
    case CommandLine::Action::Help:
      out << HelpText();
      // The flush makes a failed write show in the stream's state, and a failed write exits with
      // 1.
      out.flush();
      return out ? 0 : 1;
    case CommandLine::Action::Version:
      out << VersionText();
      out.flush();
      return out ? 0 : 1;
    case CommandLine::Action::Refuse:
      // A refusal is followed by the usage. Exit code 2 is kept apart from the 1 of a folder that
      // cannot be entered.
      err << "tapestry: " << command.problem << "\n" << UsageText();
      return 2;
    case CommandLine::Action::Run:
      break;
  }
  // Only Run gets here, so an unreadable folder is reported before any window opens.
  if (command.folder) {
    std::string error;
    if (!EnterStartFolder(*command.folder, error)) {
      err << "tapestry: " << error << "\n";
      return 1;
    }
  }
  return std::nullopt;
}

}  // namespace host
