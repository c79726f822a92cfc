// Key codes as the screens see them: each physical key, with the shift keys held, through the
// console input and back out as a 16-bit code.
#include "console/keyboard.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "frontends/run.h"
#include "machine/machine.h"
#include "machine/program_end.h"
#include "tests/support/scripted_frontend.h"

namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  KeyboardTest() { machine_.frontend = &frontend_; }

  Machine machine_;
  ScriptedFrontend frontend_;
  MachineScope scope_{machine_};
};

struct KeyCase {
  const char* name;
  KeyEvent event;
  KeyCode code;
};

constexpr uint8_t SHIFT = SHIFT_STATE_SHIFT;
constexpr uint8_t GRPH = SHIFT_STATE_GRPH;
constexpr uint8_t CTRL = SHIFT_STATE_CTRL;
// The CAPS and kana lock bits of the keyboard BIOS's shift state.
constexpr uint8_t LOCKS = 0x02 | 0x04;

TEST_F(KeyboardTest, EachKeyGivesItsCode) {
  installEditingKeys();
  const KeyCase cases[] = {
      {"RETURN", keyEvent(PhysicalKey::Return), 13},
      {"SHIFT+RETURN", keyEvent(PhysicalKey::Return, SHIFT), KEY_SHIFT_RETURN},
      {"CTRL+RETURN", keyEvent(PhysicalKey::Return, CTRL), 13 + 4096},
      {"GRPH+RETURN", keyEvent(PhysicalKey::Return, GRPH), 13 + 2048},
      {"SHIFT+CTRL+RETURN", keyEvent(PhysicalKey::Return, SHIFT | CTRL), 13 + 256 + 4096},
      {"RETURN with CAPS and kana locked", keyEvent(PhysicalKey::Return, LOCKS), 13},
      {"the BS key", keyEvent(PhysicalKey::Backspace), KEY_BS},
      {"SHIFT+BS carries no flags", keyEvent(PhysicalKey::Backspace, SHIFT), KEY_BS},
      {"Ctrl+H", characterEvent(0x08, 0, CTRL), 8},
      {"Ctrl+O is the BS code", characterEvent(0x0F, 0, CTRL), KEY_BS},
      {"Ctrl+E on the main keys has no flags", characterEvent(0x05, 0, CTRL), KEY_UP},
      {"ESC", keyEvent(PhysicalKey::Escape), KEY_ESC},
      {"SHIFT+ESC", keyEvent(PhysicalKey::Escape, SHIFT), KEY_ESC},
      {"TAB", keyEvent(PhysicalKey::Tab), KEY_TAB},
      {"up", keyEvent(PhysicalKey::Up), KEY_UP},
      {"SHIFT+up", keyEvent(PhysicalKey::Up, SHIFT), 261},
      {"CTRL+GRPH+down", keyEvent(PhysicalKey::Down, CTRL | GRPH), KEY_DOWN + 4096 + 2048},
      {"left with the locks", keyEvent(PhysicalKey::Left, LOCKS), KEY_LEFT},
      {"right", keyEvent(PhysicalKey::Right), KEY_RIGHT},
      {"ROLL UP", keyEvent(PhysicalKey::RollUp), KEY_ROLL_UP},
      {"ROLL DOWN", keyEvent(PhysicalKey::RollDown), KEY_ROLL_DOWN},
      {"INS", keyEvent(PhysicalKey::Insert), KEY_INS},
      {"HOME/CLR", keyEvent(PhysicalKey::HomeClr), KEY_HOME_CLR},
      {"HELP", keyEvent(PhysicalKey::Help), KEY_HELP},
      {"SHIFT+HELP", keyEvent(PhysicalKey::Help, SHIFT), KEY_HELP + 256},
      {"DEL", keyEvent(PhysicalKey::Delete), KEY_DEL},
      {"SHIFT+DEL", keyEvent(PhysicalKey::Delete, SHIFT | CTRL | GRPH), KEY_DEL},
      {"a printable character with SHIFT", characterEvent('A', 0, SHIFT), 'A'},
      {"half-width katakana", characterEvent(0xB1), 0xB1},
  };
  for (const KeyCase& c : cases) frontend_.add(c.event);
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readKey(), c.code);
  }
}

TEST_F(KeyboardTest, EditingKeysGiveNothingBeforeTheyAreInstalled) {
  frontend_.press(PhysicalKey::Up).press(PhysicalKey::Delete).press(PhysicalKey::Return);
  EXPECT_EQ(readKey(), KEY_RETURN);
}

TEST_F(KeyboardTest, InstalledCodesFollowTheKeyNumbers) {
  installEditingKeys();
  const uint8_t expected[EDITING_KEY_COUNT] = {0x1E, 0x1F, 0x16, 0x7F, 0x05,
                                               0x13, 0x04, 0x18, 0x1D, 0x1C};
  for (int i = 0; i < EDITING_KEY_COUNT; ++i) {
    EXPECT_EQ(machine_.editingKeyDefinitions[i], expected[i]) << "key number " << 21 + i;
  }
}

TEST_F(KeyboardTest, KeysThatTypeNoByteAreSkipped) {
  installEditingKeys();
  KeyEvent f1 = keyEvent(PhysicalKey::Function);
  f1.function = 1;
  frontend_.press(PhysicalKey::Xfer).add(f1).type("z");
  EXPECT_EQ(readKey(), 'z');
}

TEST_F(KeyboardTest, DoubleByteCharacterArrivesAsTwoCodes) {
  frontend_.type("あ").type("x");
  EXPECT_EQ(readKey(), 130);
  // The trail byte is already in the console input, so a poll takes it.
  EXPECT_EQ(pollKey(), 160);
  EXPECT_EQ(readKey(), 'x');
}

TEST_F(KeyboardTest, PollKeyOnAnEmptyBufferReturnsZeroWithoutWaiting) {
  EXPECT_EQ(pollKey(), 0);
  EXPECT_EQ(frontend_.presentCount(), 0) << "a poll is no wait, so nothing is presented";
  frontend_.type("q");
  EXPECT_EQ(pollKey(), 0) << "the scripted user types only once the program waits";
  EXPECT_EQ(readKey(), 'q');
  EXPECT_EQ(frontend_.presentCount(), 1);
}

TEST_F(KeyboardTest, NulByteIsAKeyForReadKeyAndAnEmptyPoll) {
  KeyEvent withNul = characterEvent('A');
  withNul.bytes[1] = 0;
  withNul.length = 2;
  frontend_.typeBytes(std::string_view("\0", 1)).add(withNul).type("B");
  EXPECT_EQ(readKey(), 0);
  EXPECT_EQ(readKey(), 'A');
  // The poll takes the NUL that waits in the console input and answers as if none did.
  EXPECT_EQ(pollKey(), 0);
  EXPECT_EQ(readKey(), 'B');
}

std::vector<KeyCode> keysRead;
bool passedTheEnd = false;

void readForever() {
  for (;;) keysRead.push_back(readKey());
  passedTheEnd = true;
}

TEST(KeyboardEnd, ReadKeyAfterTheLastKeyEndsTheProgramWithStatusZero) {
  Machine machine;
  ScriptedFrontend frontend;
  frontend.type("ab");
  keysRead.clear();
  EXPECT_EQ(runOnFrontend(frontend, machine, readForever), 0);
  EXPECT_EQ(keysRead, (std::vector<KeyCode>{'a', 'b'}));
  EXPECT_FALSE(passedTheEnd);
}

TEST_F(KeyboardTest, ConsoleByteReportsTheEndOfInput) {
  frontend_.type("k");
  EXPECT_EQ(readConsoleByte(), 'k');
  EXPECT_EQ(readConsoleByte(), -1);
  EXPECT_THROW(readKey(), ProgramEnd);
}

}  // namespace
