// Both programs one after the other on one folder: the definition editor makes a form, the
// layout editor places a field of it, and a later definition editor run keeps the place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "defedit/defedit.h"
#include "formdef/form_definition.h"
#include "layedit/layedit.h"
#include "tests/layedit/layedit_fixture.h"

namespace {

TEST(TypicalRoad, DefeditMakesAFormLayeditPlacesAFieldAndDefeditKeepsThePlace) {
  ScratchFolder folder;
  {
    LayeditRun defedit;
    defedit.keys.type("ABC").press(PhysicalKey::Return);
    defedit.keys.press(PhysicalKey::Return).type("氏名").press(PhysicalKey::Return);
    defedit.keys.press(PhysicalKey::Right, 12).press(PhysicalKey::Return, SHIFT_STATE_SHIFT);
    defedit.keys.press(PhysicalKey::Return).type("ようこそ").press(PhysicalKey::Return);
    defedit.keys.press(PhysicalKey::Return, SHIFT_STATE_SHIFT);
    defedit.start(defeditMain);
    ASSERT_EQ(defedit.status, 0);
    ASSERT_EQ(folderNames(), (std::vector<std::string>{"ABC.RPK", "ABC.rpb"}));
  }
  DefinitionFile expected;
  expected.bytesRemaining = 1588;
  expected.fieldName[0] = "氏名";
  expected.fieldSize[0] = 12;
  expected.messageText[0] = "ようこそ";
  ASSERT_EQ(readFile("ABC.RPK"), definitionText(expected));
  {
    LayeditRun layedit;
    layedit.keys.press(PhysicalKey::Return);  // ABC.RPK, the only form listed
    layedit.keys.press(PhysicalKey::Return)
        .press(PhysicalKey::Down, 2)
        .press(PhysicalKey::Right, 3);
    layedit.keys.press(PhysicalKey::Return).press(PhysicalKey::Return, SHIFT_STATE_SHIFT);
    layedit.start(layeditMain);
    ASSERT_EQ(layedit.status, 0);
  }
  expected.fieldRow[0] = 6;
  expected.fieldColumn[0] = 7;
  ASSERT_EQ(readFile("ABC.RPK"), definitionText(expected));
  {
    LayeditRun defedit;
    defedit.keys.type("ABC").press(PhysicalKey::Return).press(PhysicalKey::Right);
    defedit.keys.press(PhysicalKey::Return, 2, SHIFT_STATE_SHIFT);
    defedit.start(defeditMain);
    ASSERT_EQ(defedit.status, 0);
  }
  expected.bytesRemaining = 1587;
  expected.fieldSize[0] = 13;
  EXPECT_EQ(readFile("ABC.RPK"), definitionText(expected));
  EXPECT_EQ(readFile("ABC.rpb"), std::string(13, '\0'));
  EXPECT_EQ(folderNames(), (std::vector<std::string>{"ABC.RPK", "ABC.rpb"}));
}

}  // namespace
