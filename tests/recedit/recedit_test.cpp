// recedit's whole flow on the scripted keyboard: the list, the record screen, adding, changing,
// deleting, finding, saving and leaving, on the sample form and records of its own.
#include "recedit/recedit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "charset/sjis.h"
#include "frontends/run.h"
#include "machine/program_end.h"
#include "tests/support/files.h"
#include "tests/support/program_run.h"
#include "tests/support/screen_text.h"
#include "tests/support/scripted_frontend.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr uint8_t SHIFT = SHIFT_STATE_SHIFT;
// The sample's fields take 20, 20, 8, 60, 14 and 10 bytes, each placed.
constexpr size_t RECORD = 132;

std::string record(const std::string& name, const std::string& address = "") {
  std::string bytes(RECORD, '\0');
  const std::string sjisName = utf8ToSjis(name);
  const std::string sjisAddress = utf8ToSjis(address);
  bytes.replace(0, sjisName.size(), sjisName);
  bytes.replace(48, sjisAddress.size(), sjisAddress);
  return bytes;
}

// A scripted user who can take a picture of the screen, or do something, when a given number of
// keys is left.
class User : public ScriptedFrontend {
 public:
  User& key(PhysicalKey k, int times = 1, uint8_t shift = 0) {
    press(k, times, shift);
    return *this;
  }
  User& text(std::string_view utf8) {
    type(utf8);
    return *this;
  }
  User& line(std::string_view utf8) {
    type(utf8);
    press(PhysicalKey::Return);
    return *this;
  }
  User& accept() { return key(PhysicalKey::Return, 1, SHIFT); }
  User& whenPending(size_t pending, std::function<void()> action = {}) {
    whenPending_ = pending;
    action_ = std::move(action);
    return *this;
  }
  void present(const DisplayState& display) override {
    ScriptedFrontend::present(display);
    if (pending() == whenPending_ && !snapshot_) {
      snapshot_ = std::make_unique<DisplayState>(display);
      if (action_) action_();
    }
  }
  const DisplayState* snapshot() const { return snapshot_.get(); }

 private:
  size_t whenPending_ = static_cast<size_t>(-1);
  std::function<void()> action_;
  std::unique_ptr<DisplayState> snapshot_;
};

class Recedit : public ::testing::Test {
 protected:
  ScratchFolder folder_{"recedit"};
  std::unique_ptr<ProgramRun> run_;

  void SetUp() override { fs::copy_file(RPK_SAMPLES "/MEIBO.RPK", "MEIBO.RPK"); }

  // Runs recedit on MEIBO (as `recedit MEIBO` does, or from the list when named is false).
  int run(User& user, bool named = true) {
    run_.reset();  // the form scopes nest: the old run goes first
    run_ = std::make_unique<ProgramRun>();
    if (named) std::strcpy(run_->form.definitionFileName, "MEIBO.RPK");
    return runOnFrontend(user, run_->machine, receditMain);
  }
  const std::vector<std::string>& said() const { return run_->machine.afterScreen; }
};

const std::string THREE = record("山田太郎", "東京都") + record("佐藤花子") + record("山本一郎");

TEST_F(Recedit, TheListShowsFieldZeroOfEachRecordWithItsNumber) {
  writeFile("MEIBO.rpb", THREE);
  User user;
  user.key(PhysicalKey::Down).whenPending(1).key(PhysicalKey::Escape);
  EXPECT_EQ(run(user), EXIT_STATUS_DONE);
  ASSERT_NE(user.snapshot(), nullptr);
  const DisplayState& d = *user.snapshot();
  EXPECT_EQ(rowText(d, 2), "     MEIBO.RPK  3 件");
  EXPECT_EQ(rowText(d, 4), "         No.  氏名");
  EXPECT_EQ(rowText(d, 6), "           1  山田太郎");
  EXPECT_EQ(rowText(d, 7), "           2  佐藤花子");
  EXPECT_EQ(rowText(d, 8), "           3  山本一郎");
  EXPECT_EQ(rowText(d, 9), "");
  // The chosen row is reversed, as layedit's list shows its chosen name.
  EXPECT_NE(attributeAt(d, 7, 8), attributeAt(d, 6, 8));
  EXPECT_EQ(readFile("MEIBO.rpb"), THREE);
}

TEST_F(Recedit, TheRecordScreenShowsTheTextInEachPlacedField) {
  writeFile("MEIBO.rpb", THREE);
  User user;
  user.key(PhysicalKey::Return).key(PhysicalKey::Down).whenPending(2);
  user.key(PhysicalKey::Escape).key(PhysicalKey::Escape);
  EXPECT_EQ(run(user), EXIT_STATUS_DONE);
  ASSERT_NE(user.snapshot(), nullptr);
  const DisplayState& d = *user.snapshot();
  EXPECT_EQ(rowText(d, 5, 10), "氏名:山田太郎????????????");
  EXPECT_EQ(rowText(d, 9, 10, 24), "住所:東京都????");
  EXPECT_EQ(rowText(d, 2), "     No.1  REC No. 1:フリガナ");
}

struct RoadCase {
  const char* name;
  std::function<void(User&)> keys;
  std::string after;  // MEIBO.rpb afterwards
};

const RoadCase roads[] = {
    {"AddAfterTheCurrentRecord",
     [](User& u) {
       u.key(PhysicalKey::Insert).key(PhysicalKey::Return).line("鈴木").accept().accept();
     },
     record("山田太郎", "東京都") + record("鈴木") + record("佐藤花子") + record("山本一郎")},
    {"ChangeAField",
     [](User& u) {
       u.key(PhysicalKey::Down).key(PhysicalKey::Return).key(PhysicalKey::Down, 3);
       u.key(PhysicalKey::Return).line("大阪府").accept().accept();
     },
     record("山田太郎", "東京都") + record("佐藤花子", "大阪府") + record("山本一郎")},
    {"AnEmptyLineKeepsTheText",
     [](User& u) {
       u.key(PhysicalKey::Return).key(PhysicalKey::Return).line("").accept().accept();
     },
     THREE},
    {"TextIsCutToTheFieldAtACharacter",
     [](User& u) {
       u.key(PhysicalKey::Return).key(PhysicalKey::Return);
       u.line("あいうえおかきくけこさ").accept().accept();
     },
     record("あいうえおかきくけこ", "東京都") + record("佐藤花子") + record("山本一郎")},
    {"EscOnTheRecordDropsItsChanges",
     [](User& u) {
       u.key(PhysicalKey::Return).key(PhysicalKey::Return).line("鈴木");
       u.key(PhysicalKey::Escape).accept();
     },
     THREE},
    {"DeleteAfterYes",
     [](User& u) { u.key(PhysicalKey::Down).key(PhysicalKey::Delete).text("y").accept(); },
     record("山田太郎", "東京都") + record("山本一郎")},
    {"DeleteNotAfterNo", [](User& u) { u.key(PhysicalKey::Delete).text("n").accept(); }, THREE},
    {"SearchGoesToTheNextThatBeginsWithTheText",
     [](User& u) {
       u.key(PhysicalKey::HomeClr).line("山").key(PhysicalKey::Delete).text("y").accept();
     },
     record("山田太郎", "東京都") + record("佐藤花子")},
    {"SearchRoundPastTheEnd",
     [](User& u) {
       u.key(PhysicalKey::HomeClr).line("山").key(PhysicalKey::HomeClr).line("山");
       u.key(PhysicalKey::Delete).text("y").accept();
     },
     record("佐藤花子") + record("山本一郎")},
    {"EscWithChangesAsksFirst",
     [](User& u) {
       u.key(PhysicalKey::Delete).text("y").key(PhysicalKey::Escape).text("n");
       u.key(PhysicalKey::Escape).text("y");
     },
     THREE},
    {"RollDownGoesTenOnAndStopsAtTheLast",
     [](User& u) { u.key(PhysicalKey::RollDown).key(PhysicalKey::Delete).text("y").accept(); },
     record("山田太郎", "東京都") + record("佐藤花子")},
};

class Roads : public Recedit, public ::testing::WithParamInterface<RoadCase> {};

TEST_P(Roads, LeaveTheRecordsAsTheUserMadeThem) {
  writeFile("MEIBO.rpb", THREE);
  User user;
  GetParam().keys(user);
  EXPECT_EQ(run(user), EXIT_STATUS_DONE);
  EXPECT_EQ(user.pending(), 0u);
  EXPECT_EQ(readFile("MEIBO.rpb"), GetParam().after);
  EXPECT_EQ(said(), std::vector<std::string>{});
  EXPECT_EQ(folderNames(), (std::vector<std::string>{"MEIBO.RPK", "MEIBO.rpb"}));
}

INSTANTIATE_TEST_SUITE_P(Recedit, Roads, ::testing::ValuesIn(roads),
                         [](const auto& info) { return std::string(info.param.name); });

// MEIBO with 住所 (field 3) and 生年月日 (field 5) taken off the layout: lines 72 and 74 hold
// their columns, 100 and 102 their rows.
std::string meiboWithUnplacedFields() {
  std::string text = readFile(RPK_SAMPLES "/MEIBO.RPK");
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  for (int line : {72, 74, 100, 102}) lines[static_cast<size_t>(line - 1)] = "0 ";
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

TEST_F(Recedit, FieldsWithoutAPlaceFollowOnAPageOfTheirOwn) {
  writeFile("MEIBO.RPK", meiboWithUnplacedFields());
  writeFile("MEIBO.rpb", THREE);
  User user;
  // The placed fields 0, 1, 2 and 4 come first; the fifth ↓ reaches field 3.
  user.key(PhysicalKey::Return).key(PhysicalKey::Down, 4).whenPending(7);
  user.key(PhysicalKey::Return).line("大阪府").accept().accept();
  EXPECT_EQ(run(user), EXIT_STATUS_DONE);
  ASSERT_NE(user.snapshot(), nullptr);
  const DisplayState& d = *user.snapshot();
  EXPECT_EQ(rowText(d, 2), "     No.1  REC No. 3:住所");
  EXPECT_EQ(rowText(d, 3), "   配置のない項目 (1/1)");
  EXPECT_EQ(rowText(d, 5, 4, 18), "住所:東京都????");
  EXPECT_EQ(rowText(d, 7, 4, 24), "生年月日:??????????");
  // The placed fields are not on this page.
  EXPECT_EQ(rowText(d, 9), "");
  EXPECT_EQ(readFile("MEIBO.rpb"),
            record("山田太郎", "大阪府") + record("佐藤花子") + record("山本一郎"));
}

TEST_F(Recedit, AFieldThatIsNoShiftJisIsSaidAndKeptUntilTyped) {
  std::string file = THREE;
  file.replace(48, 1, "\xFD");  // 住所 of record 1
  writeFile("MEIBO.rpb", file);
  User user;
  user.key(PhysicalKey::Return)
      .whenPending(2)
      .key(PhysicalKey::Down)
      .accept()
      .key(PhysicalKey::Escape);
  EXPECT_EQ(run(user), EXIT_STATUS_DONE);
  ASSERT_NE(user.snapshot(), nullptr);
  EXPECT_EQ(rowText(*user.snapshot(), 25), "  No. 3 の項目は Shift_JIS の文字ではありません。");
  EXPECT_EQ(readFile("MEIBO.rpb"), file);
}

TEST_F(Recedit, ASearchThatFindsNothingSaysSoUntilTheNextKey) {
  writeFile("MEIBO.rpb", THREE);
  User user;
  user.key(PhysicalKey::HomeClr).line("鈴木").whenPending(2).key(PhysicalKey::Down);
  user.key(PhysicalKey::Escape);
  EXPECT_EQ(run(user), EXIT_STATUS_DONE);
  ASSERT_NE(user.snapshot(), nullptr);
  EXPECT_EQ(rowText(*user.snapshot(), 25), "  見つかりません。");
  EXPECT_NE(attributeAt(*user.snapshot(), 6, 8), attributeAt(*user.snapshot(), 7, 8));
}

TEST_F(Recedit, AFormThatIsNotThereOrHoldsNoFieldStopsAsAFileError) {
  writeFile("EMPTY.RPK", readFile(RPK_SAMPLES "/MEIBO.RPK").substr(0, 11));
  struct Case {
    const char* name;
    std::string said;
  };
  const Case cases[] = {
      {"NONE.RPK", "NONE.RPK: No such file or directory"},
      {"EMPTY.RPK", "EMPTY.RPK: the form has no field with a size, so it holds no records"},
  };
  for (const Case& c : cases) {
    run_.reset();  // the form scopes nest: the old run goes first
    run_ = std::make_unique<ProgramRun>();
    std::strcpy(run_->form.definitionFileName, c.name);
    User user;
    user.key(PhysicalKey::Return);
    EXPECT_EQ(runOnFrontend(user, run_->machine, receditMain), EXIT_STATUS_FAILED);
    EXPECT_EQ(rowText(run_->machine.display, 1), "FILE ERROR");
    EXPECT_EQ(said(), std::vector<std::string>{c.said});
  }
}

TEST_F(Recedit, AListOfManyRecordsScrollsPastTheFileListsLimit) {
  std::string file;
  for (int n = 1; n <= 300; ++n) file += record("R" + std::to_string(n));
  writeFile("MEIBO.rpb", file);
  User user;
  user.key(PhysicalKey::RollDown, 25).key(PhysicalKey::Down).key(PhysicalKey::Up);
  user.whenPending(3).key(PhysicalKey::Delete).text("y").accept();
  EXPECT_EQ(run(user), EXIT_STATUS_DONE);
  ASSERT_NE(user.snapshot(), nullptr);
  const DisplayState& d = *user.snapshot();
  EXPECT_EQ(rowText(d, 2), "     MEIBO.RPK  300 件");
  // The window follows the selection a row at a time: 251 chosen, 243 to 252 shown.
  EXPECT_EQ(rowText(d, 6), "         243  R243");
  EXPECT_EQ(rowText(d, 15), "         252  R252");
  EXPECT_NE(attributeAt(d, 14, 8), attributeAt(d, 15, 8));
  EXPECT_EQ(readFile("MEIBO.rpb"), file.substr(0, 250 * RECORD) + file.substr(251 * RECORD));
}

TEST_F(Recedit, AFormFromTheListAndItsFirstRecordInPlaceOfDefeditsBlankOne) {
  writeFile("MEIBO.rpb", std::string(RECORD, '\0'));
  User user;
  user.key(PhysicalKey::Return);  // the list of forms holds MEIBO.RPK alone
  user.key(PhysicalKey::Insert).key(PhysicalKey::Return).line("山田").accept().accept();
  EXPECT_EQ(run(user, false), EXIT_STATUS_DONE);
  EXPECT_EQ(readFile("MEIBO.rpb"), record("山田"));
}

TEST_F(Recedit, ASaveByAnotherProcessMeanwhileIsKeptAndOursGoesToTheRecoveryFolder) {
  TemporaryFolder state("recedit-state");
  setenv("XDG_STATE_HOME", state.path().c_str(), 1);
  writeFile("MEIBO.rpb", THREE);
  const std::string theirs = record("他の人");
  User user;
  user.key(PhysicalKey::Delete).text("y").whenPending(2, [&] {
    writeFile("OTHER.tmp", theirs);
    fs::rename("OTHER.tmp", "MEIBO.rpb");
  });
  user.accept().key(PhysicalKey::Return);
  EXPECT_EQ(run(user), EXIT_STATUS_FAILED);
  unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(readFile("MEIBO.rpb"), theirs);
  ASSERT_EQ(said().size(), 1u);
  const std::string kept = said()[0].substr(said()[0].rfind(' ') + 1);
  EXPECT_EQ(kept.rfind(state.path() + "/rpk/MEIBO.rpb.", 0), 0u) << said()[0];
  EXPECT_EQ(readFile(kept), record("佐藤花子") + record("山本一郎"));
}

TEST_F(Recedit, AFileThatIsNoWholeNumberOfRecordsIsSaidAndKeptBeforeASave) {
  const std::string broken = THREE + "abc";
  writeFile("MEIBO.rpb", broken);
  User user;
  user.whenPending(2).key(PhysicalKey::Delete).text("y").accept();
  EXPECT_EQ(run(user), EXIT_STATUS_DONE);
  ASSERT_NE(user.snapshot(), nullptr);
  EXPECT_EQ(rowText(*user.snapshot(), 2), "     MEIBO.RPK  4 件");
  EXPECT_EQ(rowText(*user.snapshot(), 25),
            "  記録ファイルの長さが記録の長さの倍数ではありません。");
  EXPECT_EQ(readFile("MEIBO.rpb~"), broken);
  EXPECT_EQ(readFile("MEIBO.rpb"), record("佐藤花子") + record("山本一郎") + record("abc"));
  ASSERT_EQ(said().size(), 2u);
  EXPECT_NE(said()[1].find("MEIBO.rpb~"), std::string::npos);
}

}  // namespace
