/*
 * Walks a CLI11 command tree and writes a shell script that completes the rpk command line for
 * bash, zsh or fish. The tree is first flattened into a list of commands, each with its path of
 * names, and that list goes to the writer for the chosen shell. Each writer asks CLI11 for the
 * options and sub-commands again through shared helpers, so a new option needs no change here.
 * Text from the command line goes into shell source, so its quoting matters as much as its
 * content.
 */
#include "rpk/completions.h"

#include <vector>

namespace {

struct OptionWords {
  std::vector<std::string> names;  // "-o", "--output"
  std::string description;
  bool takesValue = false;
  std::vector<std::string> choices;  // the values it takes from a list, if any
};

// The option's values from its list, as CLI11 writes its type: TEXT:{json,csv}.
std::vector<std::string> choicesOf(const CLI::Option& option) {
  // A type name without a complete pair of braces gives an empty list, which the writers take to
  // mean that file names are offered instead.
  std::string type = option.get_type_name();
  size_t open = type.find('{');
  size_t close = type.find('}', open);
  std::vector<std::string> choices;
  if (open == std::string::npos || close == std::string::npos) return choices;
  std::string list = type.substr(open + 1, close - open - 1);
  // The bound is <= so that the piece after the last comma is taken too. For "json,csv" (8
  // characters) start goes 0, 5, 9: "json" is cut at comma 4, "csv" at the end, and 9 ends the
  // loop.
  for (size_t start = 0; start <= list.size();) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    choices.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return choices;
}

std::vector<OptionWords> optionsOf(const CLI::App& command) {
  std::vector<OptionWords> options;
  for (const CLI::Option* option : command.get_options()) {
    // Positionals have no dashed name to complete; takesFiles looks for them instead.
    if (option->get_positional()) continue;
    OptionWords words;
    for (const std::string& name : option->get_snames()) words.names.push_back("-" + name);
    for (const std::string& name : option->get_lnames()) words.names.push_back("--" + name);
    words.description = option->get_description();
    // A plain flag expects at most 0 values, so the word after it is completed as usual and not as
    // its value.
    words.takesValue = option->get_expected_max() != 0;
    words.choices = choicesOf(*option);
    options.push_back(words);
  }
  return options;
}

// A sub-command and those below it, by their path of names: "records export".
struct Command {
  std::vector<std::string> path;
  // Not owned: it points into the caller's tree, which must outlive the list.
  const CLI::App* app;
};

// Adds a command before those below it, so the first entry is the app itself with an empty path.
// The writers test for that empty path to tell the root apart.
void gather(const CLI::App& app, std::vector<std::string> path, std::vector<Command>& commands) {
  commands.push_back({path, &app});
  // The empty filter asks CLI11 for all sub-commands defined; the call without an argument would
  // give only those parsed from the present command line.
  for (const CLI::App* sub : app.get_subcommands({})) {
    std::vector<std::string> below = path;
    below.push_back(sub->get_name());
    gather(*sub, below, commands);
  }
}

std::string joined(const std::vector<std::string>& words, const char* between = " ") {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : between) + word;
  return text;
}

// Whether the command takes file names (positionals).
bool takesFiles(const CLI::App& command) {
  for (const CLI::Option* option : command.get_options()) {
    if (option->get_positional()) return true;
  }
  return false;
}

std::string subcommandNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
  return joined(names);
}

// Text in single quotes for a POSIX shell.
std::string singleQuoted(const std::string& text) {
  // A single quote can't stand inside single quotes, so each one closes the text, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The script works in three steps: it follows the words before the cursor to find the command's
// path, completes an option's value if the previous word takes one, and otherwise offers the
// command's options and sub-commands.
std::string bashScript(const std::vector<Command>& commands) {
  std::string script =
      "# bash completion for rpk, made by 'rpk completions bash'.\n"
      "_rpk() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} path= word words "
      "files=\n"
      "  for word in \"${COMP_WORDS[@]:1:COMP_CWORD-1}\"; do\n"
      "    case \"$path $word\" in\n";
  for (const Command& command : commands) {
    if (command.path.empty()) continue;
    // Each step of the path carries a leading blank, so "records export" is matched as " records"
    // and then " records export". Words that match no pattern, such as options, leave the path as
    // it was.
    script += "      " + singleQuoted(" " + joined(command.path)) + ") path=\"$path $word\" ;;\n";
  }
  script += "    esac\n  done\n  case \"$path:$prev\" in\n";
  for (const Command& command : commands) {
    std::string at = command.path.empty() ? "" : " " + joined(command.path);
    for (const OptionWords& option : optionsOf(*command.app)) {
      if (!option.takesValue) continue;
      std::vector<std::string> cases;
      // The path is part of the pattern, as in ' records export:--output', so one option name can
      // take different values under different commands.
      for (const std::string& name : option.names) cases.push_back(singleQuoted(at + ":" + name));
      std::string reply = option.choices.empty()
                              ? "COMPREPLY=($(compgen -f -- \"$cur\"))"
                              : "COMPREPLY=($(compgen -W " + singleQuoted(joined(option.choices)) +
                                    " -- \"$cur\"))";
      // The return keeps option names out of the reply while a value is due.
      script += "    " + joined(cases, "|") + ") " + reply + "; return ;;\n";
    }
  }
  script += "  esac\n  case \"$path\" in\n";
  for (const Command& command : commands) {
    std::string at = command.path.empty() ? "" : " " + joined(command.path);
    std::vector<std::string> words;
    for (const OptionWords& option : optionsOf(*command.app)) {
      words.insert(words.end(), option.names.begin(), option.names.end());
    }
    std::string subs = subcommandNames(*command.app);
    std::string all = joined(words) + (subs.empty() ? "" : " " + subs);
    // The root's pattern is '' and matches the empty path; without the quotes the case would be a
    // syntax error.
    script += "    " + singleQuoted(at) + ") words=" + singleQuoted(all) +
              (takesFiles(*command.app) ? " files=1" : "") + " ;;\n";
  }
  // File names are added only when the word doesn't begin with a dash. The final return 0 is
  // needed because the test before it leaves a failing status when it doesn't hold.
  script +=
      "  esac\n"
      "  COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
      "  [[ -n $files && $cur != -* ]] && COMPREPLY+=($(compgen -f -- \"$cur\"))\n"
      "  return 0\n"
      "}\n"
      "complete -o filenames -F _rpk rpk\n";
  return script;
}

// Text in zsh's _arguments and _describe, where brackets and colons mean something.
std::string zshText(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '[' || c == ']' || c == ':' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string zshFunctionName(const Command& command) {
  // The path "records export" gives _rpk_records_export, the name under which its parent's
  // function calls it.
  return "_rpk" + (command.path.empty() ? "" : "_" + joined(command.path, "_"));
}

std::string zshScript(const std::vector<Command>& commands) {
  std::string script = "#compdef rpk\n# zsh completion for rpk, made by 'rpk completions zsh'.\n";
  for (const Command& command : commands) {
    script += "\n" + zshFunctionName(command) + "() {\n";
    const auto subs = command.app->get_subcommands({});
    if (!subs.empty()) {
      script += "  local -a commands\n  commands=(\n";
      for (const CLI::App* sub : subs) {
        script += "    " +
                  singleQuoted(zshText(sub->get_name()) + ":" + zshText(sub->get_description())) +
                  "\n";
      }
      // Dropping the first word and lowering CURRENT lets the called function see its own name as
      // words[1], so the same position test works at every depth.
      script +=
          "  )\n"
          "  if (( CURRENT == 2 )); then\n"
          "    _describe 'sub-command' commands\n"
          "    return\n"
          "  fi\n"
          "  shift words\n"
          "  (( CURRENT-- ))\n"
          "  case $words[1] in\n";
      for (const CLI::App* sub : subs) {
        std::vector<std::string> below = command.path;
        below.push_back(sub->get_name());
        script += "    " + sub->get_name() + ") " + zshFunctionName({below, sub}) + " ;;\n";
      }
      script += "  esac\n}\n";
      continue;
    }
    script += "  _arguments";
    for (const OptionWords& option : optionsOf(*command.app)) {
      std::string value;
      if (option.takesValue) {
        // The result is an _arguments entry such as '--format[...]:value:(json csv)'.
        value =
            option.choices.empty() ? ":value:_files" : ":value:(" + joined(option.choices) + ")";
      }
      for (const std::string& name : option.names) {
        script +=
            " \\\n    " + singleQuoted(name + "[" + zshText(option.description) + "]" + value);
      }
    }
    if (takesFiles(*command.app)) script += " \\\n    '*:file:_files'";
    script += "\n}\n";
  }
  // The last line runs the root function on the call that loads the script; otherwise that call
  // would only define the functions.
  return script + "\n_rpk \"$@\"\n";
}

std::string fishScript(const std::vector<Command>& commands) {
  // The first rule turns file names off for the whole of rpk; later rules turn them on again with
  // -F where they are wanted.
  std::string script =
      "# fish completion for rpk, made by 'rpk completions fish'.\ncomplete -c rpk -f\n";
  for (const Command& command : commands) {
    // Where the command's words apply: its own sub-command seen, none of those below it yet.
    std::string condition;
    if (command.path.empty()) {
      condition = "__fish_use_subcommand";
    } else {
      condition = "__fish_seen_subcommand_from " + command.path.back();
      std::string subs = subcommandNames(*command.app);
      // Once export is typed after records, the rules of records stop applying and those of export
      // take over.
      if (!subs.empty()) condition += "; and not __fish_seen_subcommand_from " + subs;
    }
    std::string prefix = "complete -c rpk -n " + singleQuoted(condition);
    for (const CLI::App* sub : command.app->get_subcommands({})) {
      script += prefix + " -a " + singleQuoted(sub->get_name()) + " -d " +
                singleQuoted(sub->get_description()) + "\n";
    }
    for (const OptionWords& option : optionsOf(*command.app)) {
      script += prefix;
      for (const std::string& name : option.names) {
        // fish wants names without dashes: "--output" becomes -l output and "-o" becomes -s o.
        script += name.compare(0, 2, "--") == 0 ? " -l " + name.substr(2) : " -s " + name.substr(1);
      }
      if (option.takesValue) {
        // -r -F demands a value and offers files; -x -a demands one and offers only the list.
        script +=
            option.choices.empty() ? " -r -F" : " -x -a " + singleQuoted(joined(option.choices));
      }
      script += " -d " + singleQuoted(option.description) + "\n";
    }
    if (!command.path.empty() && command.app->get_subcommands({}).empty())
      script += prefix + " -F\n";
  }
  return script;
}

}  // namespace

std::string completionScript(const CLI::App& app, const std::string& shell) {
  std::vector<Command> commands;
  gather(app, {}, commands);
  if (shell == "zsh") return zshScript(commands);
  if (shell == "fish") return fishScript(commands);
  // A shell name other than zsh or fish gets the bash script, with no error.
  return bashScript(commands);
}
