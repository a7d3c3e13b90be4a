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
#include <unordered_map>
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

// What one run remembers of a folder's names beyond its latest naming, so
// that a DOS name the program holds (a list entry waiting for Del or the
// SAUCE editor) can only ever lead to the file it was given for, or to
// nothing: every alias handed out, with the host name it went to; the host
// name that won a plain name two case variants both had; and the host name
// of a plain name shaped like an alias ("LONGNA~1.ANS"), which a fresh
// alias could otherwise take. Only these are kept, not every plain name,
// so the memory grows with the aliases a run has handed out in a folder,
// not with the folder's size. (A plain name without "~" can pass to
// another file only as that file's own name, after the file that had it
// has gone: the check before Del and Alt-E writes covers that case.)
struct NameMemory {
  std::unordered_map<std::string, std::string> aliasOfHost;  // host name -> its alias
  std::unordered_map<std::string, std::string> holderOf;     // alias or contested plain name -> host name
};

// Names a folder, in this order of precedence:
// 1. A host name that was given an alias earlier in this run keeps it, even
//    when a real file of that name has since appeared: an alias is never
//    given to another file in the same run, whether its file is still
//    there or not.
// 2. Plain 8.3 names keep their own name. Of several host names that differ
//    only in case, the one that won the name earlier in this run keeps it;
//    failing that, the one that had it in `previous` (the naming of the same
//    folder made just before, or null); failing that, the first in byte
//    order. The others get aliases.
// 3. The rest get aliases in byte order of their host names, each with the
//    lowest number of its stem that no file holds and no earlier file of
//    this run was given.
// A fresh memory names the same folder contents the same way every run.
// Runs in O(n log n) for n names.
FolderNaming NameFolder(std::vector<std::string> hostNames, const FolderNaming* previous, NameMemory& memory);
// The naming a fresh run gives a folder.
FolderNaming NameFolder(std::vector<std::string> hostNames);

}  // namespace pc::dosname
