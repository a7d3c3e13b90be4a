// The SAUCE reader against fixture files: which file ends count as a
// record, what the comment buffer holds, and that no damaged, short or
// strange file stops it, blocks it or leaks a handle.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "sauce/sauce.h"
#include "tests/dos/test_support.h"

namespace {

using dostest::TempFolder;

// A 128-byte record with the given ID and version, title and comment count.
std::string Record(std::string_view id, uint8_t comments, std::string_view title = "Title",
                   std::string_view version = "00") {
  std::string record(128, '\0');
  record.replace(0, id.size(), id);
  record.replace(5, version.size(), version);
  record.replace(7, title.size(), title);
  record.replace(42, 6, "Author");
  record[104] = static_cast<char>(comments);
  return record;
}

std::string CommentLine(int number) {
  std::string line = "comment line " + std::to_string(number);
  line.resize(64, ' ');
  return line;
}

std::string CommentBlock(int lines) {
  std::string block = "COMNT";
  for (int i = 1; i <= lines; ++i) block += CommentLine(i);
  return block;
}

std::string Bytes(const sauce::SauceComments& comments) {
  return std::string(reinterpret_cast<const char*>(comments.Bytes.data()), comments.Bytes.size());
}

std::string Bytes(const sauce::SauceRecord& record) {
  return std::string(reinterpret_cast<const char*>(record.Bytes.data()), record.Bytes.size());
}

class SauceReaderTest : public ::testing::Test {
 protected:
  pc::Dos MakeDos() const {
    pc::DosConfig config;
    config.startDirectory = tmp.path();
    config.drives.push_back({'D', tmp.path()});
    return pc::Dos(config);
  }
  // A reader whose buffers hold leftovers, so that clearing shows.
  static sauce::SauceReader DirtyReader() {
    sauce::SauceReader reader;
    reader.Record.Bytes.fill(0xAA);
    reader.Comments.Bytes.fill(0xBB);
    return reader;
  }
  TempFolder tmp;
};

TEST_F(SauceReaderTest, WhichFileEndsAreRecords) {
  const std::string art = "\x1b[1;31mart\x1a";
  struct Case {
    const char* name;
    std::string contents;
    bool found;
  } cases[] = {
      {"plain.ans", art + Record("SAUCE", 0), true},
      {"anyver.ans", art + Record("SAUCE", 0, "T", "\xFF\x01"), true},
      {"exact.ans", Record("SAUCE", 0), true},  // nothing but the record
      {"lower.ans", art + Record("sauce", 0), false},
      {"mixed.ans", art + Record("Sauce", 0), false},
      {"lastbyte.ans", art + Record("SAUCF", 0), false},
      {"firstb.ans", art + Record("XAUCE", 0), false},
      {"short.ans", std::string(100, 'x'), false},
      {"short2.ans", "SAUCE" + std::string(122, '\0'), false},  // 127 bytes
      {"empty.ans", "", false},
      {"early.ans", Record("SAUCE", 0) + "trailing", false},  // record not at the very end
  };
  pc::Dos dos = MakeDos();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tmp.File(c.name, c.contents);
    sauce::SauceReader reader = DirtyReader();
    EXPECT_EQ(sauce::ReadSauce(dos, reader, c.name), c.found);
    if (c.found) {
      EXPECT_EQ(Bytes(reader.Record), c.contents.substr(c.contents.size() - 128));
      EXPECT_EQ(Bytes(reader.Comments), std::string(645, '\0'));
    }
  }
}

TEST_F(SauceReaderTest, NameIsMatchedAsDosMatchesIt) {
  tmp.File("upper.ans", Record("SAUCE", 0));
  pc::Dos dos = MakeDos();
  sauce::SauceReader reader;
  EXPECT_TRUE(sauce::ReadSauce(dos, reader, "UPPER.ANS"));
  EXPECT_TRUE(sauce::ReadSauce(dos, reader, "D:\\upper.ans"));
  EXPECT_FALSE(sauce::ReadSauce(dos, reader, "missing.ans"));
}

TEST_F(SauceReaderTest, CommentBlockBuffer) {
  const std::string art(2000, 'a');
  pc::Dos dos = MakeDos();
  sauce::SauceReader reader;

  // Three lines: "COMNT", the lines, then the record again, then zeros.
  const std::string three = Record("SAUCE", 3);
  tmp.File("three.ans", art + CommentBlock(3) + three);
  ASSERT_TRUE(sauce::ReadSauce(dos, reader, "three.ans"));
  std::string expected = CommentBlock(3) + three;
  expected.resize(645, '\0');
  EXPECT_EQ(Bytes(reader.Comments), expected);

  // Nine lines: the buffer ends with the first 64 bytes of the record.
  const std::string nine = Record("SAUCE", 9);
  tmp.File("nine.ans", art + CommentBlock(9) + nine);
  ASSERT_TRUE(sauce::ReadSauce(dos, reader, "nine.ans"));
  EXPECT_EQ(Bytes(reader.Comments), (CommentBlock(9) + nine).substr(0, 645));

  // Twelve lines: exactly the first ten.
  tmp.File("twelve.ans", art + CommentBlock(12) + Record("SAUCE", 12));
  ASSERT_TRUE(sauce::ReadSauce(dos, reader, "twelve.ans"));
  EXPECT_EQ(Bytes(reader.Comments), CommentBlock(10));
}

TEST_F(SauceReaderTest, DamagedCommentBlocksStillGiveTheRecord) {
  pc::Dos dos = MakeDos();
  struct Case {
    const char* name;
    std::string contents;
    std::string comments;  // what the comment buffer must hold
  } cases[] = {
      // Claims 200 lines in a file far too short for them: the seek fails
      // and the buffer stays zero.
      {"claims.ans", "art" + Record("SAUCE", 200), std::string(645, '\0')},
      // 255 lines, the most a record can claim, in a file exactly long
      // enough: 255 * 64 + 133 bytes back from the end is its first byte.
      {"most.ans", CommentBlock(255) + Record("SAUCE", 255), CommentBlock(10)},
      // Five lines claimed, two present: the block is read from wherever
      // five lines back lands, and nothing checks the "COMNT" ID.
      {"trunc.ans", std::string(1000, 'p') + CommentBlock(2) + Record("SAUCE", 5),
       (std::string(1000, 'p') + CommentBlock(2) + Record("SAUCE", 5))
           .substr(1000 + 133 + 128 - (5 * 64 + 133), 5 * 64 + 133)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.comments.resize(645, '\0');
    tmp.File(c.name, c.contents);
    sauce::SauceReader reader = DirtyReader();
    EXPECT_TRUE(sauce::ReadSauce(dos, reader, c.name));
    EXPECT_EQ(Bytes(reader.Comments), c.comments);
  }
}

TEST_F(SauceReaderTest, NamesThatAreNotFilesHaveNoRecord) {
  tmp.Folder("ARTDIR");
  tmp.File("target.ans", Record("SAUCE", 0));
  ASSERT_EQ(mkfifo((tmp / "pipe.ans").c_str(), 0644), 0);
  ASSERT_EQ(symlink("nowhere.ans", (tmp / "dangle.ans").c_str()), 0);
  ASSERT_EQ(symlink("loop.ans", (tmp / "loop.ans").c_str()), 0);
  ASSERT_EQ(symlink("target.ans", (tmp / "link.ans").c_str()), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = tmp / "sock.ans";
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

  pc::Dos dos = MakeDos();
  sauce::SauceReader reader;
  // None of these may block; the FIFO has no writer and would wait forever
  // if it were opened and read on the host.
  for (const char* name : {"ARTDIR", "pipe.ans", "dangle.ans", "loop.ans", "sock.ans", "."}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(sauce::ReadSauce(dos, reader, name));
  }
  EXPECT_TRUE(sauce::ReadSauce(dos, reader, "link.ans"));
  close(sock);
}

TEST_F(SauceReaderTest, EmptyAndUnusableNamesClearTheBuffers) {
  tmp.File("a.ans", Record("SAUCE", 0));
  pc::Dos dos = MakeDos();
  for (std::string name : {std::string(), std::string("a.ans\0x", 7), std::string(80, 'a'),
                           "D:\\" + std::string(200, 'A')}) {
    SCOPED_TRACE(name.size());
    sauce::SauceReader reader = DirtyReader();
    EXPECT_FALSE(sauce::ReadSauce(dos, reader, name));
    EXPECT_EQ(Bytes(reader.Record), std::string(128, '\0'));
    EXPECT_EQ(Bytes(reader.Comments), std::string(645, '\0'));
  }
}

TEST_F(SauceReaderTest, EveryPathClosesItsHandle) {
  tmp.File("good.ans", "x" + CommentBlock(2) + Record("SAUCE", 2));
  tmp.File("bad.ans", std::string(300, 'b'));
  tmp.File("tiny.ans", "t");
  tmp.File("claims.ans", Record("SAUCE", 99));
  tmp.Folder("SUB");
  pc::Dos dos = MakeDos();
  sauce::SauceReader reader;
  // Far more reads than there are handles.
  for (int round = 0; round < 40; ++round) {
    for (const char* name : {"good.ans", "bad.ans", "tiny.ans", "claims.ans", "SUB", "gone.ans"}) {
      sauce::ReadSauce(dos, reader, name);
    }
  }
  uint16_t handle = 0;
  EXPECT_EQ(dos.Open("good.ans", pc::dosaccess::kRead, handle), pc::DosError::kNone);
  EXPECT_TRUE(sauce::ReadSauce(dos, reader, "good.ans"));
}

TEST_F(SauceReaderTest, FileThatVanishedHasNoRecord) {
  tmp.File("here.ans", Record("SAUCE", 0));
  pc::Dos dos = MakeDos();
  sauce::SauceReader reader;
  pc::SearchRecord found;
  ASSERT_EQ(dos.FindFirst("*.ANS", pc::dosattr::kArchive, found), pc::DosError::kNone);
  ASSERT_EQ(std::remove((tmp / "here.ans").c_str()), 0);
  EXPECT_FALSE(sauce::ReadSauce(dos, reader, found.Name()));
}

TEST_F(SauceReaderTest, UnreadableFileHasNoRecord) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  tmp.File("locked.ans", Record("SAUCE", 0));
  chmod((tmp / "locked.ans").c_str(), 0);
  pc::Dos dos = MakeDos();
  sauce::SauceReader reader;
  EXPECT_FALSE(sauce::ReadSauce(dos, reader, "locked.ans"));
}

}  // namespace
