#include "tests/defedit/defedit_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "charset/sjis.h"
#include "defedit/defedit.h"
#include "formdef/form_definition.h"
#include "frontends/run.h"
#include "tests/support/screen_text.h"

void WatchedFrontend::present(const DisplayState& display) {
  ScriptedFrontend::present(display);
  if (pending() == snapshotPending_ && !snapshot_) {
    snapshot_ = std::make_unique<DisplayState>(display);
  }
}

void DefeditTest::SetUp() {
  folder_ = std::make_unique<ScratchFolder>("defedit");
  run_ = std::make_unique<ProgramRun>();
}

void DefeditTest::TearDown() {
  folder_.reset();
}

int DefeditTest::run(WatchedFrontend& frontend) {
  return run(frontend, defeditMain);
}

int DefeditTest::run(WatchedFrontend& frontend, MainFlow flow) {
  run_.reset();  // the old run's form scope ends before the new one's begins
  run_ = std::make_unique<ProgramRun>();
  return runOnFrontend(frontend, run_->machine, flow);
}

int fieldNameLine(int field) {
  return 2 + 2 * field;
}
int fieldSizeLine(int field) {
  return 3 + 2 * field;
}
int messageLine(int message) {
  return 58 + message;
}
int fieldColumnLine(int field) {
  return 68 + field;
}
int fieldRowLine(int field) {
  return 96 + field;
}
int messageColumnLine(int message) {
  return 124 + message;
}
int messageRowLine(int message) {
  return 134 + message;
}

std::vector<std::string> newDefinitionLines() {
  std::vector<std::string> lines = {"0 ", "1600 "};
  for (int field = 0; field < 28; ++field) {
    lines.push_back("__null ");
    lines.push_back("0 ");
  }
  for (int message = 0; message < 10; ++message) lines.push_back("__null ");
  while (lines.size() < 144) lines.push_back("0 ");
  return lines;
}

std::string definitionText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string sjisItem(std::string_view utf8) {
  return utf8ToSjis(utf8) + " ";
}

std::string cellsAt(const DisplayState& display, int row, int first, int length) {
  return sjisCells(display, row, first, first + length - 1);
}

std::string typicalRoadDefinition() {
  std::vector<std::string> lines = newDefinitionLines();
  lines[1] = "1588 ";
  lines[fieldNameLine(0)] = sjisItem("氏名");
  lines[fieldSizeLine(0)] = "12 ";
  lines[messageLine(0)] = sjisItem("ようこそ");
  return definitionText(lines);
}
