#include "frontends/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Events as short words, so that a failing row prints what came out: "Up", "Return+S",
// "F3+SGC", "'a'", "82A0", "^S".
std::string describe(const KeyEvent& event) {
  static const char* const NAMES[] = {"Char", "Return", "Esc",   "BS",     "Tab",      "Up",
                                      "Down", "Left",   "Right", "RollUp", "RollDown", "Ins",
                                      "Del",  "Home",   "Help",  "Xfer",   "F"};
  std::string text;
  char buffer[16];
  if (event.key == PhysicalKey::Character) {
    if (event.length == 2) {
      std::snprintf(buffer, sizeof buffer, "%02X%02X", event.bytes[0], event.bytes[1]);
    } else if (event.bytes[0] < 0x20) {
      std::snprintf(buffer, sizeof buffer, "^%c", event.bytes[0] + '@');
    } else if (event.bytes[0] < 0x80) {
      std::snprintf(buffer, sizeof buffer, "'%c'", event.bytes[0]);
    } else {
      std::snprintf(buffer, sizeof buffer, "%02X", event.bytes[0]);
    }
    text = buffer;
  } else {
    text = NAMES[static_cast<int>(event.key)];
    if (event.key == PhysicalKey::Function) text += std::to_string(event.function);
  }
  // A control byte's CTRL goes without saying.
  uint8_t state = event.shiftState;
  if (event.key == PhysicalKey::Character && event.length == 1 && event.bytes[0] < 0x20) {
    state &= static_cast<uint8_t>(~SHIFT_STATE_CTRL);
  }
  if (state) {
    text += '+';
    if (state & SHIFT_STATE_SHIFT) text += 'S';
    if (state & SHIFT_STATE_GRPH) text += 'G';
    if (state & SHIFT_STATE_CTRL) text += 'C';
  }
  return text;
}

std::string drain(TerminalKeyDecoder& decoder) {
  std::string out;
  KeyEvent event;
  while (decoder.next(event)) {
    if (!out.empty()) out += ' ';
    out += describe(event);
  }
  return out;
}

// Feeds the bytes, then lets the quiet time pass, as the frontend does when no more come.
std::string decode(const std::string& bytes) {
  TerminalKeyDecoder decoder;
  decoder.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  decoder.quietTimeElapsed();
  return drain(decoder);
}

struct Row {
  const char* bytes;
  const char* events;
};

const Row ROWS[] = {
    // Plain keys in raw mode.
    {"\r", "Return"},
    {"\x7f", "BS"},
    {"\x08", "^H"},
    {"\t", "Tab"},
    {"\x13", "^S"},
    {"\x05", "^E"},
    {"\x0f", "^O"},
    {"a Z~", "'a' ' ' 'Z' '~'"},
    // Cursor keys, normal and application mode, with modifiers.
    {"\x1b[A\x1b[B\x1b[C\x1b[D", "Up Down Right Left"},
    {"\x1bOA\x1bOB\x1bOC\x1bOD", "Up Down Right Left"},
    {"\x1b[1;2A", "Up+S"},
    {"\x1b[1;3B", "Down+G"},
    {"\x1b[1;5C", "Right+C"},
    {"\x1b[1;8D", "Left+SGC"},
    {"\x1b[1;9A", "Up"},              // SUPER has no counterpart
    {"\x1b[1;65A", "Up"},             // CAPS LOCK is a state
    {"\x1bO2A", "Up+S"},              // modifier after SS3
    {"\x1b[a\x1bOb", "Up+S Down+C"},  // rxvt
    // The editing block.
    {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "Ins Del RollUp RollDown"},
    {"\x1b[1~\x1b[7~\x1b[H\x1bOH", "Home Home Home Home"},
    {"\x1b[4~\x1b[8~\x1b[F\x1bOF", "Help Help Help Help"},
    {"\x1b[3;2~\x1b[5;5~", "Del+S RollUp+C"},
    {"\x1b[2$\x1b[6^\x1b[3@", "Ins+S RollDown+C Del+SC"},  // rxvt
    // Function keys in their spellings; F10 stands in for SHIFT+RETURN.
    {"\x1bOP\x1bOQ\x1bOR\x1bOS", "F1 F2 F3 F4"},
    {"\x1b[11~\x1b[15~\x1b[17~\x1b[20~", "F1 F5 F6 F9"},
    {"\x1b[21~", "Return+S"},
    {"\x1b[21;5~", "Return+SC"},
    {"\x1b[1;2P\x1b[1;5S", "F1+S F4+C"},
    {"\x1b[1;2R", "F3+S"},
    {"\x1b[[A\x1b[[E", "F1 F5"},  // Linux console
    {"\x1b[23~\x1b[24~", ""},     // F11 and F12 are no PC-9801 keys
    // SHIFT+RETURN and ESC in the kitty and modifyOtherKeys forms, asked for or not.
    {"\x1b[13;2u", "Return+S"},
    {"\x1b[27;2;13~", "Return+S"},
    {"\x1b[27;5;13~", "Return+C"},
    {"\x1b[13u", "Return"},
    {"\x1b[27u", "Esc"},
    {"\x1b[9;2u\x1b[Z", "Tab+S Tab+S"},
    {"\x1b[127u", "BS"},
    {"\x1b[115;5u\x1b[104;5u", "^S ^H"},  // kitty reports CTRL+letter in its own form
    {"\x1b[97;3u\x1b[65;2u", "'a'+G 'A'+S"},
    {"\x1b[57414u\x1b[57399u\x1b[57419;2u", "Return '0' Up+S"},
    {"\x1b[12354u", "82A0"},  // あ
    // ALT before a key is GRPH.
    {"\x1b\r", "Return+G"},
    {"\x1bx", "'x'+G"},
    {"\x1b\x7f", "BS+G"},
    // The lone ESC, and ESC ESC.
    {"\x1b", "Esc"},
    {"\x1b\x1b", "Esc Esc"},
    {"\x1b\x1b[A", "Esc Up"},
    // UTF-8 text becomes Shift_JIS; what Shift_JIS lacks is dropped.
    {"\xe3\x81\x82", "82A0"},                   // あ
    {"\xef\xbd\xb1", "B1"},                     // half-width ｱ
    {"\xe2\x91\xa0", "8740"},                   // ① from NEC's row 13
    {"\xe2\x97\x8f\xe2\x80\xa6", "819C 8163"},  // ● …
    {"\xf0\x9f\x98\x80x", "'x'"},               // an emoji has no Shift_JIS
    {"\xc3\xa9y", "'y'"},                       // nor has é
    {"\xe3\x81z", "'z'"},                       // a character cut short
    {"\x80\xbf\xffq", "'q'"},                   // stray bytes
    // Answers of the terminal are no keys.
    {"\x1b[5;3R", ""},
    {"\x1b[?1u\x1b[?62;22c\x1b[>1;10;0c", ""},
    {"\x1b[I\x1b[O", ""},
    {"\x1b[200~", ""},
    // kitty's answer to the graphics query, come late, and one ended by BEL or cut off.
    {"\x1b_Gi=31;OK\x1b\\x", "'x'"},
    {"\x1b_Gi=31;OK\ay\x1b_Gi=31\x1b[A", "'y' Up"},
    // A sequence cut off by another, and one too long to be any key.
    {"\x1b[1;\x1b[B", "Down"},
    {"\x1b[11111111111111111111111111111111111111111111111111A", ""},
    {"\x1b[99999999999999;2A", "Up+S"},
    {"\x1b[1;2:3A", "Up+S"},
};

TEST(TerminalKeyDecoder, DecodesTheTableOfSequences) {
  for (const Row& row : ROWS) {
    SCOPED_TRACE(::testing::PrintToString(std::string(row.bytes)));
    EXPECT_EQ(decode(row.bytes), row.events);
  }
  EXPECT_EQ(decode(std::string("\0", 1)), "^@");
}

// Every sequence of the table, split at every place into two reads, decodes as when whole.
TEST(TerminalKeyDecoder, SequencesSplitAcrossReadsDecodeAsWhole) {
  for (const Row& row : ROWS) {
    const std::string bytes = row.bytes;
    for (size_t split = 1; split < bytes.size(); ++split) {
      SCOPED_TRACE(::testing::PrintToString(bytes) + " split at " + std::to_string(split));
      TerminalKeyDecoder decoder;
      decoder.feed(reinterpret_cast<const uint8_t*>(bytes.data()), split);
      std::string out = drain(decoder);
      decoder.feed(reinterpret_cast<const uint8_t*>(bytes.data()) + split, bytes.size() - split);
      decoder.quietTimeElapsed();
      const std::string rest = drain(decoder);
      if (!out.empty() && !rest.empty()) out += ' ';
      EXPECT_EQ(out + rest, row.events);
    }
  }
}

TEST(TerminalKeyDecoder, LoneEscapeWaitsForTheQuietTime) {
  TerminalKeyDecoder decoder;
  decoder.feed(0x1B);
  KeyEvent event;
  EXPECT_FALSE(decoder.next(event)) << "ESC must not be taken before the quiet time";
  EXPECT_TRUE(decoder.waitingForMore());
  decoder.quietTimeElapsed();
  ASSERT_TRUE(decoder.next(event));
  EXPECT_EQ(event.key, PhysicalKey::Escape);
  EXPECT_FALSE(decoder.waitingForMore());

  // Once ESC has been taken, a late "[A" is typed text, not the up key.
  decoder.feed(reinterpret_cast<const uint8_t*>("[A"), 2);
  EXPECT_EQ(drain(decoder), "'[' 'A'");
}

// The quiet time runs from the last byte: 49 ms after a lone ESC it may still begin a
// sequence, at 50 ms it is the ESC key; each byte of a sequence starts the time again.
TEST(TerminalKeyDecoder, QuietTimeCountsFromTheLastByte) {
  const auto bytes = [](const char* text) { return reinterpret_cast<const uint8_t*>(text); };
  struct Step {
    const char* bytes;  // nullptr: only the time moves on
    int64_t atMs;
    const char* events;
    int left;  // quietTimeLeft afterwards
  };
  const std::vector<std::vector<Step>> runs = {
      {{"\x1b", 1000, "", 50}, {nullptr, 1049, "", 1}, {"[A", 1049, "Up", -1}},
      {{"\x1b", 1000, "", 50}, {nullptr, 1050, "Esc", -1}, {"[A", 1051, "'[' 'A'", -1}},
      {{"\x1b", 1000, "", 50},
       {"[", 1040, "", 50},
       {nullptr, 1089, "", 1},
       {"1;5", 1089, "", 50},
       {"A", 1130, "Up+C", -1}},
      {{"\x1b[1;", 0, "", 50}, {nullptr, 60, "", -1}, {"b", 61, "'b'", -1}},
  };
  for (size_t run = 0; run < runs.size(); ++run) {
    TerminalKeyDecoder decoder;
    for (const Step& step : runs[run]) {
      SCOPED_TRACE("run " + std::to_string(run) + " at " + std::to_string(step.atMs) + " ms");
      if (step.bytes) decoder.feed(bytes(step.bytes), std::strlen(step.bytes), step.atMs);
      decoder.timeIs(step.atMs);
      EXPECT_EQ(drain(decoder), step.events);
      EXPECT_EQ(decoder.quietTimeLeft(step.atMs), step.left);
    }
  }
}

TEST(TerminalKeyDecoder, QuietTimeDropsAnUnfinishedSequence) {
  TerminalKeyDecoder decoder;
  decoder.feed(reinterpret_cast<const uint8_t*>("\x1b[1;"), 4);
  decoder.quietTimeElapsed();
  EXPECT_EQ(drain(decoder), "");
  decoder.feed('b');
  EXPECT_EQ(drain(decoder), "'b'");
}

TEST(TerminalKeyDecoder, CursorReportsComeOutApartFromKeys) {
  TerminalKeyDecoder decoder;
  const std::string bytes = "x\x1b[2;3Ry\x1b[24;80R";
  decoder.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(drain(decoder), "'x' 'y'");
  CursorReport report;
  ASSERT_TRUE(decoder.nextReport(report));
  EXPECT_EQ(report.row, 2);
  EXPECT_EQ(report.column, 3);
  ASSERT_TRUE(decoder.nextReport(report));
  EXPECT_EQ(report.row, 24);
  EXPECT_EQ(report.column, 80);
  EXPECT_FALSE(decoder.nextReport(report));
}

TEST(TerminalKeyDecoder, CtrlLAsksForARepaintInBothSpellings) {
  TerminalKeyDecoder decoder;
  decoder.feed(0x0C);
  EXPECT_EQ(drain(decoder), "");
  EXPECT_TRUE(decoder.takeRepaintRequest());
  EXPECT_FALSE(decoder.takeRepaintRequest());
  const std::string kitty = "\x1b[108;5u";
  decoder.feed(reinterpret_cast<const uint8_t*>(kitty.data()), kitty.size());
  EXPECT_EQ(drain(decoder), "");
  EXPECT_TRUE(decoder.takeRepaintRequest());
}

}  // namespace
