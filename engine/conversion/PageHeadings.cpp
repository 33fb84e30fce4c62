#include "engine/conversion/PageHeadings.h"

#include "common/TextHelpers.h"
#include "engine/conversion/PageRendererContext.h"
#include "engine/conversion/TextEscaping.h"

namespace {

const std::string CrLf = "\r\n";

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string LineText(const TEnumData &c, size_t head) {
  std::string t;
  size_t k = head;
  for (size_t guard = 0; guard <= c.Runs.size(); ++guard) {
    t += c.Runs[k].Text;
    const int32_t next = c.Runs[k].NextOnLine;
    if (next <= 0 || static_cast<size_t>(next) >= c.Runs.size())
      break;
    k = static_cast<size_t>(next);
  }
  return t;
}

// 1-based position of prefix in text, case folded; an empty prefix is never found.
size_t PrefixPosition(const std::string &prefix, const std::string &text) {
  if (prefix.empty())
    return 0;
  size_t p = AsciiLowerText(text).find(AsciiLowerText(prefix));
  return p == std::string::npos ? 0 : p + 1;
}

std::string HtmlText(const std::string &text) {
  TTextOut run;
  run.Text = text;
  EscapeRunText(run);
  return run.Text;
}

bool HasInnerFullStop(const std::string &t) {
  size_t dot = t.find('.');
  return dot != std::string::npos && dot + 2 < t.size();
}

std::string TitleCase(std::string t) {
  for (size_t i = 1; i < t.size(); ++i)
    if (t[i] >= 'A' && t[i] <= 'Z' && IsLetter(t[i - 1]))
      t[i] = static_cast<char>(t[i] - 'A' + 'a');
  return t;
}

std::string PrefixedHeadingLine(TEnumData &c, size_t i, const std::string &prefix, std::string t) {
  StripLinePrefix(static_cast<int32_t>(i), static_cast<int32_t>(prefix.size()), c);
  t.erase(0, prefix.size());
  if (t.empty() && static_cast<int64_t>(i) < static_cast<int64_t>(c.Runs.size()) - 2)
    t = c.Runs[i + 1].Text;
  return HtmlText(t);
}

std::string PrefixHeadings(TEnumData &c) {
  std::string heading;
  for (size_t i = 0; i < c.Runs.size(); ++i) {
    if (c.Runs[i].Joined)
      continue;
    const std::string t = LineText(c, i);
    size_t p = PrefixPosition(c.PrefixCharacters, t);
    const size_t s = PrefixPosition(c.PrefixSectionCharacters, t);
    if (s == 1) {
      p = 0;
      heading += CrLf + CrLf + PrefixedHeadingLine(c, i, c.PrefixSectionCharacters, t);
    }
    if (p == 1)
      heading += CrLf + PrefixedHeadingLine(c, i, c.PrefixCharacters, t);
  }
  return heading;
}

std::string TitleHeading(int32_t page, const TEnumData &c) {
  for (size_t i = 0; i < c.Runs.size(); ++i) {
    if (c.Runs[i].Joined)
      continue;
    const std::string t = LineText(c, i);
    if (t.size() <= 5 || !ContainsOtherChar(t, " ") || HasInnerFullStop(t))
      continue;
    int score = 0;
    if (IsMostlyCapitalized(t))
      score += 1;
    if (IsUpperCaseText(t))
      score += 2;
    if (c.Runs[i].Style & RunStyleBold)
      score += 1;
    if (t.find('.') == std::string::npos)
      score += 1;
    if (score > 1)
      return std::to_string(page) + " &#45; " + HtmlText(TitleCase(t));
  }
  return {};
}

} // namespace

std::string FindHeading(int32_t page, TEnumData &c) {
  if (c.Runs.size() < 2)
    return {};
  if (c.TocMode == 3)
    return PrefixHeadings(c);
  return TitleHeading(page, c);
}

void StripLinePrefix(int32_t i, int32_t n, TEnumData &c) {
  if (i < 0 || static_cast<size_t>(i) >= c.Runs.size())
    return;
  size_t k = static_cast<size_t>(i);
  for (size_t guard = 0; n > 0 && guard <= c.Runs.size(); ++guard) {
    std::string &text = c.Runs[k].Text;
    std::u32string &chars = c.Runs[k].Chars;
    const auto len = static_cast<int32_t>(text.size());
    if (n < len) {
      if (chars.size() == text.size())
        chars.erase(0, static_cast<size_t>(n));
      text.erase(0, static_cast<size_t>(n));
      return;
    }
    text.clear();
    chars.clear();
    if (n == len)
      return;
    n -= len;
    const int32_t next = c.Runs[k].NextOnLine;
    if (next <= 0 || static_cast<size_t>(next) >= c.Runs.size())
      return;
    k = static_cast<size_t>(next);
  }
}
