// The command lines that start the real terminals of the window tests and the picture tool on
// the private desktop: xterm and kitty, each window titled so that it can be found, as large as
// asked, at the desktop's top-left corner.
#pragma once

#include <string>
#include <vector>

// The xterm font of 8 x 16 cells, from xfonts-unifont.
inline const char UNIFONT_XTERM_FONT[] =
    "-gnu-unifont-medium-r-normal-sans-16-160-75-75-c-80-iso10646-1";

// xterm with options, running command.
inline std::vector<std::string> xtermCommandLine(const std::string& title, int columns, int rows,
                                                 const std::vector<std::string>& options,
                                                 const std::vector<std::string>& command) {
  std::vector<std::string> argv = {"xterm", "-T", title, "-geometry",
                                   std::to_string(columns) + "x" + std::to_string(rows) + "+0+0"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("-e");
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

// kitty without the user's configuration and without padding, with more settings (each
// "name=value"), running program.
inline std::vector<std::string> kittyCommandLine(const std::string& title, int columns, int rows,
                                                 const std::vector<std::string>& settings,
                                                 const std::string& program) {
  std::vector<std::string> argv = {"kitty", "--config", "NONE", "--title", title};
  std::vector<std::string> all = {"remember_window_size=no",
                                  "initial_window_width=" + std::to_string(columns) + "c",
                                  "initial_window_height=" + std::to_string(rows) + "c",
                                  "window_padding_width=0", "placement_strategy=top-left"};
  all.insert(all.end(), settings.begin(), settings.end());
  for (const std::string& setting : all) {
    argv.push_back("-o");
    argv.push_back(setting);
  }
  argv.push_back(program);
  return argv;
}

// mlterm without scroll bar or border, running program. Its font comes from HOME/.mlterm (see
// writeMltermFonts).
inline std::vector<std::string> mltermCommandLine(const std::string& title, int columns, int rows,
                                                  const std::string& program) {
  return {"mlterm",
          "--title=" + title,
          "--geometry=" + std::to_string(columns) + "x" + std::to_string(rows) + "+0+0",
          "--border=0",
          "--sb=false",
          "--restart=false",
          "--logmsg=false",
          "-e",
          program};
}
