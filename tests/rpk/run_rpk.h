// Running the built rpk as a user does: arguments in, standard output, standard error and the
// exit status out.
#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

struct RpkRun {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
  long maxResidentKb = 0;
  // The lines of standard error.
  std::vector<std::string> errLines() const;
  std::vector<std::string> outLines() const;
};

// Runs rpk with the arguments in folder (the current folder when empty), standard input from
// /dev/null.
RpkRun runRpk(const std::vector<std::string>& arguments, const std::string& folder = "");

// The same with input written into a pipe that is rpk's standard input.
RpkRun runRpkOnPipe(const std::vector<std::string>& arguments, const std::string& input,
                    const std::string& folder = "");

// The same with standard output a terminal (a pseudo-terminal's), whose output is out.
RpkRun runRpkOnTerminal(const std::vector<std::string>& arguments, const std::string& folder = "");

// The sample forms.
std::string samplePath(const std::string& name);
