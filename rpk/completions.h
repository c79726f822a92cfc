// The shells' completions of rpk's command line, made from the command line itself, so that they
// cannot fall out of step with it: the sub-commands, their options and the values an option
// takes from a list.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

// The completion script for the shell (bash, zsh or fish) of the app and its sub-commands.
std::string completionScript(const CLI::App& app, const std::string& shell);
