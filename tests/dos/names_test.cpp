// The 8.3 naming rules on their own: plain names, aliases, wildcard fields
// and how a folder's names are numbered.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "pc/dos_names.h"

namespace pc::dosname {
namespace {

// The DOS name each host name gets when it is alone in its folder.
TEST(DosNames, SingleNameTable) {
  struct Case {
    std::string host;
    std::string dos;
  };
  const std::vector<Case> cases = {
      {"readme.txt", "README.TXT"},
      {"ReadMe.Txt", "README.TXT"},
      {"ART", "ART"},
      {"a", "A"},
      {"x_1-2!{}.a~b", "X_1-2!{}.A~B"},   // every one of these is a name character
      {"ver +1.2.text", "VER_12~1.TEX"},  // space dropped, + becomes _, extra dot dropped
      {"index.html", "INDEX~1.HTM"},      // extension longer than 3
      {"longfilename.ans", "LONGFI~1.ANS"},
      {"a.b.c", "AB~1.C"},                // the extension comes from the last dot
      {".bashrc", "BASHRC~1"},            // a leading dot starts no extension
      {"my art.ans", "MYART~1.ANS"},      // a valid name but for its space
      {"x[1];=,.ans", "X_1___~1.ANS"},
      {"readme.", "README~1"},            // a trailing dot is not a plain name
      {"caf\xC3\xA9.ans", "CAF_~1.ANS"},  // one UTF-8 character, one _
      {"a\x01\x7F" "b.txt", "A__B~1.TXT"},  // control characters
      {"\xFF\xFE.ans", "__~1.ANS"},       // bytes that are no UTF-8 at all
      {"...", "_~1"},
      {"back\\slash", "BACK_S~1"},
  };
  for (const Case& c : cases) {
    const FolderNaming naming = NameFolder({c.host});
    ASSERT_EQ(naming.dos.size(), 1u);
    EXPECT_EQ(naming.dos[0], c.dos) << "host name \"" << c.host << "\"";
  }
}

TEST(DosNames, NoDosNameEverHoldsAByteOutsideTheNameCharacters) {
  std::vector<std::string> names;
  for (int c = 1; c < 256; ++c) {
    if (c == '/') continue;
    names.push_back("f" + std::string(1, static_cast<char>(c)) + "x.t" + std::string(1, static_cast<char>(c)));
  }
  const FolderNaming naming = NameFolder(names);
  std::set<std::string> seen;
  for (const std::string& dos : naming.dos) {
    ASSERT_FALSE(dos.empty());
    EXPECT_TRUE(seen.insert(dos).second) << dos << " given twice";
    const size_t dot = dos.find('.');
    EXPECT_LE(dos.substr(0, dot).size(), 8u) << dos;
    if (dot != std::string::npos) {
      EXPECT_LE(dos.size() - dot - 1, 3u) << dos;
    }
    for (size_t i = 0; i < dos.size(); ++i) {
      if (i == dot) continue;
      EXPECT_TRUE(IsNameChar(static_cast<unsigned char>(dos[i]))) << dos;
      EXPECT_FALSE(dos[i] >= 'a' && dos[i] <= 'z') << dos;
    }
  }
}

TEST(DosNames, CollisionsAreNumberedInHostNameOrderWhateverTheInputOrder) {
  const std::vector<std::string> forward = {"long name a.txt", "long name b.txt", "long name c.txt"};
  const std::vector<std::string> backward(forward.rbegin(), forward.rend());
  for (const auto& input : {forward, backward}) {
    const FolderNaming naming = NameFolder(input);
    EXPECT_EQ(naming.host, forward);
    EXPECT_EQ(naming.dos, (std::vector<std::string>{"LONGNA~1.TXT", "LONGNA~2.TXT", "LONGNA~3.TXT"}));
  }
}

TEST(DosNames, PlainNamesWinOverAliasesAndOverTheirOwnCaseVariants) {
  // A real file called LONGNA~1.TXT keeps its name; the long names step
  // round it. Of README.TXT and readme.txt the first in byte order keeps the
  // plain name.
  const FolderNaming naming =
      NameFolder({"long name a.txt", "LONGNA~1.TXT", "readme.txt", "README.TXT"});
  EXPECT_EQ(naming.host,
            (std::vector<std::string>{"LONGNA~1.TXT", "README.TXT", "long name a.txt", "readme.txt"}));
  EXPECT_EQ(naming.dos,
            (std::vector<std::string>{"LONGNA~1.TXT", "README.TXT", "LONGNA~2.TXT", "README~1.TXT"}));
}

TEST(DosNames, NumbersOfSeveralDigitsShortenTheBaseAndStayUnique) {
  std::vector<std::string> names;
  for (int i = 0; i < 1200; ++i) names.push_back("picture number " + std::to_string(i) + ".ansi");
  const FolderNaming naming = NameFolder(names);
  std::set<std::string> unique(naming.dos.begin(), naming.dos.end());
  EXPECT_EQ(unique.size(), names.size());
  EXPECT_TRUE(unique.count("PICTUR~9.ANS"));
  EXPECT_TRUE(unique.count("PICTU~10.ANS"));
  EXPECT_TRUE(unique.count("PICT~100.ANS"));
  EXPECT_TRUE(unique.count("PIC~1000.ANS"));
  EXPECT_TRUE(unique.count("PIC~1200.ANS"));
}

TEST(DosNames, ShortenedAliasesOfDifferentStemsDoNotCollide) {
  // Stem LONGFI reaches ~10 as LONGF~10; stem LONGF (from "longf x") would
  // make the same name at its own tenth alias.
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) names.push_back("longfile " + std::to_string(100 + i));
  for (int i = 0; i < 12; ++i) names.push_back("longf " + std::to_string(100 + i));
  const FolderNaming naming = NameFolder(names);
  const std::set<std::string> unique(naming.dos.begin(), naming.dos.end());
  EXPECT_EQ(unique.size(), names.size());
}

// One folder named again and again within a run while other programs
// change it: a name handed out is never given to another file, and a file
// that stays keeps its name.
TEST(DosNames, WithinARunNoNameMovesToAnotherFile) {
  struct Step {
    const char* what;
    std::vector<std::string> hosts;
    std::vector<std::pair<std::string, std::string>> expected;  // host -> DOS name
  } steps[] = {
      {"first look", {"long name b.txt", "long name c.txt"},
       {{"long name b.txt", "LONGNA~1.TXT"}, {"long name c.txt", "LONGNA~2.TXT"}}},
      // b goes and a newcomer sorts first: ~1 stays b's, unused.
      {"b renamed away, a arrives", {"long name a.txt", "long name c.txt"},
       {{"long name a.txt", "LONGNA~3.TXT"}, {"long name c.txt", "LONGNA~2.TXT"}}},
      // A real file named like c's alias does not take it from c.
      {"a file named like an alias", {"LONGNA~2.TXT", "long name a.txt", "long name c.txt"},
       {{"LONGNA~2.TXT", "LONGNA~4.TXT"}, {"long name a.txt", "LONGNA~3.TXT"}, {"long name c.txt", "LONGNA~2.TXT"}}},
      // b comes back: it gets its own alias again.
      {"b back", {"long name b.txt", "long name c.txt"},
       {{"long name b.txt", "LONGNA~1.TXT"}, {"long name c.txt", "LONGNA~2.TXT"}}},
      // A case twin joins art.ans, which had the plain name: art.ans keeps
      // it although ART.ANS sorts first.
      {"art alone", {"art.ans"}, {{"art.ans", "ART.ANS"}}},
      {"case twin joins", {"ART.ANS", "art.ans"}, {{"ART.ANS", "ART~1.ANS"}, {"art.ans", "ART.ANS"}}},
      // The name art.ans won stays its own when it goes.
      {"winner gone", {"ART.ANS"}, {{"ART.ANS", "ART~1.ANS"}}},
      // A real file named like an alias keeps that name from fresh aliases
      // after it has gone.
      {"a real file named like an alias", {"ABC~1.TXT"}, {{"ABC~1.TXT", "ABC~1.TXT"}}},
      {"it goes, a name of its stem comes", {"a b c.txt"}, {{"a b c.txt", "ABC~2.TXT"}}},
  };
  NameMemory memory;
  FolderNaming previous;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const FolderNaming naming = NameFolder(step.hosts, &previous, memory);
    ASSERT_EQ(naming.host.size(), step.expected.size());
    for (const auto& [host, dos] : step.expected) {
      const auto it = std::find(naming.host.begin(), naming.host.end(), host);
      ASSERT_NE(it, naming.host.end()) << host;
      EXPECT_EQ(naming.dos[static_cast<size_t>(it - naming.host.begin())], dos) << host;
    }
    // Named again without a change, the folder keeps every name.
    EXPECT_EQ(NameFolder(step.hosts, &naming, memory).dos, naming.dos);
    previous = naming;
  }
  // A fresh run numbers the same contents from scratch.
  EXPECT_EQ(NameFolder({"long name c.txt", "long name a.txt"}).dos,
            (std::vector<std::string>{"LONGNA~1.TXT", "LONGNA~2.TXT"}));
}

TEST(DosNames, WildcardTable) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"*.*", "README.TXT", true},
      {"*.*", "ART", true},
      {"*.*", ".", true},
      {"*.*", "..", true},
      // "*" leaves the extension field blank: only names without one match.
      {"*", "ART", true},
      {"*", ".", true},
      {"*", "..", true},
      {"*", "ART.OLD", false},
      {"*", "README.TXT", false},
      {"*.", "ART", true},
      // "?" also matches the padding space, so it matches shorter names.
      {"?", "A", true},
      {"?", "AB", false},
      {"????", "AB", true},
      {"?.?", "A", true},
      {"?.?", "A.B", true},
      {"?.?", "A.BC", false},
      {"*.ANS", "X.ANS", true},
      {"*.ans", "X.ANS", true},
      {"*.ANS", "X.ASC", false},
      {"*.ANS", "X", false},
      {"A*.A?S", "ABC.ANS", true},
      {"A*.A?S", "A.AXS", true},
      {"A*.A?S", "B.ANS", false},
      {"A*.A?S", "ABC.AN", false},
      {"A*Z.TXT", "ABC.TXT", true},  // what follows "*" in its field is ignored
      {"README.TXTX", "README.TXT", true},  // over-long parts are cut off
      {"READMEXYZ.TXT", "README.TXT", false},
      {"READMEXYZ.TXT", "READMEXY.TXT", true},
      {"????????.???", "LONGNA~1.ANS", true},
      {"", "A", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Matches(PatternToFields(c.pattern), ToFields(c.name)), c.matches)
        << "pattern \"" << c.pattern << "\" against " << c.name;
  }
}

TEST(DosNames, PathComponentsAreReadAsDosReadsThem) {
  EXPECT_EQ(NormalizeComponent("readme.txt"), "README.TXT");
  EXPECT_EQ(NormalizeComponent("longfilename.text"), "LONGFILE.TEX");
  EXPECT_EQ(NormalizeComponent("a.b.c"), "A.B");
  EXPECT_EQ(NormalizeComponent("art"), "ART");
  EXPECT_EQ(NormalizeComponent("*.ans"), std::nullopt);
  EXPECT_EQ(NormalizeComponent("a?"), std::nullopt);
  EXPECT_EQ(NormalizeComponent(".ans"), std::nullopt);
  EXPECT_EQ(NormalizeComponent("a+b"), std::nullopt);
}

}  // namespace
}  // namespace pc::dosname
