// Del and Alt-E act only on the file the list shows. While their dialog
// waits for the user, another program renames, replaces or adds files; the
// confirmed action must then land on the listed file or on nothing, never
// on a newcomer that has come to carry the listed name.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "filelist/dialogs.h"
#include "sauce/editor.h"
#include "tests/dialogs/dialog_support.h"

namespace {

using dialogtest::Bench;
using dialogtest::Char;
using dialogtest::kEnterKey;

using Files = std::map<std::string, std::string>;

// Every file of the fixture folder with its contents.
Files FolderContents(const Bench& bench) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(bench.folder.path())) {
    files[entry.path().filename().string()] = bench.folder.Read(entry.path().filename().string());
  }
  return files;
}

struct Change {
  const char* what;
  Files before;               // the folder when it is listed
  std::string listed;         // the host name of the entry selected
  std::function<void(Bench&)> meanwhile;
  Files afterDelete;          // the folder after Del and Y
  std::string edited;         // the file Alt-E may write ("" for none)
};

std::vector<Change> Changes() {
  auto rename = [](const char* from, const char* to) {
    return [=](Bench& b) { ASSERT_EQ(std::rename((b.folder / from).c_str(), (b.folder / to).c_str()), 0); };
  };
  return {
      {"listed alias renamed away, a newcomer with the same stem",
       {{"long name one.ans", "one"}},
       "long name one.ans",
       [](Bench& b) {
         ASSERT_EQ(std::rename((b.folder / "long name one.ans").c_str(), (b.folder / "gone.txt").c_str()), 0);
         b.folder.File("long name two.ans", "two");
       },
       {{"gone.txt", "one"}, {"long name two.ans", "two"}},
       ""},
      {"listed alias deleted, a newcomer sorting first",
       {{"long name one.ans", "one"}},
       "long name one.ans",
       [](Bench& b) {
         std::filesystem::remove(b.folder / "long name one.ans");
         b.folder.File("long name a.ans", "a");
       },
       {{"long name a.ans", "a"}},
       ""},
      {"a case twin joins the listed file",
       {{"art.ans", "mine"}},
       "art.ans",
       [](Bench& b) { b.folder.File("ART.ANS", "twin"); },
       {{"ART.ANS", "twin"}},
       "art.ans"},
      {"another file renamed over the listed one",
       {{"art.ans", "mine"}, {"new.ans", "other"}},
       "art.ans",
       rename("new.ans", "art.ans"),
       {{"art.ans", "other"}},
       ""},
      {"nothing changes",
       {{"art.ans", "mine"}, {"long name one.ans", "one"}},
       "long name one.ans",
       [](Bench&) {},
       {{"art.ans", "mine"}},
       "long name one.ans"},
  };
}

// The entry whose search record names the host file `host`.
int EntryOf(Bench& bench, const std::string& host) {
  const pc::FileIdentity wanted = [&] {
    struct stat st{};
    EXPECT_EQ(stat((bench.folder / host).c_str(), &st), 0);
    return pc::FileIdentity::Of(st);
  }();
  for (int i = 1; i <= bench.program.Browser.Count; ++i) {
    if (bench.program.Table[i].Dir.identity == wanted) return i;
  }
  return 0;
}

// Fills the bench's folder as the change finds it, scans it and selects
// the listed file's entry.
void List(Bench& bench, const Change& c) {
  for (const auto& [name, contents] : c.before) bench.folder.File(name, contents);
  bench.Scan();
  const int n = EntryOf(bench, c.listed);
  ASSERT_NE(n, 0);
  bench.program.Browser.Selected = static_cast<int16_t>(n);
}

TEST(ListedFile, DelRemovesOnlyTheListedFile) {
  for (const Change& c : Changes()) {
    SCOPED_TRACE(c.what);
    Bench bench;
    ASSERT_NO_FATAL_FAILURE(List(bench, c));
    bench.feeder.beforeKey = [&](size_t) { c.meanwhile(bench); };
    bench.Keys({Char('y')});
    filelist::ConfirmDelete(bench.program);
    EXPECT_EQ(FolderContents(bench), c.afterDelete);
    // The list was read again: it shows what the folder now holds.
    EXPECT_EQ(bench.program.Browser.Count, c.afterDelete.size() + 1);  // and ".."
  }
}

TEST(ListedFile, SauceEditorWritesOnlyTheListedFile) {
  for (const Change& c : Changes()) {
    SCOPED_TRACE(c.what);
    Bench bench;
    ASSERT_NO_FATAL_FAILURE(List(bench, c));
    // The change comes while the last field waits for its Enter.
    bench.feeder.beforeKey = [&](size_t key) {
      if (key == 2) c.meanwhile(bench);
    };
    bench.Keys({kEnterKey, kEnterKey, kEnterKey});
    Files expected;
    {
      // What the folder holds after the change alone.
      Bench probe;
      for (const auto& [name, contents] : c.before) probe.folder.File(name, contents);
      c.meanwhile(probe);
      expected = FolderContents(probe);
    }
    sauce::EditSauce(bench.program);
    const Files after = FolderContents(bench);
    ASSERT_EQ(after.size(), expected.size());
    for (const auto& [name, contents] : expected) {
      ASSERT_EQ(after.count(name), 1u) << name;
      if (name == c.edited) {
        // The listed file, and only it, got its record.
        ASSERT_EQ(after.at(name).size(), contents.size() + 129) << name;
        EXPECT_EQ(after.at(name).substr(0, contents.size() + 1), contents + "\x1A") << name;
        EXPECT_EQ(after.at(name).substr(contents.size() + 1, 5), "SAUCE") << name;
      } else {
        EXPECT_EQ(after.at(name), contents) << name;
      }
    }
  }
}

}  // namespace
