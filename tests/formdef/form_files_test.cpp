// The definition file and the record data file in a real folder: what the operations write,
// under which names, and what is left when a file cannot be read or written.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>

#include "console/graphics.h"
#include "console/textplane.h"
#include "formdef/definition_text.h"
#include "formdef/form_definition.h"
#include "machine/program_end.h"
#include "screen/text_screen.h"
#include "tests/formdef/formdef_fixture.h"
#include "tests/support/screen_text.h"

namespace {

void setName(const char* name) {
  std::memset(definitionFileName(), 0, DEFINITION_FILE_NAME_SIZE);
  std::strcpy(definitionFileName(), name);
}

// What the file error stop says after the screen: the file and the system's reason.
std::vector<std::string> said(const std::string& file, int error) {
  return {file + ": " + std::strerror(error)};
}

// Whether what was said after the screen is one line that starts as said(file, error) does and
// goes on with what became of the work (a save that failed).
bool saidAtASave(const std::vector<std::string>& lines, const std::string& file, int error) {
  const std::string start = said(file, error)[0];
  return lines.size() == 1 && lines[0].rfind(start, 0) == 0 && lines[0].size() > start.size();
}

std::vector<std::string> names(std::initializer_list<const char*> list) {
  return std::vector<std::string>(list.begin(), list.end());
}

void expectFileErrorScreen(const DisplayState& display) {
  EXPECT_EQ(rowText(display, 1), "FILE ERROR");
  EXPECT_EQ(rowText(display, 2), "HIT ANY KEY");
  for (int row = 3; row <= TEXT_ROWS; ++row) EXPECT_EQ(rowText(display, row), "") << row;
  EXPECT_EQ(attributeAt(display, 1, 1), textAttributeOf(TCOLOR_WHITE));
  EXPECT_TRUE(display.screen.cursorVisible);
  for (uint8_t pixel : display.graphics.pixels()) ASSERT_EQ(pixel, 0);
}

}  // namespace

class FormFiles : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    flowWentOn = false;
  }
};

TEST_F(FormFiles, NewDefinitionAndItsEmptyDataFile) {
  setName("ABC.RPK");
  EXPECT_EQ(run(defeditSaveFlow), 0);
  EXPECT_TRUE(flowWentOn);
  EXPECT_EQ(readFile("ABC.RPK"), newDefinitionText());
  EXPECT_EQ(readFile("ABC.rpb"), "");
  EXPECT_EQ(folderNames(), names({"ABC.RPK", "ABC.rpb"}));
}

TEST_F(FormFiles, DataFileHoldsOneBlankRecordOfTheRecordLength) {
  setName("ABC.RPK");
  FormDefinition& definition = formDefinition();
  definition.fieldSize[0] = 12;
  definition.fieldSize[5] = 30;
  definition.bytesRemaining = 1558;
  EXPECT_EQ(run(defeditSaveFlow), 0);
  EXPECT_EQ(readFile("ABC.rpb"), std::string(42, '\0'));
  EXPECT_EQ(readFile("ABC.RPK"), definitionText({{2, "1558"}, {4, "12"}, {14, "30"}}));
}

TEST_F(FormFiles, RecordLengthIsHeldWithinTheBudget) {
  // bytesRemaining as loaded, and the data file's length that it gives.
  const std::pair<int16_t, size_t> cases[] = {
      {1600, 0}, {0, 1600}, {1, 1599}, {-5, 1600}, {-32768, 1600}, {1601, 0}, {32767, 0},
  };
  setName("ABC.RPK");
  for (const auto& [remaining, length] : cases) {
    SCOPED_TRACE(remaining);
    formDefinition().bytesRemaining = remaining;
    ASSERT_EQ(run(defeditSaveFlow), 0);
    EXPECT_EQ(readFile("ABC.rpb"), std::string(length, '\0'));
    // The definition file keeps the number as it was.
    EXPECT_EQ(readFile("ABC.RPK"), definitionText({{2, std::to_string(remaining)}}));
  }
}

TEST_F(FormFiles, LoadedFilesAreWrittenBackUnchanged) {
  // What neither program changes passes through a load and a save byte for byte.
  const std::string files[] = {
      definitionText({{1, "1"}}),
      definitionText({{1, "2"}}),
      definitionText({{1, "-3"}, {2, "1000"}, {4, "7"}}),
      definitionText({{3, "NAME"}, {4, "12"}, {69, "4"}, {97, "4"}, {125, "80"}, {135, "25"}}),
      // Names and messages that fill their slots, and a name whose last byte is a lead byte.
      definitionText({{3, "AB\x82"}, {5, std::string(16, 'N')}, {59, std::string(60, 'M')}}),
  };
  setName("ABC.RPK");
  for (const std::string& text : files) {
    writeFile("ABC.RPK", text);
    ASSERT_EQ(run(loadAndSaveFlow), 0);
    EXPECT_EQ(readFile("ABC.RPK"), text);
  }
}

TEST_F(FormFiles, LoadReadsEveryMember) {
  writeFile("ABC.RPK", definitionText({{1, "2"},
                                       {2, "1588"},
                                       {3, "CODE"},
                                       {4, "12"},
                                       {59, "HELLO"},
                                       {69, "5"},
                                       {97, "6"},
                                       {125, "7"},
                                       {144, "8"}}));
  setName("ABC.RPK");
  ASSERT_EQ(run(loadFlow), 0);
  const FormDefinition& definition = formDefinition();
  EXPECT_EQ(definition.lockFlag, 2);
  EXPECT_EQ(definition.bytesRemaining, 1588);
  EXPECT_STREQ(definition.fieldName[0], "CODE");
  EXPECT_EQ(definition.fieldSize[0], 12);
  EXPECT_STREQ(definition.messageText[0], "HELLO");
  EXPECT_EQ(definition.fieldColumn[0], 5);
  EXPECT_EQ(definition.fieldRow[0], 6);
  EXPECT_EQ(definition.messageColumn[0], 7);
  EXPECT_EQ(definition.messageRow[9], 8);
}

TEST_F(FormFiles, MissingFileStopsWithTheFileErrorScreen) {
  // Whatever the screen showed before, the stop clears it and waits for exactly one key.
  static auto flow = [] {
    fillBox(0, 0, 639, 399, GCOLOR_WHITE);
    putTextAt(5, 10, 0, "SOMETHING");
    setTextColor(TCOLOR_RED);
    setCursorVisible(0);
    setTextPosition(20, 40);
    loadFlow();
  };
  setName("ABC.RPK");
  EXPECT_EQ(run(flow, 2), EXIT_STATUS_FAILED);
  EXPECT_FALSE(flowWentOn);
  EXPECT_EQ(frontend().pending(), 1u);
  expectFileErrorScreen(machine().display);
  EXPECT_EQ(machine().afterScreen, said("ABC.RPK", ENOENT));
}

// Input that ends before the key (a closed terminal) still ends the program as the failure it is.
TEST_F(FormFiles, FileErrorStopWithoutAKeyStillFails) {
  setName("ABC.RPK");
  EXPECT_EQ(run(loadFlow, 0), EXIT_STATUS_FAILED);
  EXPECT_FALSE(flowWentOn);
  expectFileErrorScreen(machine().display);
  EXPECT_EQ(machine().afterScreen, said("ABC.RPK", ENOENT));
}

TEST_F(FormFiles, FolderOfTheNameIsNoDefinition) {
  ASSERT_TRUE(std::filesystem::create_directory("ABC.RPK"));
  setName("ABC.RPK");
  // The lookup finds no file, and stops there: a save could not write one.
  EXPECT_EQ(run(findAndLoadFlow), EXIT_STATUS_FAILED);
  EXPECT_FALSE(flowWentOn);
  expectFileErrorScreen(machine().display);
  EXPECT_EQ(machine().afterScreen, said("ABC.RPK", EISDIR));
  flowWentOn = false;
  EXPECT_EQ(run(loadFlow), EXIT_STATUS_FAILED);
  EXPECT_FALSE(flowWentOn);
  expectFileErrorScreen(machine().display);
  EXPECT_EQ(machine().afterScreen, said("ABC.RPK", EISDIR));
  // A save cannot put a file where the folder stands, and leaves the folder alone.
  flowWentOn = false;
  EXPECT_EQ(run(saveFlow), EXIT_STATUS_FAILED);
  EXPECT_FALSE(flowWentOn);
  EXPECT_TRUE(saidAtASave(machine().afterScreen, "ABC.RPK", EISDIR)) << machine().afterScreen[0];
  EXPECT_TRUE(std::filesystem::is_directory("ABC.RPK"));
  EXPECT_EQ(folderNames(), names({"ABC.RPK"}));
}

TEST_F(FormFiles, FoundFileKeepsItsNameOnDisk) {
  // The definition editor looks the typed name up with ".rpk", then saves under the name in
  // upper case; the layout editor asks for the listed base name with ".RPK".
  writeFile("abc.rpk", definitionText({{3, "OLD"}}));
  writeFile("aBc.rPB", "x");
  setName("abc.rpk");
  ASSERT_TRUE(findDefinitionFile());
  EXPECT_STREQ(formState().definitionFileNameOnDisk, "abc.rpk");
  ASSERT_EQ(run(loadFlow), 0);
  EXPECT_STREQ(formDefinition().fieldName[0], "OLD");
  setName("ABC.RPK");
  std::strcpy(formDefinition().fieldName[0], "NEW");
  formDefinition().fieldSize[0] = 2;
  formDefinition().bytesRemaining = 1598;
  ASSERT_EQ(run(defeditSaveFlow), 0);
  EXPECT_EQ(folderNames(), names({"aBc.rPB", "abc.rpk"}));
  EXPECT_EQ(readFile("abc.rpk"), definitionText({{2, "1598"}, {3, "NEW"}, {4, "2"}}));
  EXPECT_EQ(readFile("aBc.rPB"), std::string(2, '\0'));
}

TEST_F(FormFiles, FileIsFoundWithoutAnEarlierLookup) {
  writeFile("Abc.Rpk", definitionText({{1, "1"}}));
  setName("ABC.RPK");
  ASSERT_EQ(run(loadAndSaveFlow), 0);
  EXPECT_EQ(formDefinition().lockFlag, 1);
  EXPECT_EQ(folderNames(), names({"Abc.Rpk"}));
}

TEST_F(FormFiles, TheFileThatWasLoadedIsTheOneSaved) {
  // Two files that differ only in case: the typed spelling picks one, and the save goes back to
  // it even though the name is turned into upper case in between.
  writeFile("abc.rpk", definitionText({{3, "LOWER"}}));
  writeFile("ABC.RPK", definitionText({{3, "UPPER"}}));
  setName("abc.rpk");
  ASSERT_TRUE(findDefinitionFile());
  ASSERT_EQ(run(loadFlow), 0);
  EXPECT_STREQ(formDefinition().fieldName[0], "LOWER");
  setName("ABC.RPK");
  std::strcpy(formDefinition().fieldName[0], "SAVED");
  ASSERT_EQ(run(saveFlow), 0);
  EXPECT_EQ(readFile("abc.rpk"), definitionText({{3, "SAVED"}}));
  EXPECT_EQ(readFile("ABC.RPK"), definitionText({{3, "UPPER"}}));
}

TEST_F(FormFiles, NewFilesTakeUpperCaseBaseNames) {
  writeFile(".abc.rpk", "hidden");
  setName("abc.rpk");
  EXPECT_FALSE(findDefinitionFile());
  ASSERT_EQ(run(defeditSaveFlow), 0);
  EXPECT_EQ(folderNames(), names({".abc.rpk", "ABC.RPK", "ABC.rpb"}));
}

TEST_F(FormFiles, SaveKeepsTheModeOfAnExistingFile) {
  writeFile("ABC.RPK", newDefinitionText());
  writeFile("ABC.rpb", "");
  ASSERT_EQ(chmod("ABC.RPK", 0640), 0);
  ASSERT_EQ(chmod("ABC.rpb", 0604), 0);
  setName("ABC.RPK");
  ASSERT_EQ(run(defeditSaveFlow), 0);
  struct stat status;
  ASSERT_EQ(stat("ABC.RPK", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  ASSERT_EQ(stat("ABC.rpb", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0604u);
}

TEST_F(FormFiles, NewFileTakesTheModeThatTheUmaskGives) {
  for (mode_t mask : {022, 077, 002}) {
    std::filesystem::remove("ABC.RPK");
    mode_t previous = umask(mask);
    setName("ABC.RPK");
    int status = run(saveFlow);
    umask(previous);
    ASSERT_EQ(status, 0);
    struct stat file;
    ASSERT_EQ(stat("ABC.RPK", &file), 0);
    EXPECT_EQ(file.st_mode & 07777, 0666u & ~mask) << std::oct << mask;
  }
}

TEST_F(FormFiles, SaveThroughALinkReplacesTheTarget) {
  ASSERT_TRUE(std::filesystem::create_directory("store"));
  writeFile("store/abc.rpk", newDefinitionText());
  std::filesystem::create_symlink("store/abc.rpk", "ABC.RPK");
  setName("ABC.RPK");
  formDefinition().lockFlag = 2;
  ASSERT_EQ(run(saveFlow), 0);
  EXPECT_TRUE(std::filesystem::is_symlink("ABC.RPK"));
  EXPECT_EQ(readFile("store/abc.rpk"), definitionText({{1, "2"}}));
  EXPECT_EQ(folderNames(), names({"ABC.RPK", "store"}));
  EXPECT_EQ(std::filesystem::directory_iterator("store")->path().filename(), "abc.rpk");
}

// Saves that fail on the way. Each runs in a child process whose files may grow to at most a
// given size (this works for root too), so that writing stops with EFBIG like a full disk.
struct FailingSave {
  const char* name;
  rlim_t sizeLimit;
  int16_t bytesRemaining;
  bool stops;
  bool definitionReplaced;
  const char* failedFile;  // the file named on standard error when the save stops
};

void PrintTo(const FailingSave& c, std::ostream* out) {
  *out << c.name;
}

class FailingSaves : public FormFiles, public ::testing::WithParamInterface<FailingSave> {};

// What the child saw: 0 the file error stop, with its status and failedFile named as too large; 1
// the flow ran to its end; 2 anything else.
int saveInChild(rlim_t sizeLimit, const char* failedFile) {
  pid_t child = fork();
  if (child == 0) {
    rlimit limit{sizeLimit, sizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    Machine machine;
    ScriptedFrontend frontend;
    frontend.type("x");
    int status = runOnFrontend(frontend, machine, defeditSaveFlow);
    bool stopped = rowText(machine.display, 1) == "FILE ERROR" &&
                   rowText(machine.display, 2) == "HIT ANY KEY" && frontend.pending() == 0;
    if (flowWentOn)
      _exit(!stopped && status == EXIT_STATUS_DONE && machine.afterScreen.empty() ? 1 : 2);
    _exit(stopped && status == EXIT_STATUS_FAILED &&
                  saidAtASave(machine.afterScreen, failedFile, EFBIG)
              ? 0
              : 2);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_P(FailingSaves, OldFilesStayAndNoTemporaryFileIsLeft) {
  const FailingSave& c = GetParam();
  const std::string oldDefinition = definitionText({{3, "OLD"}});
  const std::string oldData = "old data";
  writeFile("ABC.RPK", oldDefinition);
  writeFile("ABC.rpb", oldData);
  setName("ABC.RPK");
  formDefinition().bytesRemaining = c.bytesRemaining;
  std::strcpy(formDefinition().fieldName[0], "NEW");

  std::string newDefinition = definitionText({{2, std::to_string(c.bytesRemaining)}, {3, "NEW"}});
  // The case's limit must fall where its name says.
  ASSERT_EQ(newDefinition.size() <= c.sizeLimit, c.definitionReplaced);

  EXPECT_EQ(saveInChild(c.sizeLimit, c.failedFile), c.stops ? 0 : 1);
  EXPECT_EQ(folderNames(), names({"ABC.RPK", "ABC.rpb"}));
  EXPECT_EQ(readFile("ABC.RPK"), c.definitionReplaced ? newDefinition : oldDefinition);
  // The data file is replaced only when everything succeeded.
  size_t length = static_cast<size_t>(RECORD_BUDGET - c.bytesRemaining);
  EXPECT_EQ(readFile("ABC.rpb"), c.stops ? oldData : std::string(length, '\0'));
}

INSTANTIATE_TEST_SUITE_P(FormFiles, FailingSaves,
                         ::testing::Values(
                             // The definition takes 766 bytes (763 with bytesRemaining 0); the data
                             // file takes 1600 - bytesRemaining.
                             FailingSave{"DefinitionTooLarge", 100, 1600, true, false, "ABC.RPK"},
                             FailingSave{"DefinitionOneByteShort", 765, 1600, true, false,
                                         "ABC.RPK"},
                             FailingSave{"DataFileTooLarge", 1000, 0, true, true, "ABC.rpb"},
                             FailingSave{"BothFit", 1600, 0, false, true, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormFiles, DataFileWhereAFolderStandsStopsAfterTheDefinition) {
  ASSERT_TRUE(std::filesystem::create_directory("ABC.rpb"));
  setName("ABC.RPK");
  EXPECT_EQ(run(defeditSaveFlow), EXIT_STATUS_FAILED);
  EXPECT_FALSE(flowWentOn);
  expectFileErrorScreen(machine().display);
  EXPECT_TRUE(saidAtASave(machine().afterScreen, "ABC.rpb", EISDIR)) << machine().afterScreen[0];
  EXPECT_EQ(readFile("ABC.RPK"), newDefinitionText());
  EXPECT_TRUE(std::filesystem::is_directory("ABC.rpb"));
  EXPECT_EQ(folderNames(), names({"ABC.RPK", "ABC.rpb"}));
}

// The machine and the form exist only as a run installs them: a call outside every scope stops
// the program with a word, rather than working on a second, silent machine or form.
TEST(Scopes, MachineAndFormOutsideEveryScopeStopTheProgramLoudly) {
  EXPECT_DEATH(machine(), "no machine installed");
  EXPECT_DEATH(formState(), "no form state installed");
  auto installed = std::make_unique<Machine>();
  FormState form;
  {
    MachineScope machineScope(*installed);
    FormStateScope formScope(form);
    EXPECT_EQ(&machine(), installed.get());
    EXPECT_EQ(&formState(), &form);
  }
  EXPECT_DEATH(machine(), "no machine installed");
}
