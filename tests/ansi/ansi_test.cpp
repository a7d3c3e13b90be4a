// The ANSI interpreter and the text page loader.
//
// Most cases are a few bytes of art in, the cursor and a few cells out; they
// are grouped in tables by what they look at. Every case loads through
// LoadTextPageFromMemory, the path the viewer takes, starting from the
// all-zero state the program starts with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "textview/text_page.h"

namespace textview {
namespace {

// ESC, spelled octally so that a following letter or digit cannot join it.
#define ESC "\033"

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

struct Loaded {
  AnsiState state;
  std::unique_ptr<TextPage> page = std::make_unique<TextPage>();
  size_t interpreted = 0;

  uint8_t Char(int row, int column) const { return page->Bytes[row * kRowBytes + 2 * (column - 1)]; }
  uint8_t Attr(int row, int column) const { return page->Bytes[row * kRowBytes + 2 * (column - 1) + 1]; }
  bool PageIsZero() const {
    return std::all_of(page->Bytes.begin(), page->Bytes.end(), [](uint8_t b) { return b == 0; });
  }
};

Loaded Load(const std::string& text, const AnsiState& start = {}) {
  Loaded result;
  result.state = start;
  result.interpreted = LoadTextPageFromMemory(result.state, *result.page, Bytes(text));
  return result;
}

// Test names from the cases' descriptions.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

// Moves the cursor to a row beyond what H can reach (its row is 8 bits) by
// line feeds from row 1; the column stays as long as the file holds a CR
// somewhere (see kStored).
std::string LineFeedsTo(int row) { return std::string(row - 1, '\n'); }

// A file of LF alone is read with Unix line ends, each LF acting as CR LF.
// Cases about LF keeping the column start with this CR, which does nothing
// at column 1 but makes the file one to be read as stored.
#define kStored "\r"

// ---------------------------------------------------------------------------
// Where the cursor ends up.

struct CursorCase {
  const char* name;
  std::string input;
  int row;
  int column;
};

const CursorCase kCursorCases[] = {
    {"empty file starts at row 1 column 1", "", 1, 1},
    {"CR keeps the row", "abc\r", 1, 1},
    {"LF keeps the column", kStored "abc\n", 2, 4},
    {"a file of LF alone reads LF as CR LF", "abc\n", 2, 1},
    {"80 characters wrap before CR LF, leaving an empty row", std::string(80, 'x') + "\r\n", 3, 1},
    {"TAB at column 72 reaches column 80", ESC "[1;72H\t", 1, 80},
    {"TAB at column 73 wraps to the next row", ESC "[1;73H\t", 2, 1},
    {"ESC[H goes to row 0, column 1", "\n\nab" ESC "[H", 0, 1},
    {"ESC[A moves up one", "\n\n\n" ESC "[A", 3, 1},
    {"ESC[0A does not move", "\n\n\n" ESC "[0A", 4, 1},
    {"ESC[A stops at row 1", ESC "[A", 1, 1},
    {"ESC[9A stops at row 1", "\n\n" ESC "[9A", 1, 1},
    {"ESC[A lifts row 0 to row 1", ESC "[H" ESC "[A", 1, 1},
    {"ESC[C moves right one", ESC "[C", 1, 2},
    {"ESC[0C does not move", ESC "[0C", 1, 1},
    {"ESC[5C at column 78 stops at 80", ESC "[1;78H" ESC "[5C", 1, 80},
    {"ESC[C pulls a column past 80 back to 80", ESC "[1;200H" ESC "[0C", 1, 80},
    {"ESC[90D at column 10 stops at column 1", ESC "[1;10H" ESC "[90D", 1, 1},
    // Our choice: B and D without a parameter move by one, like A and C.
    {"ESC[B moves down one", ESC "[B", 2, 1},
    {"ESC[D moves left one", ESC "[1;10H" ESC "[D", 1, 9},
    {"ESC[0B does not move", ESC "[0B", 1, 1},
    {"ESC[0D does not move", ESC "[1;10H" ESC "[0D", 1, 10},
    {"ESC[;B has an empty parameter and does not move", ESC "[;B", 1, 1},
    {"ESC[3B has no lower edge", ESC "[3B", 4, 1},
    {"H takes row then column", ESC "[12;34H", 12, 34},
    {"f is the same as H", ESC "[12;34f", 12, 34},
    {"H without a column gives column 1", ESC "[7H", 7, 1},
    {"H can go past column 80", ESC "[2;255H", 2, 255},
    {"a fifth parameter goes to slot 1", ESC "[1;2;3;4;5H", 5, 2},
    {"u returns to where s saved", ESC "[10;20H" ESC "[s" ESC "[H" ESC "[u", 10, 20},
    {"u without s returns to row 0, column 1", "ab" ESC "[u", 0, 1},
    {"CR and LF act inside an escape", ESC "[5\r\nC", 2, 6},
    {"ESC inside an escape starts it again", ESC "[5" ESC "[2C", 1, 3},
    {"'[' inside an escape is dropped, digits join", ESC "[1[2B", 13, 1},
    {"unknown bytes are dropped, digits join", ESC "[1?2B", 13, 1},
    // The parameter's text is read as a number with the rules for very long
    // and very large texts; these use B, which has no upper limit.
    {"2147483647 is 255 modulo 256", ESC "[2147483647B", 256, 1},
    {"2147483648 is above the limit and gives 0", ESC "[2147483648B", 1, 1},
    {"a number past 32 bits gives 0, not its low bits", ESC "[4294967298B", 1, 1},
    {"99999999999 gives 0", ESC "[99999999999B", 1, 1},
    {"hundreds of nines give 0", ESC "[" + std::string(300, '9') + "B", 1, 1},
    {"leading zeros do not overflow", ESC "[" + std::string(200, '0') + "5B", 6, 1},
    {"the 255th digit still counts", ESC "[" + std::string(254, '0') + "7B", 8, 1},
    {"digits beyond the 255th are dropped", ESC "[" + std::string(254, '0') + "39B", 4, 1},
    {"300 is 44 modulo 256", ESC "[1;300H", 1, 44},
};

class CursorTest : public testing::TestWithParam<CursorCase> {};

TEST_P(CursorTest, EndsAt) {
  const CursorCase& c = GetParam();
  const Loaded loaded = Load(c.input);
  EXPECT_EQ(loaded.state.Row, c.row);
  EXPECT_EQ(loaded.state.Column, c.column);
  EXPECT_EQ(loaded.state.LastRow, c.row);
  EXPECT_FALSE(loaded.state.InEscape);
}

INSTANTIATE_TEST_SUITE_P(Ansi, CursorTest, testing::ValuesIn(kCursorCases),
                         CaseName<CursorCase>);

// ---------------------------------------------------------------------------
// The attribute a character is printed with after a rendition sequence.

struct AttributeCase {
  const char* name;
  std::string rendition;  // bytes before the character X
  uint8_t attribute;
};

const AttributeCase kAttributeCases[] = {
    {"after loading: light grey on black", "", 0x07},
    {"bold, blink, red on blue", ESC "[1;5;31;44m", 0x9C},
    {"ESC[m changes nothing", ESC "[1;44m" ESC "[m", 0x1F},
    {"0 resets bold, blink and both colours", ESC "[1;5;32;44m" ESC "[0m", 0x07},
    {"286 acts as 30", ESC "[44;286m", 0x10},
    {"an empty text after ';' adds no parameter", ESC "[31;m", 0x04},
    {"an empty parameter between ';' is a 0 and resets", ESC "[31;;m", 0x07},
    {"ANSI yellow on cyan is VGA brown on cyan", ESC "[33;46m", 0x36},
    {"ANSI blue on red is VGA blue on red", ESC "[34;41m", 0x41},
    {"ANSI magenta on green", ESC "[35;42m", 0x25},
    {"ANSI cyan on yellow is VGA cyan on brown", ESC "[36;43m", 0x63},
    {"black on white", ESC "[30;47m", 0x70},
    {"bold white", ESC "[1;37m", 0x0F},
    {"codes without meaning are ignored", ESC "[2;4;7;22;27;39;49m", 0x07},
    // Our choice: values beyond the fourth go to slot 1 and m applies the
    // four slots. Here 31 replaces the 1 in slot 1, so bold is never set.
    {"a fifth code replaces the first", ESC "[1;5;44;32;31m", 0x92},
    {"the sixth code replaces the fifth", ESC "[30;5;44;1;31;33m", 0x9E},
    {"a sequence without a final letter prints nothing", ESC "[1;31", 0x00},
};

class AttributeTest : public testing::TestWithParam<AttributeCase> {};

TEST_P(AttributeTest, OfNextCharacter) {
  const AttributeCase& c = GetParam();
  const Loaded loaded = Load(c.rendition + "X");
  // A sequence still open at the end swallows the X, which then is not on the page.
  if (c.attribute == 0) {
    EXPECT_TRUE(loaded.PageIsZero());
    return;
  }
  EXPECT_EQ(loaded.Char(1, 1), 'X');
  EXPECT_EQ(loaded.Attr(1, 1), c.attribute);
}

INSTANTIATE_TEST_SUITE_P(Ansi, AttributeTest, testing::ValuesIn(kAttributeCases),
                         CaseName<AttributeCase>);

// ---------------------------------------------------------------------------
// What gets printed, and where.

struct Cell {
  int row;
  int column;
  uint8_t character;
  uint8_t attribute;
};

struct PrintCase {
  const char* name;
  std::string input;
  std::vector<Cell> cells;
};

const PrintCase kPrintCases[] = {
    {"outside an escape '[', digits and ';' are printed", "[1;", {{1, 1, '[', 7}, {1, 2, '1', 7}, {1, 3, ';', 7}}},
    {"NUL, BEL, BS and FF are printed", std::string("\0\a\b\f", 4),
     {{1, 1, 0x00, 7}, {1, 2, 0x07, 7}, {1, 3, 0x08, 7}, {1, 4, 0x0C, 7}}},
    {"ESC[?7h before Hello positions at row 7 and prints ello", ESC "[?7hHello",
     {{7, 1, 'e', 7}, {7, 2, 'l', 7}, {7, 3, 'l', 7}, {7, 4, 'o', 7}, {1, 1, 0, 0}}},
    {"a lone ESC swallows text up to the next final letter", ESC "xyzAbc",
     {{1, 1, 'b', 7}, {1, 2, 'c', 7}, {1, 3, 0, 0}}},
    {"TAB writes no cell", "a\tb", {{1, 1, 'a', 7}, {1, 2, 0, 0}, {1, 10, 'b', 7}}},
    {"row 0 is written after ESC[H", ESC "[Hz", {{0, 1, 'z', 7}}},
    {"the 80th character wraps to column 1 of the next row", std::string(80, 'a') + "b",
     {{1, 80, 'a', 7}, {2, 1, 'b', 7}}},
    {"column 81 is the first cell of the next row", ESC "[3;81Hq", {{4, 1, 'q', 7}}},
    {"a character past column 80 wraps the cursor", ESC "[3;100Hqr", {{4, 20, 'q', 7}, {4, 1, 'r', 7}}},
    {"ESC[K at column 41 blanks 41-80 in the current colour", "0123456789" ESC "[1;41H" ESC "[44mK" ESC "[D" ESC "[K",
     {{1, 10, '9', 0x07}, {1, 40, 0, 0}, {1, 41, ' ', 0x17}, {1, 42, ' ', 0x17}, {1, 80, ' ', 0x17}, {2, 1, 0, 0}}},
    {"ESC[K at column 80 blanks only that cell", ESC "[1;79Hab" ESC "[1;80H" ESC "[K",
     {{1, 79, 'a', 7}, {1, 80, ' ', 7}}},
    {"ESC[K leaves the cursor where it was", ESC "[5;41H" ESC "[Kz", {{5, 41, 'z', 7}, {5, 42, ' ', 7}}},
    {"ESC[K past column 80 writes nothing", ESC "[5;100H" ESC "[K", {{5, 80, 0, 0}, {6, 20, 0, 0}}},
    {"ESC[J and ESC[1J do nothing", "ab" ESC "[J" ESC "[1Jc", {{1, 1, 'a', 7}, {1, 2, 'b', 7}, {1, 3, 'c', 7}}},
    {"1Ah ends the text", "ab\x1A" "cd", {{1, 1, 'a', 7}, {1, 2, 'b', 7}, {1, 3, 0, 0}}},
};

class PrintTest : public testing::TestWithParam<PrintCase> {};

TEST_P(PrintTest, Cells) {
  const PrintCase& c = GetParam();
  const Loaded loaded = Load(c.input);
  for (const Cell& cell : c.cells) {
    SCOPED_TRACE(testing::Message() << "cell at row " << cell.row << ", column " << cell.column);
    EXPECT_EQ(loaded.Char(cell.row, cell.column), cell.character);
    EXPECT_EQ(loaded.Attr(cell.row, cell.column), cell.attribute);
  }
}

INSTANTIATE_TEST_SUITE_P(Ansi, PrintTest, testing::ValuesIn(kPrintCases),
                         CaseName<PrintCase>);

TEST(Ansi, EraseDisplayClearsEveryRowAndKeepsTheCursor) {
  // Write row 0, a middle row and the last row, then clear from the last row.
  const std::string art =
      ESC "[H" ESC "[1;44mtop" ESC "[5;10Hmid" ESC "[H" + std::string(399, '\n') + "end" + ESC "[2J";
  const Loaded loaded = Load(art);
  EXPECT_TRUE(loaded.PageIsZero());
  EXPECT_EQ(loaded.state.Row, 399);
  EXPECT_EQ(loaded.state.Column, 4);
}

// ---------------------------------------------------------------------------
// The end of the text.

struct EndCase {
  const char* name;
  std::string input;
  int lastRow;
  size_t interpreted;  // bytes fed to the interpreter
};

const EndCase kEndCases[] = {
    {"an empty file", "", 1, 0},
    {"a file starting with 1Ah", "\x1A" "abc\n\n", 1, 0},
    {"1Ah stops the text", "ab\n\x1A\n\n", 2, 3},
    {"LF on row 399 ends the load at row 400", LineFeedsTo(400) + "more\n", 400, 399},
    {"ESC[50B on row 390 ends the load at row 440", LineFeedsTo(390) + ESC "[50B" "more", 440, 389 + 5},
    {"a wrap into row 400 ends the load", LineFeedsTo(399) + std::string(80, 'x') + "y", 400, 398 + 80},
    {"an escape open at the end is abandoned", ESC "[5", 1, 3},
};

class EndTest : public testing::TestWithParam<EndCase> {};

TEST_P(EndTest, LastRow) {
  const EndCase& c = GetParam();
  const Loaded loaded = Load(c.input);
  EXPECT_EQ(loaded.state.LastRow, c.lastRow);
  EXPECT_EQ(loaded.interpreted, c.interpreted);
}

INSTANTIATE_TEST_SUITE_P(Ansi, EndTest, testing::ValuesIn(kEndCases),
                         CaseName<EndCase>);

TEST(Ansi, EmptyTextLeavesThePageZero) {
  AnsiState start;
  start.Background = 4;
  start.Bold = true;
  for (const std::string& text : {std::string(), std::string("\x1A" "abc")}) {
    const Loaded loaded = Load(text, start);
    EXPECT_TRUE(loaded.PageIsZero());
    EXPECT_EQ(loaded.state.LastRow, 1);
  }
}

TEST(Ansi, LoadingClearsThePreviousPage) {
  Loaded loaded = Load("first file");
  LoadTextPageFromMemory(loaded.state, *loaded.page, Bytes(""));
  EXPECT_TRUE(loaded.PageIsZero());
}

// ---------------------------------------------------------------------------
// Columns past 80 on the last rows address bytes beyond the page. Our choice:
// such cells are not written, and the cursor moves as usual. The page sits
// between guard bytes that must stay untouched.

struct GuardedPage {
  std::array<uint8_t, 256> before;
  TextPage page;
  std::array<uint8_t, 256> after;
};

struct EdgeCase {
  const char* name;
  std::string input;
  int lastByteWritten;  // offset of the last non-zero page byte, -1 for none
};

const EdgeCase kEdgeCases[] = {
    // Column 255 on row 399: byte 64348, past the page; the wrap ends the load.
    {"column 255 on row 399", kStored ESC "[1;255H" + LineFeedsTo(399) + "XY", -1},
    {"column 200 on row 398", kStored ESC "[1;200H" + LineFeedsTo(398) + "X", -1},
    {"column 160 on row 398 is the page's last cell", kStored ESC "[1;160H" + LineFeedsTo(398) + "X",
     kPageBytes - 1},
    {"column 161 on row 398 is just past it", kStored ESC "[1;161H" + LineFeedsTo(398) + "X", -1},
    {"ESC[K at column 1 of row 399", LineFeedsTo(399) + ESC "[K", kPageBytes - 1},
};

class EdgeTest : public testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeTest, NothingOutsideThePage) {
  const EdgeCase& c = GetParam();
  auto guarded = std::make_unique<GuardedPage>();
  guarded->before.fill(0xA5);
  guarded->after.fill(0x5A);
  AnsiState state;
  LoadTextPageFromMemory(state, guarded->page, Bytes(c.input));
  EXPECT_TRUE(std::all_of(guarded->before.begin(), guarded->before.end(), [](uint8_t b) { return b == 0xA5; }));
  EXPECT_TRUE(std::all_of(guarded->after.begin(), guarded->after.end(), [](uint8_t b) { return b == 0x5A; }));
  const auto& bytes = guarded->page.Bytes;
  const auto last = std::find_if(bytes.rbegin(), bytes.rend(), [](uint8_t b) { return b != 0; });
  const int lastWritten = last == bytes.rend() ? -1 : static_cast<int>(bytes.rend() - last) - 1;
  EXPECT_EQ(lastWritten, c.lastByteWritten);
}

INSTANTIATE_TEST_SUITE_P(Ansi, EdgeTest, testing::ValuesIn(kEdgeCases),
                         CaseName<EdgeCase>);

TEST(Ansi, CursorMovesOnPastAnUnwrittenCell) {
  Loaded loaded = Load(kStored ESC "[1;161H" + LineFeedsTo(398) + "X");
  EXPECT_EQ(loaded.state.Row, 399);
  EXPECT_EQ(loaded.state.Column, 1);
}

// ---------------------------------------------------------------------------
// One state for the whole run: a second file starts with what the first one
// left, except the cursor, the foreground and the escape flag.

TEST(Ansi, StateCarriesOverFromFileToFile) {
  AnsiState state;
  auto page = std::make_unique<TextPage>();
  // Ends bold, blinking, red on blue, with a position saved and an escape open.
  LoadTextPageFromMemory(state, *page, Bytes(ESC "[12;34H" ESC "[s" ESC "[1;5;31;44m\n\n" ESC "[3"));
  ASSERT_TRUE(state.InEscape);

  LoadTextPageFromMemory(state, *page, Bytes("a" ESC "[ub"));
  // The open escape did not swallow the a; the foreground is back to light
  // grey while background, bold and blink stayed.
  EXPECT_EQ(page->Bytes[kRowBytes + 0], 'a');
  EXPECT_EQ(page->Bytes[kRowBytes + 1], 0x9F);
  // u returned to the position the first file saved.
  EXPECT_EQ(page->Bytes[12 * kRowBytes + 2 * 33], 'b');
  EXPECT_EQ(state.Row, 12);
  EXPECT_EQ(state.Column, 35);
  EXPECT_EQ(state.LastRow, 12);
}

// ---------------------------------------------------------------------------
// The fast path for runs of printable bytes and the chunked reading must not
// change the result: compare against feeding InterpretTextByte one byte at a
// time, on inputs made of the grammar's own pieces.

struct Reference {
  AnsiState state;
  std::unique_ptr<TextPage> page = std::make_unique<TextPage>();
};

Reference LoadByteByByte(std::span<const uint8_t> bytes, const AnsiState& start) {
  Reference r;
  r.state = start;
  r.state.Column = 1;
  r.state.Row = 1;
  r.state.Foreground = 7;
  r.state.InEscape = false;
  const ansi::LineEnds ends = ansi::DetectLineEnds(bytes);
  TextCellStore store{*r.page};
  for (uint8_t byte : bytes) {
    if (byte == kEndOfText || r.state.Row >= kPageRows) break;
    ansi::InterpretAnsiByte(r.state, store, byte, ends);
  }
  r.state.LastRow = r.state.Row;
  return r;
}

bool SameState(const AnsiState& a, const AnsiState& b) {
  return a.Foreground == b.Foreground && a.Background == b.Background && a.ParameterCount == b.ParameterCount &&
         a.Blink == b.Blink && a.InEscape == b.InEscape && a.Bold == b.Bold && a.Parameters == b.Parameters &&
         a.Column == b.Column && a.SavedColumn == b.SavedColumn && a.Row == b.Row && a.SavedRow == b.SavedRow &&
         a.LastRow == b.LastRow && a.Text.Length == b.Text.Length && a.Text.Value == b.Text.Value;
}

// Hands out its bytes a few at a time, as a reader at a chunk boundary would.
class DribbleReader : public ByteReader {
 public:
  DribbleReader(std::span<const uint8_t> bytes, size_t step) : bytes_(bytes), step_(step) {}
  size_t Read(std::span<uint8_t> buffer) override {
    const size_t n = std::min({buffer.size(), bytes_.size(), step_});
    std::copy_n(bytes_.begin(), n, buffer.begin());
    bytes_ = bytes_.subspan(n);
    return n;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t step_;
};

std::string RandomArt(uint32_t seed, size_t pieces) {
  static const char* const kPieces[] = {
      "\r", "\n", "\t", ESC, ESC "[", "[", ";", "0", "5", "9", "m", "H", "f", "A", "B", "C", "D", "J", "K",
      "s", "u", "?", "h", "x", "Hello ", "\xDB\xDB\xB0\xB1\xB2", "                                        ",
      ESC "[2J", ESC "[1;44m", ESC "[0m", ESC "[255;255H", ESC "[s", ESC "[u", "\x1A", "\0",
  };
  std::string art;
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < pieces; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    const char* piece = kPieces[x % std::size(kPieces)];
    art += *piece ? std::string(piece) : std::string(1, '\0');
  }
  return art;
}

TEST(Ansi, FastPathAndChunksMatchByteAtATime) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::string art = RandomArt(seed, 2000);
    // Every third text has no CR, so that it is read with Unix line ends.
    if (seed % 3 == 0) std::erase(art, '\r');
    AnsiState start;
    start.Background = static_cast<uint8_t>(seed % 8);
    start.Blink = seed % 3 == 0;
    const Reference expected = LoadByteByByte(Bytes(art), start);

    AnsiState state = start;
    auto page = std::make_unique<TextPage>();
    DribbleReader reader(Bytes(art), 1 + seed % 97);
    LoadTextPageFromBytes(state, *page, reader);
    ASSERT_TRUE(SameState(state, expected.state));
    ASSERT_TRUE(page->Bytes == expected.page->Bytes);
    // Whole, in memory: the fast path reads blocks of 64 bytes.
    state = start;
    LoadTextPageFromMemory(state, *page, Bytes(art));
    ASSERT_TRUE(SameState(state, expected.state));
    ASSERT_TRUE(page->Bytes == expected.page->Bytes);
  }
}

// The same comparison on real art, when the shared corpus is there.
TEST(Ansi, FastPathMatchesByteAtATimeOnRealArt) {
  const std::filesystem::path corpus = std::filesystem::path(TAPESTRY_SOURCE_DIR) / ".." / "shared" / "corpus";
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no art corpus at " << corpus;
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string art((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().string());
    const Reference expected = LoadByteByByte(Bytes(art), AnsiState{});
    const Loaded loaded = Load(art);
    ASSERT_TRUE(SameState(loaded.state, expected.state));
    ASSERT_TRUE(loaded.page->Bytes == expected.page->Bytes);
    ++files;
  }
  if (files == 0) GTEST_SKIP() << "the art corpus is empty";
}

// ---------------------------------------------------------------------------
// A huge file whose text ends early is not read to its end.

class EndlessReader : public ByteReader {
 public:
  explicit EndlessReader(std::string pattern) : pattern_(std::move(pattern)) {}
  size_t Read(std::span<uint8_t> buffer) override {
    for (uint8_t& byte : buffer) byte = static_cast<uint8_t>(pattern_[position_++ % pattern_.size()]);
    delivered += buffer.size();
    return buffer.size();
  }
  size_t delivered = 0;

 private:
  std::string pattern_;
  size_t position_ = 0;
};

// ---------------------------------------------------------------------------
// Unix line ends: a text with LF and no CR before its first 1Ah reads each
// LF as CR LF.

TEST(Ansi, LineEndsAreDecidedByTheTextBeforeTheFirst1Ah) {
  struct Case {
    const char* name;
    std::string file;
    ansi::LineEnds ends;
  };
  using ansi::LineEnds;
  const Case cases[] = {
      {"empty", "", LineEnds::kAsStored},
      {"no line ends at all", "abc", LineEnds::kAsStored},
      {"LF alone", "a\nb\n", LineEnds::kUnix},
      {"CR LF", "a\r\nb\r\n", LineEnds::kAsStored},
      {"one CR anywhere, even at the end", "a\nb\nc\r", LineEnds::kAsStored},
      {"a CR inside an escape counts", "a\n" ESC "[\r5C", LineEnds::kAsStored},
      {"a CR after 1Ah does not count", "a\nb\x1A\r\n", LineEnds::kUnix},
      {"an LF after 1Ah does not count", "ab\x1A\n", LineEnds::kAsStored},
      {"CR alone", "a\rb", LineEnds::kAsStored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ansi::DetectLineEnds(Bytes(c.file)), c.ends);
  }
}

// A piece of art saved with LF alone against its CR LF twin: the same page.
TEST(Ansi, UnixLineEndsGiveThePageOfTheCrLfTwin) {
  const std::string crlf = ESC "[1;33mtop line\r\n  indented" ESC "[5C\r\n\r\n" ESC "[44mlast\r\n";
  std::string lf = crlf;
  std::erase(lf, '\r');
  const Loaded twin = Load(crlf);
  const Loaded unix = Load(lf);
  EXPECT_EQ(unix.state.LastRow, 5);
  EXPECT_TRUE(unix.page->Bytes == twin.page->Bytes);
  EXPECT_TRUE(SameState(unix.state, twin.state));
  for (size_t step : {1, 7, 4096}) {
    AnsiState state;
    auto page = std::make_unique<TextPage>();
    DribbleReader reader(Bytes(lf), step);
    LoadTextPageFromBytes(state, *page, reader);
    EXPECT_TRUE(page->Bytes == twin.page->Bytes) << "read " << step << " bytes at a time";
  }
}

// The decision reads at most a mebibyte ahead: a CR beyond it is not looked
// for, and a text without CR or 1Ah is not held to its end. Whole or in
// chunks, the result is the same.
TEST(Ansi, LineEndsAreJudgedOnTheFirstMebibyte) {
  std::string art = ESC "[5Cx\n" + std::string(ansi::kLineEndLookAhead, 'y') + "\r";
  EXPECT_EQ(ansi::DetectLineEnds(Bytes(art)), ansi::LineEnds::kUnix);
  const Loaded whole = Load(art);
  EXPECT_EQ(whole.Char(2, 1), 'y') << "the LF went back to column 1";
  AnsiState state;
  auto page = std::make_unique<TextPage>();
  DribbleReader reader(Bytes(art), 5000);
  LoadTextPageFromBytes(state, *page, reader);
  EXPECT_TRUE(page->Bytes == whole.page->Bytes);

  art[ansi::kLineEndLookAhead - 1] = '\r';
  EXPECT_EQ(ansi::DetectLineEnds(Bytes(art)), ansi::LineEnds::kAsStored) << "the last byte looked at";
}

TEST(Ansi, StopsReadingWhenTheTextEnds) {
  // Lines of text go on forever; row 400 comes after about 40 KB.
  EndlessReader lines("A line of art, as long as any.\r\n");
  AnsiState state;
  auto page = std::make_unique<TextPage>();
  LoadTextPageFromBytes(state, *page, lines);
  EXPECT_EQ(state.LastRow, 400);
  EXPECT_LT(lines.delivered, 64u * 1024);

  EndlessReader sauce("art\x1A" "SAUCE00");
  LoadTextPageFromBytes(state, *page, sauce);
  EXPECT_EQ(state.LastRow, 1);
  EXPECT_LT(sauce.delivered, 64u * 1024);

  // Neither CR nor 1Ah, ever: the line ends are judged on the look-ahead.
  EndlessReader unix("A line of art, saved on Unix.\n");
  LoadTextPageFromBytes(state, *page, unix);
  EXPECT_EQ(state.LastRow, 400);
  EXPECT_EQ(state.Column, 1);
  EXPECT_LT(unix.delivered, ansi::kLineEndLookAhead + 64u * 1024);
}

}  // namespace
}  // namespace textview
