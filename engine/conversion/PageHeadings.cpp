/*
 * Finds a page's table-of-contents heading from the text runs the renderer collected. Each line is
 * rebuilt by following a head run's NextOnLine chain. Depending on the options, the code either
 * collects every line that starts with a configured prefix or returns the first line that scores
 * as a title. The prefixes are also stripped from the runs in the context through StripLinePrefix,
 * and all returned text is escaped for HTML.
 */
#include "engine/conversion/PageHeadings.h"

#include "common/TextHelpers.h"
#include "engine/conversion/PageRendererContext.h"
#include "engine/conversion/TextEscaping.h"

namespace {

const std::string CrLf = "\r\n";

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Appends a run's text, and its characters beside it (the text's own bytes
// where the run has none: only a '?' that stands for another one counts).
void AppendText(TTextOut &line, const TTextOut &run) {
  line.Text += run.Text;
  if (run.Chars.size() == run.Text.size())
    line.Chars += run.Chars;
  else
    for (char ch : run.Text)
      line.Chars += static_cast<char32_t>(static_cast<unsigned char>(ch));
}

// The text of the line that starts at run head, with its characters.
TTextOut LineText(const TEnumData &c, size_t head) {
  TTextOut line;
  size_t k = head;
  // The guard allows one more step than there are runs, so a NextOnLine chain that loops back
  // still ends.
  for (size_t guard = 0; guard <= c.Out.Runs.size(); ++guard) {
    AppendText(line, c.Out.Runs[k]);
    const int32_t next = c.Out.Runs[k].NextOnLine;
    // A NextOnLine of 0 or less, or one past the last run, ends the line, so run 0 can never be a
    // continuation.
    if (next <= 0 || static_cast<size_t>(next) >= c.Out.Runs.size())
      break;
    k = static_cast<size_t>(next);
  }
  return line;
}

// 1-based position of prefix in text, case folded; an empty prefix is never found.
size_t PrefixPosition(const std::string &prefix, const std::string &text) {
  if (prefix.empty())
    return 0;
  // A prefix at the very start gives 1: "ch" in "Chapter 2" is found at index 0 and returned as 1,
  // while 0 means not found.
  size_t p = AsciiLowerText(text).find(AsciiLowerText(prefix));
  return p == std::string::npos ? 0 : p + 1;
}

std::string HtmlText(TTextOut line) {
  EscapeRunText(line);
  return line.Text;
}

bool HasInnerFullStop(const std::string &t) {
  size_t dot = t.find('.');
  // Only a full stop followed by at least two characters counts, so "Intro." passes (dot 5, size
  // 6) and "e.g. x" does not.
  return dot != std::string::npos && dot + 2 < t.size();
}

std::string TitleCase(std::string t) {
  // Lowers each capital that follows a letter and leaves the first character alone: "HELLO WORLD"
  // becomes "Hello World".
  for (size_t i = 1; i < t.size(); ++i)
    if (t[i] >= 'A' && t[i] <= 'Z' && IsLetter(t[i - 1]))
      t[i] = static_cast<char>(t[i] - 'A' + 'a');
  return t;
}

std::string PrefixedHeadingLine(TEnumData &c, size_t i, const std::string &prefix, TTextOut t) {
  StripLinePrefix(static_cast<int32_t>(i), static_cast<int32_t>(prefix.size()), c);
  t.Text.erase(0, prefix.size());
  t.Chars.erase(0, prefix.size());
  // When the line held nothing but the prefix, the text of the next stored run is used instead,
  // provided at least two runs follow i.
  if (t.Text.empty() && static_cast<int64_t>(i) < static_cast<int64_t>(c.Out.Runs.size()) - 2) {
    t = TTextOut{};
    AppendText(t, c.Out.Runs[i + 1]);
  }
  return HtmlText(t);
}

std::string PrefixHeadings(TEnumData &c) {
  std::string heading;
  for (size_t i = 0; i < c.Out.Runs.size(); ++i) {
    if (c.Out.Runs[i].Joined)
      continue;
    const TTextOut line = LineText(c, i);
    const std::string &t = line.Text;
    size_t p = PrefixPosition(c.Options.PrefixCharacters, t);
    const size_t s = PrefixPosition(c.Options.PrefixSectionCharacters, t);
    // A section prefix at the line's start clears p, so the line is not added a second time as an
    // ordinary prefixed line; it is preceded by an empty line.
    if (s == 1) {
      p = 0;
      heading += CrLf + CrLf + PrefixedHeadingLine(c, i, c.Options.PrefixSectionCharacters, line);
    }
    if (p == 1)
      heading += CrLf + PrefixedHeadingLine(c, i, c.Options.PrefixCharacters, line);
  }
  return heading;
}

std::string TitleHeading(int32_t page, const TEnumData &c) {
  for (size_t i = 0; i < c.Out.Runs.size(); ++i) {
    if (c.Out.Runs[i].Joined)
      continue;
    TTextOut line = LineText(c, i);
    const std::string &t = line.Text;
    // Lines of five characters or fewer, and lines with an inner full stop, are skipped before
    // scoring.
    if (t.size() <= 5 || !ContainsOtherChar(t, " ") || HasInnerFullStop(t))
      continue;
    int score = 0;
    if (IsMostlyCapitalized(t))
      score += 1;
    if (IsUpperCaseText(t))
      score += 2;
    if (c.Out.Runs[i].Style & RunStyleBold)
      score += 1;
    if (t.find('.') == std::string::npos)
      score += 1;
    // Example: an upper-case line scores at least 2 on that alone, and a bold line without a full
    // stop also reaches 2, so both are taken.
    if (score > 1) {
      line.Text = TitleCase(t);
      // The page number and a hyphen written as a character reference lead the title, as in "4
      // &#45; Chapter One".
      return std::to_string(page) + " &#45; " + HtmlText(line);
    }
  }
  return {};
}

} // namespace

std::string FindHeading(int32_t page, TEnumData &c) {
  // Fewer than two runs never yield a heading.
  if (c.Out.Runs.size() < 2)
    return {};
  // Option value 3 selects the prefix mode; every other value uses the title score.
  if (c.Options.BuildTableOfContents == 3)
    return PrefixHeadings(c);
  return TitleHeading(page, c);
}

void StripLinePrefix(int32_t i, int32_t n, TEnumData &c) {
  if (i < 0 || static_cast<size_t>(i) >= c.Out.Runs.size())
    return;
  size_t k = static_cast<size_t>(i);
  // n counts the characters still to strip: each whole run is emptied and the remainder carries on
  // to the next run on the line, with the same bound as LineText.
  for (size_t guard = 0; n > 0 && guard <= c.Out.Runs.size(); ++guard) {
    std::string &text = c.Out.Runs[k].Text;
    std::u32string &chars = c.Out.Runs[k].Chars;
    const auto len = static_cast<int32_t>(text.size());
    if (n < len) {
      // Chars is cut only when it holds one character per byte, the same rule AppendText uses.
      if (chars.size() == text.size())
        chars.erase(0, static_cast<size_t>(n));
      text.erase(0, static_cast<size_t>(n));
      return;
    }
    text.clear();
    chars.clear();
    // Stripping exactly a run's length stops there and leaves the emptied run in place.
    if (n == len)
      return;
    n -= len;
    const int32_t next = c.Out.Runs[k].NextOnLine;
    if (next <= 0 || static_cast<size_t>(next) >= c.Out.Runs.size())
      return;
    k = static_cast<size_t>(next);
  }
}
