// The SAUCE editor driven with real keys: what it shows, and what it leaves
// on disk, byte for byte.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "filelist/browser_screen.h"
#include "sauce/editor.h"
#include "tests/dialogs/dialog_support.h"

namespace {

using dialogtest::Bench;
using dialogtest::Char;
using dialogtest::kBackspaceKey;
using dialogtest::kEnterKey;
using dialogtest::kEscKey;
using dialogtest::Key;
using dialogtest::Snapshot;

const std::string kToday = "19970305";  // the bench's DOS date

// A record as the file holds it: fields padded with zero bytes, the other
// bytes given distinct values so that any change to them shows.
std::string Record(const std::string& title, const std::string& author, const std::string& group,
                   const std::string& date = "19900101", const std::string& version = "00") {
  std::string r(128, '\0');
  r.replace(0, 5, "SAUCE");
  r.replace(5, 2, version);
  r.replace(7, title.size(), title);
  r.replace(42, author.size(), author);
  r.replace(62, group.size(), group);
  r.replace(82, 8, date);
  for (int i = 90; i < 128; ++i) r[static_cast<size_t>(i)] = static_cast<char>(0x40 + i);
  r[104] = 0;  // no comment lines unless a test asks for them
  return r;
}

// The record the editor writes for a file that had none.
std::string FreshRecord(const std::string& title, const std::string& author, const std::string& group) {
  std::string r(128, '\0');
  r.replace(0, 7, "SAUCE00");
  r.replace(7, title.size(), title);
  r.replace(42, author.size(), author);
  r.replace(62, group.size(), group);
  r.replace(82, 8, kToday);
  return r;
}

std::vector<Key> Typed(const std::string& text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back(Char(static_cast<uint8_t>(c)));
  return keys;
}

// Keys for one field: erase what is there, type the new text, Enter.
std::vector<Key> Replace(const std::string& text, int erase = 40) {
  std::vector<Key> keys(static_cast<size_t>(erase), kBackspaceKey);
  for (const Key& k : Typed(text)) keys.push_back(k);
  keys.push_back(kEnterKey);
  return keys;
}

std::vector<Key> Join(std::initializer_list<std::vector<Key>> parts) {
  std::vector<Key> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

const std::vector<Key> kKeepAll = {kEscKey, kEscKey, kEscKey};

// Puts `contents` into art.ans, scans, selects it and runs the editor with
// `keys`; returns what the file holds afterwards.
struct EditResult {
  std::string before;
  std::string after;
};

EditResult EditFile(Bench& bench, const std::string& contents, const std::vector<Key>& keys) {
  bench.folder.File("art.ans", contents);
  bench.Scan();
  const int n = bench.Find("art.ans");
  EXPECT_NE(n, 0);
  bench.program.Browser.Selected = static_cast<int16_t>(n);
  bench.feeder.keys.assign(keys.begin(), keys.end());
  sauce::EditSauce(bench.program);
  EXPECT_TRUE(bench.feeder.keys.empty());
  return EditResult{contents, bench.folder.Read("art.ans")};
}

TEST(StampSauceDate, EightDigitsFromTheDosDate) {
  struct Case {
    pc::DosDate date;
    std::string text;
  } cases[] = {
      {{1997, 3, 5, 0}, "19970305"},
      {{1980, 1, 1, 0}, "19800101"},
      {{2099, 12, 31, 0}, "20991231"},
      {{2024, 10, 9, 0}, "20241009"},
  };
  for (const Case& c : cases) {
    pc::DosConfig config;
    config.startDirectory = "/";
    config.date = c.date;
    pc::Dos dos(config);
    EXPECT_EQ(sauce::StampSauceDate(dos), c.text);
  }
}

TEST(EditSauce, FileWithoutRecordGetsEndMarkAndRecordAndLosesNothing) {
  const std::string fresh = FreshRecord("A title", "Ann", "Grp");
  const std::vector<Key> keys = Join({Typed("Ann"), {kEnterKey}, Typed("A title"), {kEnterKey},
                                      Typed("Grp"), {kEnterKey}});
  struct Case {
    std::string name;
    std::string contents;
    std::string expected;
  } cases[] = {
      {"empty file", "", "\x1A" + fresh},
      {"plain text", "hello", "hello\x1A" + fresh},
      {"ends in its mark", "hello\x1A", "hello\x1A" + fresh},
      {"only a mark", "\x1A", "\x1A" + fresh},
      {"mark with bytes behind it", std::string("ab\x1A" "cd"), std::string("ab\x1A" "cd\x1A") + fresh},
      {"two marks", "a\x1A\x1A", "a\x1A\x1A" + fresh},
      {"early mark and one at the end", "a\x1A" + std::string(200, 'z') + "\x1A",
       "a\x1A" + std::string(200, 'z') + "\x1A" + fresh},
      {"long file", std::string(5000, '\x1B'), std::string(5000, '\x1B') + "\x1A" + fresh},
      {"almost a record", "SAUCF" + std::string(123, 'q'), "SAUCF" + std::string(123, 'q') + "\x1A" + fresh},
  };
  for (const Case& c : cases) {
    Bench bench;
    const EditResult run = EditFile(bench, c.contents, keys);
    EXPECT_EQ(run.after, c.expected) << c.name;
    // The record follows an end mark and is the file's last 128 bytes.
    ASSERT_GE(run.after.size(), 129u);
    EXPECT_EQ(run.after[run.after.size() - 129], '\x1A') << c.name;
    EXPECT_EQ(run.after.compare(0, c.contents.size(), c.contents), 0) << c.name;
    // The entry holds what the file holds.
    const int n = bench.Find("art.ans");
    EXPECT_EQ(std::string(bench.program.Table[n].Sauce.Field(0, 128)), fresh) << c.name;
  }
}

TEST(EditSauce, EmptyFileGrowsTo129BytesEvenWithEmptyFields) {
  Bench bench;
  const EditResult run = EditFile(bench, "", {kEnterKey, kEnterKey, kEnterKey});
  EXPECT_EQ(run.after, "\x1A" + FreshRecord("", "", ""));
  EXPECT_EQ(run.after.size(), 129u);
}

TEST(EditSauce, RecordInPlace) {
  const std::string art = "ART\x1A";
  const std::string old = Record("Old title", "Old author", "Old group");
  const std::string title35(35, 'T');
  struct Case {
    std::string name;
    std::string contents;
    std::vector<Key> keys;
    std::string title, author, group;
    std::string prefix;  // what precedes the record afterwards
  } cases[] = {
      // Esc keeps every field as it was; only the date, ID and version change.
      {"esc everywhere", art + old, kKeepAll, "Old title", "Old author", "Old group", art},
      {"enter everywhere", art + old, {kEnterKey, kEnterKey, kEnterKey}, "Old title", "Old author", "Old group", art},
      {"esc after typing", art + old, Join({Typed("xyz"), {kEscKey}, Replace("New"), {kEscKey}}),
       "New", "Old author", "Old group", art},
      {"all fields emptied", art + old, Join({Replace(""), Replace(""), Replace("")}), "", "", "", art},
      {"shorter texts", art + old, Join({Replace("Al"), Replace("T"), Replace("G")}), "T", "Al", "G", art},
      {"full title", art + old, Join({{kEnterKey}, Replace(title35 + "overflow"), {kEnterKey}}),
       title35, "Old author", "Old group", art},
      {"full author and group", art + old,
       Join({Replace("AAAAAAAAAAAAAAAAAAAAA"), {kEnterKey}, Replace("GGGGGGGGGGGGGGGGGGGGGG")}),
       "Old title", std::string(20, 'A'), std::string(20, 'G'), art},
      {"any byte value", art + old,
       Join({Replace(std::string("\x01\x07\x0A\x7F\x80\xFF", 6)), Replace(std::string("\xE0\xB0\x1A\x00", 3)),
             {kEnterKey}}),
       std::string("\xE0\xB0\x1A", 3), std::string("\x01\x07\x0A\x7F\x80\xFF", 6), "Old group", art},
      {"other version", art + Record("t", "a", "g", "19900101", "99"), kKeepAll, "t", "a", "g", art},
      {"record only", Record("t", "a", "g"), kKeepAll, "t", "a", "g", ""},
  };
  for (const Case& c : cases) {
    Bench bench;
    const EditResult run = EditFile(bench, c.contents, c.keys);
    ASSERT_EQ(run.after.size(), run.before.size()) << c.name;
    EXPECT_EQ(run.after.substr(0, c.prefix.size()), c.prefix) << c.name;
    const std::string record = run.after.substr(run.after.size() - 128);
    std::string expected = run.before.substr(run.before.size() - 128);
    expected.replace(0, 7, "SAUCE00");
    expected.replace(7, 75, std::string(75, '\0'));
    expected.replace(7, c.title.size(), c.title);
    expected.replace(42, c.author.size(), c.author);
    expected.replace(62, c.group.size(), c.group);
    expected.replace(82, 8, kToday);
    EXPECT_EQ(record, expected) << c.name;
  }
}

TEST(EditSauce, CommentBlockInFrontOfTheRecordStays) {
  Bench bench;
  std::string record = Record("t", "a", "g");
  record[104] = 2;
  const std::string comments = "COMNT" + std::string(64, 'c') + std::string(64, 'd');
  const EditResult run = EditFile(bench, "art\x1A" + comments + record, Join({Replace("new"), {kEscKey, kEscKey}}));
  ASSERT_EQ(run.after.size(), run.before.size());
  EXPECT_EQ(run.after.substr(0, run.before.size() - 128), run.before.substr(0, run.before.size() - 128));
  EXPECT_EQ(run.after.substr(run.after.size() - 128 + 42, 20), "new" + std::string(17, '\0'));
  EXPECT_EQ(run.after[run.after.size() - 128 + 104], 2);
}

TEST(EditSauce, WithSauceOffASecondRecordIsAppended) {
  Bench bench;
  bench.program.Options.Sauce = false;
  const std::string contents = "art\x1A" + Record("t", "a", "g");
  // The entry holds no record: the fields start empty, Esc keeps them so.
  const EditResult run = EditFile(bench, contents, kKeepAll);
  EXPECT_EQ(run.after, contents + "\x1A" + FreshRecord("", "", ""));
}

TEST(EditSauce, DialogLayout) {
  Bench bench;
  bench.machine.console.textAttr = 0x07;
  const std::string title = "The title";
  EditFile(bench, "x\x1A" + Record(title, "Auth", "The group"), kKeepAll);
  const auto& shots = bench.feeder.snapshots;
  ASSERT_EQ(shots.size(), 3u);
  const Snapshot& s = shots[0];  // waiting for the first key of the author
  // The frame: light top corners, dark bottom corners, a one-column shadow.
  EXPECT_EQ(s.Char(21, 12), 220);
  EXPECT_EQ(s.Attr(21, 12), 11);
  EXPECT_EQ(s.Char(57, 12), 220);
  EXPECT_EQ(s.Attr(57, 12), 11);
  EXPECT_EQ(s.Char(21, 19), 223);
  EXPECT_EQ(s.Attr(21, 19), 1);
  EXPECT_EQ(s.Char(57, 19), 223);
  EXPECT_EQ(s.Attr(57, 19), 1);
  for (int row = 13; row <= 19; ++row) EXPECT_EQ(s.Attr(58, row), 0) << row;
  // Labels in the display alphabet, 7, 12 and 6 glyphs, in colour 1.
  struct Label {
    int row;
    std::string text;
  } labels[] = {{13, "AUTHOR:"}, {15, "SAUCE TITLE:"}, {17, "GROUP:"}};
  for (const Label& l : labels) {
    const std::string glyphs = filelist::ToDisplayAlphabet(l.text);
    EXPECT_EQ(s.Text(22, l.row, static_cast<int>(glyphs.size())), glyphs) << l.text;
    for (size_t i = 0; i < glyphs.size(); ++i) EXPECT_EQ(s.Attr(22 + static_cast<int>(i), l.row), 1);
  }
  // Title and group are shown whole (zero padding included) in colour 11
  // before their editing starts; the author field is being edited.
  std::string titleField(35, '\0');
  titleField.replace(0, title.size(), title);
  EXPECT_EQ(s.Text(22, 16, 35), titleField);
  EXPECT_EQ(s.Attr(22, 16), 11);
  EXPECT_EQ(s.Attr(56, 16), 11);
  EXPECT_EQ(s.Text(22, 18, 9), "The group");
  EXPECT_EQ(s.Attr(41, 18), 11);
  EXPECT_EQ(s.Text(22, 14, 4), "Auth");
  for (int column = 22; column <= 41; ++column) EXPECT_EQ(s.Attr(column, 14), 139) << column;
  EXPECT_EQ(s.cursorX, 26);
  EXPECT_EQ(s.cursorY, 14);
  EXPECT_EQ(s.cursorShape, 0x0506);
  // Then the title field is edited (author back in colour 11), then the group.
  EXPECT_EQ(shots[1].Attr(22, 14), 11);
  EXPECT_EQ(shots[1].Attr(56, 16), 139);
  EXPECT_EQ(shots[2].Attr(41, 18), 139);
  EXPECT_EQ(shots[2].cursorY, 18);
}

TEST(EditSauce, ControlBytesShowAsGlyphsInsideTheFrame) {
  // Bytes 7, 8, 10 and 13 in a title or group are shown, not obeyed: the
  // edit line must not move the cursor out of the dialog. The Backspace and
  // Enter keys still edit; a typed Ctrl-J is a byte like any other.
  Bench bench;
  bench.machine.console.textAttr = 0x07;
  const std::string title = "A\nB\rC";
  const std::vector<Key> keys = {kEscKey, kEscKey, kBackspaceKey, Char('\n'), kEnterKey};
  const EditResult result = EditFile(bench, "x\x1A" + Record(title, "Auth", "G\bH\a"), keys);
  const auto& shots = bench.feeder.snapshots;
  ASSERT_EQ(shots.size(), keys.size());
  // Waiting for the first key of the title, then of the group, then after
  // Backspace and Ctrl-J in the group.
  EXPECT_EQ(shots[1].Text(22, 16, 5), title);
  EXPECT_EQ(shots[1].cursorX, 27);
  EXPECT_EQ(shots[1].cursorY, 16);
  EXPECT_EQ(shots[2].Text(22, 16, 5), title) << "the title as left after its editing";
  EXPECT_EQ(shots[2].Text(22, 18, 4), "G\bH\a");
  EXPECT_EQ(shots[3].Text(22, 18, 4), std::string("G\bH\0", 4));
  EXPECT_EQ(shots[4].Text(22, 18, 4), "G\bH\n");
  EXPECT_EQ(shots[4].cursorX, 26);
  EXPECT_EQ(shots[4].cursorY, 18);
  // Nothing outside the frame and its shadow changed while the fields were edited.
  for (size_t i = 1; i < shots.size(); ++i) {
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        if (row >= 12 && row <= 19 && column >= 21 && column <= 58) continue;
        ASSERT_EQ(shots[i].Char(column, row), shots[0].Char(column, row)) << "shot " << i << " at " << column << "," << row;
        ASSERT_EQ(shots[i].Attr(column, row), shots[0].Attr(column, row)) << "shot " << i << " at " << column << "," << row;
      }
    }
  }
  EXPECT_EQ(result.after.substr(result.after.size() - 128 + 62, 5), std::string("G\bH\n\0", 5));
}

// ---------------------------------------------------------------------------
// Files that cannot take the record are left as they were.

TEST(EditSauce, ReadOnlyOrVanishedFileStaysAsItWas) {
  const std::string withRecord = "art\x1A" + Record("t", "a", "g");
  const std::vector<Key> keys = Join({Replace("who"), Replace("what"), Replace("crew")});
  for (const std::string& contents : {withRecord, std::string("no record"), std::string()}) {
    for (bool vanish : {false, true}) {
      Bench bench;
      bench.folder.File("art.ans", contents);
      bench.folder.File("other.ans", "o");
      bench.Scan();
      const int n = bench.Find("art.ans");
      ASSERT_NE(n, 0);
      const sauce::SauceRecord before = bench.program.Table[n].Sauce;
      if (vanish) {
        std::filesystem::remove(bench.folder / "art.ans");
      } else {
        chmod((bench.folder / "art.ans").c_str(), 0444);  // read-only to DOS, even for root
      }
      bench.program.Browser.Selected = static_cast<int16_t>(n);
      bench.feeder.keys.assign(keys.begin(), keys.end());
      sauce::EditSauce(bench.program);  // returns: no run-time error
      EXPECT_TRUE(bench.feeder.keys.empty());
      // The list is read again: a vanished file leaves it, a read-only one
      // keeps the record it still holds.
      if (vanish) {
        EXPECT_FALSE(bench.folder.Exists("art.ans"));
        EXPECT_EQ(bench.Find("art.ans"), 0);
      } else {
        EXPECT_EQ(bench.folder.Read("art.ans"), contents);
        EXPECT_EQ(bench.program.Table[bench.Find("art.ans")].Sauce.Bytes, before.Bytes);
      }
      EXPECT_EQ(bench.folder.Read("other.ans"), "o");
      // The browser was drawn again: the cursor is hidden.
      EXPECT_EQ(bench.machine.video.cursorShape, 0x2607);
    }
  }
}

// The file size limit (ulimit -f) reached during the append, as a disk
// that fills up: run in a child process with the default disposition of
// SIGXFSZ, whose file size limit lets only part of the new bytes through,
// or none. The signal must not end the program, and the file must come
// back to its old size and contents.
TEST(EditSauce, PartlyDoneAppendIsUndone) {
  struct Case {
    std::string contents;
    rlim_t limit;
  } cases[] = {
      {std::string(300, 'a'), 350},    // the record would cross the limit
      {std::string("x\x1A"), 52},
      {std::string(5000, 'b'), 1000},  // the file is already past the limit
  };
  for (const Case& c : cases) {
    Bench bench;
    bench.folder.File("art.ans", c.contents);
    bench.Scan();
    const int n = bench.Find("art.ans");
    ASSERT_NE(n, 0);
    bench.program.Browser.Selected = static_cast<int16_t>(n);
    const std::vector<Key> keys = Join({Replace("who"), Replace("what"), Replace("crew")});
    bench.feeder.keys.assign(keys.begin(), keys.end());
    const sauce::SauceRecord before = bench.program.Table[n].Sauce;
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(SIGXFSZ, SIG_DFL);
      rlimit limit{};
      limit.rlim_cur = limit.rlim_max = c.limit;
      setrlimit(RLIMIT_FSIZE, &limit);
      sauce::EditSauce(bench.program);
      const bool unchanged = bench.folder.Read("art.ans") == c.contents &&
                             bench.program.Table[n].Sauce.Bytes == before.Bytes;
      _exit(unchanged ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.contents.size();
    EXPECT_EQ(bench.folder.Read("art.ans"), c.contents);
  }
}

// The record in memory came from the last scan. A file that has lost its
// record since must not have its last 128 bytes overwritten.
TEST(EditSauce, FileChangedSinceTheScanKeepsItsBytes) {
  Bench bench;
  bench.folder.File("art.ans", "art\x1A" + Record("t", "a", "g"));
  bench.Scan();
  const int n = bench.Find("art.ans");
  ASSERT_NE(n, 0);
  const std::string replaced(200, 'r');
  bench.folder.File("art.ans", replaced);
  bench.program.Browser.Selected = static_cast<int16_t>(n);
  bench.feeder.keys.assign(kKeepAll.begin(), kKeepAll.end());
  sauce::EditSauce(bench.program);
  const std::string after = bench.folder.Read("art.ans");
  ASSERT_EQ(after.size(), replaced.size() + 129);
  EXPECT_EQ(after.substr(0, 201), replaced + "\x1A");
  EXPECT_EQ(after.substr(201, 7), "SAUCE00");
  EXPECT_EQ(after.substr(201 + 7, 1), "t");
}

TEST(EditSauce, AliasNamesAreWritten) {
  Bench bench;
  bench.folder.File("a long name.ans", "long");
  bench.Scan();
  ASSERT_EQ(bench.program.Browser.Count, 2);  // the file and ".."
  bench.program.Browser.Selected = 1;
  bench.Keys({kEnterKey, kEnterKey, kEnterKey});
  sauce::EditSauce(bench.program);
  EXPECT_EQ(bench.folder.Read("a long name.ans"), "long\x1A" + FreshRecord("", "", ""));
}

TEST(EditSauce, DirectoryOrNoSelectionDoesNothing) {
  struct Case {
    std::string name;
    int selected;  // 0: the directory entry
  } cases[] = {{"directory", 0}, {"parent", -100}, {"zero", -200}, {"negative", -1}, {"beyond count", 99}};
  for (const Case& c : cases) {
    Bench bench;
    bench.folder.File("art.ans", "a");
    bench.folder.Folder("SUB");
    bench.Scan();
    int selected = c.selected;
    if (c.selected == 0) selected = bench.Find("SUB");
    if (c.selected == -100) selected = bench.Find("..");
    if (c.selected == -200) selected = 0;
    if (c.selected == 99) selected = bench.program.Browser.Count + 1;
    bench.program.Browser.Selected = static_cast<int16_t>(selected);
    const auto table = bench.program.Table.Entries;
    bench.Keys({kEnterKey, kEnterKey, kEnterKey});
    const Snapshot screen = bench.Screen();
    sauce::EditSauce(bench.program);  // returns: no run-time error
    EXPECT_EQ(bench.feeder.keys.size(), 3u) << c.name;
    EXPECT_EQ(bench.Screen().cells, screen.cells) << c.name;
    EXPECT_EQ(bench.folder.Read("art.ans"), "a") << c.name;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bench.program.Table.Entries[i].Sauce.Bytes, table[i].Sauce.Bytes);
  }
}

}  // namespace
