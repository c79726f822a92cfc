#include "frontends/terminal/terminal_input.h"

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

std::string drain(TerminalInput& decoder) {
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
  TerminalInput decoder;
  decoder.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  decoder.quietTimeElapsed();
  return drain(decoder);
}

struct Row {
  const char* bytes;
  const char* events;
};

const Row KEY_ROWS[] = {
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
    // A sequence cut off by another, and one too long to be any key.
    {"\x1b[1;\x1b[B", "Down"},
    {"\x1b[11111111111111111111111111111111111111111111111111A", ""},
    {"\x1b[99999999999999;2A", "Up+S"},
    {"\x1b[1;2:3A", "Up+S"},
    // A string's introducer standing alone is typed with ALT, as ESC [ and ESC O are.
    {"\x1bP", "'P'+G"},
    {"\x1b]", "']'+G"},
};

// Answers and reports of the terminal are no keys.
const Row ANSWER_ROWS[] = {
    {"\x1b[5;3R", ""},
    {"\x1b[?1u\x1b[?62;22c\x1b[>1;10;0c", ""},
    {"\x1b[I\x1b[O", ""},
    {"\x1b[200~", ""},
    // kitty's answer to the graphics query, come late, and one ended by BEL or cut off.
    {"\x1b_Gi=31;OK\x1b\\x", "'x'"},
    {"\x1b_Gi=31;OK\ay\x1b_Gi=31\x1b[A", "'y' Up"},
    {"\x1b]11;rgb:0000/0000/0000\x07z", "'z'"},
    {"\x1bP1$r0m\x1b\\", ""},
};

std::vector<Row> allRows() {
  std::vector<Row> rows(std::begin(KEY_ROWS), std::end(KEY_ROWS));
  rows.insert(rows.end(), std::begin(ANSWER_ROWS), std::end(ANSWER_ROWS));
  return rows;
}

TEST(TerminalInput, DecodesTheTableOfSequences) {
  for (const Row& row : allRows()) {
    SCOPED_TRACE(::testing::PrintToString(std::string(row.bytes)));
    EXPECT_EQ(decode(row.bytes), row.events);
  }
  EXPECT_EQ(decode(std::string("\0", 1)), "^@");
}

// Every sequence of the table, split at every place into two reads, decodes as when whole.
TEST(TerminalInput, SequencesSplitAcrossReadsDecodeAsWhole) {
  for (const Row& row : allRows()) {
    const std::string bytes = row.bytes;
    for (size_t split = 1; split < bytes.size(); ++split) {
      SCOPED_TRACE(::testing::PrintToString(bytes) + " split at " + std::to_string(split));
      TerminalInput decoder;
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

// Every sequence of the table, each byte coming 49 ms after the one before (a slow link, a
// loaded machine), decodes as when whole: the quiet time runs from the last byte.
TEST(TerminalInput, SequencesComingByteByByteDecodeAsWhole) {
  for (const Row& row : allRows()) {
    SCOPED_TRACE(::testing::PrintToString(std::string(row.bytes)));
    TerminalInput decoder;
    const std::string bytes = row.bytes;
    int64_t now = 1000;
    std::string out;
    for (char byte : bytes) {
      decoder.timeIs(now);
      decoder.feed(reinterpret_cast<const uint8_t*>(&byte), 1, now);
      const std::string some = drain(decoder);
      if (!out.empty() && !some.empty()) out += ' ';
      out += some;
      now += ESCAPE_QUIET_MS - 1;
    }
    decoder.timeIs(now + 1);
    const std::string rest = drain(decoder);
    if (!out.empty() && !rest.empty()) out += ' ';
    EXPECT_EQ(out + rest, row.events);
  }
}

TEST(TerminalInput, LoneEscapeWaitsForTheQuietTime) {
  TerminalInput decoder;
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
TEST(TerminalInput, QuietTimeCountsFromTheLastByte) {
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
    TerminalInput decoder;
    for (const Step& step : runs[run]) {
      SCOPED_TRACE("run " + std::to_string(run) + " at " + std::to_string(step.atMs) + " ms");
      if (step.bytes) decoder.feed(bytes(step.bytes), std::strlen(step.bytes), step.atMs);
      decoder.timeIs(step.atMs);
      EXPECT_EQ(drain(decoder), step.events);
      EXPECT_EQ(decoder.quietTimeLeft(step.atMs), step.left);
    }
  }
}

TEST(TerminalInput, QuietTimeDropsAnUnfinishedSequence) {
  TerminalInput decoder;
  decoder.feed(reinterpret_cast<const uint8_t*>("\x1b[1;"), 4);
  decoder.quietTimeElapsed();
  EXPECT_EQ(drain(decoder), "");
  decoder.feed('b');
  EXPECT_EQ(drain(decoder), "'b'");
}

TEST(TerminalInput, CtrlLAsksForARepaintInBothSpellings) {
  TerminalInput decoder;
  decoder.feed(0x0C);
  EXPECT_EQ(drain(decoder), "");
  EXPECT_TRUE(decoder.takeRepaintRequest());
  EXPECT_FALSE(decoder.takeRepaintRequest());
  const std::string kitty = "\x1b[108;5u";
  decoder.feed(reinterpret_cast<const uint8_t*>(kitty.data()), kitty.size());
  EXPECT_EQ(drain(decoder), "");
  EXPECT_TRUE(decoder.takeRepaintRequest());
}

// Answers as real terminals sent them to the two rounds of questions (recorded under Xvfb and
// in tmux 3.3a), and the VT100-like terminal that answers only the cursor and device
// attributes requests.
struct Recorded {
  const char* name;
  const char* firstRound;
  const char* secondRound;  // nullptr: no second round is asked
  bool kittyGraphics;
  bool sixel;
  bool kittyKeyboard;
  bool modifyOtherKeys;
  int bullet, ellipsis, cent;
  int cellWidth, cellHeight;
  int sixelWidth, sixelHeight;
  bool utf8;
};

const Recorded RECORDED[] = {
    {"kitty", "\x1b[2;2R\x1b[3;2R\x1b[4;2R\x1b_Gi=31;OK\x1b\\\x1b[?0u\x1b[6;18;9t\x1b[?62;c",
     nullptr, true, false, true, false, 1, 1, 1, 9, 18, 0, 0, true},
    {"xterm -ti vt340", "\x1b[2;2R\x1b[3;2R\x1b[4;2R\x1b[?63;1;2;4;6;9;15;16;22;28c",
     "\x1b[>4;0m\x1b[?2;0;480;312S\x1b[?63;1;2;4;6;9;15;16;22;28c", false, true, false, true, 1, 1,
     1, 0, 0, 480, 312, true},
    {"xterm in Latin-1", "\x1b[2;2R\x1b[3;3R\x1b[4;3R\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
     "\x1b[>4;0m\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", false, false, false, true, 1, 2, 2, 0, 0,
     0, 0, false},
    {"xterm -cjk_width", "\x1b[2;3R\x1b[3;3R\x1b[4;2R\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
     "\x1b[>4;0m\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", false, false, false, true, 2, 2, 1, 0, 0,
     0, 0, true},
    {"tmux", "\x1b[2;2R\x1b[3;2R\x1b[4;2R\x1b[?1;2c", "\x1b[?1;2c", false, false, false, false, 1,
     1, 1, 0, 0, 0, 0, true},
    {"a VT100 with wide ambiguous characters", "\x1b[2;3R\x1b[3;3R\x1b[4;2R\x1b[?1;2c",
     "\x1b[?1;2c", false, false, false, false, 2, 2, 1, 0, 0, 0, 0, true},
};

void expectAnswers(const Recorded& terminal, const TerminalAnswers& answers) {
  EXPECT_TRUE(answers.deviceAttributes);
  EXPECT_EQ(answers.kittyGraphics, terminal.kittyGraphics);
  EXPECT_EQ(answers.sixel(), terminal.sixel);
  EXPECT_EQ(answers.kittyKeyboard, terminal.kittyKeyboard);
  EXPECT_EQ(answers.modifyOtherKeys, terminal.modifyOtherKeys);
  EXPECT_EQ(answers.bulletColumns, terminal.bullet);
  EXPECT_EQ(answers.ellipsisColumns, terminal.ellipsis);
  EXPECT_EQ(answers.centColumns, terminal.cent);
  EXPECT_EQ(answers.cellWidth, terminal.cellWidth);
  EXPECT_EQ(answers.cellHeight, terminal.cellHeight);
  EXPECT_EQ(answers.sixelWidth, terminal.sixelWidth);
  EXPECT_EQ(answers.sixelHeight, terminal.sixelHeight);
  EXPECT_EQ(answers.decodesUtf8(), terminal.utf8);
  // The lines over text: kitty draws the underline in its own colour; xterm, whose bitmap fonts
  // draw an underline on past the text, tmux and the VT100 are given none; none is known to draw
  // the overline.
  const std::string name = terminal.name;
  EXPECT_FALSE(answers.drawsOverline());
  EXPECT_EQ(answers.drawsLineColour(), name == "kitty");
  EXPECT_EQ(answers.drawsUnderline(), name == "kitty");
}

void feed(TerminalInput& input, const std::string& bytes) {
  input.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

const StartupSetting WITH_PROBES{true, false};

TEST(StartupQuestions, RecordedAnswersTellWhatTheTerminalCanDo) {
  for (const Recorded& terminal : RECORDED) {
    SCOPED_TRACE(terminal.name);
    TerminalInput input(WITH_PROBES);
    const std::string first = input.nextRound();
    EXPECT_NE(first.find("\x1b[6n"), std::string::npos);
    EXPECT_EQ(first.substr(first.size() - 3), "\x1b[c");
    feed(input, terminal.firstRound);
    EXPECT_TRUE(input.takeRoundAnswered());
    EXPECT_FALSE(input.takeRoundAnswered()) << "a round is answered once";
    const std::string second = input.nextRound();
    if (terminal.secondRound) {
      ASSERT_FALSE(second.empty());
      // kitty reports the modifyOtherKeys query as an error: it goes only to a terminal whose
      // keyboard protocol did not answer.
      EXPECT_EQ(second.find("\x1b[?4m") != std::string::npos, !terminal.kittyKeyboard);
      EXPECT_EQ(second.find("\x1b[?2;1;0S") != std::string::npos, terminal.sixel);
      EXPECT_EQ(input.nextRound(), "") << "the second round is not answered yet";
      feed(input, terminal.secondRound);
      EXPECT_TRUE(input.takeRoundAnswered());
    } else {
      EXPECT_EQ(second, "");
    }
    EXPECT_EQ(input.nextRound(), "");
    input.quietTimeElapsed();
    EXPECT_EQ(drain(input), "") << "answers are never keys";
    expectAnswers(terminal, input.answers());
  }
}

// The same answers from a terminal too slow for the start-up (kitty's first start): the wait
// ends wherever in the first round's answer the bytes are cut, and the first screen is drawn
// with the answers so far. The rest comes later: none of it is taken for keys, the round is
// taken only once its device attributes are in, and the second round asked then, with the same
// result as in time. A device attributes answer that no round waits for changes nothing.
TEST(StartupQuestions, RecordedAnswersArrivingLateAreTakenThenAndNeverAsKeys) {
  for (const Recorded& terminal : RECORDED) {
    SCOPED_TRACE(terminal.name);
    const std::string first = terminal.firstRound;
    for (size_t cut = 0; cut < first.size(); ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      TerminalInput input(WITH_PROBES);
      input.nextRound();
      feed(input, first.substr(0, cut));
      ASSERT_FALSE(input.takeRoundAnswered());
      EXPECT_EQ(input.nextRound(), "");
      feed(input, first.substr(cut));
      ASSERT_TRUE(input.takeRoundAnswered());
      const std::string second = input.nextRound();
      EXPECT_EQ(second.empty(), terminal.secondRound == nullptr);
      if (terminal.secondRound) {
        feed(input, terminal.secondRound);
        EXPECT_TRUE(input.takeRoundAnswered());
        EXPECT_EQ(input.nextRound(), "");
      }
      input.quietTimeElapsed();
      EXPECT_EQ(drain(input), "") << "an answer came out as a key";
      expectAnswers(terminal, input.answers());
      feed(input, "\x1b[?62;c");
      EXPECT_FALSE(input.takeRoundAnswered());
      if (HasFailure()) return;
    }
  }
}

// Keys typed while the answers come, between any two of them, come out as they would alone,
// and the answers are read as without them.
TEST(StartupQuestions, KeysMixedWithTheAnswersComeOutAsAlone) {
  for (const Recorded& terminal : RECORDED) {
    SCOPED_TRACE(terminal.name);
    const std::string answers = terminal.firstRound;
    // Where an answer starts (an ESC that is no string terminator), and the end.
    std::vector<size_t> places;
    for (size_t at = 0; at < answers.size(); ++at) {
      if (answers[at] == '\x1b' && (at + 1 == answers.size() || answers[at + 1] != '\\')) {
        places.push_back(at);
      }
    }
    places.push_back(answers.size());
    for (const Row& row : KEY_ROWS) {
      for (size_t place : places) {
        SCOPED_TRACE(::testing::PrintToString(std::string(row.bytes)) + " at " +
                     std::to_string(place));
        TerminalInput input(WITH_PROBES);
        input.nextRound();
        feed(input, answers.substr(0, place) + row.bytes + answers.substr(place));
        input.quietTimeElapsed();
        EXPECT_EQ(drain(input), row.events);
        EXPECT_TRUE(input.takeRoundAnswered());
        if (terminal.secondRound) {
          input.nextRound();
          feed(input, terminal.secondRound);
        }
        expectAnswers(terminal, input.answers());
        if (HasFailure()) return;
      }
    }
  }
}

// A terminal that answers nothing is asked one round and waited for the short bound; so is one
// that answers only the cursor reports, which terminals that know no other question give.
// Any other answer shows a terminal that answers, perhaps slowly, and the longer bound holds.
TEST(StartupQuestions, OnlyATerminalThatAnswersAQuestionIsWaitedForLonger) {
  const Row cases[] = {
      {"", ""},
      {"\x1b[2;2R\x1b[3;2R\x1b[4;2R", ""},
      {"\x1b[2;2R\x1b[3;2R\x1b[4;2R\x1b[?0u", "longer"},
      {"\x1b_Gi=31;OK\x1b\\", "longer"},
      {"\x1b[6;16;8t", "longer"},
  };
  for (const Row& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    TerminalInput input(WITH_PROBES);
    EXPECT_FALSE(input.nextRound().empty());
    feed(input, c.bytes);
    EXPECT_FALSE(input.takeRoundAnswered());
    EXPECT_EQ(input.nextRound(), "");
    EXPECT_EQ(input.startupBoundMs(), *c.events ? ANSWERING_TERMINAL_MS : SILENT_TERMINAL_MS);
    const TerminalAnswers& answers = input.answers();
    EXPECT_FALSE(answers.deviceAttributes);
    EXPECT_FALSE(answers.sixel() || answers.modifyOtherKeys);
    EXPECT_TRUE(answers.decodesUtf8()) << "no answer proves nothing";
  }
}

// What the first round asks: the probes only where they have room; inside tmux or screen no
// string, which tmux would show as the pane's title.
TEST(StartupQuestions, TheFirstRoundAsksWhatTheSettingAllows) {
  struct Case {
    StartupSetting setting;
    bool probes;
    bool kittyGraphics;
  };
  const Case cases[] = {
      {{true, false}, true, true},
      {{false, false}, false, true},
      {{true, true}, true, false},
      {{true, false, "\xa1\xfc", "\xa1\xc4"}, true, true},  // ● … in EUC-JP
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.setting.probeWidths) + std::to_string(c.setting.multiplexer));
    TerminalInput input(c.setting);
    const std::string first = input.nextRound();
    EXPECT_EQ(first.find("\x1b[6n") != std::string::npos, c.probes);
    EXPECT_EQ(first.find("\x1b_G") != std::string::npos, c.kittyGraphics);
    if (c.probes) {
      EXPECT_NE(first.find("\x1b[2;1H" + c.setting.bullet + "\x1b[6n"), std::string::npos);
      EXPECT_NE(first.find("\x1b[3;1H" + c.setting.ellipsis + "\x1b[6n"), std::string::npos);
      EXPECT_NE(first.find("\x1b[4;1H\xc2\xa2\x1b[6n"), std::string::npos);
    }
    if (!c.setting.multiplexer) continue;
    for (const char* introducer : {"\x1b_", "\x1bP", "\x1b]", "\x1b^", "\x1bX"}) {
      EXPECT_EQ(first.find(introducer), std::string::npos) << introducer + 1;
    }
  }
}

TEST(StartupQuestions, WithoutTheProbesACursorReportIsNoWidth) {
  TerminalInput input(StartupSetting{false, false});
  input.nextRound();
  feed(input, "x\x1b[2;2Ry\x1b[?62;c");
  EXPECT_EQ(drain(input), "'x' 'y'");
  EXPECT_EQ(input.answers().bulletColumns, 0);
}

// Keys typed while the answers come come out in their order, whole, whatever the answers are
// cut into; the report of row 1 is F3 with modifiers; the string of another kitty image or a
// failed query is no key and no yes, nor is a report not asked for.
TEST(StartupQuestions, KeysTypedMeanwhileComeOutWholeWhereverTheBytesAreCut) {
  const std::string input =
      "a\x1b[2;2R\x1b[A\x1b_Gi=31;ENOTSUPPORTED\x1b\\\x1b[1;2R\x1bOP\xe3\x81\x82\x1b[3;2R"
      "\x1b[?1u\x1b]11;rgb:0000/0000/0000\x07\x1b[4;2R\x1b[15~\x1b_Gi=1;OK\x1b\\\x1b[?1;2c";
  for (size_t cut = 0; cut <= input.size(); ++cut) {
    TerminalInput decoder(WITH_PROBES);
    decoder.nextRound();
    feed(decoder, input.substr(0, cut));
    std::string keys = drain(decoder);
    feed(decoder, input.substr(cut));
    decoder.quietTimeElapsed();
    const std::string rest = drain(decoder);
    if (!keys.empty() && !rest.empty()) keys += ' ';
    ASSERT_EQ(keys + rest, "'a' Up F3+S F1 82A0 F5") << "cut at " << cut;
    EXPECT_FALSE(decoder.answers().kittyGraphics);
    EXPECT_TRUE(decoder.answers().kittyKeyboard);
    EXPECT_EQ(decoder.answers().centColumns, 1);
  }
}

// An answer cut short at the end of the wait is read whole with its rest when that comes; a
// string left unfinished when the input goes quiet is dropped, and an ESC is the ESC key.
TEST(StartupQuestions, AnAnswerCutShortIsReadWithItsRestButAnEscapeIsAKey) {
  TerminalInput input(WITH_PROBES);
  input.nextRound();
  feed(input, "\x1b_Gi=31;O");
  EXPECT_FALSE(input.answers().kittyGraphics);
  feed(input, "K\x1b\\x");
  EXPECT_EQ(drain(input), "'x'");
  EXPECT_TRUE(input.answers().kittyGraphics);
  feed(input, "\x1b]11;rgb:0000");
  input.quietTimeElapsed();
  EXPECT_EQ(drain(input), "");
  feed(input, "x\x1b");
  input.quietTimeElapsed();
  EXPECT_EQ(drain(input), "'x' Esc");
}

}  // namespace
