// rpk new, rpk fmt and render's output: new forms never over old files, files rewritten as the
// editors save them only where that loses nothing, and no PNG bytes on a terminal.
#include <gtest/gtest.h>

#include <filesystem>

#include "formdef/definition_text.h"
#include "tests/rpk/run_rpk.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

std::string lfOnly(const std::string& text) {
  std::string changed;
  for (char c : text) {
    if (c != '\r') changed += c;
  }
  return changed;
}

TEST(New, MakesAnEmptyFormAndNeverOverwrites) {
  TemporaryFolder folder("rpk-new");
  RpkRun nowhere = runRpk({"new", "sub/../MEIBO.RPK"}, folder.path());
  EXPECT_EQ(nowhere.status, 1);  // sub/ does not exist
  EXPECT_NE(nowhere.err.find("sub/../MEIBO.RPK: cannot be written: "), std::string::npos)
      << nowhere.err;
  RpkRun run = runRpk({"new", "Kokyaku"}, folder.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readFile(folder.file("Kokyaku.RPK")), formatDefinitionText(FormDefinition{}));
  EXPECT_TRUE(fs::exists(folder.file("KOKYAKU.rpb")));
  EXPECT_EQ(fs::file_size(folder.file("KOKYAKU.rpb")), 0u);
  RpkRun check = runRpk({"check", "Kokyaku.RPK"}, folder.path());
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out, "");

  // A form or a record file there already, in any case, is left as it is.
  writeFile(folder.file("Kokyaku.RPK"), "mine");
  writeFile(folder.file("old.rpb"), "records");
  for (const char* name : {"KOKYAKU", "kokyaku.rpk", "OLD"}) {
    SCOPED_TRACE(name);
    RpkRun again = runRpk({"new", name}, folder.path());
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("is there already"), std::string::npos) << again.err;
  }
  EXPECT_EQ(readFile(folder.file("Kokyaku.RPK")), "mine");
  EXPECT_EQ(readFile(folder.file("old.rpb")), "records");
  EXPECT_FALSE(fs::exists(folder.file("OLD.RPK")));
}

TEST(Format, RewritesAsTheEditorsSaveOnlyWhereNothingIsLost) {
  TemporaryFolder folder("rpk-fmt");
  const std::string sample = readFile(samplePath("MEIBO.RPK"));
  const std::string lf = lfOnly(sample);
  const std::string extra = sample + "99 \r\n";
  writeFile(folder.file("CLEAN.RPK"), sample);
  writeFile(folder.file("LF.RPK"), lf);
  writeFile(folder.file("EXTRA.RPK"), extra);

  RpkRun check = runRpk({"fmt", "--check", "CLEAN.RPK", "LF.RPK"}, folder.path());
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, "LF.RPK\n");
  EXPECT_EQ(readFile(folder.file("LF.RPK")), lf);
  EXPECT_EQ(runRpk({"fmt", "--check", "CLEAN.RPK"}, folder.path()).status, 0);

  RpkRun rewrite = runRpk({"fmt", "CLEAN.RPK", "LF.RPK"}, folder.path());
  EXPECT_EQ(rewrite.status, 0) << rewrite.err;
  EXPECT_EQ(rewrite.out + rewrite.err, "");
  EXPECT_EQ(readFile(folder.file("LF.RPK")), sample);
  EXPECT_EQ(runRpk({"fmt", "--check", "LF.RPK"}, folder.path()).status, 0);

  // The save would leave out the value after the 144th: not rewritten, with or without --check.
  for (const char* option : {"--check", "--"}) {
    RpkRun refused = runRpk({"fmt", option, "EXTRA.RPK"}, folder.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "EXTRA.RPK:145: not rewritten: the editors' save would change what the file holds "
              "(extra; rpk check says more)\n");
  }
  EXPECT_EQ(readFile(folder.file("EXTRA.RPK")), extra);

  // A filter: standard input to standard output.
  RpkRun piped = runRpkOnPipe({"fmt", "-"}, lf);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, sample);
}

// With -r a folder stands for the forms in it and its folders, in order; many files go to one
// output each in --output-dir, never two to one name.
TEST(ManyFiles, FoldersAndOutputFolders) {
  TemporaryFolder folder("rpk-many");
  const std::string sample = readFile(samplePath("MEIBO.RPK"));
  fs::create_directories(folder.file("tree/a"));
  fs::create_directories(folder.file("tree/b"));
  fs::create_directories(folder.file("out"));
  for (const char* name : {"tree/a/ONE.RPK", "tree/b/two.rpk", "tree/ZERO.Rpk", "tree/b/ONE.RPK"}) {
    writeFile(folder.file(name), sample);
  }
  writeFile(folder.file("tree/notes.txt"), "not a form");
  RpkRun check = runRpk({"check", "--format", "gcc", "-r", "tree"}, folder.path());
  EXPECT_EQ(check.status, 0) << check.err;
  std::string order;
  for (const std::string& line : check.outLines()) order += line.substr(0, line.find(':')) + " ";
  EXPECT_EQ(order, "tree/ZERO.Rpk tree/a/ONE.RPK tree/b/ONE.RPK tree/b/two.rpk ");
  RpkRun withoutR = runRpk({"check", "tree"}, folder.path());
  EXPECT_EQ(withoutR.status, 2);
  EXPECT_NE(withoutR.err.find("tree: cannot be read: is a folder"), std::string::npos);

  RpkRun exported = runRpk({"export", "-r", "tree", "--output-dir", "out"}, folder.path());
  EXPECT_EQ(exported.status, 1);
  EXPECT_EQ(exported.err,
            "tree/b/ONE.RPK: not written: out/ONE.json is the output of another file of that "
            "name already\n");
  EXPECT_EQ(readFile(folder.file("out/ZERO.json")),
            runRpk({"export", samplePath("MEIBO.RPK")}).out);
  for (const char* name : {"out/ONE.json", "out/two.json"})
    EXPECT_TRUE(fs::exists(folder.file(name)));
  RpkRun shown = runRpk({"show", "-r", "tree"}, folder.path());
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.out.find("ZERO.Rpk\n"), 0u);
  RpkRun rendered =
      runRpk({"render", "tree/a/ONE.RPK", "tree/b/two.rpk", "--output-dir", "out"}, folder.path());
  EXPECT_EQ(rendered.status, 0) << rendered.err;
  EXPECT_EQ(readFile(folder.file("out/ONE.png")).substr(0, 4), "\x89PNG");
  EXPECT_EQ(readFile(folder.file("out/two.png")), readFile(folder.file("out/ONE.png")));
}

TEST(Render, NoPngOnATerminal) {
  RpkRun refused = runRpkOnTerminal({"render", samplePath("MEIBO.RPK"), "-o", "-"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("the PNG is not written to a terminal"), std::string::npos)
      << refused.err;
  RpkRun piped = runRpk({"render", samplePath("MEIBO.RPK"), "-o", "-"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// defedit's screens show the file's own name, even one its prompt could not take; a form on a
// pipe is drawn as the file is.
TEST(Render, TheFilesOwnNameAndAFormOnAPipe) {
  TemporaryFolder folder("rpk-render");
  writeFile(folder.file("my-form.RPK"), readFile(samplePath("MEIBO.RPK")));
  for (const char* screen : {"fields", "messages"}) {
    SCOPED_TRACE(screen);
    RpkRun run = runRpk({"render", "my-form.RPK", "--terminal", "-s", screen}, folder.path());
    EXPECT_EQ(run.status, 0) << run.err;
    // Once, and not the name typed for it.
    size_t at = run.out.find("MY-FORM.RPK");
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(run.out.find("FORM.RPK", at + 4), std::string::npos);
    EXPECT_EQ(run.out.find("FORM.RPK"), at + 3);
  }
  RpkRun file = runRpk({"render", samplePath("MEIBO.RPK"), "-o", "-"});
  RpkRun piped = runRpkOnPipe({"render", "-", "-o", "-"}, readFile(samplePath("MEIBO.RPK")));
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, file.out);
  // The copy a stream is drawn from is bounded far above any form.
  RpkRun huge =
      runRpkOnPipe({"render", "-", "-o", "x.png"}, std::string(65 << 20, ' '), folder.path());
  EXPECT_EQ(huge.status, 2);
  EXPECT_NE(huge.err.find("-: holds more than 64 MiB"), std::string::npos) << huge.err;
  EXPECT_FALSE(fs::exists(folder.file("x.png")));
}

}  // namespace
