/*
 * Splits and quotes command lines using backslash-and-quote rules, and expands a registered verb
 * command for a file. ExpandVerbCommand splits the command with SplitCommandLine and substitutes
 * the %-placeholders in each argument through ExpandArgument. It then adds the file as a last
 * argument when no placeholder named it.
 */
#include "platform/shell/ShellApi.h"

namespace ql {

std::vector<std::string> SplitCommandLine(const std::string &commandLine) {
  std::vector<std::string> arguments;
  std::string current;
  // quoted persists across other characters, so a quoted stretch joins the unquoted text beside
  // it: a"b c"d is the single argument ab cd.
  bool inArgument = false, quoted = false;
  for (size_t i = 0; i < commandLine.size();) {
    const char c = commandLine[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      if (inArgument)
        arguments.push_back(std::move(current));
      current.clear();
      inArgument = false;
      ++i;
      continue;
    }
    // Any character, even an opening quote, starts an argument, so "" on its own yields an empty
    // argument.
    inArgument = true;
    if (c == '\\') {
      size_t slashes = 0;
      while (i < commandLine.size() && commandLine[i] == '\\')
        ++slashes, ++i;
      // Backslashes are literal unless a quote follows. Four backslashes and a quote give two
      // backslashes and toggle quoting; three and a quote give one backslash and a literal quote.
      if (i < commandLine.size() && commandLine[i] == '"') {
        current.append(slashes / 2, '\\');
        if (slashes % 2) {
          current += '"';
          ++i;
        }
      } else {
        current.append(slashes, '\\');
      }
      continue;
    }
    if (c == '"') {
      // Inside quotes a doubled quote gives one literal quote, and quoting stays on.
      if (quoted && i + 1 < commandLine.size() && commandLine[i + 1] == '"') {
        current += '"';
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    current += c;
    ++i;
  }
  if (inArgument)
    arguments.push_back(std::move(current));
  return arguments;
}

std::string QuoteArgument(const std::string &argument) {
  // Empty text is still quoted, so it comes back as "" and survives a later split.
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos)
    return argument;
  std::string quoted = "\"";
  size_t slashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    quoted.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
    slashes = 0;
    quoted += c;
  }
  quoted.append(slashes * 2, '\\');
  return quoted + "\"";
}

namespace {

std::string JoinParameters(const std::vector<std::string> &parameters) {
  std::string all;
  for (const auto &p : parameters)
    all += (all.empty() ? "" : " ") + QuoteArgument(p);
  return all;
}

struct Expansion {
  std::string text;
  bool namesFile = false;
};

Expansion ExpandArgument(const std::string &argument, const std::string &file,
                         const std::vector<std::string> &parameters) {
  Expansion out;
  for (size_t i = 0; i < argument.size(); ++i) {
    if (argument[i] != '%' || i + 1 == argument.size()) {
      out.text += argument[i];
      continue;
    }
    const char p = argument[++i];
    // %1, %L and %l stand for the file and mark it as named. %2 to %9 take parameters 0 to 7, and
    // a missing one adds nothing. An unknown letter stays as written, and so does a lone trailing
    // %.
    if (p == '1' || p == 'L' || p == 'l') {
      out.text += file;
      out.namesFile = true;
    } else if (p >= '2' && p <= '9') {
      const size_t index = size_t(p - '2');
      if (index < parameters.size())
        out.text += parameters[index];
    } else if (p == '*') {
      out.text += JoinParameters(parameters);
    } else if (p == '%') {
      out.text += '%';
    } else {
      out.text += '%';
      out.text += p;
    }
  }
  return out;
}

} // namespace

std::vector<std::string> ExpandVerbCommand(const std::string &command, const std::string &file,
                                           const std::vector<std::string> &parameters) {
  std::vector<std::string> arguments;
  bool namesFile = false;
  for (const auto &argument : SplitCommandLine(command)) {
    // A bare %* argument splices in each parameter as its own unquoted argument; inside a longer
    // argument, %* becomes the quoted, space-joined list instead.
    if (argument == "%*") {
      arguments.insert(arguments.end(), parameters.begin(), parameters.end());
      continue;
    }
    Expansion e = ExpandArgument(argument, file, parameters);
    namesFile = namesFile || e.namesFile;
    arguments.push_back(std::move(e.text));
  }
  // For example, prog "%1" /x with file a b.txt gives prog, a b.txt, /x, and plain prog gives
  // prog, a b.txt; an empty command stays empty.
  if (!namesFile && !arguments.empty())
    arguments.push_back(file);
  return arguments;
}

} // namespace ql
