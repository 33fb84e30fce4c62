/*
 * Checks the document-name helpers: cutting a file extension, removing application title prefixes,
 * building a folder name from a window title, and the order of the prefix table that the removal
 * walks.
 */
#include "common/UGlobal.h"
#include <gtest/gtest.h>

// The cases show that an extension is cut only at a dot after the last backslash or colon, so
// "C:\\dir.x\\name" and "a.b:c" stay whole, while ".doc" becomes empty.
TEST(DocumentNames, StripExtension) {
  const std::pair<std::string, std::string> cases[] = {
      {"Report.final.doc", "Report.final"},
      {".doc", ""},
      {"C:\\dir.x\\name", "C:\\dir.x\\name"},
      {"C:name", "C:name"},
      {"noext", "noext"},
      {"a.b:c", "a.b:c"},
  };
  for (const auto &[in, out] : cases) {
    std::string text = in;
    StripExtension(text);
    EXPECT_EQ(text, out) << in;
  }
}

// Each table prefix is matched without regard to case anywhere in the text and removed at most
// once per call, so a repeated Word prefix leaves one copy behind.
TEST(DocumentNames, StripApplicationPrefixRemovesEachPrefixOnce) {
  std::string text = "Microsoft Word - Microsoft Word - x";
  StripApplicationPrefix(text);
  EXPECT_EQ(text, "Microsoft Word - x");

  text = "Notes - MICROSOFT EXCEL - Plan";
  StripApplicationPrefix(text);
  EXPECT_EQ(text, "Notes - Plan");

  // In table order: the Word prefix goes first, then the Visio one.
  text = "microsoft visio - microsoft word - d";
  StripApplicationPrefix(text);
  EXPECT_EQ(text, "d");
}

// The title loses its prefixes and its extension, and then keeps only ASCII letters and digits,
// e.g. "Annual Report 2001" becomes "AnnualReport2001". A title left empty becomes "Untitled".
TEST(DocumentNames, MakeDocumentFolderName) {
  const std::pair<std::string, std::string> cases[] = {
      {"Microsoft Word - Annual Report 2001.doc", "AnnualReport2001"},
      {"Microsoft Excel - Book1.xls", "Book1"},
      {"Notes - microsoft word - Plan.doc", "NotesPlan"},
      {"microsoft visio - .vsd", "Untitled"},
      {"Gr\xF6\xDF"
       "e 1.doc",
       "Gre1"},
      {"", "Untitled"},
      {"C:\\My Docs\\a-b.txt", "CMyDocsab"},
  };
  for (const auto &[title, name] : cases)
    EXPECT_EQ(MakeDocumentFolderName(title), name) << title;
}

// The order matters because removal follows the table, which is why the Visio-then-Word title
// above ends as "d".
TEST(DocumentNames, ApplicationPrefixesInOrder) {
  ASSERT_EQ(ApplicationPrefixes.size(), 8u);
  EXPECT_STREQ(ApplicationPrefixes[0], "microsoft word - ");
  EXPECT_STREQ(ApplicationPrefixes[7], "microsoft visio - ");
  EXPECT_STREQ(AppVersion, "3.0");
}
