#include "pc/dos_names.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace pc::dosname {

namespace {

constexpr size_t kNameField = 8;
constexpr size_t kExtField = 3;
constexpr size_t kAliasBase = 6;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Length of the well-formed UTF-8 sequence starting at s[i], or 0 when the
// byte there does not start one.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  } else {
    return 0;
  }
  if (i + length > s.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if (c < 0x80 || c > 0xBF) return 0;
  }
  return length;
}

// Upper-cases a name part and checks that it holds only name characters.
bool CleanField(std::string_view in, size_t width, std::string& out) {
  out.clear();
  for (char c : in) {
    const char u = Upper(c);
    if (!IsNameChar(static_cast<unsigned char>(u))) return false;
    if (out.size() < width) out.push_back(u);
  }
  return true;
}

}  // namespace

bool IsNameChar(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return false;
  switch (c) {
    case '"': case '[': case ']': case ':': case '|': case '<': case '>': case '+':
    case '=': case ';': case ',': case '.': case '/': case '\\': case '*': case '?':
      return false;
    default:
      return true;
  }
}

std::optional<std::string> PlainName(std::string_view hostName) {
  const size_t dot = hostName.find('.');
  const std::string_view base = hostName.substr(0, dot);
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view{} : hostName.substr(dot + 1);
  if (base.empty() || base.size() > kNameField || ext.size() > kExtField) return std::nullopt;
  // A trailing dot ("readme.") would make the name equal to "README", which
  // may also exist on the host; such a name is given an alias instead.
  if (dot != std::string_view::npos && ext.empty()) return std::nullopt;
  std::string name;
  std::string extension;
  if (!CleanField(base, kNameField, name) || !CleanField(ext, kExtField, extension)) {
    return std::nullopt;
  }
  return extension.empty() ? name : name + "." + extension;
}

AliasStem MakeAliasStem(std::string_view hostName) {
  // First reduce the name to one character per visible character: spaces
  // are dropped, and a UTF-8 sequence (or a stray high byte) stands for one
  // character that has no 8.3 form.
  std::string chars;
  chars.reserve(hostName.size());
  for (size_t i = 0; i < hostName.size();) {
    const auto c = static_cast<unsigned char>(hostName[i]);
    if (c == ' ') {
      ++i;
    } else if (c < 0x80) {
      chars.push_back(static_cast<char>(c));
      ++i;
    } else {
      const size_t length = Utf8SequenceLength(hostName, i);
      chars.push_back('_');
      i += length == 0 ? 1 : length;
    }
  }
  // Leading dots (the host's hidden files) start no extension.
  const size_t first = chars.find_first_not_of('.');
  chars.erase(0, first == std::string::npos ? chars.size() : first);

  const size_t lastDot = chars.rfind('.');
  std::string_view base(chars);
  std::string_view ext;
  if (lastDot != std::string::npos) {
    base = std::string_view(chars).substr(0, lastDot);
    ext = std::string_view(chars).substr(lastDot + 1);
  }
  auto clean = [](std::string_view part, size_t width) {
    std::string out;
    for (char c : part) {
      if (out.size() == width) break;
      if (c == '.') continue;  // the extra dots of the base are dropped
      const char u = Upper(c);
      out.push_back(IsNameChar(static_cast<unsigned char>(u)) ? u : '_');
    }
    return out;
  };
  AliasStem stem{clean(base, kAliasBase), clean(ext, kExtField)};
  // A name of nothing but dots and spaces still needs a base to hang the
  // number on.
  if (stem.base.empty()) stem.base = "_";
  return stem;
}

std::string AliasName(const AliasStem& stem, uint32_t n) {
  const std::string suffix = "~" + std::to_string(n);
  if (suffix.size() >= kNameField) return {};
  std::string name = stem.base.substr(0, std::min(stem.base.size(), kNameField - suffix.size()));
  name += suffix;
  if (!stem.ext.empty()) name += "." + stem.ext;
  return name;
}

Fields ToFields(std::string_view dosName) {
  Fields f;
  f.fill(' ');
  if (dosName == "." || dosName == "..") {
    std::copy(dosName.begin(), dosName.end(), f.begin());
    return f;
  }
  const size_t dot = dosName.find('.');
  const std::string_view base = dosName.substr(0, dot);
  for (size_t i = 0; i < base.size() && i < kNameField; ++i) f[i] = Upper(base[i]);
  if (dot != std::string_view::npos) {
    const std::string_view ext = dosName.substr(dot + 1);
    for (size_t i = 0; i < ext.size() && i < kExtField; ++i) f[kNameField + i] = Upper(ext[i]);
  }
  return f;
}

Fields PatternToFields(std::string_view pattern) {
  Fields f;
  f.fill(' ');
  size_t i = 0;
  auto fillField = [&](size_t offset, size_t width) {
    size_t pos = 0;
    while (i < pattern.size() && pattern[i] != '.') {
      const char c = pattern[i++];
      if (c == '*') {
        while (pos < width) f[offset + pos++] = '?';
      } else if (pos < width) {
        f[offset + pos++] = Upper(c);
      }
    }
  };
  fillField(0, kNameField);
  if (i < pattern.size() && pattern[i] == '.') {
    ++i;
    fillField(kNameField, kExtField);
  }
  return f;
}

bool Matches(const Fields& pattern, const Fields& name) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

std::optional<std::string> NormalizeComponent(std::string_view component) {
  const size_t dot = component.find('.');
  std::string_view base = component.substr(0, dot);
  std::string_view ext;
  if (dot != std::string_view::npos) {
    ext = component.substr(dot + 1);
    ext = ext.substr(0, ext.find('.'));
  }
  std::string name;
  std::string extension;
  if (base.empty() || !CleanField(base, kNameField, name) ||
      !CleanField(ext, kExtField, extension)) {
    return std::nullopt;
  }
  return extension.empty() ? name : name + "." + extension;
}

FolderNaming NameFolder(std::vector<std::string> hostNames, const FolderNaming* previous, NameMemory& memory) {
  std::sort(hostNames.begin(), hostNames.end());
  hostNames.erase(std::unique(hostNames.begin(), hostNames.end()), hostNames.end());

  FolderNaming naming;
  naming.host = std::move(hostNames);
  const size_t count = naming.host.size();
  naming.dos.resize(count);
  std::unordered_set<std::string> taken;
  taken.reserve(count * 2);

  // Another file's claim on a name: it was given to a different host name
  // earlier in this run.
  auto heldByOther = [&](const std::string& name, const std::string& host) {
    const auto it = memory.holderOf.find(name);
    return it != memory.holderOf.end() && it->second != host;
  };

  // 1. Aliases handed out earlier in this run stay with their files.
  for (size_t i = 0; i < count; ++i) {
    const auto it = memory.aliasOfHost.find(naming.host[i]);
    if (it != memory.aliasOfHost.end() && taken.insert(it->second).second) naming.dos[i] = it->second;
  }

  // 2. Plain names. Host names with the same plain name (case variants) are
  // grouped, in byte order, and one of them wins it.
  std::vector<std::optional<std::string>> plain(count);
  std::unordered_map<std::string, std::vector<size_t>> variants;
  for (size_t i = 0; i < count; ++i) {
    if (!naming.dos[i].empty()) continue;
    plain[i] = PlainName(naming.host[i]);
    if (plain[i]) variants[*plain[i]].push_back(i);
  }
  auto hadInPrevious = [&](size_t i, const std::string& name) {
    if (previous == nullptr) return false;
    const auto it = std::lower_bound(previous->host.begin(), previous->host.end(), naming.host[i]);
    return it != previous->host.end() && *it == naming.host[i] &&
           previous->dos[static_cast<size_t>(it - previous->host.begin())] == name;
  };
  for (size_t i = 0; i < count; ++i) {
    if (!plain[i] || taken.count(*plain[i]) != 0) continue;
    const std::string& name = *plain[i];
    const std::vector<size_t>& group = variants[name];
    std::optional<size_t> winner;
    if (const auto held = memory.holderOf.find(name); held != memory.holderOf.end()) {
      // Won or given earlier: only that file may have it, and when it has
      // gone the name stays unused for the rest of the run.
      for (size_t k : group) {
        if (naming.host[k] == held->second) winner = k;
      }
    } else {
      for (size_t k : group) {
        if (!winner && hadInPrevious(k, name)) winner = k;
      }
      if (!winner) winner = group.front();
      // Remembered when case variants contest it, and when it looks like an
      // alias (a real file named "LONGNA~1.ANS"): a fresh alias must never
      // take a name that led to another file earlier in the run.
      if (group.size() > 1 || name.find('~') != std::string::npos) {
        memory.holderOf.emplace(name, naming.host[*winner]);
      }
    }
    taken.insert(name);
    if (winner) naming.dos[*winner] = name;
  }

  // 3. Fresh aliases. Each stem keeps its own counter, so a folder of many
  // names with the same stem costs one probe per name, not one per number
  // already used.
  std::unordered_map<std::string, uint32_t> nextNumber;
  for (size_t i = 0; i < count; ++i) {
    if (!naming.dos[i].empty()) continue;
    const std::string& host = naming.host[i];
    const AliasStem stem = MakeAliasStem(host);
    uint32_t& n = nextNumber.try_emplace(stem.base + "." + stem.ext, 1).first->second;
    for (;; ++n) {
      std::string candidate = AliasName(stem, n);
      if (candidate.empty()) break;  // numbers ran out; the entry stays unnamed
      if (heldByOther(candidate, host) || !taken.insert(candidate).second) continue;
      memory.aliasOfHost[host] = candidate;
      memory.holderOf[candidate] = host;
      naming.dos[i] = std::move(candidate);
      ++n;
      break;
    }
  }
  return naming;
}

FolderNaming NameFolder(std::vector<std::string> hostNames) {
  NameMemory fresh;
  return NameFolder(std::move(hostNames), nullptr, fresh);
}

}  // namespace pc::dosname
