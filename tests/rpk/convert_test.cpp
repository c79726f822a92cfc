// rpk export and import: the round trip to the same bytes, the refusals that leave every file as
// it was, and the CSV for spreadsheets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

#include "charset/sjis.h"
#include "formdef/definition_text.h"
#include "tests/rpk/run_rpk.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class Convert : public ::testing::Test {
 protected:
  TemporaryFolder folder_{"rpk-convert"};

  // Exports file to JSON and imports it as OUT.RPK; returns OUT.RPK's bytes.
  std::string roundTrip(const std::string& file) {
    RpkRun exported = runRpk({"export", file}, folder_.path());
    EXPECT_EQ(exported.status, 0) << exported.err;
    writeFile(folder_.file("form.json"), exported.out);
    RpkRun imported = runRpk({"import", "form.json", "-o", "OUT.RPK"}, folder_.path());
    EXPECT_EQ(imported.status, 0) << imported.err;
    return readFile(folder_.file("OUT.RPK"));
  }
};

// Shift_JIS characters of every kind a form may hold: ASCII, half-width katakana, kanji, the
// full-width space that a typed blank becomes, NEC's row 13, and bytes that are no character.
std::string randomItem(std::mt19937& random, size_t capacity) {
  static const std::vector<std::string> pieces = {
      "A",        "z",        "9",        "-",        "\xB1",     "\xDF",     "\x8E\x81",
      "\x96\xBC", "\x81\x40", "\x87\x40", "\x88\x9F", "\x83\x74", "\xEA\xA4", "\x5C",
      "\x7E",     "\x85\x40", "\x80",     "\xFD",     "\xA0"};
  std::string item;
  size_t length = random() % (capacity + 1);
  while (item.size() < length) {
    const std::string& piece = pieces[random() % pieces.size()];
    if (item.size() + piece.size() > capacity) break;
    item += piece;
  }
  return item == "__null" ? "" : item;
}

FormDefinition randomDefinition(std::mt19937& random) {
  FormDefinition form;
  auto number = [&]() { return static_cast<int16_t>(random() % 3 ? random() % 80 : random()); };
  form.lockFlag = static_cast<int16_t>(random() % 3);
  form.bytesRemaining = number();
  for (int i = 0; i < FIELD_COUNT; ++i) {
    std::string name = randomItem(random, FIELD_NAME_MAX);
    std::memcpy(form.fieldName[i], name.data(), name.size());
    form.fieldSize[i] = number();
    form.fieldColumn[i] = number();
    form.fieldRow[i] = number();
  }
  for (int i = 0; i < MESSAGE_COUNT; ++i) {
    std::string text = randomItem(random, MESSAGE_MAX);
    std::memcpy(form.messageText[i], text.data(), text.size());
    form.messageColumn[i] = number();
    form.messageRow[i] = number();
  }
  return form;
}

TEST_F(Convert, ExportThenImportGivesTheSameBytes) {
  std::string sample = readFile(samplePath("MEIBO.RPK"));
  EXPECT_EQ(roundTrip(samplePath("MEIBO.RPK")), sample);
  // The blank record beside it, as defedit writes it.
  EXPECT_EQ(readFile(folder_.file("OUT.rpb")), readFile(samplePath("MEIBO.rpb")));

  std::mt19937 random(1600);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    // What the editors write.
    std::string text = formatDefinitionText(randomDefinition(random));
    writeFile(folder_.file("GEN.RPK"), text);
    ASSERT_EQ(roundTrip("GEN.RPK"), text);
  }
}

TEST_F(Convert, JsonHoldsEveryMemberAndTheBytesOfBrokenText) {
  RpkRun run = runRpk({"export", samplePath("MEIBO.RPK")});
  ASSERT_EQ(run.status, 0);
  json form = json::parse(run.out);
  EXPECT_EQ(form["bytesRemaining"], 1468);
  EXPECT_EQ(form["fields"].size(), 28u);
  EXPECT_EQ(form["fields"][0]["name"], "氏名");
  EXPECT_EQ(form["fields"][0]["size"], 20);
  EXPECT_EQ(form["messages"][0]["text"], "顧客名簿");
  EXPECT_EQ(form["messages"][0]["row"], 3);
  EXPECT_FALSE(form["fields"][0].contains("nameBytes"));

  // A lead byte without its trail, and NEC's ≒ of row 13 (which converts back to row 2's).
  FormDefinition broken;
  std::memcpy(broken.fieldName[0], "AB\x81", 3);
  std::memcpy(broken.messageText[1], "\x87\x90", 2);
  writeFile(folder_.file("BROKEN.RPK"), formatDefinitionText(broken));
  run = runRpk({"export", "BROKEN.RPK"}, folder_.path());
  form = json::parse(run.out);
  EXPECT_EQ(form["fields"][0]["nameBytes"], "414281");
  EXPECT_EQ(form["messages"][1]["textBytes"], "8790");
  EXPECT_EQ(form["messages"][1]["text"], sjisToUtf8("\x87\x90"));
}

TEST_F(Convert, ImportRefusesWhatTheEditorsCannotHoldAndWritesNothing) {
  RpkRun exported = runRpk({"export", samplePath("MEIBO.RPK")});
  const json good = json::parse(exported.out);
  struct Refusal {
    const char* title;
    void (*change)(json&);
    const char* reason;
  };
  const Refusal refusals[] = {
      {"a name over 16 bytes", [](json& f) { f["fields"][0]["name"] = "氏名氏名氏名氏名氏"; },
       "fields[0].name: 18 bytes in Shift_JIS; the slot holds 16"},
      {"a message over 60 bytes", [](json& f) { f["messages"][0]["text"] = std::string(61, 'x'); },
       "messages[0].text: 61 bytes in Shift_JIS; the slot holds 60"},
      {"a character Shift_JIS lacks", [](json& f) { f["fields"][1]["name"] = "한글"; },
       "fields[1].name: \"한\" is a character that Shift_JIS lacks"},
      {"a blank inside a name", [](json& f) { f["fields"][0]["name"] = "氏 名"; },
       "the editors write a typed blank as the full-width space"},
      {"a tab inside a message", [](json& f) { f["messages"][1]["text"] = "a\tb"; },
       "messages[1].text: white space inside the text"},
      {"a control character", [](json& f) { f["messages"][1]["text"] = "a\x1a"; },
       "messages[1].text: a zero byte or a 1Ah inside the text"},
      {"the word __null", [](json& f) { f["fields"][0]["name"] = "__null"; },
       "\"__null\" stands for an empty slot"},
      {"27 fields", [](json& f) { f["fields"].erase(27); },
       "fields: holds 27 items; a form has 28"},
      {"11 messages", [](json& f) { f["messages"].push_back(f["messages"][0]); },
       "messages: holds 11 items; a form has 10"},
      {"a number beyond 16 bits", [](json& f) { f["fields"][0]["row"] = 40000; },
       "fields[0].row: 40000 is outside the 16-bit range"},
      {"a number that is text", [](json& f) { f["lockFlag"] = "0"; },
       "lockFlag: not a whole number"},
      {"a missing member", [](json& f) { f["messages"][2].erase("column"); },
       "messages[2].column: missing"},
      {"bytes that are no hexadecimal", [](json& f) { f["fields"][0]["nameBytes"] = "4g"; },
       "fields[0].nameBytes: not a string of hexadecimal digits"},
      {"no object", [](json& f) { f = json::array(); }, "the JSON text is not an object"},
  };
  writeFile(folder_.file("KEEP.RPK"), "what was there");
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.title);
    json changed = good;
    refusal.change(changed);
    writeFile(folder_.file("form.json"), changed.dump());
    for (const char* target : {"NEW.RPK", "KEEP.RPK"}) {
      RpkRun run = runRpk({"import", "form.json", "-o", target}, folder_.path());
      EXPECT_EQ(run.status, 1);
      ASSERT_EQ(run.errLines().size(), 1u) << run.err;
      EXPECT_NE(run.err.find(std::string("form.json: ")), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(refusal.reason), std::string::npos) << run.err;
    }
    EXPECT_FALSE(fs::exists(folder_.file("NEW.RPK")));
    EXPECT_FALSE(fs::exists(folder_.file("NEW.rpb")));
    EXPECT_EQ(readFile(folder_.file("KEEP.RPK")), "what was there");
  }
}

// Text that is no JSON names its line; a file far too large for a form is not read at all.
TEST_F(Convert, ImportRefusesWhatIsNoFormsJson) {
  writeFile(folder_.file("form.json"), "{\n\"lockFlag\": 0,\n]");
  RpkRun run = runRpk({"import", "form.json", "-o", "NEW.RPK"}, folder_.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("form.json:3: syntax error"), std::string::npos) << run.err;
  writeFile(folder_.file("form.json"), std::string(3 << 20, ' '));
  run = runRpk({"import", "form.json", "-o", "NEW.RPK"}, folder_.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("more than a form's JSON can be"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(folder_.file("NEW.RPK")));
}

TEST_F(Convert, CsvInTheEncodingsSpreadsheetsRead) {
  RpkRun bom = runRpk({"export", samplePath("MEIBO.RPK"), "--format", "csv"});
  ASSERT_EQ(bom.status, 0);
  EXPECT_EQ(bom.out.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(bom.out.substr(3, 36), "kind,no,text,bytes,size,row,column\r\n");
  EXPECT_NE(bom.out.find("\r\nfield,0,氏名,,20,5,10\r\n"), std::string::npos);
  EXPECT_NE(bom.out.find("\r\nmessage,0,顧客名簿,,,3,36\r\n"), std::string::npos);
  // 1 header, 28 fields, 10 messages.
  EXPECT_EQ(std::count(bom.out.begin(), bom.out.end(), '\n'), 39);

  RpkRun plain = runRpk({"export", samplePath("MEIBO.RPK"), "-f", "csv", "-e", "utf-8"});
  EXPECT_EQ(plain.out, bom.out.substr(3));
  RpkRun cp932 = runRpk({"export", samplePath("MEIBO.RPK"), "-f", "csv", "-e", "cp932"});
  EXPECT_EQ(cp932.out, utf8ToSjis(plain.out));
  EXPECT_NE(cp932.out.find("field,0,\x8E\x81\x96\xBC,,20"), std::string::npos);

  // A comma or a quote inside a message is quoted.
  FormDefinition form;
  std::memcpy(form.messageText[0], "a,\"b\"", 5);
  writeFile(folder_.file("Q.RPK"), formatDefinitionText(form));
  RpkRun quoted = runRpk({"export", "Q.RPK", "-f", "csv", "-e", "utf-8"}, folder_.path());
  EXPECT_NE(quoted.out.find("\r\nmessage,0,\"a,\"\"b\"\"\",,,0,0\r\n"), std::string::npos)
      << quoted.out;
}

// The text as the editors show it, in every encoding a reader can take, and the bytes beside it
// where the text cannot give them back.
TEST_F(Convert, CsvKeepsTheBytesWhereTheTextCannot) {
  FormDefinition form;
  const std::string items[] = {
      "\\1000",            // the yen sign, which CP932 gives back
      "\x85\x40\x85\x41",  // NEC's row 9: half-width letters, which CP932 gives as other bytes
      "AB\x81",            // a lead byte without its trail
      "a\x1b[2Jb",         // an escape, shown as \x1B
  };
  for (size_t i = 0; i < std::size(items); ++i) {
    std::memcpy(form.fieldName[i], items[i].data(), items[i].size());
  }
  writeFile(folder_.file("C.RPK"), formatDefinitionText(form));
  struct Expected {
    const char* encoding;
    std::string rows[4];
  };
  const Expected expected[] = {
      {"utf-8",
       {"field,0,¥1000,,", "field,1,\"!\"\"\",85408541,", "field,2,AB\xEF\xBF\xBD,414281,",
        "field,3,a\\x1B[2Jb,611b5b324a62,"}},
      {"cp932",
       {"field,0,\\1000,,", "field,1,\"!\"\"\",85408541,", "field,2,AB,414281,",
        "field,3,a\\x1B[2Jb,611b5b324a62,"}},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.encoding);
    RpkRun run = runRpk({"export", "C.RPK", "-f", "csv", "-e", e.encoding}, folder_.path());
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string& row : e.rows) {
      EXPECT_NE(run.out.find("\r\n" + row), std::string::npos) << row << "\n" << run.out;
    }
    for (char c : run.out) ASSERT_NE(c, '\x1b');
  }
}

// What the editors show: 5Ch the yen sign and 7Eh the overline, NEC's rows 9 to 13 their own
// characters, in the JSON export and in show, and the bytes kept where the text does not give
// them back.
TEST_F(Convert, TheEditorsCharacters) {
  FormDefinition form;
  std::memcpy(form.fieldName[0], "price\\500~", 10);
  std::memcpy(form.fieldName[1], "\x85\x40\x86\xA2", 4);  // row 9's "!", row 12's "─"
  std::memcpy(form.fieldName[2], "\x87\x40\x87\x82", 4);  // row 13's "①" and "№"
  form.fieldSize[0] = form.fieldSize[1] = form.fieldSize[2] = 5;
  writeFile(folder_.file("YEN.RPK"), formatDefinitionText(form));
  RpkRun exported = runRpk({"export", "YEN.RPK"}, folder_.path());
  json read = json::parse(exported.out);
  EXPECT_EQ(read["fields"][0]["name"], "price¥500‾");
  EXPECT_FALSE(read["fields"][0].contains("nameBytes"));
  EXPECT_EQ(read["fields"][1]["name"], "!─");
  EXPECT_EQ(read["fields"][1]["nameBytes"], "854086a2");
  EXPECT_EQ(read["fields"][2]["name"], "①№");
  EXPECT_FALSE(read["fields"][2].contains("nameBytes"));
  EXPECT_EQ(roundTrip("YEN.RPK"), readFile(folder_.file("YEN.RPK")));

  // The size column stands where it does for every row: ① and № take one column each in a
  // terminal, as they are drawn there.
  RpkRun shown = runRpk({"show", "YEN.RPK"}, folder_.path());
  for (const std::string& row :
       {"  0  price¥500‾" + std::string(11, ' ') + "5", "  1  !─" + std::string(19, ' ') + "5",
        "  2  ①№" + std::string(19, ' ') + "5"}) {
    EXPECT_NE(shown.out.find(row), std::string::npos) << row << "\n" << shown.out;
  }
  RpkRun checked = runRpk({"check", "--format", "gcc", "YEN.RPK"}, folder_.path());
  EXPECT_EQ(checked.out.find("[sjis]"), std::string::npos) << checked.out;
}

// Every command reads standard input for "-" (and /dev/stdin), and writes standard output for
// "-o -": a form goes through export and import on pipes and comes back byte for byte.
TEST_F(Convert, RoundTripThroughPipes) {
  const std::string sample = readFile(samplePath("MEIBO.RPK"));
  RpkRun exported = runRpkOnPipe({"export", "-"}, sample);
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, runRpk({"export", samplePath("MEIBO.RPK")}).out);
  RpkRun imported = runRpkOnPipe({"import", "-", "-o", "-"}, exported.out, folder_.path());
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out, sample);
  // Nothing is written beside: no file named "-", no record file.
  EXPECT_TRUE(fs::is_empty(folder_.path()));
  RpkRun fromStdin =
      runRpkOnPipe({"import", "/dev/stdin", "-o", "NEW.RPK"}, exported.out, folder_.path());
  EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
  EXPECT_EQ(readFile(folder_.file("NEW.RPK")), sample);
  EXPECT_EQ(readFile(folder_.file("NEW.rpb")), readFile(samplePath("MEIBO.rpb")));
  // The same form, under the name of standard input.
  std::string shown = runRpkOnPipe({"show", "-"}, sample).out;
  std::string file = runRpk({"show", samplePath("MEIBO.RPK")}).out;
  EXPECT_EQ(shown.substr(0, shown.find('\n')), "-");
  EXPECT_EQ(shown.substr(shown.find('\n')), file.substr(file.find('\n')));
  RpkRun csv = runRpkOnPipe({"export", "-f", "csv", "/dev/stdin"}, sample);
  EXPECT_EQ(csv.out, runRpk({"export", "-f", "csv", samplePath("MEIBO.RPK")}).out);
}

// A number no double holds, or any other failure of the JSON reader, is a line with the file,
// the line and the reason, and status 1: never an abort.
TEST_F(Convert, ImportNamesTheLineOfEveryJsonFailure) {
  struct Row {
    std::string text;
    std::string err;
  };
  const Row rows[] = {
      {"{\n\"lockFlag\": 1e400\n}", "form.json:2: number overflow parsing '1e400'\n"},
      {"{\n\n\"lockFlag\": -1e999}", "form.json:3: number overflow parsing '-1e999'\n"},
      {"[1,\n2",
       "form.json:2: syntax error while parsing array - unexpected end of input; "
       "expected ']'\n"},
      {"\"\\ud800\"",
       "form.json:1: syntax error while parsing value - invalid string: "
       "surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last "
       "read: '\"\\ud800\"'\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    writeFile(folder_.file("form.json"), row.text);
    RpkRun run = runRpk({"import", "form.json", "-o", "NEW.RPK"}, folder_.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, row.err);
    EXPECT_FALSE(fs::exists(folder_.file("NEW.RPK")));
  }
}

// Every export of the test forms is valid against the JSON Schema shipped for it (checked by
// Python's jsonschema, where it is installed).
TEST_F(Convert, ExportsFollowTheSchema) {
  if (std::system("python3 -c 'import jsonschema' 2>/dev/null") != 0) {
    GTEST_SKIP() << "python3-jsonschema is not installed";
  }
  std::vector<std::string> forms = {samplePath("MEIBO.RPK")};
  std::mt19937 random(26);
  for (int i = 0; i < 40; ++i) {
    std::string name = folder_.file("GEN" + std::to_string(i) + ".RPK");
    writeFile(name, formatDefinitionText(randomDefinition(random)));
    forms.push_back(name);
  }
  std::string list;
  for (size_t i = 0; i < forms.size(); ++i) {
    RpkRun exported = runRpk({"export", forms[i]});
    ASSERT_EQ(exported.status, 0) << exported.err;
    std::string json = folder_.file(std::to_string(i) + ".json");
    writeFile(json, exported.out);
    list += " '" + json + "'";
  }
  const std::string script =
      "import json, sys, jsonschema\n"
      "schema = json.load(open(sys.argv[1]))\n"
      "jsonschema.Draft202012Validator.check_schema(schema)\n"
      "for name in sys.argv[2:]:\n"
      "    jsonschema.validate(json.load(open(name)), schema)\n";
  writeFile(folder_.file("validate.py"), script);
  std::string command = "python3 '" + folder_.file("validate.py") + "' '" RPK_SCHEMA "'" + list;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
