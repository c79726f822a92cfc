// The records as recedit holds them: how a file opens, what is held after a change, the search
// and the file written back.
#include "recedit/record_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/files.h"

namespace {

using namespace std::string_literals;

// Records of 4 bytes: field 0 of 3, field 1 of 1.
RecordLayout smallLayout() {
  FormDefinition definition;
  definition.fieldSize[0] = 3;
  definition.fieldSize[1] = 1;
  return recordLayout(definition);
}

class RecordStoreTest : public ::testing::Test {
 protected:
  ScratchFolder folder_{"recedit-store"};
};

TEST_F(RecordStoreTest, WhatAFileOpensAs) {
  struct Case {
    const char* what;
    std::string bytes;
    bool exists;
    size_t count;
    bool partial;
  };
  const Case cases[] = {
      {"missing", "", false, 0, false},
      {"empty", "", true, 0, false},
      {"defedit's blank record", "\0\0\0\0"s, true, 0, false},
      {"a blank record of the remaining count's length", "\0\0\0\0\0\0"s, true, 0, false},
      {"two blank records", std::string(8, '\0'), true, 2, false},
      {"one record", "abcd", true, 1, false},
      {"three records", "abcdefghijkl", true, 3, false},
      {"two records and a part", "abcdefghij", true, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove("A.rpb");
    if (c.exists) writeFile("A.rpb", c.bytes);
    RecordStore store;
    ASSERT_TRUE(store.open("A.rpb", smallLayout(), 6));
    EXPECT_EQ(store.count(), c.count);
    EXPECT_EQ(store.partial(), c.partial);
    EXPECT_EQ(store.existed(), c.exists);
    EXPECT_FALSE(store.changed());
    EXPECT_EQ(store.contents().size(), 4 * c.count);
  }
}

TEST_F(RecordStoreTest, ChangesAreHeldAndTheRestComesFromTheFile) {
  writeFile("A.rpb", "ab\0xcd\0y"s + "e\0\0z"s);
  RecordStore store;
  ASSERT_TRUE(store.open("A.rpb", smallLayout(), 4));
  EXPECT_EQ(store.listText(0), "ab");
  EXPECT_EQ(store.listText(2), "e");
  store.replace(1, "CD\0Y"s);
  store.insertBlank(3);
  store.insertBlank(0);
  store.erase(1);
  EXPECT_TRUE(store.changed());
  EXPECT_EQ(store.contents(), "\0\0\0\0"s + "CD\0Y"s + "e\0\0z"s + "\0\0\0\0"s);
  // The file itself is not touched.
  EXPECT_EQ(readFile("A.rpb"), "ab\0xcd\0y"s + "e\0\0z"s);
}

TEST_F(RecordStoreTest, SearchGoesOnFromTheRecordAfterAndRoundToTheStart) {
  writeFile("A.rpb", "ab\0.abc.b\0\0.abd."s);
  RecordStore store;
  ASSERT_TRUE(store.open("A.rpb", smallLayout(), 4));
  struct Case {
    size_t from;
    std::string prefix;
    size_t found;
  };
  const Case cases[] = {
      {0, "ab", 1},  {1, "ab", 3}, {3, "ab", 0},
      {0, "b", 2},   {2, "b", 2},                   // the record itself, last
      {0, "abd", 3}, {0, "x", 4},  {0, "abcd", 4},  // longer than the field
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store.findNext(c.from, c.prefix), c.found) << c.from << " " << c.prefix;
  }
  store.replace(2, "abx."s);
  EXPECT_EQ(store.findNext(1, "abx"), 2u);
}

// Whether the file a save finds is still the one opened.
bool changed(const RecordStore& store, const std::string& name) {
  int fd = -1;
  bool exists = false;
  EXPECT_TRUE(openRegularFile(name, fd, exists));
  const bool answer = store.changedSinceOpened(fd);
  if (fd >= 0) close(fd);
  return answer;
}

TEST_F(RecordStoreTest, ASaveByAnotherProcessIsSeen) {
  writeFile("A.rpb", "abcd");
  RecordStore store;
  ASSERT_TRUE(store.open("A.rpb", smallLayout(), 4));
  EXPECT_FALSE(changed(store, "A.rpb"));
  writeFile("B.rpb", "efgh");
  std::rename("B.rpb", "A.rpb");
  EXPECT_TRUE(changed(store, "A.rpb"));
  // The records still read as they were opened.
  EXPECT_EQ(store.listText(0), "abc");

  RecordStore none;
  ASSERT_TRUE(none.open("C.rpb", smallLayout(), 4));
  EXPECT_FALSE(changed(none, "C.rpb"));
  writeFile("C.rpb", "");
  EXPECT_TRUE(changed(none, "C.rpb"));
}

}  // namespace
