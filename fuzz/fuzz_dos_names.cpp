// Fuzzes the 8.3 naming of folders through one run: the input is a series
// of folder states (host names separated by 0 bytes, states by a 0xFF
// byte), each named with the run's memory, as the DOS layer names a folder
// that other programs keep changing. Every naming must give each host name
// a valid, unique DOS name; name an unchanged folder the same way again; let
// no file that stays lose its name; and never give an alias handed out in
// the run to another host file. A fresh run names the last state the same
// whatever order its names come in.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pc/dos_names.h"

namespace {

using namespace pc::dosname;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_dos_names: %s\n", what);
    std::abort();
  }
}

bool ValidDosName(const std::string& name) {
  const auto normalized = NormalizeComponent(name);
  if (!normalized || *normalized != name) return false;
  const size_t dot = name.find('.');
  const size_t base = dot == std::string::npos ? name.size() : dot;
  return base >= 1 && base <= 8 && (dot == std::string::npos || name.size() - dot - 1 <= 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::vector<std::vector<std::string>> states(1);
  std::string name;
  auto endName = [&] {
    if (!name.empty() && name != "." && name != "..") states.back().push_back(name);
    name.clear();
  };
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      endName();
    } else if (data[i] == 0xFF) {
      endName();
      states.emplace_back();
    } else if (data[i] != '/') {
      name += static_cast<char>(data[i]);
    }
  }
  endName();

  NameMemory memory;
  FolderNaming previous;
  std::map<std::string, std::string> givenTo;  // every DOS name handed out -> its host name
  for (const auto& state : states) {
    const FolderNaming naming = NameFolder(state, &previous, memory);
    Check(std::set<std::string>(state.begin(), state.end()) ==
              std::set<std::string>(naming.host.begin(), naming.host.end()),
          "the naming's host names differ from the folder's");
    std::set<std::string> seen;
    for (size_t i = 0; i < naming.host.size(); ++i) {
      const std::string& host = naming.host[i];
      const std::string& dos = naming.dos[i];
      Check(!dos.empty(), "a host name got no DOS name");
      Check(ValidDosName(dos), "a DOS name is not a valid 8.3 name");
      Check(seen.insert(dos).second, "two host names share a DOS name");
      // A name is the host name's own plain form or an alias.
      const auto plain = PlainName(host);
      Check((plain && *plain == dos) || dos.find('~') != std::string::npos, "a DOS name is neither plain nor an alias");
      // Once given, a name stays with its host name.
      const auto [it, fresh] = givenTo.emplace(dos, host);
      const bool ownPlainName = plain && *plain == dos;
      if (!fresh && !ownPlainName) Check(it->second == host, "an alias was given to another file in the run");
      // A plain name may pass to a case variant of the file that had it once
      // that file has gone (a file that stays keeps its name, checked
      // below); what the program listed under the old file is then kept
      // from the newcomer by the check of the file's identity.
      if (!fresh && ownPlainName) it->second = host;
      // A file that stays keeps its name.
      for (size_t k = 0; k < previous.host.size(); ++k) {
        if (previous.host[k] == host) Check(previous.dos[k] == dos, "a file that stayed lost its name");
      }
    }
    Check(NameFolder(state, &naming, memory).dos == naming.dos, "an unchanged folder was named differently");
    previous = naming;
  }
  // A fresh run names a folder the same way whatever order its names come in.
  const std::vector<std::string> reversed(states.back().rbegin(), states.back().rend());
  Check(NameFolder(reversed).dos == NameFolder(states.back()).dos, "a fresh run depends on the order of the names");
  return 0;
}
