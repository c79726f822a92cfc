// The three programs one after the other on one folder, as a new user goes: defedit designs a
// form, layedit places one of its fields, recedit enters two records, and defedit, saving the
// form again with a field made larger, keeps every record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "charset/sjis.h"
#include "defedit/defedit.h"
#include "layedit/layedit.h"
#include "recedit/recedit.h"
#include "tests/layedit/layedit_fixture.h"

namespace {

constexpr uint8_t SHIFT = SHIFT_STATE_SHIFT;

// A record of the form: 氏名 of name's size, then 電話 of 8 bytes.
std::string record(const std::string& name, const std::string& phone, size_t nameSize) {
  std::string bytes = utf8ToSjis(name);
  bytes.resize(nameSize, '\0');
  std::string phoneBytes = phone;
  phoneBytes.resize(8, '\0');
  return bytes + phoneBytes;
}

TEST(TypicalRoad, RecordsEnteredInReceditOutliveADefeditSaveWithALargerField) {
  ScratchFolder folder;
  {
    LayeditRun defedit;
    defedit.keys.type("ABC").press(PhysicalKey::Return);
    defedit.keys.press(PhysicalKey::Return).type("氏名").press(PhysicalKey::Return);
    defedit.keys.press(PhysicalKey::Right, 6).press(PhysicalKey::Down);
    defedit.keys.press(PhysicalKey::Return).type("電話").press(PhysicalKey::Return);
    defedit.keys.press(PhysicalKey::Right, 8).press(PhysicalKey::Return, 2, SHIFT);
    defedit.start(defeditMain);
    ASSERT_EQ(defedit.status, 0);
  }
  {
    LayeditRun layedit;
    layedit.keys.press(PhysicalKey::Return);  // ABC.RPK, the only form listed
    layedit.keys.press(PhysicalKey::Return).press(PhysicalKey::Down, 2);
    layedit.keys.press(PhysicalKey::Return).press(PhysicalKey::Return, SHIFT);
    layedit.start(layeditMain);
    ASSERT_EQ(layedit.status, 0);
  }
  {
    LayeditRun recedit;
    recedit.keys.press(PhysicalKey::Return);  // ABC.RPK from the list
    // 氏名 is placed; 電話 follows on the page of fields without a place.
    recedit.keys.press(PhysicalKey::Insert).press(PhysicalKey::Return).type("山田");
    recedit.keys.press(PhysicalKey::Return).press(PhysicalKey::Down).press(PhysicalKey::Return);
    recedit.keys.type("0312").press(PhysicalKey::Return).press(PhysicalKey::Return, SHIFT);
    recedit.keys.press(PhysicalKey::Insert).press(PhysicalKey::Return).type("佐藤");
    recedit.keys.press(PhysicalKey::Return).press(PhysicalKey::Return, 2, SHIFT);
    recedit.start(receditMain);
    ASSERT_EQ(recedit.status, 0);
    EXPECT_EQ(recedit.keys.pending(), 0u);
  }
  ASSERT_EQ(readFile("ABC.rpb"), record("山田", "0312", 6) + record("佐藤", "", 6));
  {
    LayeditRun defedit;
    defedit.keys.type("ABC").press(PhysicalKey::Return).press(PhysicalKey::Right, 4);
    defedit.keys.press(PhysicalKey::Return, 2, SHIFT);
    defedit.start(defeditMain);
    ASSERT_EQ(defedit.status, 0);
  }
  EXPECT_EQ(readFile("ABC.rpb"), record("山田", "0312", 10) + record("佐藤", "", 10));
  EXPECT_EQ(folderNames(), (std::vector<std::string>{"ABC.RPK", "ABC.rpb"}));
}

}  // namespace
