/*
 * Checks the two ini file classes on files in a scratch folder. The direct class rewrites the file
 * on each write and copies the lines it does not change as they stand. The memory class keeps
 * changes until UpdateFile. Section and key lookups ignore case in both.
 */
#include "platform/vcl/IniFiles.h"
#include "tests/support/TempMachine.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

std::string Read(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(IniFiles, CaseInsensitiveAndUntouchedLinesKept) {
  TempMachine machine;
  std::string path = machine.scratch() + "/app.ini";
  // Leading blanks, a comment and a blank line let the test check that untouched text is copied
  // exactly.
  std::ofstream(path, std::ios::binary)
      << "; comment kept\r\n[Options]\r\n  Width = 640\r\nFlag=1\r\n\r\n[Fonts]\r\nArial=Sans\r\n";
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadInteger("OPTIONS", "width", 0), 640);
  EXPECT_TRUE(ini.ReadBool("options", "FLAG", false));
  EXPECT_EQ(ini.ReadString("Fonts", "arial", ""), "Sans");
  EXPECT_EQ(ini.ReadString("Fonts", "Missing", "dflt"), "dflt");
  ini.WriteString("fonts", "ARIAL", "Liberation Sans"); // written at once
  ini.WriteInteger("New", "Count", 3);
  // Only the changed line takes the new key spelling, and the new section is appended at the end.
  EXPECT_EQ(Read(path), "; comment kept\r\n[Options]\r\n  Width = 640\r\nFlag=1\r\n\r\n"
                        "[Fonts]\r\nARIAL=Liberation Sans\r\n[New]\r\nCount=3\r\n");
  TStringList keys;
  ini.ReadSection("OPTIONS", keys);
  EXPECT_EQ(keys.CommaText(), "Width,Flag");
  ini.ReadSections(keys);
  EXPECT_EQ(keys.CommaText(), "Options,Fonts,New");
  EXPECT_TRUE(ini.ValueExists("new", "count"));
  // Erasing a section removes its header and keys, while deleting its only key leaves the empty
  // header behind.
  ini.EraseSection("Options");
  ini.DeleteKey("new", "COUNT");
  EXPECT_EQ(Read(path), "; comment kept\r\n[Fonts]\r\nARIAL=Liberation Sans\r\n[New]\r\n");
}

TEST(IniFiles, MemIniFileWritesOnUpdateOnly) {
  TempMachine machine;
  std::string path = machine.scratch() + "/mem.ini";
  {
    TMemIniFile ini(path);
    ini.WriteString("A", "b", "c");
    EXPECT_EQ(ini.ReadString("a", "B", ""), "c");
    // Nothing has reached the disk before UpdateFile.
    EXPECT_EQ(Read(path), "");
    ini.UpdateFile();
  }
  EXPECT_EQ(Read(path), "[A]\r\nb=c\r\n");
  TMemIniFile bad(machine.scratch() + "/no/such/folder.ini");
  bad.WriteString("x", "y", "z");
  // The missing folder only causes an error at UpdateFile, when the file is written.
  EXPECT_THROW(bad.UpdateFile(), EIniFileException);
  TIniFile inWindows("plain.ini");
  // A bare file name resolves into the Windows folder.
  EXPECT_EQ(inWindows.FileName(), "C:\\WINDOWS\\plain.ini");
}

} // namespace
