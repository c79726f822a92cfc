// The folder as the programs see it: which entries count as files, and names matched without
// regard to case.
#include "files/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "files/safe_file.h"
#include "tests/formdef/formdef_fixture.h"

using Directory = FolderTest;

TEST(SameNameIgnoringCase, FoldsOnlyAsciiLetters) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"ABC.RPK", "abc.rpk", true},
      {"Abc1.Rpb", "aBC1.rPB", true},
      {"ABC.RPK", "ABC.RPK", true},
      {"ABC.RPK", "ABD.RPK", false},
      {"ABC.RPK", "ABC.RPK ", false},
      {"AB", "ABC", false},
      // Bytes beside the letters are not letters: @ and `, [ and {, and bytes above 7Fh.
      {"@", "`", false},
      {"[", "{", false},
      {"\xC3\x89", "\xC3\xA9", false},
      {"", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sameNameIgnoringCase(c.a, c.b), c.same) << c.a << " " << c.b;
}

// Every kind of entry a folder holds, and names that differ from each other only in case.
void makeEntries() {
  for (const char* name : {"PLAIN.RPK", "lower.rpk", "Mixed.Rpk", "upext.RPK", "LOWEXT.rpk",
                           "abc.rpk", "ABC.RPK", "aBc.rpk", "xyZ.rpk", "qrS.rpk", "xYz.rpk",
                           "Qrs.rpk", "qRs.rpk", ".hidden.rpk", "target"}) {
    writeFile(name, "");
  }
  ASSERT_TRUE(std::filesystem::create_directory("FOLDER.RPK"));
  std::filesystem::create_symlink("target", "link.rpk");
  std::filesystem::create_symlink("nowhere", "DANGLING.RPK");
  std::filesystem::create_symlink("FOLDER.RPK", "TOFOLDER.RPK");
  ASSERT_EQ(mkfifo("PIPE.RPK", 0600), 0);
}

// An ordinary user made for the test (an id no account of the system uses) when root runs it,
// since root reads any folder; else the user running it.
uid_t ordinaryUser() {
  return geteuid() == 0 ? 61001 : geteuid();
}

// The answers of ask, one a line, given in a child running as an ordinary user who owns the
// current folder, with the folder at mode.
std::vector<std::string> answersAs(mode_t mode,
                                   const std::function<std::vector<std::string>()>& ask) {
  const uid_t user = ordinaryUser();
  EXPECT_EQ(chown(".", user, user), 0);
  EXPECT_EQ(chmod(".", mode), 0);
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    if (user != geteuid() &&
        (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)) {
      _exit(1);
    }
    std::string text;
    for (const std::string& answer : ask()) text += answer + "\n";
    _exit(write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  close(out[0]);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(chmod(".", 0700), 0);
  std::vector<std::string> answers;
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    answers.push_back(text.substr(at, end - at));
  }
  return answers;
}

TEST_F(Directory, LookupFindsTheRegularFileOfTheNameInAnyCase) {
  makeEntries();
  struct Lookup {
    const char* asked;
    const char* found;
    // In a folder that may be searched but not read, where only the spellings that can be
    // guessed are found: exact, upper and lower case, base name and extension each in the other.
    const char* foundUnread;
  };
  const Lookup lookups[] = {
      {"plain.rpk", "PLAIN.RPK", "PLAIN.RPK"},
      {"LOWER.RPK", "lower.rpk", "lower.rpk"},
      {"mixed.rpk", "Mixed.Rpk", ""},
      // The extension in the other case than the base name, both ways.
      {"UPEXT.rpk", "upext.RPK", "upext.RPK"},
      {"lowext.RPK", "LOWEXT.rpk", "LOWEXT.rpk"},
      {"Upext.Rpk", "upext.RPK", "upext.RPK"},
      // The exact spelling first, then upper case, then the lowest in byte order.
      {"abc.rpk", "abc.rpk", "abc.rpk"},
      {"aBc.rpk", "aBc.rpk", "aBc.rpk"},
      {"ABC.RPK", "ABC.RPK", "ABC.RPK"},
      {"Abc.rpk", "ABC.RPK", "ABC.RPK"},
      {"XYZ.RPK", "xYz.rpk", ""},
      {"xyz.rpk", "xYz.rpk", ""},
      {"QRS.RPK", "Qrs.rpk", ""},
      {"qRs.rpk", "qRs.rpk", "qRs.rpk"},
      // A link counts as what it points to.
      {"LINK.RPK", "link.rpk", "link.rpk"},
      {"dangling.rpk", "", ""},
      {"tofolder.rpk", "", ""},
      {"folder.rpk", "", ""},
      {"pipe.rpk", "", ""},
      {".hidden.rpk", "", ""},
      {".HIDDEN.RPK", "", ""},
      {"PLAIN", "", ""},
      {"PLAIN.RP", "", ""},
      {"", "", ""},
  };
  // Each name on its own, then all of them in one look at the folder.
  const auto ask = [&] {
    std::vector<std::string> answers, names;
    for (const Lookup& lookup : lookups) {
      answers.push_back(findFileIgnoringCase(lookup.asked));
      names.push_back(lookup.asked);
    }
    for (const std::string& answer : findFilesIgnoringCase(names)) answers.push_back(answer);
    return answers;
  };
  const std::vector<std::string> read = answersAs(0700, ask);
  const std::vector<std::string> unread = answersAs(0300, ask);
  const size_t count = std::size(lookups);
  ASSERT_EQ(read.size(), 2 * count);
  ASSERT_EQ(unread.size(), 2 * count);
  for (size_t i = 0; i < 2 * count; ++i) {
    const Lookup& lookup = lookups[i % count];
    const char* how = i < count ? "" : ", all names at once";
    EXPECT_EQ(read[i], lookup.found) << lookup.asked << how;
    EXPECT_EQ(unread[i], lookup.foundUnread) << lookup.asked << how << ", folder not read";
  }
}

TEST_F(Directory, ListHoldsTheRegularVisibleFilesTheFilterTakes) {
  makeEntries();
  const auto rpkInAnyCase = [](std::string_view name) {
    return name.size() > 4 && sameNameIgnoringCase(name.substr(name.size() - 4), ".rpk");
  };
  struct Case {
    std::function<bool(std::string_view)> wanted;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {nullptr,
       {"ABC.RPK", "LOWEXT.rpk", "Mixed.Rpk", "PLAIN.RPK", "Qrs.rpk", "aBc.rpk", "abc.rpk",
        "link.rpk", "lower.rpk", "qRs.rpk", "qrS.rpk", "target", "upext.RPK", "xYz.rpk",
        "xyZ.rpk"}},
      {rpkInAnyCase,
       {"ABC.RPK", "LOWEXT.rpk", "Mixed.Rpk", "PLAIN.RPK", "Qrs.rpk", "aBc.rpk", "abc.rpk",
        "link.rpk", "lower.rpk", "qRs.rpk", "qrS.rpk", "upext.RPK", "xYz.rpk", "xyZ.rpk"}},
      {[](std::string_view name) { return name.ends_with(".RPK"); },
       {"ABC.RPK", "PLAIN.RPK", "upext.RPK"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> listed = listRegularFiles(c.wanted);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, c.listed);
  }
  // A folder that cannot be read lists nothing.
  EXPECT_EQ(answersAs(0300, [] { return listRegularFiles(); }), std::vector<std::string>{});
}

TEST_F(Directory, ReplaceWritesTheWholeContentsAndNothingElse) {
  writeFile("FILE", std::string(10000, 'o'));
  std::string bytes("new\0contents\r\n\x1A", 16);
  ASSERT_TRUE(replaceFileContents("FILE", bytes));
  EXPECT_EQ(readFile("FILE"), bytes);
  ASSERT_TRUE(replaceFileContents("FILE", ""));
  EXPECT_EQ(readFile("FILE"), "");
  ASSERT_TRUE(replaceFileContents("NEW", "x"));
  EXPECT_EQ(folderNames(), (std::vector<std::string>{"FILE", "NEW"}));
  EXPECT_FALSE(replaceFileContents("", "x"));
  EXPECT_FALSE(replaceFileContents("missing/NEW", "x"));
  EXPECT_EQ(folderNames(), (std::vector<std::string>{"FILE", "NEW"}));
}

TEST_F(Directory, FileThatMayNotBeWrittenIsNotReplaced) {
  // Root may write any file, so the saves run in a child as an ordinary user who owns the
  // folder and both files; one file is read-only.
  const uid_t user = geteuid() == 0 ? 65534 : geteuid();
  const gid_t group = geteuid() == 0 ? 65534 : getegid();
  writeFile("LOCKED.RPK", "old locked");
  writeFile("OPEN.RPK", "old open");
  for (const char* name : {".", "LOCKED.RPK", "OPEN.RPK"}) {
    ASSERT_EQ(chown(name, user, group), 0) << name;
  }
  ASSERT_EQ(chmod("LOCKED.RPK", 0444), 0);
  pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(group) != 0 || setuid(user) != 0)) _exit(3);
    bool locked = replaceFileContents("LOCKED.RPK", "new").ok;
    bool open = replaceFileContents("OPEN.RPK", "new").ok;
    _exit((locked ? 1 : 0) | (open ? 0 : 2));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readFile("LOCKED.RPK"), "old locked");
  EXPECT_EQ(readFile("OPEN.RPK"), "new");
  EXPECT_EQ(folderNames(), (std::vector<std::string>{"LOCKED.RPK", "OPEN.RPK"}));
}
