#include "frontends/terminal/startup_questions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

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

TEST(StartupQuestions, RecordedAnswersTellWhatTheTerminalCanDo) {
  for (const Recorded& terminal : RECORDED) {
    SCOPED_TRACE(terminal.name);
    StartupQuestions questions(true);
    const std::string first = questions.nextRound();
    EXPECT_NE(first.find("\x1b[6n"), std::string::npos);
    EXPECT_EQ(first.substr(first.size() - 3), "\x1b[c");
    std::string passOn;
    questions.feed(terminal.firstRound, passOn);
    EXPECT_TRUE(questions.roundAnswered());
    const std::string second = questions.nextRound();
    if (terminal.secondRound) {
      ASSERT_FALSE(second.empty());
      EXPECT_FALSE(questions.roundAnswered());
      // kitty reports the modifyOtherKeys query as an error: it goes only to a terminal whose
      // keyboard protocol did not answer.
      EXPECT_EQ(second.find("\x1b[?4m") != std::string::npos, !terminal.kittyKeyboard);
      EXPECT_EQ(second.find("\x1b[?2;1;0S") != std::string::npos, terminal.sixel);
      questions.feed(terminal.secondRound, passOn);
      EXPECT_TRUE(questions.roundAnswered());
    } else {
      EXPECT_EQ(second, "");
    }
    EXPECT_EQ(questions.nextRound(), "");
    questions.finish(passOn);
    EXPECT_EQ(passOn, "") << "answers are never keys";
    expectAnswers(terminal, questions.answers());
  }
}

// The same answers from a terminal too slow for the start-up (kitty's first start): the wait
// ends wherever in the first round's answer the bytes are cut, the rest comes later through
// the key decoder, which takes none of it for keys, and the answers are taken then, the second
// round asked then as well, with the same result as in time.
TEST(StartupQuestions, RecordedAnswersArrivingLateAreTakenThenAndNeverAsKeys) {
  for (const Recorded& terminal : RECORDED) {
    SCOPED_TRACE(terminal.name);
    const std::string first = terminal.firstRound;
    for (size_t cut = 0; cut < first.size(); ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      StartupQuestions questions(true);
      questions.nextRound();
      std::string passOn;
      questions.feed(first.substr(0, cut), passOn);
      questions.finish(passOn);
      ASSERT_FALSE(questions.roundAnswered());
      TerminalKeyDecoder decoder;
      const std::string late = passOn + first.substr(cut);
      decoder.feed(reinterpret_cast<const uint8_t*>(late.data()), late.size());
      ASSERT_TRUE(questions.takeLateAnswers(decoder));
      const std::string second = questions.nextRound();
      EXPECT_EQ(second.empty(), terminal.secondRound == nullptr);
      if (terminal.secondRound) {
        decoder.feed(reinterpret_cast<const uint8_t*>(terminal.secondRound),
                     std::strlen(terminal.secondRound));
        EXPECT_TRUE(questions.takeLateAnswers(decoder));
        EXPECT_EQ(questions.nextRound(), "");
      }
      decoder.quietTimeElapsed();
      KeyEvent key;
      EXPECT_FALSE(decoder.next(key)) << "an answer came out as a key";
      expectAnswers(terminal, questions.answers());
      if (HasFailure()) return;
    }
  }
}

TEST(StartupQuestions, ATerminalThatAnswersNothingIsAskedOneRound) {
  StartupQuestions questions(true);
  EXPECT_FALSE(questions.nextRound().empty());
  std::string passOn;
  questions.finish(passOn);
  EXPECT_FALSE(questions.roundAnswered());
  EXPECT_FALSE(questions.heardAnything());
  EXPECT_EQ(questions.nextRound(), "");
  const TerminalAnswers& answers = questions.answers();
  EXPECT_FALSE(answers.deviceAttributes);
  EXPECT_FALSE(answers.kittyGraphics || answers.sixel() || answers.kittyKeyboard ||
               answers.modifyOtherKeys);
  EXPECT_TRUE(answers.decodesUtf8()) << "no answer proves nothing";
}

TEST(StartupQuestions, WithoutRoomForTheProbesOnlyTheOtherQuestionsAreAsked) {
  StartupQuestions questions(false);
  const std::string first = questions.nextRound();
  EXPECT_EQ(first.find("\x1b[6n"), std::string::npos);
  EXPECT_NE(first.find("\x1b_G"), std::string::npos);
  std::string passOn;
  // A cursor report then is a key (F3 with modifiers on row 1, or whatever it is), not a probe.
  questions.feed("\x1b[2;2R\x1b[?62;c", passOn);
  EXPECT_EQ(passOn, "\x1b[2;2R");
  EXPECT_EQ(questions.answers().bulletColumns, 0);
}

// Keys typed while the answers come are passed on in their order, whole, whatever the answers
// are cut into; the report of row 1 is F3 with modifiers; the string of another kitty image
// or a failed query is no key and no yes.
TEST(StartupQuestions, KeysTypedMeanwhilePassOnWholeWhereverTheBytesAreCut) {
  const std::string input =
      "a\x1b[2;2R\x1b[A\x1b_Gi=31;ENOTSUPPORTED\x1b\\\x1b[1;2R\x1bOP\xe3\x81\x82\x1b[3;2R"
      "\x1b[?1u\x1b]11;rgb:0000/0000/0000\x07\x1b[4;2R\x1b[15~\x1b[?1;2c";
  const std::string keys = "a\x1b[A\x1b[1;2R\x1bOP\xe3\x81\x82\x1b[15~";
  for (size_t cut = 0; cut <= input.size(); ++cut) {
    StartupQuestions questions(true);
    questions.nextRound();
    std::string passOn;
    questions.feed(input.substr(0, cut), passOn);
    questions.feed(input.substr(cut), passOn);
    questions.finish(passOn);
    ASSERT_EQ(passOn, keys) << "cut at " << cut;
    EXPECT_FALSE(questions.answers().kittyGraphics);
    EXPECT_TRUE(questions.answers().kittyKeyboard);
    EXPECT_EQ(questions.answers().centColumns, 1);
  }
}

// A string cut short is no key: the kitty graphics answer's start goes on to the key decoder,
// which reads it as an answer with its rest; any other string is dropped.
TEST(StartupQuestions, AnAnswerCutShortAtTheEndIsNoKeyButAnEscapeIs) {
  StartupQuestions questions(true);
  questions.nextRound();
  std::string passOn;
  questions.feed("\x1b_Gi=31;O", passOn);
  questions.finish(passOn);
  TerminalKeyDecoder decoder;
  const std::string late = passOn + "K\x1b\\x";
  decoder.feed(reinterpret_cast<const uint8_t*>(late.data()), late.size());
  KeyEvent key;
  ASSERT_TRUE(decoder.next(key));
  EXPECT_EQ(key.key, PhysicalKey::Character);
  EXPECT_EQ(key.bytes[0], 'x');
  EXPECT_FALSE(decoder.next(key));
  questions.takeLateAnswers(decoder);
  EXPECT_TRUE(questions.answers().kittyGraphics);
  passOn.clear();
  StartupQuestions other(true);
  other.nextRound();
  other.feed("\x1b]11;rgb:0000", passOn);
  other.finish(passOn);
  EXPECT_EQ(passOn, "");
  StartupQuestions typed(true);
  typed.nextRound();
  typed.feed("x\x1b", passOn);
  typed.finish(passOn);
  EXPECT_EQ(passOn, "x\x1b");
}

}  // namespace
