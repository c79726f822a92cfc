// The record data file: how a record splits into fields, how text fits a field, what is wrong
// in one, and defedit's save over old records of other sizes.
#include "formdef/record_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "charset/sjis.h"
#include "formdef/definition_text.h"
#include "formdef/form_definition.h"
#include "machine/program_end.h"
#include "tests/formdef/formdef_fixture.h"

namespace {

FormDefinition withSizes(std::initializer_list<std::pair<int, int>> sizes) {
  FormDefinition definition;
  for (const auto& [field, size] : sizes) {
    definition.fieldSize[field] = static_cast<int16_t>(size);
    definition.bytesRemaining = static_cast<int16_t>(definition.bytesRemaining - size);
  }
  return definition;
}

TEST(RecordLayoutTest, FieldsFollowOneAnotherInFieldNumberOrder) {
  struct Case {
    const char* what;
    FormDefinition definition;
    int field, offset, size, length;
  };
  const std::vector<Case> cases = {
      {"a new form", withSizes({}), 0, 0, 0, 0},
      {"field 0 first", withSizes({{0, 12}, {1, 4}}), 1, 12, 4, 16},
      {"a field of size 0 takes nothing", withSizes({{0, 12}, {2, 5}}), 2, 12, 5, 17},
      {"the last field", withSizes({{3, 60}, {27, 1}}), 27, 60, 1, 61},
      {"a size below 0 takes nothing", withSizes({{0, -5}, {1, 3}}), 1, 0, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RecordLayout layout = recordLayout(c.definition);
    EXPECT_EQ(layout.offset[c.field], c.offset);
    EXPECT_EQ(layout.size[c.field], c.size);
    EXPECT_EQ(layout.length, c.length);
  }
}

TEST(RecordLayoutTest, FieldBytesAndTextOfARecord) {
  const RecordLayout layout = recordLayout(withSizes({{0, 4}, {1, 6}}));
  const std::string record = std::string("ab\0\0", 4) + std::string("xyz\0q\0", 6);
  EXPECT_EQ(fieldBytes(record, layout, 0), std::string_view("ab\0\0", 4));
  EXPECT_EQ(fieldText(fieldBytes(record, layout, 0)), "ab");
  // 00h ends the text; what follows is no part of it.
  EXPECT_EQ(fieldText(fieldBytes(record, layout, 1)), "xyz");
  EXPECT_EQ(fieldBytes(record.substr(0, 6), layout, 1), "xy");
  EXPECT_EQ(fieldBytes(record.substr(0, 3), layout, 1), "");
}

TEST(RecordLayoutTest, TextIsCutOnlyAtACharacterBoundary) {
  const std::string kanji = utf8ToSjis("山田");  // two double-byte characters
  struct Case {
    std::string text;
    size_t size;
    size_t fits;
  };
  const std::vector<Case> cases = {
      {"abc", 5, 3},       {"abc", 3, 3},
      {"abc", 2, 2},       {"abc", 0, 0},
      {kanji, 4, 4},       {kanji, 3, 2},  // the second character would be cut
      {kanji, 1, 0},       {"a" + kanji, 2, 1},
      {"a" + kanji, 3, 3}, {utf8ToSjis("ｱｲｳ"), 2, 2},  // half-width katakana take one byte each
      {"\x88 ", 1, 1},  // a lead byte with no trail byte stands alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " in " + std::to_string(c.size));
    EXPECT_EQ(fittingLength(c.text, c.size), c.fits);
    std::string field(c.size + 1, 'X');
    EXPECT_EQ(putFieldText(c.text, field.data(), c.size), c.fits == c.text.size());
    EXPECT_EQ(field, c.text.substr(0, c.fits) + std::string(c.size - c.fits, '\0') + "X");
  }
}

TEST(RecordLayoutTest, FaultsOfAField) {
  struct Case {
    std::string bytes;
    FieldFault fault;
    size_t at;
  };
  using namespace std::string_literals;
  const std::vector<Case> cases = {
      {"", FieldFault::None, 0},
      {"abc\0\0"s, FieldFault::None, 0},
      {utf8ToSjis("山田ｱ") + "\0"s, FieldFault::None, 0},
      {"ab\x88"s, FieldFault::NotShiftJis, 2},     // its trail byte is missing
      {"ab\x88\0"s, FieldFault::NotShiftJis, 2},   // the 00h ends the text first
      {"a\x88\x20"s, FieldFault::NotShiftJis, 1},  // 20h is no trail byte
      {"a\x80"s, FieldFault::NotShiftJis, 1},
      {"\xFD"s, FieldFault::NotShiftJis, 0},
      {"ab\0c\0"s, FieldFault::NotPadded, 3},
  };
  for (const Case& c : cases) {
    size_t at = 99;
    EXPECT_EQ(fieldFault(c.bytes, at), c.fault) << testing::PrintToString(c.bytes);
    EXPECT_EQ(at, c.at) << testing::PrintToString(c.bytes);
  }
}

// defedit's save with a NAME.rpb of old records: the old and the new sizes of fields 0 and 1,
// the file before, and what the save leaves.
struct OldRecordsCase {
  const char* name;
  int oldSize0, oldSize1, newSize0, newSize1;
  std::string before;
  std::string after;
  bool keptBeside;  // the old file is kept as ABC.rpb~ and the user told
};

// A case shows as its name, not as its bytes.
void PrintTo(const OldRecordsCase& c, std::ostream* out) {
  *out << c.name;
}

using namespace std::string_literals;
const std::string kanji2 = "\x8E\x52\x93\x63"s;  // 山田 in Shift_JIS

const OldRecordsCase oldRecordsCases[] = {
    {"Missing", 3, 2, 4, 2, "", "\0\0\0\0\0\0"s, false},
    {"OneBlankRecord", 3, 2, 4, 2, "\0\0\0\0\0"s, "\0\0\0\0\0\0"s, false},
    {"Unchanged", 3, 2, 3, 2,
     "ab\0xy"
     "abcde"s,
     "ab\0xy"
     "abcde"s,
     false},
    {"Grow", 3, 2, 5, 3,
     "ab\0xy"
     "abc\0\0"s,
     "ab\0\0\0xy\0"
     "abc\0\0\0\0\0"s,
     false},
    {"ShrinkWithoutCutting", 4, 2, 2, 1, "ab\0\0x\0"s, "abx"s, false},
    {"ShrinkCuttingText", 4, 2, 3, 2, "abcdxy"s, "abcxy"s, true},
    {"ShrinkCuttingADoubleByteCharacter", 4, 1, 3, 1, kanji2 + "z", "\x8E\x52\0z"s, true},
    {"SizeToZero", 3, 2, 3, 0,
     "abcxy"
     "ab\0\0\0"s,
     "abc"
     "ab\0"s,
     true},
    {"SizeToZeroOfEmptyFields", 3, 2, 3, 0,
     "abc\0\0"
     "ab\0\0\0"s,
     "abc"
     "ab\0"s,
     false},
    {"FromZero", 3, 0, 3, 2,
     "abc"
     "de\0"s,
     "abc\0\0"
     "de\0\0\0"s,
     false},
    {"AllZeroRecordsAreKept", 3, 0, 2, 0, "\0\0\0\0\0\0"s, "\0\0\0\0"s, false},
    {"NotAWholeNumberOfRecords", 3, 2, 3, 2,
     "abcxy"
     "ab"s,
     "abcxy"
     "ab\0\0\0"s,
     true},
    {"BytesAfterTheEndOfAText", 3, 2, 3, 2, "a\0bxy"s, "a\0\0xy"s, true},
};

class OldRecords : public FolderTest, public ::testing::WithParamInterface<OldRecordsCase> {};

RecordsKeptNotice told;
int tellings = 0;

void saveFlowTelling() {
  saveDefinitionAndDataFile([](const RecordsKeptNotice& notice) {
    told = notice;
    ++tellings;
    return true;
  });
  flowWentOn = true;
}

TEST_P(OldRecords, SaveTakesThemToTheNewSizes) {
  const OldRecordsCase& c = GetParam();
  FormDefinition old = withSizes({{0, c.oldSize0}, {1, c.oldSize1}});
  writeFile("ABC.RPK", formatDefinitionText(old));
  if (!c.before.empty()) writeFile("ABC.rpb", c.before);
  std::strcpy(definitionFileName(), "ABC.RPK");
  ASSERT_EQ(run([] {
              findDefinitionFile();
              loadFormDefinition();
            }),
            EXIT_STATUS_DONE);
  FormDefinition& definition = formDefinition();
  definition.fieldSize[0] = static_cast<int16_t>(c.newSize0);
  definition.fieldSize[1] = static_cast<int16_t>(c.newSize1);
  definition.bytesRemaining = static_cast<int16_t>(RECORD_BUDGET - c.newSize0 - c.newSize1);
  tellings = 0;
  flowWentOn = false;
  EXPECT_EQ(run(saveFlowTelling), EXIT_STATUS_DONE);
  EXPECT_TRUE(flowWentOn);

  EXPECT_EQ(readFile("ABC.rpb"), c.after);
  EXPECT_EQ(readFile("ABC.RPK"), formatDefinitionText(definition));
  EXPECT_EQ(std::filesystem::exists("ABC.rpb~"), c.keptBeside);
  EXPECT_EQ(tellings, c.keptBeside ? 1 : 0);
  EXPECT_EQ(machine().afterScreen.size(), c.keptBeside ? 1u : 0u);
  if (c.keptBeside) {
    EXPECT_EQ(readFile("ABC.rpb~"), c.before);
    EXPECT_EQ(told.keptIn, "ABC.rpb~");
    EXPECT_EQ(told.notWholeRecords, std::string(c.name) == "NotAWholeNumberOfRecords");
    EXPECT_NE(machine().afterScreen[0].find("ABC.rpb~"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(FormFiles, OldRecords, ::testing::ValuesIn(oldRecordsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A NAME.rpb~ from an earlier save is never written over: the old file goes to the recovery
// folder instead, and a save that can keep it nowhere writes nothing.
TEST_F(FolderTest, AnEarlierKeptFileStaysAndTheOldRecordsGoToTheRecoveryFolder) {
  writeFile("ABC.RPK", formatDefinitionText(withSizes({{0, 4}})));
  writeFile("ABC.rpb", "abcd");
  writeFile("ABC.rpb~", "earlier");
  std::strcpy(definitionFileName(), "ABC.RPK");
  ASSERT_EQ(run([] {
              findDefinitionFile();
              loadFormDefinition();
            }),
            EXIT_STATUS_DONE);
  formDefinition().fieldSize[0] = 2;
  formDefinition().bytesRemaining = RECORD_BUDGET - 2;
  tellings = 0;
  EXPECT_EQ(run(saveFlowTelling), EXIT_STATUS_DONE);
  EXPECT_EQ(readFile("ABC.rpb"), "ab");
  EXPECT_EQ(readFile("ABC.rpb~"), "earlier");
  EXPECT_EQ(told.keptIn.rfind(recoveryFolderPath() + "/ABC.rpb.", 0), 0u) << told.keptIn;
  EXPECT_EQ(readFile(told.keptIn), "abcd");
}

}  // namespace
