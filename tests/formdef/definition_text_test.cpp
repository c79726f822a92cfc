// The definition file's text on its own: the writer's bytes, and what the reader makes of every
// kind of text, well-formed or not.
#include "formdef/definition_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "charset/sjis.h"
#include "tests/formdef/formdef_fixture.h"

namespace {

// Reads text into definition as the file reader would read a file holding it.
bool readText(const std::string& text, FormDefinition& definition) {
  std::FILE* file = tmpfile();
  EXPECT_NE(file, nullptr);
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  bool read = readDefinitionText(file, definition);
  std::fclose(file);
  return read;
}

bool sameDefinition(const FormDefinition& a, const FormDefinition& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void setString(char* slot, size_t size, const std::string& value) {
  std::memset(slot, 0, size);
  std::memcpy(slot, value.data(), std::min(value.size(), size - 1));
}

// A definition with every member set and every slot used, from a fixed seed: names and
// messages of single-byte and double-byte characters up to the full slot, numbers over the
// whole 16-bit range.
FormDefinition randomDefinition(unsigned seed) {
  std::mt19937 random(seed);
  auto number = [&] { return static_cast<int16_t>(random() & 0xFFFF); };
  auto text = [&](size_t capacity) {
    std::string bytes;
    size_t length = random() % (capacity + 1);
    while (bytes.size() < length) {
      if (random() % 2 && bytes.size() + 2 <= length) {
        bytes += static_cast<char>(0x81 + random() % 31);  // a lead byte 81h-9Fh
        bytes += static_cast<char>(0x40 + random() % 63);  // a trail byte 40h-7Eh
      } else {
        bytes += static_cast<char>(0x21 + random() % 94);  // a visible ASCII character
      }
    }
    return bytes;
  };
  FormDefinition definition;
  definition.lockFlag = number();
  definition.bytesRemaining = number();
  for (int i = 0; i < FIELD_COUNT; ++i) {
    setString(definition.fieldName[i], sizeof definition.fieldName[i], text(FIELD_NAME_MAX));
    definition.fieldSize[i] = number();
    definition.fieldColumn[i] = number();
    definition.fieldRow[i] = number();
  }
  for (int i = 0; i < MESSAGE_COUNT; ++i) {
    setString(definition.messageText[i], sizeof definition.messageText[i], text(MESSAGE_MAX));
    definition.messageColumn[i] = number();
    definition.messageRow[i] = number();
  }
  return definition;
}

// The values of a definition's text in file order, one string each.
std::vector<std::string> items(const std::string& text) {
  std::vector<std::string> values;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(" \r\n", start);
    values.push_back(text.substr(start, end - start));
    start = end + 3;
  }
  return values;
}

std::string repeat(const std::string& part, int times) {
  std::string whole;
  for (int i = 0; i < times; ++i) whole += part;
  return whole;
}

}  // namespace

TEST(DefinitionText, NewDefinitionIsTheSpeltOutText) {
  std::string text = formatDefinitionText(FormDefinition{});
  EXPECT_EQ(text.size(), 769u);
  EXPECT_EQ(text, newDefinitionText());
}

TEST(DefinitionText, LinesStandInFileOrder) {
  FormDefinition definition;
  definition.lockFlag = 2;
  definition.bytesRemaining = -7;
  setString(definition.fieldName[0], 17, "NAME");
  definition.fieldSize[0] = 12;
  setString(definition.fieldName[27], 17, "LAST");
  definition.fieldSize[27] = 30;
  setString(definition.messageText[9], 61, "MSG9");
  definition.fieldColumn[0] = 4;
  definition.fieldRow[27] = 25;
  definition.messageColumn[0] = 80;
  definition.messageRow[9] = -1;

  std::vector<std::string> lines = items(formatDefinitionText(definition));
  ASSERT_EQ(lines.size(), 144u);
  // Lines counted from 1 as a person counts them in the file.
  auto line = [&](int number) { return lines[number - 1]; };
  EXPECT_EQ(line(1), "2");
  EXPECT_EQ(line(2), "-7");
  EXPECT_EQ(line(3), "NAME");
  EXPECT_EQ(line(4), "12");
  EXPECT_EQ(line(5), "__null");
  EXPECT_EQ(line(57), "LAST");
  EXPECT_EQ(line(58), "30");
  EXPECT_EQ(line(59), "__null");
  EXPECT_EQ(line(68), "MSG9");
  EXPECT_EQ(line(69), "4");
  EXPECT_EQ(line(124), "25");
  EXPECT_EQ(line(125), "80");
  EXPECT_EQ(line(144), "-1");
}

TEST(DefinitionText, WhatTheWriterWritesReadsBackUnchanged) {
  for (unsigned seed = 1; seed <= 200; ++seed) {
    FormDefinition written = randomDefinition(seed);
    FormDefinition read;
    ASSERT_TRUE(readText(formatDefinitionText(written), read));
    ASSERT_TRUE(sameDefinition(read, written)) << "seed " << seed;
  }
}

TEST(DefinitionText, DoubleByteNamesReadBackByteForByte) {
  FormDefinition written;
  std::string name = utf8ToSjis("顧客名ソ表");  // ソ and 表 carry 5Ch as their trail byte
  std::string message = utf8ToSjis("全角の説明文：ｶﾀｶﾅも");
  setString(written.fieldName[3], 17, name);
  setString(written.messageText[0], 61, message);
  FormDefinition read;
  ASSERT_TRUE(readText(formatDefinitionText(written), read));
  EXPECT_EQ(std::string(read.fieldName[3]), name);
  EXPECT_EQ(std::string(read.messageText[0]), message);
}

TEST(DefinitionText, OtherSpacingReadsAsTheWritersText) {
  FormDefinition written = randomDefinition(7);
  std::string text = formatDefinitionText(written);
  std::string lineFeedsOnly, oneLine, tabsAndBlankLines;
  for (const std::string& value : items(text)) {
    lineFeedsOnly += value + "\n";
    oneLine += value + " ";
    tabsAndBlankLines += "\t" + value + "\r\n\f\v\n";
  }
  for (const std::string& variant : {lineFeedsOnly, oneLine, tabsAndBlankLines}) {
    FormDefinition read;
    ASSERT_TRUE(readText(variant, read));
    EXPECT_TRUE(sameDefinition(read, written)) << variant.substr(0, 40);
  }
}

// Texts that are not what the writer makes. Each case starts from a definition whose every
// member holds a mark, so that what the reader left alone shows.
struct ReadCase {
  const char* name;
  std::string text;
  std::function<void(const FormDefinition&)> check;
};

FormDefinition markedDefinition() {
  FormDefinition definition;
  definition.lockFlag = 111;
  definition.bytesRemaining = 222;
  for (int i = 0; i < FIELD_COUNT; ++i) {
    setString(definition.fieldName[i], 17, "old" + std::to_string(i));
    definition.fieldSize[i] = static_cast<int16_t>(300 + i);
    definition.fieldColumn[i] = 33;
    definition.fieldRow[i] = 44;
  }
  for (int i = 0; i < MESSAGE_COUNT; ++i) {
    setString(definition.messageText[i], 61, "oldmsg" + std::to_string(i));
    definition.messageColumn[i] = 55;
    definition.messageRow[i] = 66;
  }
  return definition;
}

// Reads each case's text over a marked definition and runs its check.
void expectReads(const std::vector<ReadCase>& cases) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    FormDefinition definition = markedDefinition();
    ASSERT_TRUE(readText(c.text, definition));
    c.check(definition);
    // Every slot holds its terminator, whatever came in.
    for (const auto& name : definition.fieldName) EXPECT_EQ(name[FIELD_NAME_MAX], 0);
    for (const auto& message : definition.messageText) EXPECT_EQ(message[MESSAGE_MAX], 0);
  }
}

TEST(DefinitionText, ReaderTakesOddItemsAndEndsSafely) {
  expectReads({
      {"null word empties the slot, only spelt exactly", "0 0 __null 1 __NULL 2 __nullx 3",
       [](const FormDefinition& d) {
         EXPECT_STREQ(d.fieldName[0], "");
         EXPECT_STREQ(d.fieldName[1], "__NULL");
         EXPECT_STREQ(d.fieldName[2], "__nullx");
       }},
      {"a truncated file keeps what it does not reach, strings as numbers", "1 2 NAME 4 NEXT",
       [](const FormDefinition& d) {
         EXPECT_EQ(d.lockFlag, 1);
         EXPECT_EQ(d.bytesRemaining, 2);
         EXPECT_STREQ(d.fieldName[0], "NAME");
         EXPECT_EQ(d.fieldSize[0], 4);
         EXPECT_STREQ(d.fieldName[1], "NEXT");
         EXPECT_EQ(d.fieldSize[1], 301);
         EXPECT_STREQ(d.fieldName[2], "old2");
         EXPECT_STREQ(d.messageText[9], "oldmsg9");
         EXPECT_EQ(d.messageRow[9], 66);
       }},
      {"an empty file keeps everything", "",
       [](const FormDefinition& d) {
         EXPECT_EQ(d.lockFlag, 111);
         EXPECT_STREQ(d.fieldName[0], "old0");
       }},
      {"Ctrl-Z ends the text",
       "1 \r\n\x1A"
       "2 \r\nNAME",
       [](const FormDefinition& d) {
         EXPECT_EQ(d.lockFlag, 1);
         EXPECT_EQ(d.bytesRemaining, 222);
         EXPECT_STREQ(d.fieldName[0], "old0");
       }},
      {"Ctrl-Z inside an item ends it there",
       "1 2 AB\x1A"
       "CD 5",
       [](const FormDefinition& d) {
         EXPECT_STREQ(d.fieldName[0], "AB");
         EXPECT_EQ(d.fieldSize[0], 300);
       }},
  });
}

TEST(DefinitionText, ReaderTakesOddNumbersSafely) {
  expectReads({
      {"numbers wrap modulo 65536", "65535 32768 a -32769 b 70000 c 99999999999999999999 d +7",
       [](const FormDefinition& d) {
         EXPECT_EQ(d.lockFlag, -1);
         EXPECT_EQ(d.bytesRemaining, -32768);
         EXPECT_EQ(d.fieldSize[0], 32767);
         EXPECT_EQ(d.fieldSize[1], 4464);
         // 10^20 is a multiple of 65536, so one less leaves 65535.
         EXPECT_EQ(d.fieldSize[2], static_cast<int16_t>(0xFFFF));
         EXPECT_EQ(d.fieldSize[3], 7);
       }},
      {"a word where a number stands stays for the next value", "x1 5 6",
       [](const FormDefinition& d) {
         EXPECT_EQ(d.lockFlag, 111);
         EXPECT_EQ(d.bytesRemaining, 222);
         EXPECT_STREQ(d.fieldName[0], "x1");
         EXPECT_EQ(d.fieldSize[0], 5);
         EXPECT_STREQ(d.fieldName[1], "6");
         EXPECT_EQ(d.fieldSize[1], 301);
       }},
      {"a sign without digits is not a number", "- +x 9",
       [](const FormDefinition& d) {
         EXPECT_EQ(d.lockFlag, 111);
         EXPECT_EQ(d.bytesRemaining, 222);
         EXPECT_STREQ(d.fieldName[0], "-");
         EXPECT_EQ(d.fieldSize[0], 300);
         EXPECT_STREQ(d.fieldName[1], "+x");
         EXPECT_EQ(d.fieldSize[1], 9);
       }},
      {"digits end the number and the rest of the item comes next", "12abc 3",
       [](const FormDefinition& d) {
         EXPECT_EQ(d.lockFlag, 12);
         EXPECT_EQ(d.bytesRemaining, 222);
         EXPECT_STREQ(d.fieldName[0], "abc");
         EXPECT_EQ(d.fieldSize[0], 3);
       }},
  });
}

TEST(DefinitionText, ReaderCutsStringsToTheirSlotsSafely) {
  const std::string sjisA = utf8ToSjis("あ");  // 82h A0h
  expectReads({
      {"an overlong name is cut to the slot and the next value still reads",
       "0 0 ABCDEFGHIJKLMNOPQRSTUVWXYZ 12",
       [](const FormDefinition& d) {
         EXPECT_STREQ(d.fieldName[0], "ABCDEFGHIJKLMNOP");
         EXPECT_EQ(d.fieldSize[0], 12);
       }},
      {"a cut on a character boundary keeps the whole slot", "0 0 AA" + repeat(sjisA, 8) + " 5",
       [&](const FormDefinition& d) {
         EXPECT_EQ(std::string(d.fieldName[0]), "AA" + repeat(sjisA, 7));
         EXPECT_EQ(d.fieldSize[0], 5);
       }},
      {"a cut never leaves a lead byte without its trail byte", "0 0 A" + repeat(sjisA, 8) + " 5",
       [&](const FormDefinition& d) {
         // The 16th byte is the lead byte of the eighth character; it goes with its trail.
         EXPECT_EQ(std::string(d.fieldName[0]), "A" + repeat(sjisA, 7));
         EXPECT_EQ(d.fieldSize[0], 5);
       }},
      // Only a cut judges characters: an item that fits is the file's bytes, whatever they are.
      {"an item that fits keeps its last lead byte", "0 0 AB\x82 5 C\x82",
       [](const FormDefinition& d) {
         EXPECT_STREQ(d.fieldName[0], "AB\x82");
         EXPECT_EQ(d.fieldSize[0], 5);
         EXPECT_STREQ(d.fieldName[1], "C\x82");
       }},
      {"an item that fills the slot exactly keeps its last lead byte",
       "0 0 " + std::string(15, 'A') + "\x82 5",
       [](const FormDefinition& d) {
         EXPECT_EQ(std::string(d.fieldName[0]), std::string(15, 'A') + "\x82");
         EXPECT_EQ(d.fieldSize[0], 5);
       }},
      {"a zero byte ends the string it stands in", std::string("0 0 AB\x82\0CD 5", 12),
       [](const FormDefinition& d) {
         EXPECT_STREQ(d.fieldName[0], "AB\x82");
         EXPECT_EQ(d.fieldSize[0], 5);
       }},
      {"an overlong message is cut to 60 bytes", definitionText({{59, std::string(75, 'M')}}),
       [](const FormDefinition& d) {
         EXPECT_EQ(std::string(d.messageText[0]), std::string(60, 'M'));
         EXPECT_STREQ(d.messageText[1], "");
         EXPECT_EQ(d.fieldColumn[0], 0);
       }},
  });
}

TEST(DefinitionText, ItemsReadTheSameAcrossTheEndOfABlock) {
  // Blanks ahead of the text move the end of the reader's first block over every byte of the
  // first values: a sign and its digits, a double-byte name, the null word, a Ctrl-Z.
  FormDefinition written;
  written.lockFlag = -7;
  written.bytesRemaining = -1600;
  setString(written.fieldName[0], 17, utf8ToSjis("顧客名"));
  written.fieldSize[0] = 12;
  setString(written.fieldName[1], 17, std::string(16, 'L'));
  std::string text = formatDefinitionText(written) + "\x1A" + "99";
  // The second name grows past its slot in the file, and is cut back on reading.
  text.replace(text.find(std::string(16, 'L')), 16, std::string(40, 'L'));
  for (size_t shift = 0; shift <= 80; ++shift) {
    std::string padding(DEFINITION_READ_BLOCK_SIZE - 80 + shift, ' ');
    FormDefinition read;
    ASSERT_TRUE(readText(padding + text, read));
    ASSERT_TRUE(sameDefinition(read, written)) << "shift " << shift;
  }
  // The Ctrl-Z as the first byte of a block.
  FormDefinition read = markedDefinition();
  ASSERT_TRUE(readText(std::string(DEFINITION_READ_BLOCK_SIZE, ' ') + "\x1A" + "5", read));
  EXPECT_EQ(read.lockFlag, 111);
}

TEST(DefinitionText, LongNumbersKeepTheirLow16BitsAcrossTheEndOfABlock) {
  // A number's digits are taken a block at a time, and only its last 16 digits decide its low
  // 16 bits: runs around 16 digits, with the block's end anywhere in them, read as digit by
  // digit arithmetic modulo 65536 gives.
  for (size_t length : {1, 5, 15, 16, 17, 31, 33, 100}) {
    std::string digits;
    uint16_t expected = 0;
    for (size_t i = 0; i < length; ++i) {
      char digit = static_cast<char>('1' + (i * 7) % 9);
      digits += digit;
      expected = static_cast<uint16_t>(expected * 10 + (digit - '0'));
    }
    for (size_t before = 0; before <= length + 1; ++before) {
      std::string padding(DEFINITION_READ_BLOCK_SIZE - before, ' ');
      FormDefinition read = markedDefinition();
      ASSERT_TRUE(readText(padding + "-" + digits + " 3", read));
      ASSERT_EQ(read.lockFlag, static_cast<int16_t>(-expected)) << length << " digits, " << before;
      ASSERT_EQ(read.bytesRemaining, 3) << length << " digits, " << before;
    }
  }
}

TEST(DefinitionText, ReadFailureIsReported) {
  // A folder opens for reading, but every read of it fails.
  std::FILE* folder = std::fopen("/", "rb");
  ASSERT_NE(folder, nullptr);
  FormDefinition definition = markedDefinition();
  EXPECT_FALSE(readDefinitionText(folder, definition));
  std::fclose(folder);
  EXPECT_EQ(definition.lockFlag, 111);
}
