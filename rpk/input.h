// What the sub-commands read and write: a file by its name, standard input or output for "-",
// and the lines they say about a file on standard error, its name made safe for a terminal.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

constexpr int STATUS_FINDINGS = 1;
// A file that could not be read, or a wrong command line.
constexpr int STATUS_TROUBLE = 2;

// The name that stands for standard input or standard output.
constexpr std::string_view STANDARD_STREAM = "-";

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

struct Input {
  File file{nullptr, std::fclose};
  bool regular = false;  // a regular file, with a folder and a size
  off_t size = 0;        // of a regular file
};

// Opens name ("-": standard input) to read. A regular file, a pipe, a FIFO or a socket is read as
// it comes (a FIFO once a writer has opened it, as cat reads one); a folder or a device is refused
// without being waited on or touched. On failure returns false with the reason.
bool openInput(const std::string& name, Input& input, std::string& reason);

// The files named, with each folder among them (with recursive) made into the form files in it
// and in its folders below, NAME.RPK in any case, sorted; without recursive a folder stays, to
// be refused as one. Links to folders are not followed.
std::vector<std::string> formFilesOf(const std::vector<std::string>& names, bool recursive);

// Writes bytes to standard output; on failure says so on standard error and returns false.
bool writeStandardOutput(std::string_view bytes);

// "NAME:LINE: message" on standard error ("NAME: message" for line 0), the name escaped.
void printProblem(std::string_view name, uint64_t line, const std::string& message);
