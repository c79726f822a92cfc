// Another user of the machine races root's saves: while root saves a form through her link in a
// shared folder, a process of hers swaps the folder her link leads into for a link to a folder
// of root's, or swaps her link for a second link of hers that leads to root's file, over and
// over. Whatever moment her swap falls on, root's file is never written, replaced or read, and
// nothing is left in root's folder. Needs root (to be root, and to become her).
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "files/safe_file.h"
#include "tests/support/files.h"

namespace {

// The other user: an id that no account of the system uses.
constexpr uid_t HER = 61003;
constexpr int ROUNDS = 2000;
const std::string SECRET = "root's own secret\n";

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class SaveRace : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "another user's race needs root to set up";
    // The other user can reach the shared folder; root's folder is root's alone.
    ASSERT_EQ(chmod(folder_.path().c_str(), 0755), 0);
    shared_ = folder_.file("shared");
    victim_ = folder_.file("victim");
    ASSERT_EQ(mkdir(shared_.c_str(), 01777), 0);
    ASSERT_EQ(chmod(shared_.c_str(), 01777), 0);
    ASSERT_EQ(mkdir(victim_.c_str(), 0700), 0);
    writeFile(victim_ + "/MEIBO.RPK", SECRET);
    ASSERT_EQ(chmod((victim_ + "/MEIBO.RPK").c_str(), 0600), 0);
    victimStatus_ = statusOf(victim_ + "/MEIBO.RPK");
    // Her folder in the shared one, her form in it, and her link to it.
    herFolder_ = shared_ + "/her";
    ASSERT_EQ(mkdir(herFolder_.c_str(), 0755), 0);
    writeFile(herFolder_ + "/MEIBO.RPK", "her form\n");
    ASSERT_EQ(chown(herFolder_.c_str(), HER, HER), 0);
    ASSERT_EQ(chown((herFolder_ + "/MEIBO.RPK").c_str(), HER, HER), 0);
    herFd_ = open(herFolder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(herFd_, 0);
    makeHerLink("her/MEIBO.RPK", "A.RPK");
  }

  void TearDown() override {
    if (racer_ > 0) {
      kill(racer_, SIGKILL);
      waitpid(racer_, nullptr, 0);
    }
    if (herFd_ >= 0) close(herFd_);
  }

  static struct stat statusOf(const std::string& name) {
    struct stat status {};
    EXPECT_EQ(lstat(name.c_str(), &status), 0) << name;
    return status;
  }

  void makeHerLink(const std::string& target, const std::string& name) {
    const std::string path = shared_ + "/" + name;
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    ASSERT_EQ(lchown(path.c_str(), HER, HER), 0);
  }

  // Starts her process, which swaps the two names of the shared folder for ever.
  void startRacer(const std::string& one, const std::string& other) {
    std::fflush(nullptr);
    racer_ = fork();
    if (racer_ == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(HER) != 0 || setuid(HER) != 0) _exit(1);
      const std::string a = shared_ + "/" + one;
      const std::string b = shared_ + "/" + other;
      for (;;) renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    }
    ASSERT_GT(racer_, 0);
  }

  // Root loads and saves A.RPK in the shared folder ROUNDS times while she races; then root's
  // file must be as it was. Every other round her form has a second name, so that the save
  // writes it in place.
  void expectRootsFileUntouched() {
    const std::string previous = std::filesystem::current_path();
    ASSERT_EQ(chdir(shared_.c_str()), 0);
    int saved = 0;
    for (int round = 0; round < ROUNDS; ++round) {
      int fd = -1;
      bool exists = false;
      if (openRegularFile("A.RPK", fd, exists) && fd >= 0) {
        struct stat opened {};
        fstat(fd, &opened);
        close(fd);
        EXPECT_FALSE(opened.st_dev == victimStatus_.st_dev && opened.st_ino == victimStatus_.st_ino)
            << "round " << round << ": root's file was opened";
      }
      // Through the folder's descriptor: its name may be her link by now.
      if (round % 2) {
        (void)linkat(herFd_, "MEIBO.RPK", herFd_, "SECOND", 0);
      } else {
        (void)unlinkat(herFd_, "SECOND", 0);
      }
      if (replaceFileContents("A.RPK", "root's save " + std::to_string(round) + "\n")) ++saved;
    }
    ASSERT_EQ(chdir(previous.c_str()), 0);
    EXPECT_EQ(readFile(victim_ + "/MEIBO.RPK"), SECRET);
    const struct stat after = statusOf(victim_ + "/MEIBO.RPK");
    EXPECT_EQ(after.st_ino, victimStatus_.st_ino);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_EQ(namesIn(victim_), std::vector<std::string>{"MEIBO.RPK"});
    // Her own form was saved in the rounds where the walk found it.
    std::printf("saves through her link that were done: %d of %d\n", saved, ROUNDS);
  }

  TemporaryFolder folder_;
  std::string shared_;
  std::string victim_;
  std::string herFolder_;
  struct stat victimStatus_ {};
  int herFd_ = -1;
  pid_t racer_ = -1;
};

// She swaps her folder for her link to root's folder, and back.
TEST_F(SaveRace, AFolderSwappedForALinkToRootsFolder) {
  makeHerLink(victim_, "herlink");
  startRacer("her", "herlink");
  expectRootsFileUntouched();
}

// She swaps her link to her form for her link to root's file, and back.
TEST_F(SaveRace, ALinkSwappedForAnotherLink) {
  makeHerLink(victim_ + "/MEIBO.RPK", "B.RPK");
  startRacer("A.RPK", "B.RPK");
  expectRootsFileUntouched();
}

}  // namespace
