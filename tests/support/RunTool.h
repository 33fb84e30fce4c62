#pragma once
// Runs a command line through the shell, as a user types it, and keeps its
// exit status, standard output and standard error apart.
#include <string>

struct ToolRun {
  int status = -1; // exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

// `input` is given on standard input (which is then not a terminal).
ToolRun RunTool(const std::string &commandLine, const std::string &input = "");

// A host path quoted for the shell.
std::string ShellQuoted(const std::string &text);
