#include "tests/programs/shell_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace {

const char* const MARK = "STDERR: ";

std::string quoted(const std::string& word) {
  std::string text = "'";
  for (const char c : word) {
    if (c == '\'') {
      text += "'\\''";
    } else {
      text += c;
    }
  }
  return text + "'";
}

}  // namespace

ShellLine::ShellLine(const std::string& folder, const Words& words,
                     const std::vector<std::pair<std::string, std::string>>& environment) {
  std::string line;
  for (const std::string& word : words) line += quoted(word) + " ";
  // Standard output goes to the terminal through descriptor 3, standard error through sed; the
  // pipeline's status is the command's.
  const std::string script = folder + "/.shell-line";
  {
    std::ofstream out(script);
    out << "#!/bin/bash\nset -o pipefail\n{ " << line << "2>&1 1>&3 3>&- | sed -u 's/^/" << MARK
        << "/'; } 3>&1\n";
  }
  chmod(script.c_str(), 0755);
  session_ = std::make_unique<PtySession>(script, folder, environment, TEXT_ROWS, TEXT_COLUMNS,
                                          false, TerminalKind{KeyQueries::ModifyOtherKeys});
}

std::string ShellLine::terminalOutput() const {
  std::string text = session_->output();
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    plain += text[i];
  }
  return plain;
}

std::string ShellLine::standardError() const {
  std::string lines;
  const std::string text = terminalOutput();
  for (size_t at = text.find(MARK); at != std::string::npos; at = text.find(MARK, at)) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    at += std::string(MARK).size();
    lines += text.substr(at, end + 1 - at);
    at = end + 1;
  }
  return lines;
}

std::string ShellLine::standardOutput() const {
  std::string text = terminalOutput();
  for (size_t at = text.find(MARK); at != std::string::npos; at = text.find(MARK, at)) {
    const size_t end = text.find('\n', at);
    text.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
  }
  return text;
}

Words asOrdinaryUser() {
  if (geteuid() != 0) return {};
  return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
}
