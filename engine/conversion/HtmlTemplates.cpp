/*
 * Writes the fixed HTML around each converted web page, and the optional frameset page, into
 * string lists. WriteHtmlHead leaves the head open and WriteHtmlBodyTop closes it, so any lines
 * added between them land in the head. WriteHtmlBodyTop then opens an outer table and the top bar,
 * the page content follows, and WriteHtmlBodyBottom adds the bottom bar and closes the table, body
 * and document. Both bar writers take their links and counters from the same TWebPagePlace and
 * their switches from TConvertOptions. SaveHtmlLines writes a finished list to disk.
 */
#include "engine/conversion/HtmlTemplates.h"

#include "common/BuildSettings.h"
#include "common/UGlobal.h"
#include "engine/conversion/TextEscaping.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

#include <algorithm>

namespace {

std::string Str(int32_t n) {
  return std::to_string(n);
}

// Pictures sit in a folder named after the page folder with "_Files" appended, such as
// "./Report_Files"; an empty name means the page's own folder.
std::string ImgDir(const std::string &folderName) {
  return folderName.empty() ? "." : "./" + folderName + "_Files";
}

std::string Quote(const std::string &s) {
  return "\"" + s + "\"";
}

// A bar cell: the linked form when there is a target, else the plain one.
std::string BarCell(const std::string &width, const std::string &link, const std::string &img,
                    const std::string &alt) {
  // The linked form adds border="0" so the picture gets no link frame.
  std::string picture = "<img src=\"" + img + "\" width=\"" + width + "\" height=\"14\"";
  if (link.empty())
    return "    <td width=\"" + width + "\">" + picture + " alt=\"" + alt + "\"></td>";
  return "    <td width=\"" + width + "\"><a href=\"" + link + "\">" + picture +
         " border=\"0\" alt=\"" + alt + "\"></a></td>";
}

std::string BackCell(const std::string &dir, const std::string &prev) {
  return BarCell("14", prev, dir + "/back.gif", "Previous page");
}

std::string ForwardCell(const std::string &dir, const std::string &next) {
  return BarCell("14", next, dir + "/forward.gif", "Next page");
}

// Web page number 0 is the contents page, so it gets a label instead of a count.
std::string CounterCell(int32_t webPageNo, int32_t webPageCount) {
  if (webPageNo == 0)
    return "    <td width=\"80\" align=\"center\">&nbsp;Contents&nbsp;</td>";
  return "    <td width=\"80\" align=\"center\">&nbsp;" + Str(webPageNo) + " of " +
         Str(webPageCount) + "&nbsp;</td>";
}

} // namespace

// Makes text fit inside <!-- -->: '>' becomes "&gt;" and a blank goes between adjacent hyphens so
// "--" never appears. For example, "a-->b" gives "a- -&gt;b".
std::string EscapeHtmlComment(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '>') {
      out += "&gt;";
      continue;
    }
    if (c == '-' && !out.empty() && out.back() == '-')
      out += ' ';
    out += c;
  }
  return out;
}

void SaveHtmlLines(const TStringList &Lines, const std::string &FileName) {
  // fmCreate creates or truncates the file, so an empty list leaves an empty file.
  TFileStream stream(FileName, fmCreate);
  std::string text = Lines.Text();
  if (!text.empty())
    stream.WriteBuffer(text.data(), int(text.size()));
}

void WriteHtmlHead(TStringList *Lines, const std::string &Title) {
  std::string app = GetAppName();
  Lines->Add("<!doctype HTML public \"-//W3C//DTD HTML 4.0 Transitional//EN\">");
  Lines->Add("<!-- " + EscapeHtmlComment(app) + " " + AppVersion + ": Anything to HTML -->");
  Lines->Add("<!-- " + EscapeHtmlComment(GetWebSite()) + " -->");
  Lines->Add("");
  Lines->Add("<html>");
  Lines->Add("<head>");
  Lines->Add("<title>" + Title + "</title>");
  Lines->Add("<meta http-equiv=content-type content=text/html;charset=iso-8859-1>");
  Lines->Add("<meta name=\"Generator\" content=\"" + EscapeHtmlAttribute(app) + "\">");
  Lines->Add("");
}

void WriteHtmlBodyTop(TStringList *Lines, const TConvertOptions &Options,
                      const TWebPagePlace &Place) {
  // Wd starts at the page width; with a border, the bars below are 20 pixels wider than the outer
  // table, whose width is written first.
  int32_t Wd = Place.Width;
  const std::string dir = ImgDir(Place.FolderName);
  Lines->Add("</head>");
  if (Options.AddBorder)
    Lines->Add("<body bgcolor=\"#aaaaaa\" text=\"#000000\" link=\"#0000FF\" Vlink=\"#660099\">");
  else
    Lines->Add("<body bgcolor=\"#ffffff\" text=\"#000000\" link=\"#0000FF\" Vlink=\"#660099\">");
  Lines->Add("");
  Lines->Add("<table width=\"" + Str(Wd) +
             "\" STYLE=\"position: relative; left: auto; top: auto;\"><tr><td>");
  if (Options.AddBorder)
    Wd += 20;
  // The target of the bottom bar's "Top" button, closed at once: an anchor
  // left open is carried by browsers into the page's own links.
  if (Options.AddNavBarBottom)
    Lines->Add("<a id=\"top\"></a>");
  if (Options.AddNavBarTop) {
    Lines->Add("<div class=nb><img src=\"" + dir + "/navbar.gif\" width=\"" + Str(Wd) +
               "\" height=\"37\" alt=\"Navigation bar\"></div>");
    Lines->Add("<div class=nbe><img src=\"" + dir +
               "/navbarend.gif\" width=\"12\" height=\"37\" alt=\"\"></div>");
  }
  // The top bar row appears for any of the three options. rest starts at the bar width and loses
  // the width of each fixed cell, and the final filler cell gets whatever remains.
  if (Options.AddNavBarTop || Options.AddHomeLink || Options.AddPageNumbers) {
    Lines->Add("<div class=styleNavBarTop>");
    int32_t rest = Wd;
    if (Options.AddNavBarTop) {
      Lines->Add("<table width=\"" + Str(Wd - 2) +
                 "\" height=\"32\" border=\"0\" cellspacing=\"0\">");
      Lines->Add("  <tr align=\"left\">");
      Lines->Add("    <td width=\"20\">&nbsp;</td>");
      Lines->Add(BarCell("18", Place.FirstLink, dir + "/start.gif", "Start"));
      Lines->Add(BackCell(dir, Place.PrevLink));
      Lines->Add(CounterCell(Place.WebPageNo, Place.WebPageCount));
      Lines->Add(ForwardCell(dir, Place.NextLink));
      Lines->Add(BarCell("18", Place.LastLink, dir + "/end.gif", "End"));
      // These are the blank, start, back, counter, forward and end cells: 20 + 18 + 14 + 80 + 14 +
      // 18 = 164.
      rest -= 164;
    } else {
      Lines->Add("<table width=\"" + Str(Wd) + "\" height=\"20\" border=\"0\">");
      Lines->Add("  <tr align=\"cente\">");
      Lines->Add("    <td width=\"20\">&nbsp;</td>");
      // Only the blank 20-pixel cell and the 80-pixel counter.
      rest -= 100;
      Lines->Add(CounterCell(Place.WebPageNo, Place.WebPageCount));
    }
    if (Options.AddHomeLink) {
      rest -= 50;
      Lines->Add("    <td width=\"50\" align=\"right\"><a href=\"" +
                 EscapeHtmlAttribute(Options.HomeURL) + "\"><img src=\"" + dir +
                 "/home.gif\" border=\"0\" alt=\"Home\"></a></td>");
    }
    // Shown only when contents are built and frames are off; it targets the unnumbered page name,
    // which page 1 takes only when neither of these holds.
    if (Options.BuildTableOfContents > 0 && !Options.AddFrames) {
      rest -= 60;
      Lines->Add("    <td width=\"60\" align=\"right\"><a href=\"./" + Options.HtmlFilename +
                 Options.HtmlExtension + "\"><img src=\"" + dir +
                 "/contents.gif\" border=\"0\" alt=\"Contents\"></a></td>");
    }
    if (Options.AddPageNumbers) {
      // Links up to five pages on each side of the current one, plus a 30-pixel spacer. Page 3 of
      // 20 gives pages 1 to 8, a 210-pixel cell, and 240 taken from rest.
      int32_t lo = std::max<int32_t>(1, Place.WebPageNo - 5);
      int32_t hi = std::min<int32_t>(Place.WebPageCount, Place.WebPageNo + 5);
      rest -= (hi - lo) * 30 + 30;
      // Page 1 gets the unnumbered file name only when frames are off and no contents are built;
      // otherwise it is numbered like the other pages.
      bool firstUnnumbered = !Options.AddFrames && Options.BuildTableOfContents <= 0;
      std::string cell = "    <td width=\"30\">&nbsp;</td><td align=\"left\" width=\"" +
                         Str((hi - lo) * 30) + "\">";
      for (int32_t i = lo; i <= hi; ++i) {
        std::string name = (i == 1 && firstUnnumbered)
                               ? Options.HtmlFilename + Options.HtmlExtension
                               : Options.HtmlFilename + Str(i) + Options.HtmlExtension;
        cell += "<a href=\"./" + name + "\">" + Str(i) + "</a> ";
      }
      cell += "</td>";
      Lines->Add(cell);
    }
    Lines->Add("    <td width=\"" + Str(rest) + "\">&nbsp;</td>");
    Lines->Add("  </tr>");
    Lines->Add("</table>");
    if (Options.AddNavBarTop)
      Lines->Add("<p>");
    Lines->Add("</div>");
  }
  // Content starts inside <nobr>, so browsers do not wrap its lines.
  Lines->Add("<nobr>");
}

void WriteHtmlBodyBottom(TStringList *Lines, const TConvertOptions &Options,
                         const TWebPagePlace &Place) {
  const std::string dir = ImgDir(Place.FolderName);
  // The bottom bar appears only with a logo or bottom navigation.
  if (Options.AddLogo || Options.AddNavBarBottom) {
    Lines->Add("<div class=styleNavBarBot>");
    Lines->Add("<table width=\"" + Str(Place.Width) + "\" border=\"0\" cellspacing=\"2\">");
    Lines->Add("  <tr></tr>");
    Lines->Add("  <tr>");
    if (Options.AddLogo) {
      std::string logo = EscapeHtmlAttribute(LogoLinkAddress);
      Lines->Add("    <td width=\"118\"><a href=\"" + logo + "\"><img src=\"" + dir +
                 "/smalllogo.gif\" width=\"118\" height=\"46\" border=\"0\" alt=\"" + logo +
                 "\"></a></td>");
    }
    Lines->Add("    <td></td>");
    if (Options.AddNavBarBottom) {
      Lines->Add(BackCell(dir, Place.PrevLink));
      // Jumps to the "top" anchor that WriteHtmlBodyTop writes under the same AddNavBarBottom
      // option.
      Lines->Add("    <td width=\"14\"><a href=\"#top\"><img src=\"" + dir +
                 "/top.gif\" width=\"14\" height=\"14\" border=\"0\" alt=\"Top\"></a></td>");
      Lines->Add(ForwardCell(dir, Place.NextLink));
      Lines->Add("    <td></td>");
    }
    Lines->Add("  </tr>");
    Lines->Add("</table>");
    Lines->Add("</div>");
  }
  Lines->Add("");
  // Closes the cell and the outer table opened by WriteHtmlBodyTop.
  Lines->Add("</td></tr></table>");
  Lines->Add("");
  Lines->Add("</body>");
  Lines->Add("</html>");
}

// Returns 0 when frames are off or the page was saved, and 302 when building or saving it raised
// anything, for example when the file cannot be created.
int16_t WriteFramesetPage(bool AddFrames, const std::string &FileName, const std::string &Title,
                          const std::string &MainPage, const std::string &HtmlExtension) {
  if (!AddFrames)
    return 0;
  try {
    TStringList page;
    page.Add("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Frameset//EN\" "
             "\"http://www.w3.org/TR/REC-html40/frameset.dtd\">");
    page.Add("<html>");
    page.Add("<head>");
    page.Add("<title>" + Title + "</title>");
    page.Add("</head>");
    page.Add("");
    // A 180-pixel left frame named "contents" loads "contents" plus the extension; the rest of the
    // window shows MainPage.
    page.Add("<frameset cols=\"180,*\">");
    page.Add("   <frame name=\"contents\" src=\"contents" + HtmlExtension +
             "\" scrolling=\"auto\">");
    page.Add("   <frame name=\"main\" src=" + Quote(MainPage) + ">");
    page.Add("</frameset>");
    page.Add("");
    page.Add("</html>");
    SaveHtmlLines(page, FileName);
    return 0;
  } catch (...) {
    return 302;
  }
}
