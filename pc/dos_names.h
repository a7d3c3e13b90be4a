// DOS 8.3 names: which host names a DOS program may see as they are, the
// short alias (NAME~N.EXT) every other host name gets, and the 8+3 field
// form in which DOS compares names against wildcard patterns.
//
// Host names are byte strings. Nothing here touches the file system, so a
// folder's naming is a pure function of the names in it (plus, within one
// run, the aliases handed out before), which is what keeps aliases the same
// from scan to scan and from run to run.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc::dosname {

// A name as a DOS directory entry holds it: 8 name bytes and 3 extension
// bytes, upper case, padded with spaces, without the dot.
using Fields = std::array<char, 11>;

// True for a byte that may stand inside a DOS file name. DOS itself also
// allows the bytes 80h-FFh, but a host name's bytes above 7Fh are UTF-8
// fragments, not code page 437 characters, so they never reach a DOS name.
// The space is left out too: DOS programs cannot name a file containing one.
bool IsNameChar(unsigned char c);

// The upper-case 8.3 form of a host name that already is a valid 8.3 name
// (1-8 name characters, optionally a dot and 1-3 extension characters, all
// of them name characters); nullopt for every other name.
std::optional<std::string> PlainName(std::string_view hostName);

// The cleaned parts from which a host name's aliases are made: `base` holds
// at most 6 characters and `ext` at most 3, both upper case and made only of
// name characters.
struct AliasStem {
  std::string base;
  std::string ext;
};
AliasStem MakeAliasStem(std::string_view hostName);

// "BASE~N.EXT"; the base is cut further when the number needs more than one
// digit, so the name part never exceeds 8 characters. Returns an empty
// string when N has so many digits that no base character is left.
std::string AliasName(const AliasStem& stem, uint32_t n);

// The field form of a DOS name ("README.TXT", "ART", "." or "..").
Fields ToFields(std::string_view dosName);

// The field form of a search pattern, as DOS builds it: upper case, "*"
// fills the rest of its field with "?", parts longer than their field are
// cut off.
Fields PatternToFields(std::string_view pattern);

// "?" in the pattern matches any byte, the padding space included.
bool Matches(const Fields& pattern, const Fields& name);

// A path component as DOS reads it when it looks a name up: upper case, the
// name part cut to 8 characters and the extension to 3. nullopt when the
// component holds a byte that no name can hold (a wildcard among them), or
// has no name part.
std::optional<std::string> NormalizeComponent(std::string_view component);

// The DOS names of one folder. `host` is sorted byte-wise without
// duplicates; `dos[i]` is the DOS name of `host[i]`, or empty when no name
// could be made (only possible with millions of colliding names).
struct FolderNaming {
  std::vector<std::string> host;
  std::vector<std::string> dos;
};

// Names a folder. Plain 8.3 names come first and keep their own name (the
// first of several that differ only in case, in byte order, keeps it; the
// others get aliases). Then every host name that `previous` (the naming of
// the same folder made earlier in this run, or null) gave an alias keeps
// that alias while it is still free. The rest get aliases in byte order of
// their host names, each with the lowest free number of its stem. Runs in
// O(n log n) for n names.
FolderNaming NameFolder(std::vector<std::string> hostNames, const FolderNaming* previous);

}  // namespace pc::dosname
