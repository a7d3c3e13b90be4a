// Rewriting the end of a file through the DOS layer: what the file keeps
// (permissions, owner, a link leading to it), what replacing it whole
// means for hard links, and when it is written in place instead.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "tests/dos/test_support.h"
#include "tests/support/faulty_file_calls.h"

namespace {

using dostest::TempFolder;
using pc::DosError;

// Appends "!" to a file.
const pc::EndDecision kAppend = [](uint64_t size, std::span<const uint8_t>) { return pc::EndEdit{size, {'!'}}; };

struct Fixture {
  explicit Fixture(std::shared_ptr<pc::HostFileCalls> calls = nullptr) {
    pc::DosConfig config;
    config.startDirectory = tmp.path();
    config.drives.push_back({'D', tmp.path()});
    config.fileCalls = std::move(calls);
    dos = std::make_unique<pc::Dos>(config);
  }
  pc::FileIdentity Identity(const std::string& host) const {
    struct stat st{};
    EXPECT_EQ(stat((tmp / host).c_str(), &st), 0) << host;
    return pc::FileIdentity::Of(st);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  TempFolder tmp;
  std::unique_ptr<pc::Dos> dos;
};

TEST(RewriteEnd, DecidesFromTheFileAndKeepsItsPermissions) {
  Fixture f;
  f.tmp.File("art.ans", "0123456789");
  chmod((f.tmp / "art.ans").c_str(), 0640);
  uint64_t seenSize = 0;
  std::string seenLast;
  const pc::EndDecision cutAndAppend = [&](uint64_t size, std::span<const uint8_t> last) {
    seenSize = size;
    seenLast.assign(last.begin(), last.end());
    return pc::EndEdit{size - 2, {'a', 'b', 'c'}};
  };
  const pc::FileIdentity before = f.Identity("art.ans");
  pc::FileIdentity written;
  ASSERT_EQ(f.dos->RewriteEnd("ART.ANS", before, 4, cutAndAppend, &written), DosError::kNone);
  EXPECT_EQ(seenSize, 10u);
  EXPECT_EQ(seenLast, "6789");
  EXPECT_EQ(f.tmp.Read("art.ans"), "01234567abc");
  struct stat st{};
  ASSERT_EQ(stat((f.tmp / "art.ans").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // A new file took the old one's place: the identity handed back is its own.
  EXPECT_EQ(written, f.Identity("art.ans"));
  EXPECT_NE(written, before);
  EXPECT_EQ(f.Names(), std::vector<std::string>{"art.ans"});
}

TEST(RewriteEnd, RefusesWhatItMustNotWrite) {
  Fixture f;
  f.tmp.File("art.ans", "mine");
  f.tmp.File("keep.ans", "read only");
  chmod((f.tmp / "keep.ans").c_str(), 0444);
  f.tmp.Folder("DIR");
  const pc::FileIdentity art = f.Identity("art.ans");
  struct Case {
    const char* path;
    pc::FileIdentity expected;
    DosError error;
  } cases[] = {
      {"ART.ANS", pc::FileIdentity{art.device, art.inode + 1}, DosError::kFileNotFound},  // another file now
      {"KEEP.ANS", f.Identity("keep.ans"), DosError::kAccessDenied},
      {"DIR", f.Identity("DIR"), DosError::kAccessDenied},
      {"NONE.ANS", art, DosError::kFileNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.dos->RewriteEnd(c.path, c.expected, 128, kAppend), c.error) << c.path;
  }
  EXPECT_EQ(f.tmp.Read("art.ans"), "mine");
  EXPECT_EQ(f.tmp.Read("keep.ans"), "read only");
  EXPECT_EQ(f.Names(), (std::vector<std::string>{"DIR", "art.ans", "keep.ans"}));
}

// A link is followed: the file it leads to is rewritten where it lies, and
// the link stays a link.
TEST(RewriteEnd, ThroughALinkTheLinkStays) {
  Fixture f;
  f.tmp.Folder("real");
  f.tmp.File("real/art.ans", "art");
  ASSERT_EQ(symlink("real/art.ans", (f.tmp / "link.ans").c_str()), 0);
  ASSERT_EQ(f.dos->RewriteEnd("LINK.ANS", f.Identity("link.ans"), 128, kAppend), DosError::kNone);
  struct stat st{};
  ASSERT_EQ(lstat((f.tmp / "link.ans").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(f.tmp.Read("real/art.ans"), "art!");
}

// Replacing the file whole gives the edited name a file of its own: other
// hard links keep the old bytes. Written in place (no new file possible in
// the folder), the same inode changes, for every name it has.
TEST(RewriteEnd, HardLinksByCopyAndInPlace) {
  for (bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace);
    auto calls = std::make_shared<testsupport::FaultyFileCalls>();
    calls->failCreate = inPlace;
    Fixture f(calls);
    f.tmp.File("art.ans", "art");
    ASSERT_EQ(link((f.tmp / "art.ans").c_str(), (f.tmp / "twin.ans").c_str()), 0);
    const pc::FileIdentity before = f.Identity("art.ans");
    pc::FileIdentity written;
    ASSERT_EQ(f.dos->RewriteEnd("ART.ANS", before, 128, kAppend, &written), DosError::kNone);
    EXPECT_EQ(f.tmp.Read("art.ans"), "art!");
    EXPECT_EQ(f.tmp.Read("twin.ans"), inPlace ? "art!" : "art");
    EXPECT_EQ(written == before, inPlace);
    EXPECT_EQ(written, f.Identity("art.ans"));
  }
}

// The new file gets the old one's owner and group where the process may
// give them (root may give any).
TEST(RewriteEnd, OwnerAndGroupAreKept) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  Fixture f;
  f.tmp.File("art.ans", "art");
  ASSERT_EQ(chown((f.tmp / "art.ans").c_str(), 4321, 8765), 0);
  ASSERT_EQ(f.dos->RewriteEnd("ART.ANS", f.Identity("art.ans"), 128, kAppend), DosError::kNone);
  struct stat st{};
  ASSERT_EQ(stat((f.tmp / "art.ans").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 8765u);
  EXPECT_EQ(f.tmp.Read("art.ans"), "art!");
}

}  // namespace
