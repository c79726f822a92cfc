// rpk and the records of a form: what check finds in NAME.rpb, import leaving records alone, and
// rpk records taking them to CSV, JSON and SQLite and back.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "charset/sjis.h"
#include "tests/rpk/run_rpk.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The sample's fields take 20, 20, 8, 60, 14 and 10 bytes: records of 132.
constexpr size_t MEIBO_RECORD = 132;

// Puts the name into field 0, at byte 0, and the phone into field 4, at byte 108 (20 + 20 + 8 +
// 60); all other bytes stay 00h, which is a blank field. Each replace swaps out as many bytes as
// it puts in, so the record keeps its 132 bytes as long as the name fits its 20 and the phone its
// 14. Both are given as Shift_JIS bytes, not as UTF-8.
std::string meiboRecord(const std::string& name, const std::string& phone = "") {
  std::string record(MEIBO_RECORD, '\0');
  record.replace(0, name.size(), name);
  record.replace(108, phone.size(), phone);
  return record;
}

// Each test gets a new fixture and so a folder of its own that holds the form alone. No record
// file is copied with it: a test writes the MEIBO.rpb it needs before it runs rpk.
class Records : public ::testing::Test {
 protected:
  TemporaryFolder folder_{"rpk-records"};
  void SetUp() override { fs::copy_file(samplePath("MEIBO.RPK"), folder_.file("MEIBO.RPK")); }
};

TEST_F(Records, CheckFindsRecordFilesThatTheEditorsWouldNotReadWhole) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> findings;  // what each line says after "MEIBO.RPK:2: error: "
  };
  const std::string yamada = "\x8E\x52\x93\x63"s;
  // The messages count records and bytes from 1 but fields from 0. In "03\x88" the lead byte 88h
  // is byte 3, and the 00h of the padding cannot be its trail byte. In "A\0B" the text ends at
  // byte 2, which makes the stray B byte 3; the s suffix keeps what follows the zero in the
  // literal. One byte on top of a record gives 132 + 1 = 133.
  const std::vector<Case> cases = {
      {"one blank record", meiboRecord(""), {}},
      {"no records", "", {}},
      {"three records", meiboRecord(yamada) + meiboRecord("A", "03") + meiboRecord(""), {}},
      {"a record and a byte",
       meiboRecord("A") + "x",
       {"the record file MEIBO.rpb holds 133 bytes, which is not a whole number of records of "
        "132"}},
      {"a lead byte without its trail byte",
       meiboRecord("A") + meiboRecord("", "03\x88"),
       {"the record file MEIBO.rpb record 2, field 4: the text is not Shift_JIS at byte 3"}},
      {"bytes after the end of a text",
       meiboRecord("A\0B"s),
       {"the record file MEIBO.rpb record 1, field 0: bytes other than 00h after the text's end, "
        "from byte 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(folder_.file("MEIBO.rpb"), c.bytes);
    RpkRun run = runRpk({"check", "MEIBO.RPK"}, folder_.path());
    EXPECT_EQ(run.status, c.findings.empty() ? 0 : 1);
    std::vector<std::string> expected;
    for (const std::string& finding : c.findings) {
      expected.push_back("MEIBO.RPK:2: error: " + finding);
    }
    EXPECT_EQ(run.outLines(), expected);
  }
}

TEST_F(Records, ManyBrokenFieldsAreCounted) {
  std::string bytes;
  // FDh begins no Shift_JIS character, so each record adds one broken field, its field 0, and the
  // file has 30 of them.
  for (int i = 0; i < 30; ++i) bytes += meiboRecord("\xFD");
  writeFile(folder_.file("MEIBO.rpb"), bytes);
  RpkRun run = runRpk({"check", "MEIBO.RPK"}, folder_.path());
  // Ten findings are written out and an eleventh line counts the other 30 - 10 = 20. With fewer
  // lines index 10 would lie outside the vector, so a wrong number has to end the test here.
  ASSERT_EQ(run.outLines().size(), 11u);
  EXPECT_EQ(run.outLines()[10],
            "MEIBO.RPK:2: error: the record file MEIBO.rpb and 20 more broken fields");
}

TEST_F(Records, ImportLeavesRecordsAsTheyAreAndWritesOneOnlyWhereNoneIs) {
  RpkRun exported = runRpk({"export", "MEIBO.RPK"}, folder_.path());
  ASSERT_EQ(exported.status, 0);
  writeFile(folder_.file("m.json"), exported.out);
  // Three filled records, unlike the single blank one that import makes itself, so a file written
  // anew could not pass for one left alone.
  const std::string records = meiboRecord("A") + meiboRecord("B") + meiboRecord("C");
  writeFile(folder_.file("MEIBO.rpb"), records);

  RpkRun kept = runRpk({"import", "m.json", "-o", "MEIBO.RPK"}, folder_.path());
  EXPECT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(readFile(folder_.file("MEIBO.rpb")), records);
  EXPECT_EQ(kept.errLines(), std::vector<std::string>{"rpk import: MEIBO.rpb was left as it is"});

  // The same JSON goes to a name without a record file beside it, the case in which import makes
  // one. Both runs end with 0, although each says on standard error what became of the records.
  RpkRun made = runRpk({"import", "m.json", "-o", "NEW.RPK"}, folder_.path());
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(readFile(folder_.file("NEW.rpb")), meiboRecord(""));
  EXPECT_EQ(made.errLines(), std::vector<std::string>{
                                 "rpk import: NEW.rpb written with one blank record of 132 bytes"});
}

// Records as recedit writes them: each field's text Shift_JIS that a user can type, cut at a
// character boundary and padded with 00h.
std::string randomRecords(std::mt19937& random, size_t count) {
  // Among the pieces are the comma and the quote, which CSV has to quote, half-width katakana of
  // one byte (B1h, DFh), and two-byte characters whose second byte means something else alone:
  // 40h, an @ in ASCII, in 81h 40h, or 81h, itself a lead byte, in 8Eh 81h.
  static const std::vector<std::string> pieces = {
      "A",    "z",        "9",        "-",        ",",        "\"",       " ",       "\xB1",
      "\xDF", "\x8E\x81", "\x96\xBC", "\x81\x40", "\x88\x9F", "\x83\x74", "\x82\xA0"};
  static const size_t sizes[] = {20, 20, 8, 60, 14, 10};
  std::string bytes;
  for (size_t n = 0; n < count; ++n) {
    for (size_t size : sizes) {
      std::string text;
      // From 0 to size inclusive, so that both empty fields and fields filled to the last byte,
      // with no 00h after the text, can occur.
      const size_t want = random() % (size + 1);
      while (text.size() < want) {
        const std::string& piece = pieces[random() % pieces.size()];
        // A piece that would pass the field's end closes the text early: with 7 of 8 bytes used, a
        // two-byte character is left out instead of being cut in half.
        if (text.size() + piece.size() > size) break;
        text += piece;
      }
      text.resize(size, '\0');
      bytes += text;
    }
  }
  return bytes;
}

TEST_F(Records, ExportThenImportGivesTheRecordsBackByteForByte) {
  // The fixed seed makes a failure repeatable: std::mt19937 yields the same numbers with every
  // standard library, and the remainders taken of them depend on no library's distributions.
  std::mt19937 random(25);
  const std::vector<std::string> files = {
      "", meiboRecord(""), meiboRecord("\x8E\x52\x93\x63", "03-1234"), randomRecords(random, 40)};
  for (const char* format : {"json", "jsonl", "csv"}) {
    for (size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(std::string(format) + " " + std::to_string(i));
      writeFile(folder_.file("MEIBO.rpb"), files[i]);
      // json and jsonl both go to out.json, and import is told no format, so it has to take either
      // layout under the same name.
      const std::string out = std::string("out.") + (std::string(format) == "csv" ? "csv" : "json");
      RpkRun exported =
          runRpk({"records", "export", "MEIBO.RPK", "-f", format, "-o", out}, folder_.path());
      ASSERT_EQ(exported.status, 0) << exported.err;
      // With other contents in the records' place, the comparison below passes only if import
      // really writes the file, even when the records are none.
      writeFile(folder_.file("MEIBO.rpb"), "something else");
      RpkRun imported = runRpk({"records", "import", out, "--into", "MEIBO.RPK"}, folder_.path());
      ASSERT_EQ(imported.status, 0) << imported.err;
      EXPECT_EQ(readFile(folder_.file("MEIBO.rpb")), files[i]);
    }
  }
}

TEST_F(Records, BytesThatAreNoTextGoToJsonAsBytesAndNotToCsv) {
  const std::string broken = meiboRecord("A\0B"s) + meiboRecord("\x88");
  writeFile(folder_.file("MEIBO.rpb"), broken);
  RpkRun json = runRpk({"records", "export", "MEIBO.RPK"}, folder_.path());
  ASSERT_EQ(json.status, 0) << json.err;
  // 41 00 42 00 are the field's first four bytes in hexadecimal, the B behind the zero included.
  // The closing quote is not searched for, because the field's padding comes next.
  EXPECT_NE(json.out.find("\"bytes\":\"41004200"), std::string::npos) << json.out;
  writeFile(folder_.file("m.json"), json.out);
  // Emptied first, so that the records compared below can come only from the JSON.
  writeFile(folder_.file("MEIBO.rpb"), "");
  EXPECT_EQ(runRpk({"records", "import", "m.json", "--into", "MEIBO.RPK"}, folder_.path()).status,
            0);
  EXPECT_EQ(readFile(folder_.file("MEIBO.rpb")), broken);

  // The import has brought the broken records back, so CSV now meets the same bytes. It has to
  // name both fields instead of stopping at the first, and must leave no m.csv behind.
  RpkRun csv =
      runRpk({"records", "export", "MEIBO.RPK", "-f", "csv", "-o", "m.csv"}, folder_.path());
  EXPECT_EQ(csv.status, 1);
  EXPECT_EQ(csv.errLines(),
            (std::vector<std::string>{
                "MEIBO.rpb: record 1, field 0: its bytes are no Shift_JIS text that CSV can hold; "
                "--format json keeps them",
                "MEIBO.rpb: record 2, field 0: its bytes are no Shift_JIS text that CSV can hold; "
                "--format json keeps them"}));
  EXPECT_FALSE(fs::exists(folder_.file("m.csv")));
}

TEST_F(Records, SqliteHoldsATableOfTheFormWithTheRecordsInOrder) {
  writeFile(folder_.file("MEIBO.rpb"),
            meiboRecord("\x8E\x52\x93\x63", "03") + meiboRecord("B") + meiboRecord("\xFD"));
  RpkRun run =
      runRpk({"records", "export", "MEIBO.RPK", "-f", "sqlite", "-o", "m.db"}, folder_.path());
  ASSERT_EQ(run.status, 0) << run.err;
  sqlite3* db = nullptr;
  // Opened without SQLITE_OPEN_CREATE, so a missing m.db is an error here and not a new, empty
  // database.
  ASSERT_EQ(sqlite3_open_v2(folder_.file("m.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  sqlite3_stmt* rows = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT \"record\", \"氏名\", \"電話番号\", typeof(\"氏名\") "
                               "FROM \"MEIBO\" ORDER BY \"record\"",
                               -1, &rows, nullptr),
            SQLITE_OK);
  std::vector<std::string> seen;
  while (sqlite3_step(rows) == SQLITE_ROW) {
    std::string row = std::to_string(sqlite3_column_int(rows, 0));
    for (int column = 1; column < 4; ++column) {
      // SQLite gives a null pointer for an SQL NULL, which std::string cannot take. The text
      // belongs to the statement and lasts only until the next step, so it is copied into row at
      // once.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows, column));
      row += "|" + std::string(text ? text : "");
    }
    seen.push_back(row);
  }
  // The statement goes first: sqlite3_close refuses with SQLITE_BUSY while one is still open.
  sqlite3_finalize(rows);
  sqlite3_close(db);
  // A field that is no text keeps its bytes as a BLOB (read here up to its first 00h).
  EXPECT_EQ(seen, (std::vector<std::string>{"1|山田|03|text", "2|B||text", "3|\xFD||blob"}));
}

TEST_F(Records, ImportRefusesWhatTheRecordsCannotHoldAndWritesNothing) {
  const std::string records = meiboRecord("A") + meiboRecord("B");
  struct Case {
    const char* file;
    std::string text;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"m.json", "[\n  {\"氏名\":\"A\"},\n  {\"氏名\":\"ABCDEFGHIJKLMNOPQRSTU\"}\n]\n",
       "m.json:3: \"氏名\" takes 21 bytes in Shift_JIS; field 0 holds 20"},
      {"m.json", "[{\"氏名\":\"A\"},\n {\"年齢\":\"3\"}]",
       "m.json:2: the column \"年齢\" names no field"},
      {"m.json", "{\"氏名\":\"A\"}\n{\"氏名\":\"\U0001F600\"}\n",
       "m.json:2: \"氏名\" holds \U0001F600, which Shift_JIS lacks"},
      {"m.json", "[{\"氏名\":\"A\\u0000B\"}]",
       "m.json:1: \"氏名\" holds a zero byte, which would end the text"},
      {"m.json", "[{\"氏名\":3}]",
       "m.json:1: \"氏名\": a text, or an object with the field's \"bytes\""},
      {"m.csv", "氏名,住所\r\nA,B\r\n\"C\r\nD\",E,F\r\n",
       "m.csv:3: 3 values where the header names 2"},
      {"m.csv", "氏名,年齢\r\nA,3\r\n", "m.csv:2: the column \"年齢\" names no field"},
      {"m.csv", "郵便番号\r\n123-45678\r\n",
       "m.csv:2: \"郵便番号\" takes 9 bytes in Shift_JIS; field 2 holds 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    writeFile(folder_.file("MEIBO.rpb"), records);
    writeFile(folder_.file(c.file), c.text);
    RpkRun run = runRpk({"records", "import", c.file, "--into", "MEIBO.RPK"}, folder_.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errLines(), std::vector<std::string>{c.said});
    // Some cases begin with a record that would fit; not even that one may reach the file when a
    // later one is refused.
    EXPECT_EQ(readFile(folder_.file("MEIBO.rpb")), records);
  }
}

}  // namespace
