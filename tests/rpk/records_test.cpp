// rpk and the records of a form: what check finds in NAME.rpb, and import leaving records alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/rpk/run_rpk.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The sample's fields take 20, 20, 8, 60, 14 and 10 bytes: records of 132.
constexpr size_t MEIBO_RECORD = 132;

std::string meiboRecord(const std::string& name, const std::string& phone = "") {
  std::string record(MEIBO_RECORD, '\0');
  record.replace(0, name.size(), name);
  record.replace(108, phone.size(), phone);
  return record;
}

class Records : public ::testing::Test {
 protected:
  TemporaryFolder folder_{"rpk-records"};
  void SetUp() override { fs::copy_file(samplePath("MEIBO.RPK"), folder_.file("MEIBO.RPK")); }
};

TEST_F(Records, CheckFindsRecordFilesThatTheEditorsWouldNotReadWhole) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> findings;  // what each line says after "MEIBO.RPK:2: "
  };
  const std::string yamada = "\x8E\x52\x93\x63"s;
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
    for (const std::string& finding : c.findings) expected.push_back("MEIBO.RPK:2: " + finding);
    EXPECT_EQ(run.errLines(), expected);
  }
}

TEST_F(Records, ManyBrokenFieldsAreCounted) {
  std::string bytes;
  for (int i = 0; i < 30; ++i) bytes += meiboRecord("\xFD");
  writeFile(folder_.file("MEIBO.rpb"), bytes);
  RpkRun run = runRpk({"check", "MEIBO.RPK"}, folder_.path());
  ASSERT_EQ(run.errLines().size(), 11u);
  EXPECT_EQ(run.errLines()[10], "MEIBO.RPK:2: the record file MEIBO.rpb and 20 more broken fields");
}

TEST_F(Records, ImportLeavesRecordsAsTheyAreAndWritesOneOnlyWhereNoneIs) {
  RpkRun exported = runRpk({"export", "MEIBO.RPK"}, folder_.path());
  ASSERT_EQ(exported.status, 0);
  writeFile(folder_.file("m.json"), exported.out);
  const std::string records = meiboRecord("A") + meiboRecord("B") + meiboRecord("C");
  writeFile(folder_.file("MEIBO.rpb"), records);

  RpkRun kept = runRpk({"import", "m.json", "-o", "MEIBO.RPK"}, folder_.path());
  EXPECT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(readFile(folder_.file("MEIBO.rpb")), records);
  EXPECT_EQ(kept.errLines(), std::vector<std::string>{"rpk import: MEIBO.rpb was left as it is"});

  RpkRun made = runRpk({"import", "m.json", "-o", "NEW.RPK"}, folder_.path());
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(readFile(folder_.file("NEW.rpb")), meiboRecord(""));
  EXPECT_EQ(made.errLines(), std::vector<std::string>{
                                 "rpk import: NEW.rpb written with one blank record of 132 bytes"});
}

}  // namespace
