#include "tests/layedit/layedit_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "charset/sjis.h"
#include "formdef/form_definition.h"
#include "frontends/run.h"
#include "layedit/layedit.h"

namespace {

void numberLine(std::string& out, int value) {
  out += std::to_string(value) + " \r\n";
}

void stringLine(std::string& out, const std::string& utf8) {
  out += (utf8.empty() ? std::string("__null") : utf8ToSjis(utf8)) + " \r\n";
}

}  // namespace

std::string definitionText(const DefinitionFile& file) {
  std::string out;
  numberLine(out, file.lockFlag);
  numberLine(out, file.bytesRemaining);
  for (int i = 0; i < 28; ++i) {
    stringLine(out, file.fieldName[i]);
    numberLine(out, file.fieldSize[i]);
  }
  for (const std::string& text : file.messageText) stringLine(out, text);
  for (int value : file.fieldColumn) numberLine(out, value);
  for (int value : file.fieldRow) numberLine(out, value);
  for (int value : file.messageColumn) numberLine(out, value);
  for (int value : file.messageRow) numberLine(out, value);
  return out;
}

std::string fileLine(const std::string& bytes, int n) {
  size_t start = 0;
  for (int line = 1; line < n; ++line) {
    start = bytes.find("\r\n", start);
    if (start == std::string::npos) return "<no line " + std::to_string(n) + ">";
    start += 2;
  }
  size_t end = bytes.find("\r\n", start);
  return bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

LayeditRun& LayeditRun::start() {
  return start(layeditMain);
}

LayeditRun& LayeditRun::start(void (*flow)()) {
  status = runOnFrontend(keys, *machine, flow);
  return *this;
}

void typeAhead(Machine& machine, uint8_t byte, bool editingKey) {
  KeyStroke stroke;
  stroke.byte = byte;
  stroke.editingKeyHeld = editingKey;
  machine.keyBuffer.push_back(stroke);
}
