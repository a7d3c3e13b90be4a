// The headless host's script language and its virtual time.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "host/headless.h"
#include "pc/png.h"

namespace {

// Each case pairs a script that must be rejected with a fragment its error text must contain, so a
// message naming the wrong line or the wrong rule fails.
TEST(Script, BadLinesAreNamed) {
  struct Case {
    const char* script;
    const char* mention;
  } cases[] = {
      {"wait 2\nfrobnicate\n", "line 2"},
      {"key NoSuchKey", "unknown key name"},
      {"# comment\n\nwait x", "line 3"},
      {"move", "mickeys"},
      {"click middle", "left or right"},
      {"snap", "file name"},
      {"quit now", "no argument"},
      {"wait -1", "frame count"},
      {"wait 99999999999", "frame count"},
      {"move 268435456", "mickeys from -32768 to 32767"},
      {"move -32769", "mickeys"},
  };
  // ParseScript signals a rejected script by returning an empty result and filling error; the
  // script is printed on failure to show which case broke.
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(host::ParseScript(c.script, error)) << c.script;
    EXPECT_NE(error.find(c.mention), std::string::npos) << error;
  }
  std::string error;
  const auto ok = host::ParseScript(
      "# all verbs\nwait 1\nkey Alt-X\ndown KP+\nup KP+\ntype Hello, world\nmove -200\npress left\n"
      "release left\nclick right\nsnap a.png\nscreen a.bin\ntext a.txt\ndac a.dac\nkey Ctrl-Break\nkey ?\nquit\n",
      error);
  ASSERT_TRUE(ok) << error;
  // The script has 17 lines; only the comment line is dropped, so quit counts as a command like
  // the other 15 verbs, and entry 4 is the type line.
  EXPECT_EQ(ok->size(), 16u);
  EXPECT_EQ((*ok)[4].argument, "Hello, world") << "type keeps inner blanks";

  // `type` types the rest of the line, trailing blanks too, but not the CR
  // of a CR LF line end; other arguments are trimmed.
  const auto typed = host::ParseScript("type  a b  \r\nmove 32767 \r\nmove -32768\n", error);
  ASSERT_TRUE(typed) << error;
  ASSERT_EQ(typed->size(), 3u);
  EXPECT_EQ((*typed)[0].argument, " a b  ");
  // 32767 and -32768 are the two ends of the accepted mickey range, one step inside the rejected
  // 32768-and-beyond values above.
  EXPECT_EQ((*typed)[1].number, 32767);
  EXPECT_EQ((*typed)[2].number, -32768);
}

TEST(Script, KeyNames) {
  // A key name maps to the codes pressed for it: a capital letter adds Left Shift before the
  // letter's code, and Alt- adds Left Alt.
  EXPECT_EQ(host::ParseKeyName("Up")->keys, (std::vector<pc::KeyCode>{pc::keys::kUp}));
  EXPECT_EQ(host::ParseKeyName("A")->keys, (std::vector<pc::KeyCode>{pc::keys::kLeftShift, pc::KeyCode{0x1E}}));
  EXPECT_EQ(host::ParseKeyName("Alt-E")->keys, (std::vector<pc::KeyCode>{pc::keys::kLeftAlt, pc::KeyCode{0x12}}));
  // Alt with a digit and a function key past F12 are both rejected.
  EXPECT_FALSE(host::ParseKeyName("Alt-1"));
  EXPECT_FALSE(host::ParseKeyName("F13"));
}

// A tiny program: reads keys until Esc and records them with their frames.
struct Recorder {
  // Each entry holds the frame at which Int16 returned and the AX word it returned.
  std::vector<std::pair<uint64_t, uint16_t>> keys;
  bool quit = false;
  // Int16 with AX 0 blocks until the host delivers a key; the loop ends on AX 011Bh or when the
  // machine throws QuitRequest.
  void Run(pc::Pc& machine) {
    try {
      for (;;) {
        pc::Regs r;
        r.ax = 0x0000;
        machine.Int16(r);
        keys.emplace_back(machine.Frame(), r.ax);
        if (r.ax == 0x011B) return;
      }
    } catch (const pc::QuitRequest&) {
      quit = true;
    }
  }
};

TEST(Headless, KeysArriveAtTheirFramesAndTheScriptEndsTheRun) {
  std::string error;
  // Key a arrives at frame 5, each typed letter two frames after the one before (7, 9), and the
  // run ends at frame 14 after the script is used up.
  host::HeadlessHost hostObj(*host::ParseScript("wait 5\nkey a\ntype Hi\nwait 3\n", error));
  pc::Pc machine(&hostObj);
  Recorder program;
  program.Run(machine);
  ASSERT_EQ(program.keys.size(), 3u);
  EXPECT_EQ(program.keys[0], (std::pair<uint64_t, uint16_t>{5, 0x1E61}));
  EXPECT_EQ(program.keys[1], (std::pair<uint64_t, uint16_t>{7, 0x2348}));
  EXPECT_EQ(program.keys[2], (std::pair<uint64_t, uint16_t>{9, 0x1769}));
  // No key in the script gives AX 011Bh, so only the QuitRequest at the script's end can stop Run.
  EXPECT_TRUE(program.quit) << "running out of script closes the program";
  EXPECT_EQ(machine.Frame(), 14u);
}

TEST(Headless, QuitIsDeliveredOnce) {
  std::string error;
  host::HeadlessHost hostObj(*host::ParseScript("quit\n", error));
  pc::Pc machine(&hostObj);
  // The first Idle after quit throws; the second must not, or a program that idles while shutting
  // down would be interrupted again.
  EXPECT_THROW(machine.Idle(), pc::QuitRequest);
  EXPECT_NO_THROW(machine.Idle()) << "the shutdown must be able to run";
}

TEST(Headless, SnapshotsWriteWhatTheScreenShows) {
  // A directory per process id keeps concurrent test runs from sharing files; it is removed at the
  // end.
  const auto dir = std::filesystem::temp_directory_path() / ("tapestry-headless-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string base = dir.string() + "/";
  std::string error;
  host::HeadlessHost hostObj(*host::ParseScript(
      "wait 1\nsnap " + base + "s.png\nscreen " + base + "s.bin\ntext " + base + "s.txt\ndac " + base + "s.dac\n",
      error));
  pc::Pc machine(&hostObj);
  // Attribute 1Fh is stored beside each written character, which the screen dump checks byte by
  // byte.
  machine.console.textAttr = 0x1F;
  machine.console.Write("\x01 ok");
  try {
    // Snapshots are written during these idles; the loop ends with the QuitRequest thrown when the
    // script runs out.
    for (;;) machine.Idle();
  } catch (const pc::QuitRequest&) {
  }
  std::ifstream bin(base + "s.bin", std::ios::binary);
  std::string screen((std::istreambuf_iterator<char>(bin)), {});
  // 4000 bytes matches 80 by 25 cells of two bytes each.
  ASSERT_EQ(screen.size(), 4000u);
  EXPECT_EQ(screen.substr(0, 4), std::string("\x01\x1F \x1F", 4));
  std::ifstream txt(base + "s.txt");
  std::string firstLine;
  std::getline(txt, firstLine);
  // The smiley is written as its three-byte UTF-8 glyph, so six bytes cover it, the space and
  // "ok".
  EXPECT_EQ(firstLine.substr(0, 6), "\xE2\x98\xBA ok");  // the smiley is a glyph, not a control
  // 768 bytes are 256 DAC entries of three bytes each.
  EXPECT_EQ(std::filesystem::file_size(base + "s.dac"), 768u);
  pc::Frame frame;
  ASSERT_TRUE(pc::ReadPng(base + "s.png", frame));
  EXPECT_EQ(frame.width, 720);
  EXPECT_EQ(frame.height, 400);
  // failed must still be clear after all four snapshot files were written.
  EXPECT_FALSE(hostObj.failed);
  std::filesystem::remove_all(dir);
}

}  // namespace
