// The folder as the programs see it: which entries count as files, and names matched without
// regard to case.
#include "files/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "files/folder_reading.h"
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

struct Lookup {
  const char* asked;
  const char* found;
};

bool anyName(std::string_view) {
  return true;
}

// Each lookup, with the folder read at the lookup and with its names kept from before.
void expectLookups(const std::vector<Lookup>& lookups) {
  for (const Lookup& lookup : lookups) {
    EXPECT_EQ(findFileIgnoringCase(lookup.asked), lookup.found) << lookup.asked;
  }
  const FolderNamesKept kept(anyName, 0);
  for (const Lookup& lookup : lookups) {
    EXPECT_EQ(findFileIgnoringCase(lookup.asked), lookup.found) << lookup.asked << ", kept";
  }
}

TEST_F(Directory, OnlyRegularVisibleFilesCount) {
  writeFile("PLAIN.RPK", "");
  writeFile(".HIDDEN.RPK", "");
  writeFile("target", "");
  ASSERT_TRUE(std::filesystem::create_directory("FOLDER.RPK"));
  std::filesystem::create_symlink("target", "LINK.RPK");
  std::filesystem::create_symlink("nowhere", "DANGLING.RPK");
  std::filesystem::create_symlink("FOLDER.RPK", "TOFOLDER.RPK");
  ASSERT_EQ(mkfifo("PIPE.RPK", 0600), 0);

  std::vector<std::string> listed = listRegularFiles();
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"LINK.RPK", "PLAIN.RPK", "target"}));

  expectLookups({
      {"plain.rpk", "PLAIN.RPK"},
      {"Link.Rpk", "LINK.RPK"},
      {".hidden.rpk", ""},
      {"HIDDEN.RPK", ""},
      {"folder.rpk", ""},
      {"dangling.rpk", ""},
      {"tofolder.rpk", ""},
      {"pipe.rpk", ""},
      {"PLAIN", ""},
      {"", ""},
  });
}

TEST_F(Directory, ExactSpellingWinsAmongNamesThatDifferInCase) {
  for (const char* name : {"abc.rpk", "ABC.RPK", "aBc.rpk"}) writeFile(name, "");
  expectLookups({
      {"abc.rpk", "abc.rpk"},
      {"aBc.rpk", "aBc.rpk"},
      {"ABC.RPK", "ABC.RPK"},
      // With no exact spelling, the lowest in byte order, whatever order the folder keeps.
      {"Abc.rpk", "ABC.RPK"},
      {"abC.rpk", "ABC.RPK"},
  });
}

TEST_F(Directory, KeptNamesFollowTheFolderAsItChanges) {
  for (const char* name : {"aBc.rpk", "abD.rpk", "Old.rpk", "aBc.dat"}) writeFile(name, "");
  const FolderNamesKept kept(
      [](std::string_view name) {
        return name.size() > 4 && name.substr(name.size() - 4) == ".rpk";
      },
      0);
  // Neither spelling asked for is on disk: each answer needs the folder's other names.
  EXPECT_EQ(findFileIgnoringCase("abc.RPK"), "aBc.rpk");
  // Each change is made after the names were read, and the answer is the folder's as it is now.
  struct Step {
    std::function<void()> change;
    Lookup lookup;
  };
  const Step steps[] = {
      {[] { writeFile("AbC.rpk", ""); }, {"abc.RPK", "AbC.rpk"}},
      {[] { std::filesystem::rename("abD.rpk", "ABd.rpk"); }, {"abd.RPK", "ABd.rpk"}},
      {[] { std::filesystem::remove("Old.rpk"); }, {"OLD.rpk", ""}},
      {[] { writeFile(".old.rpk", ""); }, {"OLD.rpk", ""}},
      {[] { std::filesystem::create_directory("nEw.rpk"); }, {"NEW.rpk", ""}},
      {[] {
         std::filesystem::remove("nEw.rpk");
         writeFile("nEw.rpk", "");
       },
       {"NEW.rpk", "nEw.rpk"}},
      {[] { std::filesystem::create_symlink("nEw.rpk", "neW.rpk"); }, {"NEW.rpk", "nEw.rpk"}},
      {[] { std::filesystem::remove("nEw.rpk"); }, {"NEW.rpk", ""}},
      // A name the kept ones do not cover is looked for in the folder itself.
      {[] { writeFile("abc.DAT", ""); }, {"ABC.dat", "aBc.dat"}},
  };
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(findFileIgnoringCase(step.lookup.asked), step.lookup.found) << step.lookup.asked;
  }
}

// The names of the folder that keep accepts, in the order one reading from its start gives.
std::vector<std::string> namesReadOnce(const std::string& folder, bool (*keep)(std::string_view)) {
  std::vector<std::string> names;
  DIR* entries = opendir(folder.c_str());
  if (!entries) return names;
  while (const dirent* entry = readdir(entries)) {
    if (keep(entry->d_name)) names.emplace_back(entry->d_name);
  }
  closedir(entries);
  return names;
}

bool notSelfOrParent(std::string_view name) {
  return name != "." && name != "..";
}

bool formName(std::string_view name) {
  return name.ends_with(".RPK");
}

TEST_F(Directory, FolderReadInStretchesGivesWhatOneReadingGivesInItsOrder) {
  struct Case {
    const char* folder;
    int made;
    int left;  // the rest are removed again, the folder's index staying as large
    size_t nameLength;
  };
  // Many names to every stretch; and a few in a large index, most stretches holding none and
  // some one, whose first entry then lies in a later stretch.
  const Case cases[] = {{"many", 3000, 3000, 11}, {"few", 200, 3, 200}};
  for (const Case& c : cases) {
    ASSERT_TRUE(std::filesystem::create_directory(c.folder));
    std::vector<std::string> paths;
    for (int i = 0; i < c.made; ++i) {
      std::string name = std::to_string(i) + (i % 2 ? ".RPK" : ".DAT");
      if (name.size() < c.nameLength) name.insert(0, c.nameLength - name.size(), 'N');
      paths.push_back(std::string(c.folder) + "/" + name);
      writeFile(paths.back(), "");
    }
    for (size_t i = c.left; i < paths.size(); ++i) std::filesystem::remove(paths[i]);
    const int fd = open(c.folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (bool (*keep)(std::string_view) : {notSelfOrParent, formName}) {
      const std::vector<std::string> once = namesReadOnce(c.folder, keep);
      for (long stretches : {2, 8, 13}) {
        std::vector<std::string> names;
        if (!readIndexedFolderInStretches(
                fd, [&](std::string_view name, unsigned char) { return keep(name); }, names,
                stretches)) {
          close(fd);
          GTEST_SKIP() << "this file system keeps no hash-indexed folders";
        }
        EXPECT_EQ(names, once) << c.folder << ", " << stretches << " stretches";
      }
    }
    close(fd);
  }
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
