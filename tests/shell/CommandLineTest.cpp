#include "platform/shell/ShellApi.h"

#include <gtest/gtest.h>

using Args = std::vector<std::string>;

TEST(CommandLine, SplitsByTheWindowsRules) {
  struct Case {
    const char *line;
    Args expected;
  } cases[] = {
      {"", {}},
      {"  a  b\tc ", {"a", "b", "c"}},
      {"\"C:\\Program Files\\v.exe\" x", {"C:\\Program Files\\v.exe", "x"}},
      {"a\\\\b", {"a\\\\b"}},                 // backslashes not before a quote stay
      {"\"a\\\\\" b", {"a\\", "b"}},          // 2n backslashes before a quote: n, quote closes
      {"\"a\\\" b\"", {"a\" b"}},             // 2n+1: n and a literal quote
      {"\"\" \"\"", {"", ""}},                // empty quoted arguments count
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}}, // "" inside quotes is a quote
      {"ab\"c d\"e", {"abc de"}},             // quotes inside an argument join
  };
  for (const auto &c : cases)
    EXPECT_EQ(ql::SplitCommandLine(c.line), c.expected) << c.line;
}

TEST(CommandLine, QuotedArgumentsSplitBackUnchanged) {
  const Args arguments{"plain", "", "two words", "quote\"inside", "ends\\", "tail\\\\\"q\\"};
  std::string line;
  for (const auto &a : arguments)
    line += ql::QuoteArgument(a) + " ";
  EXPECT_EQ(ql::SplitCommandLine(line), arguments);
}

TEST(CommandLine, VerbPlaceholdersStayInsideTheirArgument) {
  const std::string hostile = "/tmp/a\" -P \"Other\" \"b; rm -rf x";
  EXPECT_EQ(ql::ExpandVerbCommand("qlprint -P \"%2\" \"%1\"", hostile, {"My Printer", "", ""}),
            (Args{"qlprint", "-P", "My Printer", hostile}));
  EXPECT_EQ(ql::ExpandVerbCommand("v.exe /p:%2,%3 100%% %1", "f.txt", {"P1"}),
            (Args{"v.exe", "/p:P1,", "100%", "f.txt"}));
  EXPECT_EQ(ql::ExpandVerbCommand("v %*", "f", {"a b", "c"}), (Args{"v", "a b", "c", "f"}));
  EXPECT_EQ(ql::ExpandVerbCommand("v \"%L\"", "f g", {}), (Args{"v", "f g"}));
  // A command that names no file gets it as its last argument.
  EXPECT_EQ(ql::ExpandVerbCommand("\"C:\\v v.exe\" /print", "f", {}),
            (Args{"C:\\v v.exe", "/print", "f"}));
}
