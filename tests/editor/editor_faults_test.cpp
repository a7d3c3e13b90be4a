// The SAUCE editor under injected write failures: the Nth write of a
// rewrite fails (a full disk, a device error, the file size limit) or puts
// down only part of its bytes, once, or with every later write, truncate,
// sync and removal failing too, so that the repair fails as well. After
// each, the file holds exactly what it held before or exactly the intended
// result, and the program goes on with a list that shows the disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sauce/editor.h"
#include "tests/dialogs/dialog_support.h"
#include "tests/support/faulty_file_calls.h"

namespace {

using dialogtest::Bench;
using dialogtest::Char;
using dialogtest::kEnterKey;
using testsupport::FaultyFileCalls;

std::string Record(const std::string& title, int comments = 0) {
  std::string r(128, '\0');
  r.replace(0, 7, "SAUCE00");
  r.replace(7, title.size(), title);
  r[104] = static_cast<char>(comments);
  return r;
}

struct FileCase {
  const char* what;
  std::string contents;
};

const std::vector<FileCase>& Files() {
  static const std::vector<FileCase> files = {
      {"empty", ""},
      {"no record", "plain text"},
      {"ends in its mark", "art\x1A"},
      {"with a record", "art\x1A" + Record("Old")},
      {"with comments", "art\x1A" "COMNT" + std::string(128, 'c') + Record("Old", 2)},
      {"long, no record", std::string(20000, '\xDB')},
  };
  return files;
}

// One edit of art.ans (author "who", the other fields kept) with the given
// host calls. Returns what the file holds afterwards.
struct Outcome {
  std::string after;
  std::vector<std::string> others;  // further names in the folder
  bool entryMatchesFile = false;
  bool browserDrawn = false;
};

Outcome Edit(const std::string& contents, std::shared_ptr<FaultyFileCalls> calls) {
  Bench bench({}, calls);
  bench.folder.File("art.ans", contents);
  bench.Scan();
  bench.program.Browser.Selected = static_cast<int16_t>(bench.Find("art.ans"));
  bench.Keys({Char('w'), Char('h'), Char('o'), kEnterKey, kEnterKey, kEnterKey});
  sauce::EditSauce(bench.program);

  Outcome outcome;
  outcome.after = bench.folder.Read("art.ans");
  for (const auto& entry : std::filesystem::directory_iterator(bench.folder.path())) {
    if (entry.path().filename() != "art.ans") outcome.others.push_back(entry.path().filename().string());
  }
  // The list holds what the file holds: its record, or none.
  const int n = bench.Find("art.ans");
  std::string expected(128, '\0');
  if (outcome.after.size() >= 128 && outcome.after.compare(outcome.after.size() - 128, 5, "SAUCE") == 0) {
    expected = outcome.after.substr(outcome.after.size() - 128);
  }
  outcome.entryMatchesFile = n != 0 && std::string(bench.program.Table[n].Sauce.Field(0, 128)) == expected;
  outcome.browserDrawn = bench.machine.video.cursorShape == 0x2607 && bench.feeder.keys.empty();
  return outcome;
}

TEST(EditSauceFaults, EveryFailureLeavesTheFileAsItWasOrAsIntended) {
  for (const FileCase& file : Files()) {
    for (bool inPlace : {false, true}) {
      SCOPED_TRACE(std::string(file.what) + (inPlace ? ", in place" : ", by a new copy"));
      auto clean = std::make_shared<FaultyFileCalls>();
      clean->failCreate = inPlace;
      const Outcome intended = Edit(file.contents, clean);
      ASSERT_NE(intended.after, file.contents);
      ASSERT_EQ(intended.after.substr(intended.after.size() - 128, 5), "SAUCE");
      EXPECT_TRUE(intended.others.empty());
      const int writes = clean->writes;
      ASSERT_GT(writes, 0);

      for (int n = 1; n <= writes; ++n) {
        for (int error : {ENOSPC, EIO, EFBIG}) {
          for (bool shortWrite : {false, true}) {
            for (bool repairFails : {false, true}) {
              SCOPED_TRACE("write " + std::to_string(n) + " errno " + std::to_string(error) +
                           (shortWrite ? " short" : "") + (repairFails ? ", repair fails" : ""));
              auto calls = std::make_shared<FaultyFileCalls>();
              calls->failCreate = inPlace;
              calls->failWrite = n;
              calls->shortWrite = shortWrite;
              calls->failAfterwards = repairFails;
              calls->error = error;
              const Outcome run = Edit(file.contents, calls);
              EXPECT_TRUE(run.browserDrawn);
              EXPECT_TRUE(run.entryMatchesFile);
              if (inPlace && repairFails) {
                // Writing in place (only where no copy can be made) cannot
                // undo a write whose repair fails as well: only the bytes
                // the edit keeps are sure to be as they were.
                const bool hadRecord = file.contents.size() >= 128 &&
                                       file.contents.compare(file.contents.size() - 128, 5, "SAUCE") == 0;
                const size_t keep = file.contents.size() - (hadRecord ? 128 : 0);
                EXPECT_EQ(run.after.substr(0, keep), file.contents.substr(0, keep));
                continue;
              }
              EXPECT_TRUE(run.after == file.contents || run.after == intended.after)
                  << run.after.size() << " bytes";
              // A copy whose removal failed too stays behind, hidden, beside
              // the untouched file.
              if (!repairFails || inPlace) {
                EXPECT_TRUE(run.others.empty());
              } else {
                ASSERT_LE(run.others.size(), 1u);
                for (const std::string& other : run.others) EXPECT_EQ(other.rfind(".tapestry-", 0), 0u) << other;
              }
            }
          }
        }
      }
    }
  }
}

// A sync or the rename failing leaves the file untouched; a failing sync
// in place leaves it either way, but whole.
TEST(EditSauceFaults, SyncOrRenameFailing) {
  for (const FileCase& file : Files()) {
    SCOPED_TRACE(file.what);
    const Outcome intended = Edit(file.contents, std::make_shared<FaultyFileCalls>());
    for (int kind = 0; kind < 3; ++kind) {
      auto calls = std::make_shared<FaultyFileCalls>();
      calls->failSync = kind != 1;
      calls->failRename = kind == 1;
      calls->failCreate = kind == 2;
      const Outcome run = Edit(file.contents, calls);
      EXPECT_TRUE(run.browserDrawn);
      EXPECT_TRUE(run.entryMatchesFile);
      EXPECT_TRUE(run.others.empty());
      if (kind == 2) {
        EXPECT_TRUE(run.after == file.contents || run.after == intended.after) << kind;
      } else {
        EXPECT_EQ(run.after, file.contents) << kind;
      }
    }
  }
}

}  // namespace
