/*
 * Turns a page's captured text runs into HTML lines. MergeDriverText first replaces each run's
 * text with the printer driver's text. BuildLines then ties runs to the page's hyperlink records,
 * chains runs that continue each other through NextOnLine and Joined, and writes one position rule
 * per line head. WriteFontStyles writes the rules of the font classes registered with the font
 * manager through GetFontClass. WriteTextDivs follows the same chains to write one div per line.
 * The div's class name matches the rule written for that head.
 */
#include "engine/conversion/TextLayout.h"

#include <cstdlib>

#include "common/TextHelpers.h"
#include "engine/conversion/FontManager.h"
#include "engine/conversion/PageRendererContext.h"
#include "common/Rounding.h"
#include "engine/conversion/TextEscaping.h"

namespace {

// Each time a run takes its part of a link, the link text still left is cut to at most this many
// bytes.
constexpr size_t MaxLinkText = 254;

bool IsBlankText(const std::string &text) {
  return !ContainsOtherChar(text, " ");
}

std::string WithoutBlanks(std::string text) {
  RemoveSubstrings(text, {" "});
  return text;
}

std::string UpperText(const std::string &s) {
  std::string u = s;
  for (char &c : u)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return u;
}

// Blanks are removed and ASCII letters upper-cased before comparing, so "t h" matches "TH". Text
// that ContainsOtherChar finds nothing but blanks in also counts.
bool IsRaisedSuffixText(const std::string &text) {
  if (IsBlankText(text))
    return true;
  static const char *const suffixes[] = {"ST", "ND", "RD", "TH", "TM", "SM",
                                         "1",  "2",  "3",  "C",  "R"};
  const std::string u = UpperText(WithoutBlanks(text));
  for (const char *s : suffixes)
    if (u == s)
      return true;
  return false;
}

// Keeps the last wanted bytes. If the entries gave "abcdef" for a run of 4 bytes, the text becomes
// "cdef". Face and flags come from the entry that completed the run. Of flags 2, 4 and 16, the
// last one set wins: flags 2|16 give 0x40.
void FinishDriverRun(TTextOut &run, const TDriverTextEntry &e, std::string s, int32_t width,
                     size_t wanted) {
  if (s.size() > wanted)
    s = s.substr(s.size() - wanted);
  run.Text = s;
  run.Chars.clear();
  run.Face = e.FaceName;
  run.Right = run.Left + width;
  if (e.Flags & 8)
    run.CharSet = 2;
  run.PitchAndFamily = 0x20;
  if (e.Flags & 2)
    run.PitchAndFamily = 0x30;
  if (e.Flags & 4)
    run.PitchAndFamily = 0x10;
  if (e.Flags & 16)
    run.PitchAndFamily = 0x40;
}

// Step A: ties runs to the page's hyperlink records.
void TieLinks(TEnumData &c) {
  auto &runs = c.Out.Runs;
  for (size_t i = 1; i < runs.size(); ++i) {
    for (size_t jj = c.Links.size(); jj-- > 0;) {
      THyperlinkEntry &link = c.Links[jj];
      if (link.Text.empty())
        continue;
      const std::string r = WithoutBlanks(runs[i].Text);
      const std::string t = WithoutBlanks(link.Text);
      if (r.empty() || t.compare(0, r.size(), r) != 0)
        continue;
      std::string &before = runs[i - 1].Text;
      size_t caret = before.find('^');
      if (caret == std::string::npos || caret + 1 != before.size())
        continue;
      // Chars must stay one per byte, or the escaping step stops pairing its characters with the
      // bytes.
      if (runs[i - 1].Chars.size() == before.size())
        runs[i - 1].Chars.pop_back();
      before.erase(caret, 1);
      for (size_t k = i; k < runs.size(); ++k) {
        const size_t len = runs[k].Text.size();
        if (link.Text.empty() || link.Length <= 0 || len > link.Text.size() ||
            static_cast<int64_t>(len) > link.Length)
          break;
        runs[k].LinkIndex = static_cast<int32_t>(jj);
        link.Text = link.Text.substr(len, MaxLinkText);
        link.Length -= static_cast<int32_t>(len);
      }
      break;
    }
  }
}

// Step B: joins runs that continue each other into lines.
void JoinLines(TEnumData &c) {
  // A candidate is near when the tops differ by at most 5, or by 6 to 9 with baselines within 5.
  // With JoinText, a blank run right after a one-character head keeps the run after it apart.
  // Head.Right grows with each join, so the next candidate is compared with the whole line so far.
  auto &runs = c.Out.Runs;
  const size_t n = runs.size();
  const bool joinText = c.Options.JoinText;
  for (size_t i = 0; i < n; ++i) {
    if (runs[i].Joined)
      continue;
    TTextOut &head = runs[i];
    size_t tail = i;
    size_t last = n - 1;
    if (c.LookAhead > 0 && i + static_cast<size_t>(c.LookAhead) < last)
      last = i + static_cast<size_t>(c.LookAhead);
    for (size_t k = i + 1; k <= last; ++k) {
      TTextOut &cand = runs[k];
      // A run already on an earlier line stays there; taking it again
      // would write its text twice.
      if (cand.Joined)
        continue;
      const int64_t dTop = std::llabs(static_cast<int64_t>(head.Top) - cand.Top);
      const int64_t dBase = static_cast<int64_t>(head.Baseline) - cand.Baseline;
      const bool near = dTop <= 5 || (dTop >= 6 && dTop <= 9 && std::llabs(dBase) <= 5);
      const bool raised = near && IsRaisedSuffixText(cand.Text);
      const bool blankAfterSymbol =
          joinText && k == i + 2 && IsBlankText(runs[k - 1].Text) && head.Text.size() == 1;
      const TTextOut &t = runs[tail];
      const bool overlap = joinText && t.Right > cand.Left && t.Right < cand.Right &&
                           t.Left < cand.Left && t.Height == cand.Height;
      if (raised && head.Right == cand.Left && dTop != 0) {
        cand.Raised = true;
        // A touching candidate whose baseline lies below the head's is not raised but shrunk:
        // height 10 becomes 8.
        if (dBase < 0) {
          cand.Raised = false;
          cand.Height = static_cast<float>(RoundHalfEven(0.8 * cand.Height));
        }
      }
      const bool touches = overlap || head.Right == cand.Left;
      if (touches && head.Left < cand.Left && !blankAfterSymbol &&
          (head.Baseline == cand.Baseline || raised)) {
        runs[tail].NextOnLine = static_cast<int32_t>(k);
        head.Right = cand.Right;
        cand.Joined = true;
        tail = k;
      }
    }
  }
}

// Runs are chained only to later indexes, so 0 ends a chain. The guard bounds the walk to one step
// more than there are runs.
template <typename F> void ForEachRunOfLine(TEnumData &c, size_t head, F f) {
  size_t k = head;
  for (size_t guard = 0; guard <= c.Out.Runs.size(); ++guard) {
    f(c.Out.Runs[k], k == head);
    const int32_t next = c.Out.Runs[k].NextOnLine;
    if (next <= 0 || static_cast<size_t>(next) >= c.Out.Runs.size())
      return;
    k = static_cast<size_t>(next);
  }
}

// Step C: font classes of every line and its position rule.
void WritePositionRules(TEnumData &c) {
  // The top is the smallest top of the line's runs. Page 3, head 7, left 120, top 40 gives "
  // .ts3p7{position:absolute;left:120px;top:40px;}". Each run's font class is registered here,
  // with the base font reset per line as in WriteTextDivs.
  c.Out.PageStyles.emplace_back();
  c.Out.PageStyles.emplace_back(" /* Position Styles */");
  for (size_t i = 0; i < c.Out.Runs.size(); ++i) {
    if (c.Out.Runs[i].Joined)
      continue;
    c.FontManager->ResetBaseFont();
    int32_t top = c.Out.Runs[i].Top;
    ForEachRunOfLine(c, i, [&](TTextOut &run, bool isHead) {
      c.FontManager->GetFontClass(isHead, RunFontDescriptor(run, c));
      if (run.Top < top)
        top = run.Top;
    });
    c.Out.PageStyles.push_back(" .ts" + std::to_string(c.Page) + "p" + std::to_string(i) +
                               "{position:absolute;left:" + std::to_string(c.Out.Runs[i].Left) +
                               "px;top:" + std::to_string(top) + "px;}");
  }
}

} // namespace

// Driver entries are taken in order and marked used even when they run out before reaching the
// run's length. In that case the run keeps its text. Widths are scaled by ScaleX and rounded half
// to even one entry at a time.
void MergeDriverText(TEnumData &c) {
  for (TTextOut &run : c.Out.Runs) {
    const size_t wanted = run.Text.size();
    std::string s;
    int32_t width = 0;
    for (TDriverTextEntry &e : c.DriverRuns) {
      if (e.Used)
        continue;
      e.Used = true;
      s += e.Text;
      width += RoundHalfEven(static_cast<double>(e.Width) * c.ScaleX);
      if (s.size() >= wanted) {
        FinishDriverRun(run, e, s, width, wanted);
        break;
      }
    }
  }
}

void BuildLines(TEnumData &c) {
  if (c.Out.Runs.empty())
    return;
  // Linking looks at neighbours in capture order. The NextOnLine chains that the position pass
  // follows exist only after JoinLines.
  TieLinks(c);
  JoinLines(c);
  WritePositionRules(c);
}

void WriteFontStyles(TEnumData &c) {
  c.Out.PageStyles.emplace_back();
  c.Out.PageStyles.emplace_back(" /* Font Styles */");
  // A link in the printed text (its own or one found in it) keeps the
  // colour it was printed in, not the browser's link colour: a white link
  // on a dark page would otherwise all but vanish.
  if (c.FontManager->ClassCount > 0)
    c.Out.PageStyles.emplace_back(" span A{color:inherit}");
  for (int32_t i = 0; i < c.FontManager->ClassCount; ++i) {
    std::string rule = c.FontManager->WriteFontStyle(i);
    if (!rule.empty())
      c.Out.PageStyles.push_back(rule);
  }
}

// An index outside the link table gives no link.
std::string LinkTarget(const TEnumData &c, int32_t linkIndex) {
  if (linkIndex < 0 || static_cast<size_t>(linkIndex) >= c.Links.size())
    return {};
  const THyperlinkEntry &link = c.Links[static_cast<size_t>(linkIndex)];
  std::string h = link.Address;
  if (h.empty() && !link.SubAddress.empty() && link.TargetPage != 0) {
    // Pages are grouped NewWebPageEvery to a file, rounded up for positive pages. With 5, page 7
    // gives file 2 and page 3 gives file 1. File 1 has no number unless frames or contents are
    // used.
    const int64_t every = c.Options.NewWebPageEvery > 0 ? c.Options.NewWebPageEvery : 1;
    int64_t p = link.TargetPage / every;
    if (link.TargetPage % every != 0 && link.TargetPage > 0)
      ++p; // ceiling for positive pages
    if (p == 1 && !c.Options.FramesOrContents())
      p = 0;
    h = c.Options.HtmlFilename + (p == 0 ? std::string() : std::to_string(p)) +
        c.Options.HtmlExtension;
  }
  // The address is document text: a script or data target is not linked,
  // anything else is escaped for the attribute.
  if (h.empty() || IsUnsafeLinkTarget(h))
    return {};
  return EscapeHtmlAttribute(h);
}

// The run's text is escaped in place before use. Markup nests span, U, A, text. A line's first
// span stays open so later runs nest inside it, and WriteTextDivs closes it.
std::string RunSpan(TEnumData &c, bool isFirst, TTextOut &run) {
  EscapeRunText(run);
  const std::string &x = run.Text;
  const std::string cls = c.FontManager->GetFontClass(isFirst, RunFontDescriptor(run, c));
  const bool underline = (run.Style & RunStyleUnderline) != 0;
  const std::string u1 = underline ? "<U>" : "";
  const std::string u2 = underline ? "</U>" : "";
  std::string a1;
  std::string a2;
  if (run.LinkIndex != -1) {
    const std::string href = LinkTarget(c, run.LinkIndex);
    if (!href.empty()) {
      a1 = "<A HREF=\"" + href + "\">";
      a2 = "</A>";
    }
  }
  std::string body = u1 + a1 + x + a2 + u2;
  if (cls.empty())
    return body;
  body = "<span class=\"" + cls + "\">" + body;
  if (!isFirst)
    body += "</span>";
  return body;
}

// Blanks are encoded after the markup is built. Auto links are added only to lines without a tied
// link, so anchors do not nest.
void WriteTextDivs(TEnumData &c) {
  for (size_t i = 0; i < c.Out.Runs.size(); ++i) {
    if (c.Out.Runs[i].Joined)
      continue;
    c.FontManager->ResetBaseFont();
    std::string s;
    bool linked = false;
    ForEachRunOfLine(c, i, [&](TTextOut &run, bool isHead) {
      s += RunSpan(c, isHead, run);
      if (run.LinkIndex != -1)
        linked = true;
    });
    s += "</span>";
    EncodeBlanks(s);
    if (!linked)
      AddAutoLinks(s);
    c.Out.Lines.push_back("<div class=ts" + std::to_string(c.Page) + "p" + std::to_string(i) + ">" +
                          s + "</div>");
  }
}
