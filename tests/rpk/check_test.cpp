// rpk check on real files: a table of broken forms, each with the findings it must give (line
// and kind), and files that are no forms at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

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

// The sample with line n (1-based) replaced by value.
std::string withLine(int n, const std::string& value) {
  std::vector<std::string> lines = sampleLines();
  lines[n - 1] = value + " \r\n";
  return joined(lines);
}

struct Expected {
  uint64_t line;
  std::string kind;
};

struct Case {
  const char* title;
  std::string text;
  std::vector<Expected> findings;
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

// A diagnostic of BIN.RPK: "BIN.RPK: " or "BIN.RPK:LINE: ".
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

  const std::vector<Case> cases = {
      {"the sample's message 0 on row 2", withLine(135, "2"), {{135, "bounds"}}},
      // Only four sizes are read, and they do not add up with bytesRemaining.
      {"fewer than 144 values", firstTen, {{2, "budget"}, {10, "count"}}},
      {"more than 144 values", sample + "99 \r\n7 \r\n", {{145, "extra"}}},
      {"a lock flag beyond 16 bits", withLine(1, "70000"), {{1, "range"}}},
      {"bytesRemaining that wraps",
       withLine(2, "66935"),
       {{2, "range"}, {2, "budget"}, {2, "record-file"}}},
      {"a name cut to its slot",
       withLine(3, "ABCDEFGHIJKLMNOPQRST"),
       {{3, "cut"}, {3, "long-name"}}},
      {"a name over 10 bytes", withLine(3, "ABCDEFGHIJKL"), {{3, "long-name"}}},
      // The record's length follows bytesRemaining, not the sizes.
      {"a size over 60", withLine(4, "61"), {{2, "budget"}, {4, "size"}}},
      {"a negative size", withLine(4, "-1"), {{2, "budget"}, {4, "size"}}},
      {"sizes that do not add up", withLine(2, "1467"), {{2, "budget"}, {2, "record-file"}}},
      {"a field with only a column", withLine(97, "0"), {{69, "half-place"}}},
      {"a message with only a row", withLine(125, "0"), {{135, "half-place"}}},
      {"a field too far right", withLine(72, "20"), {{72, "bounds"}}},
      {"a field on the key-help row", withLine(97, "23"), {{97, "bounds"}}},
      {"a name that is no Shift_JIS", withLine(3, "\x85\x40"), {{3, "sjis"}}},
      {"a name ending in a lead byte", withLine(3, "AB\x81"), {{3, "sjis"}}},
      // Message 9's column reads as 3, and "x" stays where message 0's row is due: every row
      // after it keeps 0, so messages 0, 1 and 9 have a column and no row, and "x" and the ten
      // rows are left over.
      {"a number with a tail",
       withLine(134, "3x"),
       {{125, "half-place"},
        {126, "half-place"},
        {134, "number-rest"},
        {134, "not-a-number"},
        {134, "extra"},
        {134, "half-place"}}},
      // Fields 4 and 5 get their columns (lines 73 and 74) but not their rows.
      {"a 1Ah before the end",
       cutAt100,
       {{73, "half-place"}, {74, "half-place"}, {100, "count"}, {101, "eof-byte"}}},
      {"a 1Ah at the very end", sample + "\x1a", {}},
      {"a last line without CR LF", noLastEnd, {{144, "line-end"}}},
      {"a zero byte in a message", withLine(59, std::string("AB\0CD", 5)), {{59, "zero-byte"}}},
      {"no record file", sample, {{2, "record-file"}}, false},
      {"an empty file", "", {{0, "count"}, {0, "record-file"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    RpkRun run = check(c.text, c.withRecord);
    EXPECT_EQ(run.status, c.findings.empty() ? 0 : 1) << run.err;
    EXPECT_EQ(describe(findingsOf(run)), describe(c.findings));
  }
}

TEST_F(Check, LfLineEndsGiveTenFindingsAndOneThatCountsTheRest) {
  std::string sample = readFile(samplePath("MEIBO.RPK"));
  std::string lfOnly;
  for (size_t i = 0; i < sample.size(); ++i) {
    if (sample[i] == '\r' && i + 1 < sample.size() && sample[i + 1] == '\n') continue;
    lfOnly += sample[i];
  }
  RpkRun run = check(lfOnly);
  std::vector<Expected> found = findingsOf(run);
  ASSERT_EQ(found.size(), 11u) << describe(found);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(found[i].line, static_cast<uint64_t>(i + 1));
  EXPECT_EQ(found[10].line, 11u);
  auto report = nlohmann::json::parse(run.out);
  EXPECT_EQ(report[10]["message"], "and 134 more findings like the above");
}

TEST_F(Check, NotANumberIsReadAsTheNextValue) {
  // "abc" where field 0's size stands: the size keeps its value, and "abc" becomes field 1's
  // name, which shifts every value after it.
  RpkRun run = check(withLine(4, "abc"));
  EXPECT_EQ(run.status, 1);
  std::vector<Expected> found = findingsOf(run);
  EXPECT_NE(describe(found).find("4:not-a-number"), std::string::npos) << describe(found);
}

TEST_F(Check, FindingsAreLinesOfFileLineAndMessage) {
  RpkRun run = check(withLine(135, "2"), true, {});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "FORM.RPK:135: message 0 stands at row 2, column 36: layedit keeps it to rows 3 to 23 "
            "and columns 3 to 71\n");

  RpkRun quiet = check(withLine(135, "2"), true, {"--quiet"});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.out + quiet.err, "");
}

TEST_F(Check, FilesThatAreNoFormsGiveOneLineAndStatusOne) {
  fs::create_directory(folder_.file("FOLDER.RPK"));
  fs::create_symlink(folder_.file("GONE"), folder_.file("DANGLING.RPK"));
  ASSERT_EQ(mkfifo(folder_.file("PIPE.RPK").c_str(), 0600), 0);
  struct Bad {
    const char* name;
    const char* reason;
  };
  for (const Bad& bad :
       {Bad{"FOLDER.RPK", "is a folder"}, Bad{"DANGLING.RPK", "No such file or directory"},
        Bad{"PIPE.RPK", "is not a regular file"},
        Bad{"MISSING.RPK", "No such file or directory"}}) {
    for (const char* command : {"check", "show", "export", "render"}) {
      SCOPED_TRACE(std::string(command) + " " + bad.name);
      std::vector<std::string> arguments = {command, bad.name};
      if (std::string(command) == "render") arguments.insert(arguments.end(), {"-o", "x.png"});
      RpkRun run = runRpk(arguments, folder_.path());
      EXPECT_EQ(run.status, 1);
      ASSERT_EQ(run.errLines().size(), 1u) << run.err;
      EXPECT_NE(run.err.find(bad.name + std::string(": cannot be read: ")), std::string::npos)
          << run.err;
      EXPECT_NE(run.err.find(bad.reason), std::string::npos) << run.err;
    }
  }
  EXPECT_FALSE(fs::exists(folder_.file("x.png")));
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
    for (const std::string& line : run.errLines()) {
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
  EXPECT_NE(run.err.find("BIG.RPK:1: field 0 name: a zero byte at byte 1 of the item ends the "
                         "text; the 1073741822 bytes after it are dropped\n"),
            std::string::npos)
      << run.err;
  run = runRpk({"show", "BIG.RPK"}, folder_.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_LT(run.maxResidentKb, 200 * 1024);
}

}  // namespace
