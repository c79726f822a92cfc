// rpk check on real files: a table of broken forms, each with the findings it must give (line
// and kind), and files that are no forms at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "charset/sjis.h"
#include "formdef/form_definition.h"
#include "tests/rpk/run_rpk.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

// The sample's 144 lines, each with its blank and CR LF.
std::vector<std::string> sampleLines() {
  std::string text = readFile(samplePath("MEIBO.RPK"));
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end + 1 - start));
    start = end + 1;
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

// The sample with lines (1-based) replaced by values.
std::string withLines(const std::vector<std::pair<int, std::string>>& values) {
  std::vector<std::string> lines = sampleLines();
  for (const auto& [n, value] : values) lines[n - 1] = value + " \r\n";
  return joined(lines);
}
std::string withLine(int n, const std::string& value) {
  return withLines({{n, value}});
}

struct Expected {
  uint64_t line;
  std::string kind;
};

struct Case {
  const char* title;
  std::string text;
  std::vector<Expected> findings;
  int status;  // 0 when only warnings, 1 with an error
  bool withRecord = true;
};

std::vector<Expected> findingsOf(const RpkRun& run) {
  std::vector<Expected> found;
  for (const auto& finding : nlohmann::json::parse(run.out)) {
    found.push_back({finding["line"].get<uint64_t>(), finding["kind"].get<std::string>()});
  }
  return found;
}

std::string describe(const std::vector<Expected>& findings) {
  std::string text;
  for (const Expected& f : findings) text += std::to_string(f.line) + ":" + f.kind + " ";
  return text;
}

// The text with every CR LF made into end.
std::string withLineEnds(const std::string& text, const std::string& end) {
  std::string changed;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\r\n") == 0) {
      changed += end;
      ++i;
    } else {
      changed += text[i];
    }
  }
  return changed;
}

class Check : public ::testing::Test {
 protected:
  TemporaryFolder folder_{"rpk-check"};

  RpkRun check(const std::string& text, bool withRecord = true,
               std::vector<std::string> options = {"--json"}) {
    writeFile(folder_.file("FORM.RPK"), text);
    fs::remove(folder_.file("FORM.rpb"));
    if (withRecord) writeFile(folder_.file("FORM.rpb"), readFile(samplePath("MEIBO.rpb")));
    std::vector<std::string> arguments = {"check"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back("FORM.RPK");
    return runRpk(arguments, folder_.path());
  }
};

TEST_F(Check, SamplesAreClean) {
  RpkRun run = runRpk({"check", samplePath("MEIBO.RPK")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "");
}

// A finding of BIN.RPK: "BIN.RPK:LINE: ".
bool namesBinFile(const std::string& line) {
  const std::string file = "BIN.RPK:";
  if (line.compare(0, file.size(), file) != 0) return false;
  size_t at = file.size();
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
  if (at > file.size()) {
    if (at >= line.size() || line[at] != ':') return false;
    ++at;
  }
  return at < line.size() && line[at] == ' ';
}

TEST_F(Check, EachBrokenFormGivesItsFindings) {
  std::string sample = readFile(samplePath("MEIBO.RPK"));
  std::vector<std::string> lines = sampleLines();
  std::string firstTen = joined({lines.begin(), lines.begin() + 10});
  std::string cutAt100 = joined({lines.begin(), lines.begin() + 100}) + "\x1a" +
                         joined({lines.begin() + 100, lines.end()});
  std::string noLastEnd = sample.substr(0, sample.size() - 2);
  std::string utf8Sample = sjisToUtf8(sample);

  const std::vector<Case> cases = {
      {"the sample's message 0 on row 2", withLine(135, "2"), {{135, "bounds"}}, 0},
      // Only four sizes are read, and they do not add up with bytesRemaining.
      {"fewer than 144 values", firstTen, {{2, "budget"}, {10, "count"}}, 1},
      {"more than 144 values", sample + "99 \r\n7 \r\n", {{145, "extra"}}, 1},
      {"a lock flag beyond 16 bits", withLine(1, "70000"), {{1, "range"}}, 1},
      // The wrapped value says nothing of the budget or the record's length.
      {"bytesRemaining that wraps", withLine(2, "66935"), {{2, "range"}}, 1},
      // One fault: the item is too long, not also a long name.
      {"a name cut to its slot", withLine(3, "ABCDEFGHIJKLMNOPQRST"), {{3, "cut"}}, 1},
      {"a name over 10 bytes", withLine(3, "ABCDEFGHIJKL"), {{3, "long-name"}}, 0},
      // The record's length follows bytesRemaining, not the sizes.
      {"a size over 60", withLine(4, "61"), {{2, "budget"}, {4, "size"}}, 1},
      {"a negative size", withLine(4, "-1"), {{2, "budget"}, {4, "size"}}, 1},
      {"sizes that do not add up", withLine(2, "1467"), {{2, "budget"}, {2, "record-file"}}, 1},
      {"a field with only a column", withLine(97, "0"), {{69, "half-place"}}, 0},
      {"a message with only a row", withLine(125, "0"), {{135, "half-place"}}, 0},
      {"a field too far right", withLine(72, "20"), {{72, "bounds"}}, 0},
      {"a field on the key-help row", withLine(97, "23"), {{97, "bounds"}}, 0},
      {"a name that shows no character", withLine(3, "\x80\xFD"), {{3, "sjis"}}, 0},
      {"a name ending in a lead byte", withLine(3, "AB\x81"), {{3, "sjis"}}, 0},
      // NEC's rows 9 to 13 are characters the editors show.
      {"a name of NEC's rows", withLine(3, "\x85\x40\x86\xA2\x87\x40"), {}, 0},
      // Message 9's column reads as 3 and "x" is read as message 0's row: the rows after it are
      // one place late, so nothing is said of them, nor of the item left over.
      {"a number with a tail", withLine(134, "3x"), {{134, "number-rest"}}, 1},
      // "abc" stays to be read as field 1's name: the cause, and none of what the shift makes
      // of the values after it (the budget, the places, the item left over).
      {"a word where a size belongs", withLine(4, "abc"), {{4, "not-a-number"}}, 1},
      // Fields 4 and 5 get their columns (lines 73 and 74) but not their rows.
      {"a 1Ah before the end",
       cutAt100,
       {{73, "half-place"}, {74, "half-place"}, {100, "count"}, {101, "eof-byte"}},
       1},
      {"a 1Ah at the very end", sample + "\x1a", {}, 0},
      {"a last line without CR LF", noLastEnd, {{144, "line-end"}}, 0},
      {"a zero byte in a message", withLine(59, std::string("AB\0CD", 5)), {{59, "zero-byte"}}, 1},
      {"no record file", sample, {{2, "record-missing"}}, 0, false},
      {"an empty file", "", {{1, "count"}, {1, "record-missing"}}, 1, false},
      // Each is one finding for the file, and the values read as with CR LF.
      {"LF line ends", withLineEnds(sample, "\n"), {{1, "line-end"}}, 0},
      {"CR line ends", withLineEnds(sample, "\r"), {{1, "line-end"}}, 0},
      // A CR ends a line: the sizes are found on their own lines.
      {"CR line ends and two bad sizes",
       withLineEnds(withLines({{4, "99"}, {6, "-5"}}), "\r"),
       {{1, "line-end"}, {2, "budget"}, {4, "size"}, {6, "size"}},
       1},
      {"a few LF line ends among CR LF",
       withLineEnds(joined({lines.begin(), lines.begin() + 3}), "\n") +
           joined({lines.begin() + 3, lines.end()}),
       {{1, "line-end"}},
       0},
      {"a UTF-8 byte-order mark", "\xEF\xBB\xBF" + sample, {{1, "bom"}}, 1},
      // The sample's text in UTF-8: its names and messages are longer and cut, and none of that
      // is said apart from the one cause.
      {"the text in UTF-8", utf8Sample, {{3, "utf-8"}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    RpkRun run = check(c.text, c.withRecord);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(describe(findingsOf(run)), describe(c.findings));
  }
}

// Two files, one with an error and a warning, one with an error and its note, in each format.
TEST_F(Check, FindingsInEachFormat) {
  writeFile(folder_.file("A.RPK"), withLines({{1, "70000"}, {135, "2"}}));
  writeFile(folder_.file("B.RPK"), withLine(4, "abc"));
  for (const char* record : {"A.rpb", "B.rpb"}) {
    writeFile(folder_.file(record), readFile(samplePath("MEIBO.rpb")));
  }
  const std::string range = "lockFlag: 70000 is outside the 16-bit range and reads as 4464";
  const std::string bounds =
      "message 0 stands at row 2, column 36: layedit keeps it to rows 3 to 23 and columns 3 to 71";
  const std::string word =
      "field 0 size: \"abc\" is not a number: the value keeps 0 and the item is read as field 1 "
      "name";
  const std::string note =
      "every value after it is read one place late, so the checks of those values are left out";
  struct Format {
    std::vector<std::string> options;
    std::string out;
  };
  const Format formats[] = {
      {{},
       "A.RPK:1: error: " + range + "\nA.RPK:135: warning: " + bounds +
           "\nB.RPK:4: error: " + word + "\nB.RPK:4: note: " + note + "\n"},
      {{"--format", "text"},
       "A.RPK:1: error: " + range + "\nA.RPK:135: warning: " + bounds +
           "\nB.RPK:4: error: " + word + "\nB.RPK:4: note: " + note + "\n"},
      {{"--format", "gcc"},
       "A.RPK:1:1: error: " + range + " [range]\nA.RPK:135:1: warning: " + bounds +
           " [bounds]\nB.RPK:4:1: error: " + word + " [not-a-number]\nB.RPK:4:1: note: " + note +
           " [not-a-number]\n"},
      {{"--format", "jsonl"},
       "{\"file\":\"A.RPK\",\"line\":1,\"column\":1,\"severity\":\"error\",\"kind\":\"range\","
       "\"message\":\"" +
           range +
           "\"}\n{\"file\":\"A.RPK\",\"line\":135,\"column\":1,\"severity\":\"warning\","
           "\"kind\":\"bounds\",\"message\":\"" +
           bounds +
           "\"}\n{\"file\":\"B.RPK\",\"line\":4,\"column\":1,\"severity\":\"error\",\"kind\":"
           "\"not-a-number\",\"message\":\"" +
           nlohmann::json(word).dump().substr(1, nlohmann::json(word).dump().size() - 2) +
           "\",\"note\":\"" + note + "\"}\n"},
  };
  for (const Format& format : formats) {
    std::vector<std::string> arguments = {"check"};
    arguments.insert(arguments.end(), format.options.begin(), format.options.end());
    arguments.insert(arguments.end(), {"A.RPK", "B.RPK"});
    SCOPED_TRACE(arguments.size());
    RpkRun run = runRpk(arguments, folder_.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, format.out);
  }
  // The JSON array holds the same objects as the lines.
  RpkRun lines = runRpk({"check", "--format", "jsonl", "A.RPK", "B.RPK"}, folder_.path());
  RpkRun array = runRpk({"check", "--json", "A.RPK", "B.RPK"}, folder_.path());
  nlohmann::json expected = nlohmann::json::array();
  for (const std::string& line : lines.outLines()) expected.push_back(nlohmann::json::parse(line));
  EXPECT_EQ(nlohmann::json::parse(array.out), expected);

  RpkRun quiet = runRpk({"check", "--quiet", "A.RPK", "B.RPK"}, folder_.path());
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.out + quiet.err, "");
}

// Only errors make status 1, warnings too with --strict; a file that cannot be read makes 2,
// whatever the others hold.
TEST_F(Check, StatusOfErrorsWarningsAndUnreadableFiles) {
  writeFile(folder_.file("ERROR.RPK"), withLine(4, "61"));
  writeFile(folder_.file("WARNING.RPK"), withLine(3, "ABCDEFGHIJKL"));
  writeFile(folder_.file("CLEAN.RPK"), readFile(samplePath("MEIBO.RPK")));
  for (const char* record : {"ERROR.rpb", "WARNING.rpb", "CLEAN.rpb"}) {
    writeFile(folder_.file(record), readFile(samplePath("MEIBO.rpb")));
  }
  struct Row {
    std::vector<std::string> arguments;
    int status;
  };
  const Row rows[] = {
      {{"CLEAN.RPK"}, 0},
      {{"WARNING.RPK"}, 0},
      {{"--strict", "WARNING.RPK"}, 1},
      {{"--strict", "CLEAN.RPK"}, 0},
      {{"ERROR.RPK", "WARNING.RPK"}, 1},
      {{"ERROR.RPK", "MISSING.RPK"}, 2},
      {{"MISSING.RPK", "CLEAN.RPK"}, 2},
      {{"--quiet", "MISSING.RPK"}, 2},
  };
  for (const Row& row : rows) {
    std::vector<std::string> arguments = {"check"};
    arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
    SCOPED_TRACE(arguments.back());
    RpkRun run = runRpk(arguments, folder_.path());
    EXPECT_EQ(run.status, row.status) << run.err;
  }
}

// Every finding is listed; --max-per-kind lists fewer and says on standard error how many were
// left out, never as a finding.
TEST_F(Check, EveryFindingOrAtMostSoManyOfAKind) {
  std::vector<std::pair<int, std::string>> longNames;
  for (int i = 0; i < FIELD_COUNT; ++i) longNames.push_back({3 + 2 * i, "ABCDEFGHIJKLMNOP"});
  auto longNameLines = [](const RpkRun& run) {
    std::string lines;
    for (const Expected& f : findingsOf(run)) {
      if (f.kind == "long-name") lines += std::to_string(f.line) + " ";
    }
    return lines;
  };
  std::string every;
  for (int i = 0; i < FIELD_COUNT; ++i) every += std::to_string(3 + 2 * i) + " ";
  RpkRun all = check(withLines(longNames));
  EXPECT_EQ(longNameLines(all), every);
  EXPECT_EQ(all.err, "");
  RpkRun few = check(withLines(longNames), true, {"--json", "--max-per-kind", "3"});
  EXPECT_EQ(longNameLines(few), "3 5 7 ");
  EXPECT_NE(few.err.find("rpk check: FORM.RPK: 25 more long-name findings not shown "
                         "(--max-per-kind 3)\n"),
            std::string::npos)
      << few.err;
}

TEST_F(Check, FilesThatCannotBeReadGiveOneLineAndStatusTwo) {
  fs::create_directory(folder_.file("FOLDER.RPK"));
  fs::create_symlink(folder_.file("GONE"), folder_.file("DANGLING.RPK"));
  struct Bad {
    const char* name;
    const char* reason;
  };
  for (const Bad& bad :
       {Bad{"FOLDER.RPK", "is a folder"}, Bad{"DANGLING.RPK", "No such file or directory"},
        Bad{"/dev/null", "is a device"}, Bad{"MISSING.RPK", "No such file or directory"}}) {
    for (const char* command : {"check", "show", "export", "render", "fmt"}) {
      SCOPED_TRACE(std::string(command) + " " + bad.name);
      std::vector<std::string> arguments = {command, bad.name};
      if (std::string(command) == "render") arguments.insert(arguments.end(), {"-o", "x.png"});
      RpkRun run = runRpk(arguments, folder_.path());
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.out, "");
      ASSERT_EQ(run.errLines().size(), 1u) << run.err;
      EXPECT_NE(run.err.find(bad.name + std::string(": cannot be read: ")), std::string::npos)
          << run.err;
      EXPECT_NE(run.err.find(bad.reason), std::string::npos) << run.err;
    }
  }
  EXPECT_FALSE(fs::exists(folder_.file("x.png")));
}

// Standard input, /dev/stdin on a pipe and a FIFO are read as the file would be; a stream has no
// folder, so nothing is said of a record file.
TEST_F(Check, PipesAreReadLikeFiles) {
  const std::string broken = withLine(4, "61");
  writeFile(folder_.file("FORM.RPK"), broken);
  RpkRun file = runRpk({"check", "--format", "gcc", "FORM.RPK"}, folder_.path());
  std::string expected;
  for (const std::string& line : file.outLines()) {
    if (line.find("record-missing") == std::string::npos) expected += line + "\n";
  }
  for (const std::string& name : {std::string("-"), std::string("/dev/stdin")}) {
    SCOPED_TRACE(name);
    RpkRun run = runRpkOnPipe({"check", "--format", "gcc", name}, broken, folder_.path());
    EXPECT_EQ(run.status, 1) << run.err;
    std::string renamed = expected;
    for (size_t at; (at = renamed.find("FORM.RPK")) != std::string::npos;) {
      renamed.replace(at, 8, name);
    }
    EXPECT_EQ(run.out, renamed);
  }
  // A FIFO is read once a writer has opened it, as cat reads one.
  ASSERT_EQ(mkfifo(folder_.file("PIPE.RPK").c_str(), 0600), 0);
  std::thread writer([&] { writeFile(folder_.file("PIPE.RPK"), broken); });
  RpkRun fifo = runRpk({"check", "--format", "gcc", "PIPE.RPK"}, folder_.path());
  writer.join();
  EXPECT_EQ(fifo.status, 1) << fifo.err;
  EXPECT_NE(fifo.out.find("PIPE.RPK:4:1: error: field 0 size 61 is outside 0 to 60 [size]"),
            std::string::npos)
      << fifo.out;
}

// A name with control bytes is printed with them as \xNN, so that it cannot change the terminal.
TEST_F(Check, NamesAreEscaped) {
  const std::string name = "\x1b]2;PWNED\x07\x1b[2J.RPK";
  writeFile(folder_.file(name), withLine(4, "61"));
  RpkRun run = runRpk({"check", name, "MISSING\x1b[2J.RPK"}, folder_.path());
  EXPECT_EQ(run.status, 2);
  for (char c : run.out + run.err) {
    ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n') << run.out << run.err;
  }
  EXPECT_NE(run.out.find("\\x1B]2;PWNED\\x07\\x1B[2J.RPK:4: error: field 0 size 61"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.err.find("MISSING\\x1B[2J.RPK: cannot be read"), std::string::npos) << run.err;
}

TEST_F(Check, BinaryFilesGiveFindingsAndNoCrash) {
  std::mt19937 random(16);
  for (int round = 0; round < 8; ++round) {
    std::string bytes(1000 + round * 3000, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    writeFile(folder_.file("BIN.RPK"), bytes);
    for (const char* command : {"check", "show", "export"}) {
      SCOPED_TRACE(command);
      RpkRun run = runRpk({command, "BIN.RPK"}, folder_.path());
      EXPECT_LE(run.status, 1) << run.err;
      // Whatever the bytes, nothing printed moves the terminal's cursor.
      for (char c : run.err + run.out) {
        ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t');
      }
    }
    RpkRun run = runRpk({"check", "BIN.RPK"}, folder_.path());
    EXPECT_EQ(run.status, 1);
    for (const std::string& line : run.outLines()) {
      EXPECT_TRUE(namesBinFile(line)) << line;
    }
  }
}

// A gigabyte of zero bytes reads in the reader's block of memory.
TEST_F(Check, GigabyteFileReadsInConstantMemory) {
  {
    std::ofstream big(folder_.file("BIG.RPK"), std::ios::binary);
    big.seekp((1ll << 30) - 1);
    big.put('\n');
  }
  RpkRun run = runRpk({"check", "BIG.RPK"}, folder_.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_LT(run.maxResidentKb, 200 * 1024);
  std::string zeros;
  for (int i = 0; i < 64; ++i) zeros += "\\x00";
  EXPECT_NE(run.out.find("BIG.RPK:1: error: lockFlag: \"" + zeros +
                         "\" is not a number: the value keeps 0 and the item is read as "
                         "bytesRemaining\n"),
            std::string::npos)
      << run.out;
  run = runRpk({"show", "BIG.RPK"}, folder_.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_LT(run.maxResidentKb, 200 * 1024);
}

}  // namespace
