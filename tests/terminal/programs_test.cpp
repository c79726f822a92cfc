// The two programs as a user starts them in a terminal, on real files.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "charset/iconv_converter.h"
#include "charset/sjis.h"
#include "charset/utf8.h"
#include "tests/terminal/pty_session.h"
#include "tests/terminal/terminal_checks.h"

namespace {

// The column where the last character of text ends, for text that starts at column start:
// every character takes as many columns as it has Shift_JIS bytes.
int lastColumnOf(const std::string& utf8, int start) {
  return start + static_cast<int>(utf8ToSjis(utf8).size()) - 2;
}

int findRow(const VirtualTerminal& terminal, const std::string& text) {
  for (int row = 0; row < terminal.rows(); ++row) {
    if (terminal.rowText(row).find(text) != std::string::npos) return row;
  }
  return -1;
}

// The column of the cell that shows the first character of text in the row.
int columnOf(const VirtualTerminal& terminal, int row, const std::string& first) {
  for (int column = 0; column < terminal.columns(); ++column) {
    if (terminal.cell(row, column).text == first) return column;
  }
  return -1;
}

TEST(DefeditInATerminal, PromptsEditsAndEndsOnEscape) {
  TemporaryFolder folder;
  PtySession session(RPK_DEFEDIT, folder.path());
  ASSERT_TRUE(session.waitFor([](const VirtualTerminal& t) {
    return findRow(t, "ファイル名を入力してください。") >= 0;
  })) << session.terminal().rowText(0);
  session.send("ABC\r");
  const std::string help = "[↑↓]…選択  [←→]…サイズの増減  [RETURN]…項目名の変更";
  ASSERT_TRUE(
      session.waitFor([](const VirtualTerminal& t) { return findRow(t, "[RETURN]") >= 0; }));
  session.settle();
  VirtualTerminal& t = session.terminal();
  const int row = findRow(t, "[RETURN]");
  const int start = columnOf(t, row, "[");
  ASSERT_GE(start, 0);
  // The help line's arrows and ellipses are ambiguous-width characters; the line's last
  // character still stands where the bytes put it.
  EXPECT_EQ(t.cell(row, lastColumnOf(help, start)).text, "更") << t.rowText(row);

  session.send("\x1b");
  EXPECT_EQ(session.waitForExit(), 0);
  expectPutBack(session);
}

// The bytes of utf8 in the given code.
std::string encodedIn(const char* code, const std::string& utf8) {
  const IconvConverter converter(code, "UTF-8");
  EXPECT_TRUE(converter.ok()) << code;
  if (!converter.ok()) return {};
  std::string in = utf8;
  std::string out(utf8.size() * 2 + 8, '\0');
  char* from = in.data();
  size_t fromLeft = in.size();
  char* to = out.data();
  size_t toLeft = out.size();
  EXPECT_TRUE(converter.convert(from, fromLeft, to, toLeft)) << utf8;
  out.resize(out.size() - toLeft);
  return out;
}

// The program's bytes read back from the given code as such a terminal reads them, a byte that
// starts no character dropped.
std::string decodedFrom(const char* code, const std::string& bytes) {
  const IconvConverter converter("UTF-8", code);
  if (!converter.ok()) return {};
  std::string in = bytes;
  std::string out(bytes.size() * 4 + 8, '\0');
  char* from = in.data();
  size_t fromLeft = in.size();
  char* to = out.data();
  size_t toLeft = out.size();
  while (fromLeft > 0 && !converter.convert(from, fromLeft, to, toLeft)) {
    if (errno != EILSEQ) break;
    ++from;
    --fromLeft;
  }
  out.resize(out.size() - toLeft);
  return out;
}

// The prompt comes in the terminal's code, and no UTF-8 goes out. Read as that terminal reads
// it, where every double-byte character takes two columns, the prompt stands where it stands in
// a UTF-8 terminal, each character on its columns.
void expectPromptInCode(PtySession& session, const char* code) {
  const std::string prompt = "ファイル名を入力してください。";
  const std::string encoded = encodedIn(code, prompt);
  ASSERT_FALSE(encoded.empty());
  ASSERT_TRUE(session.waitFor([&](const VirtualTerminal&) {
    return session.output().find(encoded) != std::string::npos;
  })) << "the prompt did not come in "
      << code;
  session.settle();
  EXPECT_EQ(session.output().find(prompt), std::string::npos) << "UTF-8 went out";
  // The width probes too: ● and … in the code, measured as a terminal behind luit draws them.
  EXPECT_NE(session.output().find("\x1b[2;1H" + encodedIn(code, "●") + "\x1b[6n"),
            std::string::npos);
  EXPECT_NE(session.output().find("\x1b[3;1H" + encodedIn(code, "…") + "\x1b[6n"),
            std::string::npos);
  EXPECT_EQ(session.output().find("must use UTF-8"), std::string::npos);
  VirtualTerminal shown(TEXT_ROWS, TEXT_COLUMNS, AmbiguousDrawing::Wide);
  shown.write(decodedFrom(code, session.output()));
  const int row = findRow(shown, prompt);
  ASSERT_GE(row, 0) << shown.rowText(9);
  EXPECT_EQ(columnOf(shown, row, "フ"), 25) << shown.rowText(row);
  EXPECT_EQ(shown.cell(row, 25 + 28).text, "。") << shown.rowText(row);
}

// A new form, the first field's name line opened, and 表 (its second Shift_JIS byte is 5Ch)
// typed there in two pieces: the program shows it in the line.
void expectTypedTextInCode(PtySession& session, const char* code) {
  session.send("ABC\r");
  const std::string help = encodedIn(code, "項目名の変更");
  ASSERT_TRUE(session.waitFor([&](const VirtualTerminal&) {
    return session.output().find(help) != std::string::npos;
  })) << "no field table";
  session.settle();
  session.send("\r");
  session.settle();
  const std::string typed = encodedIn(code, "表");
  ASSERT_EQ(typed.size(), 2u);
  const size_t before = session.output().size();
  session.send(typed.substr(0, 1));
  session.settle(50);
  session.send(typed.substr(1));
  ASSERT_TRUE(session.waitFor([&](const VirtualTerminal&) {
    return session.output().find(typed, before) != std::string::npos;
  })) << "the typed character did not reach the program: "
      << testing::PrintToString(session.output().substr(before));
}

// A terminal that takes bytes one by one (kterm, mlterm or an old console set to a Japanese
// code) under a locale of that code: the screen comes in the code, and typed text in it
// reaches the program.
TEST(DefeditInATerminal, SpeaksTheLocalesJapaneseCode) {
  struct Case {
    const char* charmap;
    const char* name;
    const char* code;  // as iconv names it
  };
  const Case cases[] = {{"SHIFT_JIS", "ja_JP.SJIS", "CP932"}, {"EUC-JP", "ja_JP.eucJP", "EUC-JP"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder locales;
    if (!makeLocale(locales.path(), "ja_JP", c.charmap, c.name)) {
      ADD_FAILURE() << "localedef cannot make " << c.name << " (the locales package is missing)";
      continue;
    }
    TemporaryFolder folder;
    PtySession session(RPK_DEFEDIT, folder.path(),
                       {{"LOCPATH", locales.path()}, {"LC_ALL", c.name}, {"LANG", c.name}},
                       TEXT_ROWS, TEXT_COLUMNS, false, TerminalKind{KeyQueries::None, false});
    ASSERT_NO_FATAL_FAILURE(expectPromptInCode(session, c.code));
    ASSERT_NO_FATAL_FAILURE(expectTypedTextInCode(session, c.code));
    // RETURN takes the name, ESC on the field table ends.
    session.send("\r");
    session.settle();
    session.send("\x1b");
    EXPECT_EQ(session.waitForExit(), 0);
    expectPutBack(session);
  }
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The lines of a definition file, each with its CR LF.
std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find("\r\n", start);
    const size_t next = end == std::string::npos ? bytes.size() : end + 2;
    lines.push_back(bytes.substr(start, next - start));
    start = next;
  }
  return lines;
}

// Whether the field text that starts with 氏名: stands at the 1-based row and column, and
// nowhere else on the screen.
bool nameFieldAt(const VirtualTerminal& t, int row, int column) {
  for (int r = 0; r < t.rows(); ++r) {
    for (int c = 0; c + 4 < t.columns(); ++c) {
      const bool here = t.cell(r, c).text == "氏" && t.cell(r, c + 2).text == "名" &&
                        t.cell(r, c + 4).text == ":";
      if (here != (r == row - 1 && c == column - 1)) return false;
    }
  }
  return true;
}

// The file list shows the one file on its first row, highlighted: black behind the name, the
// box's white behind the empty rows.
void expectListOfTheSampleForm(PtySession& session) {
  VirtualTerminal& t = session.terminal();
  ASSERT_TRUE(session.waitForRowText(7, "MEIBO.RPK")) << t.rowText(7);
  ASSERT_TRUE(session.waitForRowText(13, "[return]"));
  session.settle(50);
  EXPECT_NE(t.rowText(5).find("ファイル選択"), std::string::npos) << t.rowText(5);
  EXPECT_EQ(t.cell(7, 46).text, "M");
  EXPECT_EQ(t.cell(7, 46).background, (Rgb{0, 0, 0}));
  EXPECT_EQ(t.cell(8, 46).background, (Rgb{255, 255, 255}));
}

// The layout editor on a copy of the sample form: the file list, the form's layout, field 0
// moved with the arrow keys one at a time, the layout written with SHIFT+RETURN as a terminal
// with the kitty keyboard protocol sends it.
// The sample form copied into the folder; its definition file's lines.
std::vector<std::string> copySampleForm(const std::filesystem::path& here) {
  const std::filesystem::path samples = RPK_SAMPLES;
  std::filesystem::copy_file(samples / "MEIBO.RPK", here / "MEIBO.RPK");
  std::filesystem::copy_file(samples / "MEIBO.rpb", here / "MEIBO.rpb");
  return linesOf(readFile(here / "MEIBO.RPK"));
}

// The folder holds the sample form byte for byte as it was, but for the definition file's lines
// given, and nothing else.
void expectSampleFormWith(const std::filesystem::path& here, std::vector<std::string> lines) {
  const std::filesystem::path samples = RPK_SAMPLES;
  std::string expectedBytes;
  for (const std::string& line : lines) expectedBytes += line;
  EXPECT_EQ(readFile(here / "MEIBO.RPK"), expectedBytes);
  EXPECT_EQ(readFile(here / "MEIBO.rpb"), readFile(samples / "MEIBO.rpb"));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(here)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 2) << "the editor left a file behind";
}

TEST(LayeditInATerminal, MovesAFieldAndWritesOnlyItsPlace) {
  TemporaryFolder folder;
  const std::filesystem::path here = folder.path();
  const std::vector<std::string> lines = copySampleForm(here);
  ASSERT_EQ(lines.size(), 144u);
  // Field 0 stands at column 10, row 5: lines 69 and 97.
  ASSERT_EQ(lines[68], "10 \r\n");
  ASSERT_EQ(lines[96], "5 \r\n");

  PtySession session(RPK_LAYEDIT, folder.path());
  VirtualTerminal& t = session.terminal();
  ASSERT_NO_FATAL_FAILURE(expectListOfTheSampleForm(session));

  session.send("\r");
  ASSERT_TRUE(session.waitFor([](const VirtualTerminal& t) {
    return t.rowText(1).find("REC No. 0:氏名") != std::string::npos && nameFieldAt(t, 5, 10);
  })) << t.rowText(1);
  ASSERT_TRUE(session.waitForRowText(23, "[SHIFT+RETURN]"));

  // Into move mode: the key help changes, the field stays where it stood.
  session.send("\r");
  ASSERT_TRUE(session.waitForRowText(23, "消去")) << t.rowText(23);
  // Each arrow only once the field shows where the one before took it: move mode drops the
  // keys that come while it redraws. Up stops at row 4, the highest a field may stand.
  struct Step {
    const char* key;
    int row;
    int column;
  };
  const Step steps[] = {{"\x1b[A", 4, 10}, {"\x1b[C", 4, 11}, {"\x1b[C", 4, 12},
                        {"\x1b[C", 4, 13}, {"\x1b[B", 5, 13}, {"\x1b[D", 5, 12}};
  for (const Step& step : steps) {
    session.send(step.key);
    ASSERT_TRUE(session.waitFor([&](const VirtualTerminal& t) {
      return nameFieldAt(t, step.row, step.column);
    })) << "after moving to row "
        << step.row << ", column " << step.column << ": " << t.rowText(step.row - 1);
  }
  // Put down; back in list mode the place stays.
  session.send("\r");
  ASSERT_TRUE(session.waitForRowText(23, "[SHIFT+RETURN]")) << t.rowText(23);
  session.settle(50);
  EXPECT_TRUE(nameFieldAt(t, 5, 12));

  session.send("\x1b[13;2u");
  EXPECT_EQ(session.waitForExit(), 0);
  expectPutBack(session);

  // Byte for byte the file as it was, but for field 0's column and row.
  std::vector<std::string> expected = lines;
  expected[68] = "12 \r\n";
  expected[96] = "5 \r\n";
  expectSampleFormWith(here, expected);
}

// The cells that show a frame's line or a block element: what the graphics plane shows through.
std::vector<std::pair<int, int>> frameCells(const VirtualTerminal& t) {
  std::vector<std::pair<int, int>> cells;
  for (int row = 0; row < t.rows(); ++row) {
    for (int column = 0; column < t.columns(); ++column) {
      const std::string text = t.cell(row, column).text;
      uint32_t codepoint = 0;
      if (decodeSingleUtf8(text, codepoint) && codepoint >= 0x2500 && codepoint <= 0x259F) {
        cells.emplace_back(row, column);
      }
    }
  }
  return cells;
}

bool showsFrame(const VirtualTerminal& t, int row, int column) {
  uint32_t codepoint = 0;
  return decodeSingleUtf8(t.cell(row, column).text, codepoint) && codepoint >= 0x2500 &&
         codepoint <= 0x259F;
}

// The row and column of the cell that starts text in the layout, below the title band, or
// {-1, -1}.
std::pair<int, int> placeOf(const VirtualTerminal& t, const std::string& first) {
  for (int row = 2; row < t.rows() - 2; ++row) {
    const int column = columnOf(t, row, first);
    if (column >= 0) return {row, column};
  }
  return {-1, -1};
}

// Move mode blanks the rows the moved item leaves; the frames of the other fields on those rows
// show through the blanks, as on the console's screen.
TEST(LayeditInATerminal, MoveModeKeepsTheOtherFrames) {
  TemporaryFolder folder;
  const std::filesystem::path samples = RPK_SAMPLES;
  const std::filesystem::path here = folder.path();
  std::filesystem::copy_file(samples / "MEIBO.RPK", here / "MEIBO.RPK");
  std::filesystem::copy_file(samples / "MEIBO.rpb", here / "MEIBO.rpb");
  PtySession session(RPK_LAYEDIT, folder.path());
  VirtualTerminal& t = session.terminal();
  ASSERT_TRUE(session.waitForRowText(7, "MEIBO.RPK")) << t.rowText(7);
  session.send("\r");
  ASSERT_TRUE(session.waitForRowText(23, "[SHIFT+RETURN]"));
  // Field 2, the postcode, into move mode.
  session.send("\x1b[B");
  ASSERT_TRUE(session.waitForRowText(1, "REC No. 1"));
  session.send("\x1b[B");
  ASSERT_TRUE(session.waitForRowText(1, "REC No. 2"));
  session.settle(50);
  const std::vector<std::pair<int, int>> before = frameCells(t);
  // Plain names rather than a structured binding, which a lambda below cannot capture in C++20.
  const std::pair<int, int> start = placeOf(t, "郵");
  const int startRow = start.first;
  const int startColumn = start.second;
  ASSERT_GE(startRow, 0);
  ASSERT_FALSE(before.empty());
  session.send("\r");
  ASSERT_TRUE(session.waitForRowText(23, "消去")) << t.rowText(23);
  // Each arrow once the screen has settled after the one before: move mode drops the keys
  // that come while it redraws. On its way the field passes under the others.
  for (int step = 1; step <= 6; ++step) {
    session.send("\x1b[B");
    session.settle(50);
  }
  ASSERT_TRUE(session.waitFor([&](const VirtualTerminal& t) {
    return placeOf(t, "郵").first == startRow + 6;
  })) << t.rowText(startRow + 6);
  session.settle(50);
  // Every frame cell of the list mode is still one, but where the moved field stood or stands
  // (its text row and the rows of its frame above and below).
  const int endRow = startRow + 6;
  int kept = 0;
  for (const auto& [row, column] : before) {
    const bool nearRow =
        (row >= startRow - 1 && row <= startRow + 1) || (row >= endRow - 1 && row <= endRow + 1);
    if (nearRow && column >= startColumn - 1 && column <= startColumn + 24) continue;
    EXPECT_TRUE(showsFrame(t, row, column))
        << "row " << row << " column " << column << ": " << t.rowText(row);
    ++kept;
  }
  EXPECT_GT(kept, 20);
}

// Whether the bytes hold an SGR sequence with the parameter.
bool sendsSgr(const std::string& bytes, const std::string& parameter) {
  for (size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 2)) {
    const size_t end = bytes.find_first_not_of("0123456789;:", at + 2);
    if (end == std::string::npos || bytes[end] != 'm') continue;
    std::stringstream parameters(bytes.substr(at + 2, end - at - 2));
    for (std::string one; std::getline(parameters, one, ';');) {
      if (one == parameter) return true;
    }
  }
  return false;
}

// No overline goes out, not even to kitty (its answers; block mode asked for), which ignores
// SGR 53: the field frames' top edges through the fields' text stay as they were, and a terminal
// that is not known to draw any line over text, such as libvterm, gets no underline either.
TEST(LayeditInATerminal, NoTerminalIsSentOverlines) {
  struct Case {
    const char* name;
    TerminalKind kind;
  } cases[] = {
      {"kitty", TerminalKind{KeyQueries::Kitty, true, true}},
      {"libvterm", TerminalKind{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder;
    const std::filesystem::path here = folder.path();
    std::filesystem::copy_file(std::filesystem::path(RPK_SAMPLES) / "MEIBO.RPK",
                               here / "MEIBO.RPK");
    PtySession session(RPK_LAYEDIT, folder.path(), {{"RPK_GRAPHICS", "blocks"}}, TEXT_ROWS,
                       TEXT_COLUMNS, false, c.kind);
    VirtualTerminal& t = session.terminal();
    ASSERT_TRUE(session.waitForRowText(7, "MEIBO.RPK")) << t.rowText(7);
    session.send("\r");
    ASSERT_TRUE(session.waitForRowText(23, "[SHIFT+RETURN]"));
    session.settle(50);
    EXPECT_FALSE(sendsSgr(session.output(), "53"));
    EXPECT_EQ(placeOf(t, "氏").first >= 0, true) << t.rowText(3);
    session.send("\x1b");
    session.send("\x1b");
    EXPECT_EQ(session.waitForExit(), 0);
  }
}

}  // namespace
