// Saves that never lose a user's work and never reach where they should not: links and their
// owners, folders that cannot be listed or written, two programs on one form, what a file is
// (ACL, attributes, other names, owner), the recovery file, kills during a save, pipes, renames.
// Where a case matters for the user running the program, it runs as root and as ordinary users
// (in a child that takes their ids); without root, the cases that need other users are skipped.
#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>

#include "files/directory.h"
#include "files/safe_file.h"
#include "formdef/definition_text.h"
#include "formdef/form_definition.h"
#include "tests/formdef/formdef_fixture.h"
#include "tests/support/screen_text.h"

namespace {

// Two ordinary users made for the tests: ids that no account of the system uses.
constexpr uid_t USER_A = 61001;
constexpr uid_t USER_B = 61002;
constexpr uid_t ROOT = 0;

bool isRoot() {
  return geteuid() == 0;
}

void setName(const char* name) {
  std::memset(definitionFileName(), 0, DEFINITION_FILE_NAME_SIZE);
  std::strcpy(definitionFileName(), name);
}

// What a flow came to: the file error stop, or its end.
enum Outcome { STOPPED = 0, ENDED = 1, OTHER = 2 };

// What the last flow said for standard error, once its screen was gone.
std::vector<std::string> lastSaid;

// Runs flow on a fresh machine with a user who presses one key.
Outcome runFlow(MainFlow flow) {
  Machine machine;
  ScriptedFrontend frontend;
  frontend.type("x");
  flowWentOn = false;
  runOnFrontend(frontend, machine, flow);
  lastSaid = machine.afterScreen;
  if (flowWentOn) return ENDED;
  return rowText(machine.display, 1) == "FILE ERROR" ? STOPPED : OTHER;
}

// Runs body in a child process as user (with that user's id as its only group), with a fresh
// form state and 20 s to finish. Returns body's value, or -1 when the child ended otherwise.
int inChild(uid_t user, const std::function<int()>& body) {
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    if (user != geteuid()) {
      if (!isRoot() || setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) {
        _exit(120);
      }
    }
    alarm(20);
    formState() = FormState{};
    _exit(body());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct stat statusOf(const char* name) {
  struct stat status {};
  EXPECT_EQ(lstat(name, &status), 0) << name;
  return status;
}

}  // namespace

class SafeSave : public FolderTest {};

// ---- The name match and the lookups ------------------------------------------------------------

TEST(NameMatch, DoubleByteCharactersAreComparedWhole) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      // 想 (91h 7Ah) and 岨 (91h 5Ah); ヂ (83h 61h) and ア (83h 41h): trail bytes that are letters.
      {"\x91\x7A.RPK", "\x91\x5A.RPK", false},
      {"\x83\x61.rpk", "\x83\x41.RPK", false},
      {"\x83\x61\x83\x61.rpk", "\x83\x41\x83\x61.rpk", false},
      // Letters after a double-byte character fold as any letters do.
      {"\x83\x41"
       "ab.rpk",
       "\x83\x41"
       "AB.RPK",
       true},
      {"\x91\x7A.rpk", "\x91\x7A.RPK", true},
      // A lead byte at the very end is a byte like any other.
      {"AB\x83", "ab\x83", true},
      // UTF-8 bytes are never letters.
      {"\xE3\x82\xA2.rpk", "\xE3\x82\xA2.RPK", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sameNameIgnoringCase(c.a, c.b), c.same) << c.a << " " << c.b;
    EXPECT_EQ(sameNameIgnoringCase(c.b, c.a), c.same) << c.b << " " << c.a;
  }
  EXPECT_EQ(upperCaseName("\x83\x61x.rpk"), "\x83\x61X.RPK");
}

TEST_F(SafeSave, ATrailByteLetterFindsNoOtherFile) {
  writeFile("\x91\x5A.RPK", "岨");
  writeFile("\x83\x41.RPK", "ア");
  EXPECT_EQ(findFileIgnoringCase("\x91\x7A.RPK"), "");
  EXPECT_EQ(findFileIgnoringCase("\x83\x61.rpk"), "");
  EXPECT_EQ(findFileIgnoringCase("\x83\x41.rpk"), "\x83\x41.RPK");
}

TEST_F(SafeSave, EntriesThatCannotBeLookedAtDoNotStopTheSearch) {
  // Broken links whose names match, around the file that does: the folder's order is its own.
  for (int i = 0; i < 20; ++i) {
    std::filesystem::create_symlink("nowhere" + std::to_string(i), "abc" + std::to_string(i));
  }
  std::filesystem::create_symlink("nowhere", "abc.RPK");
  std::filesystem::create_symlink("nowhere", "aBC.RPK");
  writeFile("aBc.rpk", "x");
  EXPECT_EQ(findFileIgnoringCase("ABC.rpk"), "aBc.rpk");
  EXPECT_EQ(listRegularFiles(), std::vector<std::string>{"aBc.rpk"});
}

// A folder that may be searched but not read (d-wx): the spellings that can be tried are found,
// and a form that is not found is saved as a new file beside the one that was not found.
TEST_F(SafeSave, AFolderThatCannotBeListedIsNoEmptyFolder) {
  if (!isRoot() && geteuid() != USER_A) {
    // An ordinary user runs it as themselves.
  }
  const uid_t user = isRoot() ? USER_A : geteuid();
  struct Case {
    const char* onDisk;
    bool found;
  };
  const Case cases[] = {
      {"MEIBO.RPK", true}, {"meibo.rpk", true},  {"MEIBO.rpk", true},
      {"meibo.RPK", true}, {"Meibo.Rpk", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.onDisk);
    ASSERT_EQ(chmod(".", 0755), 0);
    for (const std::string& name : namesIn(".")) std::filesystem::remove(name);
    const std::string old = definitionText({{2, "1590"}, {3, "NAME"}, {4, "10"}});
    writeFile(c.onDisk, old);
    ASSERT_EQ(chown(".", user, user), 0);
    ASSERT_EQ(chown(c.onDisk, user, user), 0);
    ASSERT_EQ(chmod(".", 0300), 0);
    int result = inChild(user, [] {
      // As typed at the prompt, then in upper case, as defedit holds it.
      setName("meibo.rpk");
      if (runFlow(findAndLoadFlow) != ENDED) return 10;
      bool loaded = std::strcmp(formDefinition().fieldName[0], "NAME") == 0;
      setName("MEIBO.RPK");
      std::strcpy(formDefinition().fieldName[1], "MORE");
      formDefinition().fieldSize[1] = 5;
      formDefinition().bytesRemaining = static_cast<int16_t>(formDefinition().bytesRemaining - 5);
      if (runFlow(defeditSaveFlow) != ENDED) return 11;
      return loaded ? 1 : 0;
    });
    ASSERT_EQ(chmod(".", 0755), 0);
    EXPECT_EQ(result, c.found ? 1 : 0);
    if (c.found) {
      EXPECT_EQ(readFile(c.onDisk),
                definitionText({{2, "1585"}, {3, "NAME"}, {4, "10"}, {5, "MORE"}, {6, "5"}}));
    } else {
      // Never written over: the new form went to a file of its own.
      EXPECT_EQ(readFile(c.onDisk), old);
      EXPECT_EQ(readFile("MEIBO.RPK"), definitionText({{2, "1595"}, {5, "MORE"}, {6, "5"}}));
    }
  }
}

// ---- Links --------------------------------------------------------------------------------------

// ABC.RPK and ABC.rpb are links into store/ (through a second link, mid/, when chained): a link
// is followed when the user running the program owns it, or when it has the owner of what it
// leads to.
namespace {

struct LinkCase {
  const char* name;
  uid_t runner;
  uid_t linkOwner;
  uid_t midOwner;  // the owner of the second link of a chain, or NO_CHAIN
  uid_t targetOwner;
  bool followed;
};
constexpr uid_t NO_CHAIN = 99999;

// Makes store/definition (holding secret) and store/data, owned by the case's target owner, and
// the links ABC.RPK and ABC.rpb to them, owned as the case says.
void makeLinks(const LinkCase& c, const std::string& secret) {
  ASSERT_EQ(chmod(".", 0777), 0);
  std::filesystem::remove_all("store");
  for (const char* name : {"ABC.RPK", "ABC.rpb", "MIDK", "MIDB"}) std::filesystem::remove(name);
  ASSERT_TRUE(std::filesystem::create_directory("store"));
  ASSERT_EQ(chmod("store", 0777), 0);
  writeFile("store/definition", secret);
  writeFile("store/data", "RECORDS");
  for (const char* target : {"store/definition", "store/data"}) {
    ASSERT_EQ(chown(target, c.targetOwner, c.targetOwner), 0);
    ASSERT_EQ(chmod(target, 0666), 0);
  }
  const bool chain = c.midOwner != NO_CHAIN;
  const std::pair<const char*, const char*> links[] = {{"ABC.RPK", "store/definition"},
                                                       {"ABC.rpb", "store/data"}};
  for (const auto& [name, target] : links) {
    const std::string mid = std::string(name).back() == 'K' ? "MIDK" : "MIDB";
    if (chain) {
      std::filesystem::create_symlink(target, mid);
      ASSERT_EQ(lchown(mid.c_str(), c.midOwner, c.midOwner), 0);
      std::filesystem::create_symlink(mid, name);
    } else {
      std::filesystem::create_symlink(target, name);
    }
    ASSERT_EQ(lchown(name, c.linkOwner, c.linkOwner), 0);
  }
}

// Loads ABC.RPK and saves it over as the case's runner: both go through the links where the
// case follows them, and neither does anything else.
void expectLinksFollowedOrNot(const LinkCase& c, const std::string& secret) {
  int loaded = inChild(c.runner, [] {
    setName("ABC.RPK");
    Outcome outcome = runFlow(loadFlow);
    if (outcome == STOPPED) return 0;
    return std::strcmp(formDefinition().fieldName[0], "SECRET") == 0 ? 1 : 2;
  });
  EXPECT_EQ(loaded, c.followed ? 1 : 0) << "the load";
  int saved = inChild(c.runner, [] {
    setName("ABC.RPK");
    std::strcpy(formDefinition().fieldName[0], "MINE");
    formDefinition().fieldSize[0] = 3;
    formDefinition().bytesRemaining = 1597;
    return runFlow(defeditSaveFlow);
  });
  EXPECT_EQ(saved, c.followed ? ENDED : STOPPED) << "the save";
  if (c.followed) {
    EXPECT_EQ(readFile("store/definition"), definitionText({{2, "1597"}, {3, "MINE"}, {4, "3"}}));
    EXPECT_EQ(readFile("store/data"), std::string(3, '\0'));
  } else {
    EXPECT_EQ(readFile("store/definition"), secret);
    EXPECT_EQ(readFile("store/data"), "RECORDS");
  }
  EXPECT_TRUE(std::filesystem::is_symlink("ABC.RPK"));
  EXPECT_TRUE(std::filesystem::is_symlink("ABC.rpb"));
  EXPECT_EQ(statusOf("store/definition").st_uid, c.targetOwner);
}

}  // namespace

TEST_F(SafeSave, LinksAreFollowedOnlyWhereTheirOwnersAllow) {
  if (!isRoot()) GTEST_SKIP() << "links owned by other users can only be made by root";
  const LinkCase cases[] = {
      {"root, a user's link to root's file", ROOT, USER_A, NO_CHAIN, ROOT, false},
      {"root, a user's link to the user's file", ROOT, USER_A, NO_CHAIN, USER_A, true},
      {"root, root's link to a user's file", ROOT, ROOT, NO_CHAIN, USER_A, true},
      {"root, a user's link to another user's file", ROOT, USER_A, NO_CHAIN, USER_B, false},
      {"root, own link then a user's link to root's file", ROOT, ROOT, USER_A, ROOT, false},
      {"root, a user's chain to the user's file", ROOT, USER_A, USER_A, USER_A, true},
      {"user, own link to another user's file", USER_A, USER_A, NO_CHAIN, USER_B, true},
      {"user, another user's link to that user's file", USER_A, USER_B, NO_CHAIN, USER_B, true},
      {"user, another user's link to root's file", USER_A, USER_B, NO_CHAIN, ROOT, false},
  };
  const std::string secret = definitionText({{3, "SECRET"}, {4, "6"}, {2, "1594"}});
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(makeLinks(c, secret));
    expectLinksFollowedOrNot(c, secret);
  }
}

TEST_F(SafeSave, OnlyARegularFileIsReadOrWrittenAtTheEndOfALink) {
  ASSERT_TRUE(std::filesystem::create_directory("store"));
  ASSERT_EQ(mkfifo("store/pipe", 0600), 0);
  struct Case {
    const char* target;
  };
  for (const char* target : {"store/pipe", "store", "/dev/zero", "store/nothing"}) {
    SCOPED_TRACE(target);
    std::filesystem::remove("ABC.RPK");
    std::filesystem::create_symlink(target, "ABC.RPK");
    setName("ABC.RPK");
    int result = inChild(geteuid(), [] {
      setName("ABC.RPK");
      int load = runFlow(loadFlow);
      int save = runFlow(defeditSaveFlow);
      return load * 10 + save;
    });
    EXPECT_EQ(result, STOPPED * 10 + STOPPED);
    EXPECT_TRUE(std::filesystem::is_symlink("ABC.RPK"));
  }
  EXPECT_FALSE(std::filesystem::exists("store/nothing"));
  EXPECT_EQ(namesIn("store"), std::vector<std::string>{"pipe"});
}

// ---- Pipes and renames between the list and the load or the save -----------------------------

TEST_F(SafeSave, APipePutInPlaceOfTheChosenFileIsRefusedAtOnce) {
  writeFile("ABC.RPK", definitionText({{3, "OLD"}}));
  setName("ABC.RPK");
  ASSERT_TRUE(findDefinitionFile());
  std::filesystem::remove("ABC.RPK");
  ASSERT_EQ(mkfifo("ABC.RPK", 0600), 0);
  // Nobody ever writes into the pipe: an open that waits for a writer ends the child by alarm.
  int result = inChild(geteuid(), [] {
    setName("ABC.RPK");
    std::strcpy(formState().definitionFileNameOnDisk, "ABC.RPK");
    return runFlow(loadFlow) * 10 + runFlow(layeditSaveFlow);
  });
  EXPECT_EQ(result, STOPPED * 10 + STOPPED);
  EXPECT_EQ(statusOf("ABC.RPK").st_mode & S_IFMT, static_cast<mode_t>(S_IFIFO));
}

TEST_F(SafeSave, AFileRenamedToAnotherCaseIsSavedUnderItsNewName) {
  writeFile("MEIBO.RPK", definitionText({{3, "OLD"}, {4, "1"}, {2, "1599"}}));
  setName("meibo.rpk");
  ASSERT_TRUE(findDefinitionFile());
  ASSERT_EQ(runFlow(loadFlow), ENDED);
  std::filesystem::rename("MEIBO.RPK", "meibo.rpk");
  setName("MEIBO.RPK");
  std::strcpy(formDefinition().fieldName[0], "NEW");
  ASSERT_EQ(runFlow(defeditSaveFlow), ENDED);
  EXPECT_EQ(folderNames(), (std::vector<std::string>{"MEIBO.rpb", "meibo.rpk"}));
  EXPECT_EQ(readFile("meibo.rpk"), definitionText({{3, "NEW"}, {4, "1"}, {2, "1599"}}));
}

// ---- Two programs on one form -------------------------------------------------------------------

namespace {

// The other program: a child that loads the form, changes what it edits and saves.
enum class Other { Defedit, Layedit, DefeditNew };
int otherProgramSaves(Other other, const char* name) {
  return inChild(geteuid(), [other, name] {
    setName("ABC.RPK");
    FormDefinition& definition = formDefinition();
    if (other == Other::DefeditNew) {
      if (findDefinitionFile()) return 9;
    } else if (runFlow(loadFlow) != ENDED) {
      return 8;
    }
    if (other == Other::Layedit) {
      definition.fieldColumn[0] = 40;
      definition.fieldRow[0] = 10;
      definition.messageColumn[2] = 5;
      definition.messageRow[2] = 20;
      return static_cast<int>(runFlow(layeditSaveFlow));
    }
    std::strcpy(definition.fieldName[1], name);
    definition.fieldSize[1] = 7;
    definition.bytesRemaining = static_cast<int16_t>(definition.bytesRemaining - 7);
    return static_cast<int>(runFlow(defeditSaveFlow));
  });
}

}  // namespace

TEST_F(SafeSave, ASaveLaysItsOwnMembersOverTheOtherProgramsSave) {
  const std::string original = definitionText({{2, "1596"}, {3, "CODE"}, {4, "4"}});
  // layedit first, defedit saves in between.
  writeFile("ABC.RPK", original);
  writeFile("ABC.rpb", std::string(4, '\0'));
  setName("ABC.RPK");
  ASSERT_EQ(runFlow(loadFlow), ENDED);
  ASSERT_EQ(otherProgramSaves(Other::Defedit, "OTHER"), ENDED);
  formDefinition().fieldColumn[0] = 12;
  formDefinition().fieldRow[0] = 6;
  ASSERT_EQ(runFlow(layeditSaveFlow), ENDED);
  EXPECT_EQ(
      readFile("ABC.RPK"),
      definitionText(
          {{2, "1589"}, {3, "CODE"}, {4, "4"}, {5, "OTHER"}, {6, "7"}, {69, "12"}, {97, "6"}}));
  // The record length that the definition gives is the data file's.
  EXPECT_EQ(readFile("ABC.rpb"), std::string(11, '\0'));

  // defedit first, layedit saves in between.
  formState() = FormState{};
  writeFile("ABC.RPK", original);
  setName("ABC.RPK");
  ASSERT_EQ(runFlow(loadFlow), ENDED);
  ASSERT_EQ(otherProgramSaves(Other::Layedit, ""), ENDED);
  std::strcpy(formDefinition().messageText[0], "HELLO");
  ASSERT_EQ(runFlow(defeditSaveFlow), ENDED);
  EXPECT_EQ(readFile("ABC.RPK"), definitionText({{2, "1596"},
                                                 {3, "CODE"},
                                                 {4, "4"},
                                                 {59, "HELLO"},
                                                 {69, "40"},
                                                 {97, "10"},
                                                 {127, "5"},
                                                 {137, "20"}}));
  EXPECT_EQ(readFile("ABC.rpb"), std::string(4, '\0'));
  EXPECT_EQ(namesIn(recoveryFolderPath()), std::vector<std::string>{});
}

TEST_F(SafeSave, ASaveThatWouldUndoAnotherOfTheSameMembersWritesNothing) {
  struct Case {
    const char* name;
    Other other;
    bool fileAtStart;
    DefinitionMembers own;
  };
  const Case cases[] = {
      {"two defedits", Other::Defedit, true, DefinitionMembers::NamesSizesMessages},
      {"two layedits", Other::Layedit, true, DefinitionMembers::Places},
      {"two defedits on a new form", Other::DefeditNew, false,
       DefinitionMembers::NamesSizesMessages},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    formState() = FormState{};
    for (const std::string& name : namesIn(".")) std::filesystem::remove(name);
    for (const std::string& name : namesIn(recoveryFolderPath())) {
      std::filesystem::remove(recoveryFolderPath() + "/" + name);
    }
    if (c.fileAtStart) writeFile("ABC.RPK", definitionText({{3, "CODE"}}));
    setName("ABC.RPK");
    if (c.fileAtStart) {
      ASSERT_EQ(runFlow(loadFlow), ENDED);
    } else {
      ASSERT_FALSE(findDefinitionFile());
    }
    ASSERT_EQ(otherProgramSaves(c.other, "THEIRS"), ENDED);
    const std::string theirs = readFile("ABC.RPK");
    const std::vector<std::string> before = folderNames();
    FormDefinition& definition = formDefinition();
    std::strcpy(definition.fieldName[1], "MINE");
    definition.fieldSize[1] = 3;
    definition.fieldColumn[0] = 30;
    const std::string mine = formatDefinitionText(definition);
    Outcome outcome =
        runFlow(c.own == DefinitionMembers::Places ? layeditSaveFlow : defeditSaveFlow);
    EXPECT_EQ(outcome, STOPPED);
    EXPECT_EQ(readFile("ABC.RPK"), theirs);
    EXPECT_EQ(folderNames(), before);
    // The work is kept whole in the recovery folder.
    std::vector<std::string> kept = namesIn(recoveryFolderPath());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].rfind("ABC.RPK.", 0), 0u) << kept[0];
    EXPECT_EQ(readFile(recoveryFolderPath() + "/" + kept[0]), mine);
    // Standard error names the file, the reason and where the work is.
    EXPECT_EQ(lastSaid, std::vector<std::string>{
                            "ABC.RPK: the file was changed by someone else since it was loaded; "
                            "the form being edited was kept in " +
                            recoveryFolderPath() + "/" + kept[0]});
  }
}

// defedit and layedit save the same form at the same moment, again and again: the one that
// comes second reads the file under the folder's lock and lays its members over the other's, so
// both changes are in the file every time.
TEST_F(SafeSave, TwoProgramsSavingAtTheSameMomentKeepBothChanges) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    formState() = FormState{};
    writeFile("ABC.RPK", definitionText({{2, "1596"}, {3, "CODE"}, {4, "4"}}));
    setName("ABC.RPK");
    ASSERT_EQ(runFlow(loadFlow), ENDED);
    // Both start from the form as loaded and wait for the word to save.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const auto saveOnTheWord = [&go](bool layedit) {
      return inChild(geteuid(), [&go, layedit] {
        setName("ABC.RPK");
        if (runFlow(loadFlow) != ENDED) return 9;
        FormDefinition& definition = formDefinition();
        char word;
        if (read(go[0], &word, 1) != 1) return 8;
        if (layedit) {
          definition.fieldColumn[0] = 30;
          return static_cast<int>(runFlow(layeditSaveFlow));
        }
        definition.fieldSize[0] = 9;
        definition.bytesRemaining = 1591;
        return static_cast<int>(runFlow(defeditSaveFlow));
      });
    };
    std::fflush(nullptr);
    pid_t programs[2];
    for (int i = 0; i < 2; ++i) {
      programs[i] = fork();
      if (programs[i] == 0) _exit(saveOnTheWord(i == 1));
    }
    close(go[0]);
    ASSERT_EQ(write(go[1], "gg", 2), 2);
    close(go[1]);
    for (pid_t program : programs) {
      int status = 0;
      ASSERT_EQ(waitpid(program, &status, 0), program);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == ENDED);
    }
    ASSERT_EQ(readFile("ABC.RPK"),
              definitionText({{2, "1591"}, {3, "CODE"}, {4, "9"}, {69, "30"}}));
  }
  EXPECT_EQ(namesIn(recoveryFolderPath()), std::vector<std::string>{});
}

// ---- What a file is ----------------------------------------------------------------------------

namespace {

std::string aclText(const char* name) {
  acl_t acl = acl_get_file(name, ACL_TYPE_ACCESS);
  if (!acl) return "";
  char* text = acl_to_any_text(acl, nullptr, ',', 0);
  std::string result = text ? text : "";
  acl_free(text);
  acl_free(acl);
  return result;
}

std::string attribute(const char* name, const char* key) {
  char value[256];
  ssize_t length = lgetxattr(name, key, value, sizeof value);
  return length < 0 ? "" : std::string(value, static_cast<size_t>(length));
}

}  // namespace

TEST_F(SafeSave, ASaveKeepsTheAclTheAttributesAndTheOtherNames) {
  std::vector<uid_t> runners = {geteuid()};
  if (isRoot()) runners.push_back(USER_A);
  for (uid_t runner : runners) {
    SCOPED_TRACE(runner);
    ASSERT_EQ(chmod(".", 0755), 0);
    for (const std::string& name : namesIn(".")) std::filesystem::remove(name);
    writeFile("ABC.RPK", definitionText({{3, "OLD"}}));
    ASSERT_EQ(link("ABC.RPK", "OTHER.NAME"), 0);
    ASSERT_EQ(chown(".", runner, runner), 0);
    ASSERT_EQ(chown("ABC.RPK", runner, runner), 0);
    acl_t acl = acl_from_text("u::rw-,u:61002:rw-,g::r--,m::rw-,o::r--");
    ASSERT_NE(acl, nullptr);
    ASSERT_EQ(acl_set_file("ABC.RPK", ACL_TYPE_ACCESS, acl), 0) << std::strerror(errno);
    acl_free(acl);
    if (setxattr("ABC.RPK", "user.origin", "scanner", 7, 0) != 0) {
      GTEST_SKIP() << "this file system keeps no user attributes: " << std::strerror(errno);
    }
    const std::string aclBefore = aclText("ABC.RPK");
    const ino_t inode = statusOf("ABC.RPK").st_ino;

    ASSERT_EQ(inChild(runner,
                      [] {
                        setName("ABC.RPK");
                        if (runFlow(loadFlow) != ENDED) return 9;
                        std::strcpy(formDefinition().fieldName[0], "NEW");
                        return static_cast<int>(runFlow(layeditSaveFlow));
                      }),
              ENDED);
    EXPECT_EQ(readFile("ABC.RPK"), definitionText({{3, "NEW"}}));
    EXPECT_EQ(readFile("OTHER.NAME"), definitionText({{3, "NEW"}}));
    const struct stat after = statusOf("ABC.RPK");
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_ino, inode);
    EXPECT_EQ(aclText("ABC.RPK"), aclBefore);
    EXPECT_NE(aclBefore.find("group::r--"), std::string::npos) << aclBefore;
    EXPECT_EQ(attribute("ABC.RPK", "user.origin"), "scanner");
    EXPECT_EQ(after.st_uid, runner);
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"ABC.RPK", "OTHER.NAME"}));

    // A file of one name gets a new file, which takes the old one's ACL and attributes.
    std::filesystem::remove("OTHER.NAME");
    ASSERT_EQ(inChild(runner,
                      [] {
                        setName("ABC.RPK");
                        if (runFlow(loadFlow) != ENDED) return 9;
                        std::strcpy(formDefinition().fieldName[0], "NEWER");
                        return static_cast<int>(runFlow(layeditSaveFlow));
                      }),
              ENDED);
    EXPECT_EQ(readFile("ABC.RPK"), definitionText({{3, "NEWER"}}));
    EXPECT_EQ(aclText("ABC.RPK"), aclBefore);
    EXPECT_EQ(attribute("ABC.RPK", "user.origin"), "scanner");
    EXPECT_EQ(statusOf("ABC.RPK").st_uid, runner);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"ABC.RPK"});
  }
}

// A shared folder (sticky, everyone may write), a file another user lets everyone write; and a
// folder that its owner may not write, holding a file that they may.
TEST_F(SafeSave, AFileThatANewFileCouldNotReplaceIsWrittenInPlace) {
  if (!isRoot()) GTEST_SKIP() << "another user's file in a shared folder needs root to set up";
  struct Case {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner;
    uid_t fileOwner;
    mode_t fileMode;
  };
  const Case cases[] = {
      {"another user's file in a shared folder", 01777, ROOT, USER_B, 0666},
      {"own file in a shared folder", 01777, ROOT, USER_A, 0644},
      {"own file in a folder that may not be written", 0555, USER_A, USER_A, 0640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(chmod(".", 0755), 0);
    for (const std::string& name : namesIn(".")) std::filesystem::remove(name);
    writeFile("ABC.RPK", definitionText({{3, "OLD"}}));
    ASSERT_EQ(chown("ABC.RPK", c.fileOwner, c.fileOwner), 0);
    ASSERT_EQ(chmod("ABC.RPK", c.fileMode), 0);
    ASSERT_EQ(chown(".", c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(chmod(".", c.folderMode), 0);
    int result = inChild(USER_A, [] {
      setName("ABC.RPK");
      if (runFlow(loadFlow) != ENDED) return 9;
      std::strcpy(formDefinition().fieldName[0], "NEW");
      return static_cast<int>(runFlow(layeditSaveFlow));
    });
    ASSERT_EQ(chmod(".", 0755), 0);
    EXPECT_EQ(result, ENDED);
    EXPECT_EQ(readFile("ABC.RPK"), definitionText({{3, "NEW"}}));
    const struct stat after = statusOf("ABC.RPK");
    EXPECT_EQ(after.st_uid, c.fileOwner);
    EXPECT_EQ(after.st_gid, c.fileOwner);
    EXPECT_EQ(after.st_mode & 07777, c.fileMode);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"ABC.RPK"});
  }
}

// A save in place that finds no room changes nothing: the room is taken before a byte changes.
TEST_F(SafeSave, AnInPlaceSaveWithoutRoomLeavesTheFileAsItWas) {
  const std::string old = definitionText({{3, "OLD"}});
  writeFile("ABC.RPK", old);
  ASSERT_EQ(link("ABC.RPK", "OTHER.NAME"), 0);
  // Room for the copy of the old contents, not for the new ones (18 bytes more).
  const rlim_t room = old.size() + 9;
  int result = inChild(geteuid(), [room] {
    rlimit limit{room, room};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 9;
    setName("ABC.RPK");
    std::strcpy(formDefinition().fieldName[0], "OLD AND SOME MORE");
    return static_cast<int>(runFlow(layeditSaveFlow));
  });
  EXPECT_EQ(result, STOPPED);
  EXPECT_EQ(readFile("ABC.RPK"), old);
  EXPECT_EQ(statusOf("ABC.RPK").st_nlink, 2u);
  EXPECT_EQ(folderNames(), (std::vector<std::string>{"ABC.RPK", "OTHER.NAME"}));
  // The copy of the old contents is gone (and the work itself found no room either).
  EXPECT_EQ(namesIn(recoveryFolderPath()), std::vector<std::string>{});
}

// ---- The recovery file -------------------------------------------------------------------------

namespace {

// An environment variable set for a scope, and put back as it was after it.
class EnvironmentScope {
 public:
  EnvironmentScope(const char* name, const char* value) : name_(name) {
    const char* previous = std::getenv(name);
    had_ = previous != nullptr;
    if (had_) previous_ = previous;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvironmentScope() {
    if (had_) {
      setenv(name_, previous_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  EnvironmentScope(const EnvironmentScope&) = delete;
  EnvironmentScope& operator=(const EnvironmentScope&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string previous_;
};

std::string stampAt(std::time_t when) {
  char stamp[32] = "";
  std::tm local{};
  localtime_r(&when, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return stamp;
}

}  // namespace

// A save that fails keeps the work where nobody else can read or take it: the user's recovery
// folder only when it is the user's own and closed to others, else a private folder made under
// the shared temporary folder, whatever names another user has taken there; and the line says
// why the usual folder was not used.
TEST_F(SafeSave, AFailedSaveKeepsTheWorkWhereNobodyElseCanTakeIt) {
  if (!isRoot()) GTEST_SKIP() << "another user's folders need root to set up";
  struct Case {
    const char* name;
    std::function<void(const std::string& recovery, const std::string& shared)> setUp;
    bool homeless;        // no HOME and no XDG_STATE_HOME
    const char* refusal;  // what the line says of the recovery folder, after its path
  };
  const Case cases[] = {
      {"the recovery folder is another user's",
       [](const std::string& recovery, const std::string&) {
         ASSERT_EQ(mkdir(recovery.c_str(), 0700), 0);
         ASSERT_EQ(chown(recovery.c_str(), USER_B, USER_B), 0);
       },
       false, " belongs to another user"},
      {"the recovery folder is open to others",
       [](const std::string& recovery, const std::string&) {
         ASSERT_EQ(mkdir(recovery.c_str(), 0700), 0);
         ASSERT_EQ(chmod(recovery.c_str(), 0777), 0);
       },
       false, " is open to other users"},
      {"the recovery folder is a link",
       [](const std::string& recovery, const std::string& shared) {
         const std::string elsewhere = shared + "/elsewhere";
         ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
         ASSERT_EQ(symlink(elsewhere.c_str(), recovery.c_str()), 0);
       },
       false, " is not a folder of its own"},
      {"no home, and another user took the names of the temporary folder",
       [](const std::string&, const std::string& shared) {
         const std::time_t now = std::time(nullptr);
         for (std::time_t when = now - 2; when <= now + 5; ++when) {
           for (const std::string& suffix : {std::string(), std::string("-1")}) {
             const std::string taken = shared + "/rpk-ABC.RPK." + stampAt(when) + suffix;
             ASSERT_EQ(symlink("/etc/passwd", taken.c_str()), 0);
             ASSERT_EQ(lchown(taken.c_str(), USER_B, USER_B), 0);
           }
         }
       },
       true, ""},
  };
  const std::string original = definitionText({{3, "CODE"}, {4, "4"}, {2, "1596"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    formState() = FormState{};
    for (const std::string& name : namesIn(".")) std::filesystem::remove_all(name);
    std::filesystem::remove_all(recoveryFolderPath());
    ASSERT_TRUE(std::filesystem::create_directory("shared"));
    ASSERT_EQ(chmod("shared", 01777), 0);
    const std::string shared = std::filesystem::absolute("shared");
    ASSERT_NO_FATAL_FAILURE(c.setUp(recoveryFolderPath(), shared));
    EnvironmentScope temporary("TMPDIR", shared.c_str());
    EnvironmentScope home("HOME", c.homeless ? nullptr : std::getenv("HOME"));
    EnvironmentScope state("XDG_STATE_HOME", c.homeless ? nullptr : std::getenv("XDG_STATE_HOME"));
    const std::vector<std::string> before = namesIn(shared);

    writeFile("ABC.RPK", original);
    setName("ABC.RPK");
    ASSERT_EQ(runFlow(loadFlow), ENDED);
    ASSERT_EQ(otherProgramSaves(Other::Defedit, "THEIRS"), ENDED);
    const std::string theirs = readFile("ABC.RPK");
    std::strcpy(formDefinition().fieldName[1], "MINE");
    formDefinition().fieldSize[1] = 3;
    formDefinition().bytesRemaining = 1593;
    const std::string mine = formatDefinitionText(formDefinition());
    EXPECT_EQ(runFlow(defeditSaveFlow), STOPPED);
    EXPECT_EQ(readFile("ABC.RPK"), theirs);

    // The work is in a new private folder of the temporary folder, and nowhere else.
    std::vector<std::string> made;
    for (const std::string& name : namesIn(shared)) {
      if (std::find(before.begin(), before.end(), name) == before.end()) made.push_back(name);
    }
    ASSERT_EQ(made.size(), 1u);
    const std::string folder = shared + "/" + made[0];
    EXPECT_EQ(made[0].rfind("rpk-", 0), 0u) << made[0];
    const struct stat status = statusOf(folder.c_str());
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(status.st_uid, geteuid());
    const std::vector<std::string> kept = namesIn(folder);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].rfind("ABC.RPK.", 0), 0u) << kept[0];
    EXPECT_EQ(readFile(folder + "/" + kept[0]), mine);
    if (std::filesystem::is_directory(shared + "/elsewhere")) {
      EXPECT_EQ(namesIn(shared + "/elsewhere"), std::vector<std::string>{});
    }
    const std::string said = std::string(
                                 "ABC.RPK: the file was changed by someone else since it "
                                 "was loaded; the form being edited was kept in ") +
                             folder + "/" + kept[0];
    EXPECT_EQ(lastSaid,
              std::vector<std::string>{*c.refusal ? said + " (" + recoveryFolderPath() + c.refusal +
                                                        ", so it was not kept there)"
                                                  : said});
    std::filesystem::remove_all(shared);
    std::filesystem::remove_all(recoveryFolderPath());
  }
}

// The names a save gives for a moment are none that another user can take from it, and fit
// however long the file's own name is.
TEST_F(SafeSave, NoNameThatASaveNeedsCanBeTakenOrBeTooLong) {
  const std::string longName = std::string(251, 'L') + ".RPK";
  struct Case {
    const char* name;
    std::function<void()> setUp;
    const char* file;  // the file the save writes: ABC.RPK or the end of its link
    std::vector<std::string> left;
  };
  const Case cases[] = {
      // Made by another user in a shared folder: it stays, and the save takes another name.
      {"another user's file at the name for the moment",
       [] {
         writeFile(".ABC.RPK.rpk-saving", "");
         ASSERT_EQ(chown(".ABC.RPK.rpk-saving", USER_B, USER_B), 0);
       },
       "ABC.RPK",
       {".ABC.RPK.rpk-saving", "ABC.RPK"}},
      {"a file of 255 bytes' name replaced by a new one",
       [&] {
         std::filesystem::rename("ABC.RPK", longName);
         std::filesystem::create_symlink(longName, "ABC.RPK");
       },
       longName.c_str(),
       {"ABC.RPK", longName}},
      {"a file of 255 bytes' name, with a second name, written in place",
       [&] {
         std::filesystem::rename("ABC.RPK", longName);
         std::filesystem::create_symlink(longName, "ABC.RPK");
         ASSERT_EQ(link(longName.c_str(), "SECOND"), 0);
       },
       longName.c_str(),
       {"ABC.RPK", longName, "SECOND"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without root, the file at the name for the moment would be this user's own.
    if (!isRoot() && &c == &cases[0]) continue;
    formState() = FormState{};
    ASSERT_EQ(chmod(".", 0755), 0);
    for (const std::string& name : namesIn(".")) std::filesystem::remove(name);
    writeFile("ABC.RPK", definitionText({{3, "OLD"}}));
    ASSERT_NO_FATAL_FAILURE(c.setUp());
    ASSERT_EQ(chmod(".", 01777), 0);
    setName("ABC.RPK");
    ASSERT_EQ(runFlow(loadFlow), ENDED);
    std::strcpy(formDefinition().fieldName[0], "NEW");
    EXPECT_EQ(runFlow(layeditSaveFlow), ENDED);
    ASSERT_EQ(chmod(".", 0755), 0);
    EXPECT_EQ(readFile(c.file), definitionText({{3, "NEW"}}));
    std::vector<std::string> left = c.left;
    std::sort(left.begin(), left.end());
    EXPECT_EQ(folderNames(), left);
    EXPECT_EQ(namesIn(recoveryFolderPath()), std::vector<std::string>{});
  }
}

TEST_F(SafeSave, AFullFileSystemKeepsTheWorkInARecoveryFile) {
  // A small file system of its own, in a mount namespace of the child's own.
  const std::string old = definitionText({{3, "OLD"}});
  ASSERT_TRUE(std::filesystem::create_directory("small"));
  int result = inChild(geteuid(), [&old] {
    if (unshare(CLONE_NEWNS) != 0) return 50;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 51;
    if (mount("rpk-test", "small", "tmpfs", 0, "size=8k,nr_inodes=32") != 0) return 52;
    if (chdir("small") != 0) return 53;
    {
      std::FILE* file = std::fopen("ABC.RPK", "wb");
      if (!file) return 54;
      std::fwrite(old.data(), 1, old.size(), file);
      std::fclose(file);
      // The rest of the room goes.
      std::FILE* filler = std::fopen("FILLER", "wb");
      static const char block[512] = {};
      while (filler && std::fwrite(block, 1, sizeof block, filler) == sizeof block &&
             std::fflush(filler) == 0) {
      }
      if (filler) std::fclose(filler);
    }
    setName("ABC.RPK");
    if (runFlow(loadFlow) != ENDED) return 55;
    std::strcpy(formDefinition().fieldName[0], "A NEW NAME");
    std::strcpy(formDefinition().messageText[0],
                "AND A MESSAGE THAT TAKES MORE ROOM THAN THERE IS");
    Outcome outcome = runFlow(layeditSaveFlow);
    std::string kept;
    std::FILE* file = std::fopen("ABC.RPK", "rb");
    char buffer[4096];
    size_t length = file ? std::fread(buffer, 1, sizeof buffer, file) : 0;
    if (file) std::fclose(file);
    if (std::string(buffer, length) != old) return 56;
    // Standard error names the file, the reason and where the work is.
    const std::string start =
        "ABC.RPK: No space left on device; the form being edited was kept in ";
    if (lastSaid.size() != 1 || lastSaid[0].rfind(start, 0) != 0) return 57;
    if (lastSaid[0].find("/rpk/ABC.RPK.") == std::string::npos) return 58;
    return static_cast<int>(outcome);
  });
  if (result >= 50 && result <= 52) {
    GTEST_SKIP() << "no small file system can be mounted here (step " << result - 50 << ")";
  }
  EXPECT_EQ(result, STOPPED);
  std::vector<std::string> kept = namesIn(recoveryFolderPath());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(readFile(recoveryFolderPath() + "/" + kept[0]).find("A NEW NAME"), std::string::npos);
}

TEST_F(SafeSave, RecoveryFilesNeverReplaceAnything) {
  std::string first;
  std::string second;
  ASSERT_TRUE(keepRecoveryCopy("ABC.RPK", "one", first));
  ASSERT_TRUE(keepRecoveryCopy("ABC.RPK", "two", second));
  EXPECT_NE(first, second);
  EXPECT_EQ(readFile(first), "one");
  EXPECT_EQ(readFile(second), "two");
  EXPECT_EQ(statusOf(first.c_str()).st_mode & 07777, 0600u);
  EXPECT_EQ(statusOf(recoveryFolderPath().c_str()).st_mode & 07777, 0700u);
  // With no recovery folder to be had, the system's temporary folder.
  setenv("XDG_STATE_HOME", "/proc/no-such-folder", 1);
  std::string fallback;
  ASSERT_TRUE(keepRecoveryCopy("ABC.RPK", "three", fallback));
  const std::filesystem::path kept(fallback);
  EXPECT_EQ(kept.parent_path().parent_path(), std::filesystem::temp_directory_path()) << fallback;
  EXPECT_EQ(kept.parent_path().filename().string().rfind("rpk-", 0), 0u) << fallback;
  EXPECT_EQ(kept.filename().string().rfind("ABC.RPK.", 0), 0u) << fallback;
  EXPECT_EQ(statusOf(kept.parent_path().c_str()).st_mode & 07777, 0700u);
  EXPECT_EQ(readFile(fallback), "three");
  std::filesystem::remove_all(kept.parent_path());
}

// ---- Kills during a save -----------------------------------------------------------------------

TEST_F(SafeSave, KillsDuringSavesLeaveNoPartialFileAndNothingElse) {
  const std::string small = definitionText({{3, "SMALL"}});
  const std::string large(200000, 'L');
  writeFile("ABC.RPK", small);
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> delay(0, 4000);
  // The only name a save ever gives its new file before the file's own: for the moment between
  // the two, which the next run of either program clears.
  const std::vector<std::string> alone{"ABC.RPK"};
  const std::vector<std::string> caughtBetween{".ABC.RPK.rpk-saving", "ABC.RPK"};
  int between = 0;
  for (int kill = 0; kill < 200; ++kill) {
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
      for (int i = 0;; ++i) (void)replaceFileContents("ABC.RPK", i % 2 ? small : large);
    }
    usleep(static_cast<useconds_t>(delay(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::string contents = readFile("ABC.RPK");
    ASSERT_TRUE(contents == small || contents == large)
        << "kill " << kill << ": " << contents.size() << " bytes";
    const std::vector<std::string> names = folderNames();
    if (names == caughtBetween) {
      ++between;
    } else {
      ASSERT_EQ(names, alone) << "kill " << kill;
    }
    // The next program to open the form.
    formState() = FormState{};
    setName("ABC.RPK");
    ASSERT_EQ(runFlow(loadFlow), ENDED);
    ASSERT_EQ(folderNames(), alone) << "kill " << kill;
  }
  // The moment between the two names is short: most kills must miss it.
  EXPECT_LT(between, 20);
  std::printf("kills that fell between the two names: %d of 200\n", between);
}

// A file of two names is written in place; whatever signal ends the program at whatever moment,
// the file reads as the old form or the new, never as the new text with the old one's end. The
// signals that can be held wait until the save is done, and leave no copy of the old contents
// behind; a kill may leave the copy, never a broken file.
TEST_F(SafeSave, SignalsDuringAnInPlaceSaveLeaveTheOldOrTheNewForm) {
  FormDefinition shortForm;
  FormDefinition longForm;
  for (int i = 0; i < FIELD_COUNT; ++i) {
    std::snprintf(longForm.fieldName[i], sizeof longForm.fieldName[i], "LONGFIELDNAME%02d", i);
    longForm.fieldSize[i] = 20;
    longForm.fieldColumn[i] = static_cast<int16_t>(10 + i);
  }
  longForm.bytesRemaining = 1600 - 20 * FIELD_COUNT;
  std::strcpy(shortForm.fieldName[0], "SHORT");
  const std::string shortText = formatDefinitionText(shortForm);
  const std::string longText = formatDefinitionText(longForm);
  writeFile("ABC.RPK", longText);
  ASSERT_EQ(link("ABC.RPK", "SECOND"), 0);
  const ino_t inode = statusOf("ABC.RPK").st_ino;
  const auto readsAs = [](const FormDefinition& expected) {
    std::FILE* file = std::fopen("ABC.RPK", "rb");
    FormDefinition read;
    bool ok = file && readDefinitionText(file, read);
    if (file) std::fclose(file);
    return ok && formatDefinitionText(read) == formatDefinitionText(expected);
  };
  std::mt19937 random(4321);
  std::uniform_int_distribution<int> delay(0, 3000);
  const int signals[] = {SIGKILL, SIGUSR1, SIGPIPE, SIGALRM, SIGTERM};
  for (int round = 0; round < 250; ++round) {
    const int signal = signals[round % 5];
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
      for (int i = 0;; ++i) {
        (void)replaceFileContentsFrom(
            "ABC.RPK",
            [&](int, std::string& bytes) {
              bytes = i % 2 ? longText : shortText;
              return FileResult{};
            },
            true);
      }
    }
    usleep(static_cast<useconds_t>(delay(random)));
    ::kill(child, signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << round;
    SCOPED_TRACE("round " + std::to_string(round) + ", signal " + strsignal(signal));
    ASSERT_TRUE(readsAs(shortForm) || readsAs(longForm));
    const std::string bytes = readFile("ABC.RPK");
    // The new text, or the short one with the blanks it was first written with.
    const bool paddedShort = bytes.rfind(shortText, 0) == 0 &&
                             bytes.find_first_not_of(' ', shortText.size()) == std::string::npos;
    ASSERT_TRUE(bytes == longText || paddedShort) << bytes.size();
    EXPECT_EQ(statusOf("ABC.RPK").st_ino, inode);
    const std::vector<std::string> copies = namesIn(recoveryFolderPath());
    if (signal == SIGKILL) {
      for (const std::string& copy : copies)
        std::filesystem::remove(recoveryFolderPath() + "/" + copy);
    } else {
      ASSERT_EQ(copies, std::vector<std::string>{});
    }
  }
  EXPECT_EQ(folderNames(), (std::vector<std::string>{"ABC.RPK", "SECOND"}));
}
