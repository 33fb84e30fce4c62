// qlconvert on the README's road: a fresh machine folder, the product key
// set with qlreg, the sample printed with print-sample, then converted.
#include "common/UGlobal.h"
#include "engine/jobstore/SpoolFile.h"
#include "platform/fs/HostPath.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiText.h"
#include "platform/registry/WinRegistry.h"
#include "tests/tools/ToolsFixture.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

std::vector<std::string> ToolsFixture::Entries(const std::string &folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(folder, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

ToolRun ToolsFixture::PrintMetafile(const std::string &fileName) const {
  const std::string emf = machine.scratch() + "/" + fileName;
  RECT frame{0, 0, 21000, 29700};
  HDC dc = CreateEnhMetaFileA(nullptr, ql::ToWindowsPath(emf).c_str(), &frame, nullptr);
  if (!dc)
    return {};
  RECT square{100, 100, 300, 300};
  FillRect(dc, &square, HBRUSH(GetStockObject(GRAY_BRUSH)));
  DeleteEnhMetaFile(CloseEnhMetaFile(dc));
  ToolRun add = RunTool(std::string(QL_TOOL_QLPRINT) + " --add-printer Quenlith --spool-folder " +
                        ShellQuoted(product + "/Spool"));
  if (add.status != 0 && add.err.find("exists") == std::string::npos)
    return add;
  return RunTool("cd " + ShellQuoted(machine.scratch()) + " && " QL_TOOL_QLPRINT " " +
                 ShellQuoted(fileName));
}

namespace {

// The lines of a tool's output that name a host path.
std::vector<std::string> PathLines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] == '/')
      lines.push_back(line);
  return lines;
}

using Converter = ToolsFixture;

TEST_F(Converter, TheReadmeRoadGivesWebPagesInANewFolder) {
  ToolRun print = PrintSample();
  ASSERT_EQ(print.status, 0) << print.err;
  EXPECT_NE(print.out.find("3 pages of \"Quenlith Sample.doc\""), std::string::npos) << print.out;

  const std::string target = out + "/new/deeper"; // does not exist yet
  ToolRun convert = Convert("--AddFrames=1 --BuildTableOfContents=1 " + ShellQuoted(target));
  ASSERT_EQ(convert.status, 0) << convert.err;
  EXPECT_EQ(convert.err, "");
  const std::string index = target + "/QuenlithSample/index.htm";
  EXPECT_EQ(PathLines(convert.out), std::vector<std::string>{index}) << convert.out;
  EXPECT_TRUE(fs::exists(index));
  EXPECT_TRUE(fs::exists(target + "/QuenlithSample/index3.htm"));
  EXPECT_TRUE(fs::exists(target + "/QuenlithSample/QuenlithSample_Files/navbar.gif"));
  // Nothing but the document folder is left in the output folder.
  EXPECT_EQ(Entries(target), std::vector<std::string>{"QuenlithSample"});
  // Page paths that cannot be written out are no success.
  ToolRun full = Run(std::string(QL_TOOL_QLCONVERT) + " " + ShellQuoted(target) + " >/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("qlconvert: standard output: No space left on device"), std::string::npos)
      << full.err;
}

// Without the product key, or with the key but no Root, the product is not
// set up: qlconvert finds no jobs and says which it is; print-sample does
// not print into a folder no conversion looks at.
TEST(ConverterSetUp, WithoutTheProductKeyOrItsRootTheToolsSayWhich) {
  TempMachine machine;
  const std::string key = "'HKLM\\SOFTWARE\\Orvane Software\\Brontal2'";
  for (const char *missing : {" does not exist", " has no Root value"}) {
    SCOPED_TRACE(missing);
    if (std::string(missing) == " has no Root value") {
      ToolRun name =
          RunTool(std::string(QL_TOOL_QLREG) + " add " + key + " /v Name /d Quenlith /f");
      ASSERT_EQ(name.status, 0) << name.err;
    }
    const std::string reason = "the product is not set up: the product key "
                               "HKLM\\SOFTWARE\\Orvane Software\\Brontal2" +
                               std::string(missing) + "; run setup in the program folder";
    ToolRun convert =
        RunTool(std::string(QL_TOOL_QLCONVERT) + " " + ShellQuoted(machine.scratch() + "/web"));
    EXPECT_EQ(convert.status, 0) << convert.err;
    EXPECT_NE(convert.out.find("No printed jobs in "), std::string::npos) << convert.out;
    EXPECT_EQ(convert.err.rfind("qlconvert: " + reason, 0), 0u) << convert.err;
    ToolRun print = RunTool("cd " + ShellQuoted(machine.scratch()) + " && " QL_TOOL_PRINT_SAMPLE);
    EXPECT_EQ(print.status, 1);
    EXPECT_EQ(print.err.rfind("print-sample: " + reason, 0), 0u) << print.err;
    EXPECT_EQ(print.out, "");
    EXPECT_FALSE(fs::exists(machine.scratch() + "/Spool")); // nothing spooled beside it
  }
}

// The yes/no properties take 1 or 0, nothing else.
TEST_F(Converter, AYesNoPropertyTakesOnlyOneOrZero) {
  for (const char *value : {"7", "-1", "2"}) {
    ToolRun convert = Convert(std::string("--AddFrames=") + value + " " + ShellQuoted(out));
    EXPECT_EQ(convert.status, 2);
    EXPECT_EQ(convert.err.rfind(
                  std::string("qlconvert: AddFrames is yes or no: 1 or 0, not ") + value + "\n", 0),
              0u)
        << convert.err;
  }
  ToolRun convert = Convert("--addframes=0 --JoinText=1 " + ShellQuoted(out));
  EXPECT_EQ(convert.status, 0) << convert.err;
}

TEST_F(Converter, AResultCodeIsAFailureWithItsTextAndNoPagePath) {
  ASSERT_EQ(PrintSample(1).status, 0);
  ToolRun convert = Convert("--PageWidth=-5 " + ShellQuoted(out));
  EXPECT_EQ(convert.status, 1);
  EXPECT_NE(convert.err.find("Spool/1.dat: "), std::string::npos) << convert.err;
  EXPECT_NE(convert.err.find("too large"), std::string::npos) << convert.err;
  EXPECT_NE(convert.err.find("(result code 500)"), std::string::npos) << convert.err;
  EXPECT_TRUE(PathLines(convert.out).empty()) << convert.out;
  EXPECT_TRUE(Entries(out).empty()); // no pages left as if they were done
}

// The options record holds 255 characters of the output folder: a longer
// path is refused rather than cut to another folder.
TEST_F(Converter, AnOutputFolderTooLongForTheEngineIsRefused) {
  ASSERT_EQ(PrintSample(1).status, 0);
  std::string deep = out;
  while (deep.size() < 250)
    deep += "/folder";
  ToolRun convert = Convert(ShellQuoted(deep));
  EXPECT_EQ(convert.status, 1);
  EXPECT_NE(convert.err.find("the output folder's path is too long"), std::string::npos)
      << convert.err;
  EXPECT_TRUE(Entries(deep).empty());
  for (std::string up = deep; up.size() > out.size(); up = fs::path(up).parent_path().string())
    EXPECT_FALSE(fs::exists(up + "/QuenlithSample")) << up;
}

TEST_F(Converter, HelpAndVersionAnswerWithoutConverting) {
  ASSERT_EQ(PrintSample(1).status, 0);
  for (const char *option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    ToolRun help =
        Run("cd " + ShellQuoted(machine.scratch()) + " && " QL_TOOL_QLCONVERT " " + option);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: qlconvert"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--list-properties"), std::string::npos);
    EXPECT_EQ(help.err, "");
    EXPECT_FALSE(fs::exists(machine.scratch() + "/" + option));
  }
  ToolRun version = Convert("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("qlconvert ", 0), 0u) << version.out;

  struct Case {
    const char *arguments, *message;
  };
  const Case usage[] = {
      {"", "no output folder given"},
      {"-x out", "unknown option -x"},
      {"a b", "more than one output folder"},
      {"--ImageType=3 out", "ImageType must be from 0 to 2, not 3"},
      {"--JPEGQuality=11 out", "JPEGQuality must be from -1 to 10, not 11"},
      {"--NewWebPageEvery=0 out", "NewWebPageEvery must be at least 1, not 0"},
      {"--ImageType=png out", "ImageType takes a whole number, not \"png\""},
      {"--Colour=1 out", "no property Colour"},
      {"--OutputFolder=x out", "OutputFolder is set by qlconvert itself"},
  };
  for (const Case &c : usage) {
    SCOPED_TRACE(c.arguments);
    ToolRun run =
        Run("cd " + ShellQuoted(machine.scratch()) + " && " QL_TOOL_QLCONVERT " " + c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(std::string("qlconvert: ") + c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("usage: qlconvert"), std::string::npos);
    EXPECT_FALSE(fs::exists(machine.scratch() + "/out"));
  }
  // "--" ends the options: a folder may start with a dash.
  ToolRun dashed =
      Run("cd " + ShellQuoted(machine.scratch()) + " && " QL_TOOL_QLCONVERT " -- --help");
  EXPECT_EQ(dashed.status, 0) << dashed.err;
  EXPECT_TRUE(fs::exists(machine.scratch() + "/--help/QuenlithSample/index.htm"));
}

TEST_F(Converter, ListsEveryPropertyWithTypeDefaultAndMeaning) {
  ToolRun list = Convert("--list-properties");
  ASSERT_EQ(list.status, 0) << list.err;
  for (const char *line : {"AddFrames", "NewWebPageEvery", "HomeURL", "HtmlFilename", "JPEGQuality",
                           "ImageType", "BuildTableOfContents", "KernPercentage"})
    EXPECT_NE(list.out.find(line), std::string::npos) << line;
  std::istringstream in(list.out);
  bool sawQuality = false, sawName = false, sawFrames = false;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string name, type, value;
    words >> name >> type >> value;
    sawQuality |= name == "JPEGQuality" && type == "integer" && value == "3";
    sawName |= name == "HtmlFilename" && type == "text" && value == "\"index\"";
    sawFrames |= name == "AddFrames" && type == "yes/no" && value == "1";
  }
  EXPECT_TRUE(sawQuality && sawName && sawFrames) << list.out;
  EXPECT_EQ(list.out.find("OutputFolder"), std::string::npos); // set by the tool itself
}

TEST_F(Converter, JobsOfOneNameGetFoldersOfTheirOwnAndNoStalePagesRemain) {
  ASSERT_EQ(PrintSample(3).status, 0);
  ASSERT_EQ(PrintSample(1).status, 0); // the same document name, shorter
  const std::string options = "--AddFrames=0 --BuildTableOfContents=0 ";
  ToolRun first = Convert(options + ShellQuoted(out));
  ASSERT_EQ(first.status, 0) << first.err;
  std::vector<std::string> pages = PathLines(first.out);
  std::sort(pages.begin(), pages.end());
  EXPECT_EQ(pages, (std::vector<std::string>{out + "/QuenlithSample-2/index.htm",
                                             out + "/QuenlithSample/index.htm"}));
  // One folder holds the three-page job, the other the one-page job only.
  const bool longFirst = fs::exists(out + "/QuenlithSample/index3.htm");
  const std::string longer = out + (longFirst ? "/QuenlithSample" : "/QuenlithSample-2");
  const std::string shorter = out + (longFirst ? "/QuenlithSample-2" : "/QuenlithSample");
  EXPECT_TRUE(fs::exists(longer + "/index3.htm"));
  EXPECT_TRUE(fs::exists(shorter + "/index.htm"));
  EXPECT_FALSE(fs::exists(shorter + "/index2.htm"));

  // Converting again replaces each document folder as a whole.
  std::ofstream(shorter + "/index9.htm") << "stale";
  ToolRun again = Convert(options + ShellQuoted(out));
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_FALSE(fs::exists(shorter + "/index9.htm"));
  EXPECT_EQ(fs::exists(out + "/QuenlithSample/index3.htm"),
            !fs::exists(out + "/QuenlithSample-2/index3.htm"));
  EXPECT_EQ(Entries(out), (std::vector<std::string>{"QuenlithSample", "QuenlithSample-2"}));
}

// A file or folder of the user's that has a document's name is not a
// document folder of an earlier run: it stays, and the document goes beside.
TEST_F(Converter, AUsersFileOrFolderOfADocumentsNameIsLeftAlone) {
  fs::create_directories(out + "/Projects");
  std::ofstream(out + "/Projects/thesis.txt") << "thesis\n";
  std::ofstream(out + "/Notes") << "notes\n";
  for (const char *file : {"Projects.emf", "Notes.emf"}) {
    ToolRun print = PrintMetafile(file);
    ASSERT_EQ(print.status, 0) << print.err;
  }
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ToolRun convert = Convert(ShellQuoted(out));
    ASSERT_EQ(convert.status, 0) << convert.err;
    std::vector<std::string> pages = PathLines(convert.out);
    std::sort(pages.begin(), pages.end());
    EXPECT_EQ(pages, (std::vector<std::string>{out + "/Notes-2/index.htm",
                                               out + "/Projects-2/index.htm"}));
    EXPECT_NE(convert.err.find("qlconvert: warning: " + out +
                               "/Projects was not made by qlconvert and is left alone; the web "
                               "pages of \"Projects.emf\" go to " +
                               out + "/Projects-2\n"),
              std::string::npos)
        << convert.err;
    EXPECT_NE(convert.err.find(out + "/Notes was not made by qlconvert"), std::string::npos);
    EXPECT_EQ(Entries(out + "/Projects"), std::vector<std::string>{"thesis.txt"});
    std::ifstream notes(out + "/Notes");
    std::string text;
    std::getline(notes, text);
    EXPECT_EQ(text, "notes");
    // The second run replaces the folders that the first one made.
    EXPECT_EQ(Entries(out),
              (std::vector<std::string>{"Notes", "Notes-2", "Projects", "Projects-2"}));
  }
}

// The web page names are names inside the document folder, never paths.
TEST_F(Converter, AWebPageNameThatIsAPathIsAUsageError) {
  ASSERT_EQ(PrintSample(1).status, 0);
  const std::string inner = out + "/a/b";
  struct Case {
    const char *options, *complaint;
  } cases[] = {
      {"--HtmlFilename=../../escape", "HtmlFilename \"../../escape\" is a file name, not a path: "
                                      "it may not hold \"/\""},
      {"--HtmlFilename='..\\escape'", "may not hold \"\\\""},
      {"--HtmlFilename=C:escape", "may not hold a drive's \":\""},
      {"--HtmlFilename=\"$(printf 'a\\tb')\"", "the control character 0x09"},
      {"--HtmlExtension=/../x.htm", "HtmlExtension \"/../x.htm\" is a file name"},
      {"--HtmlFilename=.. --HtmlExtension=", "may not be \"..\""},
      {"--HtmlFilename= --HtmlExtension=.", "HtmlExtension \".\" is a file name, not a path: "
                                            "it may not be \".\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.options);
    ToolRun convert = Convert(std::string(c.options) + " " + ShellQuoted(inner));
    EXPECT_EQ(convert.status, 2);
    EXPECT_NE(convert.err.find(c.complaint), std::string::npos) << convert.err;
    EXPECT_FALSE(fs::exists(out)) << "nothing is written";
  }
}

// A program folder and a file name with characters beyond ASCII: Root set
// with qlreg as the set-up sets it, a file printed by its name, converted.
TEST_F(Converter, NonAsciiFoldersAndFileNamesKeepTheirCharacters) {
  const std::string folder = machine.scratch() + "/Quenlith \xC3\xA9";
  fs::rename(product, folder);
  std::string root = "Z:" + folder + "/";
  std::replace(root.begin(), root.end(), '/', '\\');
  ASSERT_EQ(Run(std::string(QL_TOOL_QLREG) +
                " add 'HKLM\\SOFTWARE\\Orvane Software\\Brontal2' /v Root /t REG_SZ /d " +
                ShellQuoted(root + "\\") + " /f")
                .status,
            0);
  product = folder;
  ToolRun print = PrintMetafile("Caf\xC3\xA9.emf");
  ASSERT_EQ(print.status, 0) << print.err;
  ToolRun list = Run(std::string(QL_TOOL_QLPRINT) + " -l");
  EXPECT_NE(list.out.find(" Caf\xC3\xA9.emf\n"), std::string::npos) << list.out;
  ToolRun convert = Convert(ShellQuoted(out));
  EXPECT_EQ(convert.status, 0) << convert.err;
  EXPECT_EQ(PathLines(convert.out), std::vector<std::string>{out + "/Caf/index.htm"})
      << convert.out;
  EXPECT_NE(convert.out.find("Converting Caf\xC3\xA9.emf..."), std::string::npos);
  // A character that the system's code page lacks is refused by name.
  ToolRun refused =
      Run(std::string(QL_TOOL_QLREG) + " add 'HKLM\\SOFTWARE\\X' /v Root /d 'Ond\xC5\x99"
                                       "ej' /f");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("\"\xC5\x99\" (U+0159), which the Windows code page 1252 lacks"),
            std::string::npos)
      << refused.err;
}

TEST_F(Converter, AFullDiskNamesTheFileAndTheReasonAndLeavesNoHalfWrittenPages) {
  ASSERT_EQ(PrintSample(3).status, 0);
  const std::string full = out + "/full";
  fs::create_directories(full);
  // A small file system of its own (in a mount namespace) fills up during
  // the conversion; the listing after it shows what was left behind.
  ToolRun run = Run("unshare -rm sh -c " +
                    ShellQuoted("mount -t tmpfs -o size=24k tmpfs " + ShellQuoted(full) +
                                " || exit 99; " QL_TOOL_QLCONVERT " " + ShellQuoted(full) +
                                "; echo \"status $?\"; ls -A " + ShellQuoted(full)));
  if (run.status == 99 || run.out.find("status ") == std::string::npos)
    GTEST_SKIP() << "no mount namespace here: " << run.err;
  EXPECT_NE(run.out.find("status 1\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.substr(run.out.find("status 1\n") + 9), ""); // nothing left
  EXPECT_NE(run.err.find("qlconvert: " + product + "/Spool/1.dat: Cannot "), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("\"" + full + "/QuenlithSample/"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("There is not enough space on the disk"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Z:"), std::string::npos) << run.err;
}

// A product key that the user may only read: on NT a refusal the tool
// reports, never a conversion of another folder's jobs; 95/98/Me keep no
// access lists, so nothing bars the user there.
TEST_F(Converter, AProductKeyTheUserMayNotOpenIsAnErrorWhereKeysHaveAccessLists) {
  const struct {
    const char *version;
    bool refused;
  } cases[] = {{"2 5 0", true}, {"2 4 0", true}, {"1 4 10", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.version);
    fs::remove_all(product + "/Spool");
    fs::create_directories(product + "/Spool");
    ASSERT_EQ(Run(std::string(QL_TOOL_QLMACHINE) + " version " + c.version).status, 0);
    ASSERT_EQ(PrintSample(1).status, 0);
    ASSERT_EQ(ql::SetKeyAccessList(HKEY_LOCAL_MACHINE, RootFolderKey,
                                   {{"Administrators", GENERIC_ALL, false, 3},
                                    {"Everyone", GENERIC_READ, false, 3}}),
              ERROR_SUCCESS);
    ToolRun convert = Run("QL_USER=bob " + std::string(QL_TOOL_QLCONVERT) + " " + ShellQuoted(out));
    ToolRun list = Run("QL_USER=bob " + std::string(QL_TOOL_QLPRINT) + " -l");
    EXPECT_EQ(list.status, c.refused ? 1 : 0) << list.out << list.err;
    EXPECT_EQ(list.err.find("qlprint: Access is denied to HKEY_LOCAL_MACHINE\\") == 0, c.refused)
        << list.err;
    if (c.refused) {
      EXPECT_EQ(convert.status, 1) << convert.out << convert.err;
      EXPECT_EQ(convert.err, std::string("qlconvert: Access is denied to HKEY_LOCAL_MACHINE\\") +
                                 RootFolderKey +
                                 ", so the product folder is not known (Permissions opens the "
                                 "product to every user)\n");
      EXPECT_EQ(convert.out, "");
    } else {
      EXPECT_EQ(convert.status, 0) << convert.err;
      EXPECT_EQ(PathLines(convert.out).size(), 1u) << convert.out;
    }
  }
}

// A print on a Windows version that no reader is for is kept whole, and
// the run that finds it says why and fails.
TEST_F(Converter, APrintNoReaderIsForIsKeptAndReported) {
  ASSERT_EQ(Run(std::string(QL_TOOL_QLMACHINE) + " version 2 5 1").status, 0);
  ASSERT_EQ(PrintSample(1).status, 0);
  ToolRun convert = Convert(ShellQuoted(out));
  EXPECT_EQ(convert.status, 1);
  EXPECT_NE(convert.err.find("qlconvert: " + product +
                             "/Spool/00002.SPL: not read: there is no spool-file reader for "
                             "Windows NT 5.1; kept as " +
                             product + "/Spool/unreadable_1.spool\n"),
            std::string::npos)
      << convert.err;
  EXPECT_EQ(Entries(product + "/Spool"), std::vector<std::string>{"unreadable_1.spool"});
}

// No file of the run may grow past 64 blocks of 512 bytes (a page and a half), so the job
// cannot be written: that is no damage in the spool file, which stays for
// the next run, and that run makes the whole job.
TEST_F(Converter, AJobThatCannotBeWrittenLeavesItsSpoolFileForTheNextRun) {
  for (const char *version : {"2 4 0", "2 5 0", "1 4 10"}) {
    SCOPED_TRACE(version);
    fs::remove_all(product + "/Spool");
    fs::create_directories(product + "/Spool");
    ASSERT_EQ(Run(std::string(QL_TOOL_QLMACHINE) + " version " + version).status, 0);
    ASSERT_EQ(PrintSample(3).status, 0);
    ToolRun limited =
        Run("sh -c " + ShellQuoted("trap '' XFSZ; ulimit -f 64; exec " QL_TOOL_QLCONVERT " " +
                                   ShellQuoted(out)));
    EXPECT_EQ(limited.status, 1);
    EXPECT_NE(
        limited.err.find(": no job could be made: Cannot write file \"" + product + "/Spool/"),
        std::string::npos)
        << limited.err;
    EXPECT_NE(limited.err.find("The file size exceeds the limit allowed and cannot be saved; it "
                               "stays as " +
                               product + "/Spool/c_1.spl for the next run\n"),
              std::string::npos)
        << limited.err;
    EXPECT_EQ(Entries(product + "/Spool"), std::vector<std::string>{"c_1.spl"});

    ToolRun again = Convert("--AddFrames=0 " + ShellQuoted(out));
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("web page from printed page 3 of 3"), std::string::npos) << again.out;
    EXPECT_EQ(Entries(product + "/Spool"), std::vector<std::string>{"1.dat"});
  }
}

TEST_F(Converter, MissingNavigationPicturesAreReported) {
  ASSERT_EQ(PrintSample(1).status, 0);
  fs::remove_all(product + "/Images");
  ToolRun convert = Convert(ShellQuoted(out));
  EXPECT_EQ(convert.status, 0) << convert.err;
  EXPECT_NE(convert.err.find("warning: navigation pictures missing in " + product + "/Images ("),
            std::string::npos)
      << convert.err;
  EXPECT_NE(convert.err.find("NavBar.gif"), std::string::npos);
  // Pages without any navigation picture need none.
  ToolRun plain = Convert("--AddFrames=0 --BuildTableOfContents=0 --AddNavBarTop=0 "
                          "--AddNavBarBottom=0 --AddLogo=0 " +
                          ShellQuoted(out));
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "");
}

TEST_F(Converter, ADamagedJobIsReportedAndTheOthersAreConverted) {
  // A job whose page is not a metafile, before two good ones.
  {
    TSpoolFile job;
    const std::string spool = ql::ToWindowsPath(product + "/Spool") + "\\";
    job.CreateNew(spool + "1.dat");
    job.SetDocument("Broken", 1);
    std::ofstream(product + "/Spool/page.emf", std::ios::binary) << "not a metafile";
    job.AppendPageFile(spool + "page.emf");
    job.Save();
    job.Close();
  }
  ASSERT_EQ(PrintSample(2).status, 0);
  ASSERT_EQ(PrintSample(1).status, 0);
  ToolRun convert = Convert(ShellQuoted(out));
  EXPECT_EQ(convert.status, 1);
  EXPECT_NE(convert.err.find("qlconvert: " + product + "/Spool/1.dat: "), std::string::npos)
      << convert.err;
  EXPECT_EQ(PathLines(convert.out).size(), 2u) << convert.out;
  EXPECT_EQ(Entries(out), (std::vector<std::string>{"QuenlithSample", "QuenlithSample-2"}));
}

// A file of the spool folder that is no job is reported as one that cannot
// be opened, and nothing is made of it.
TEST_F(Converter, AFileThatIsNoJobIsReportedAndNotConverted) {
  ASSERT_EQ(PrintSample(1).status, 0);
  std::ofstream(product + "/Spool/2.dat") << "my-host\n";
  ToolRun convert = Convert(ShellQuoted(out));
  EXPECT_EQ(convert.status, 1);
  EXPECT_NE(convert.err.find("qlconvert: " + product + "/Spool/2.dat: cannot read the job: "),
            std::string::npos)
      << convert.err;
  EXPECT_NE(convert.err.find("(result code 301)"), std::string::npos) << convert.err;
  EXPECT_EQ(PathLines(convert.out).size(), 1u) << convert.out;
  EXPECT_EQ(Entries(out), std::vector<std::string>{"QuenlithSample"});
}

// At its start qlconvert removes what killed runs left, once nothing has
// written it for ten minutes: staging folders that no run holds in its
// output folder, and page files in the spool folder. A live run's staging
// folder stays, and so does one made just now.
TEST_F(Converter, WhatKilledRunsLeftGoesAtTheNextStart) {
  ASSERT_EQ(PrintSample(1).status, 0);
  const std::string dead = out + "/.qlconvert-dead01", live = out + "/.qlconvert-live01",
                    fresh = out + "/.qlconvert-new001";
  for (const std::string &folder : {dead, live, fresh})
    fs::create_directories(folder + "/QuenlithSample");
  std::ofstream(dead + "/QuenlithSample/index1.htm") << "<HTML>";
  const std::string spool = product + "/Spool/";
  for (const char *page : {"2847_51.pag", "28475.pag"})
    std::ofstream(spool + page) << "EMF";
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(11);
  for (const std::string &path :
       {dead + "/QuenlithSample/index1.htm", dead + "/QuenlithSample", dead,
        live + "/QuenlithSample", live, spool + "2847_51.pag", spool + "28475.pag"})
    fs::last_write_time(path, old);
  const int held = open(live.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  ToolRun convert = Convert(ShellQuoted(out));
  close(held);
  EXPECT_EQ(convert.status, 0) << convert.err;
  EXPECT_EQ(Entries(out),
            (std::vector<std::string>{".qlconvert-live01", ".qlconvert-new001", "QuenlithSample"}));
  for (const std::string &name : Entries(product + "/Spool"))
    EXPECT_EQ(fs::path(name).extension(), ".dat") << name;
}

} // namespace

namespace {

// tidy's complaints about how the elements that carry a page's text and
// links nest. The "<nobr>" that every page opens and never closes, and the
// other liberties of the page templates, are not nesting faults of that kind.
std::vector<std::string> NestingComplaints(const std::string &page) {
  ToolRun tidy = RunTool("tidy -errors -q " + ShellQuoted(page));
  std::vector<std::string> complaints;
  std::istringstream in(tidy.err);
  for (std::string line; std::getline(in, line);) {
    const bool nesting =
        line.find("Error:") != std::string::npos || line.find("<a>") != std::string::npos ||
        line.find("</a>") != std::string::npos || line.find("anchor") != std::string::npos ||
        line.find("span>") != std::string::npos || line.find("</div>") != std::string::npos;
    if (nesting && line.find("nobr") == std::string::npos)
      complaints.push_back(line);
  }
  return complaints;
}

// A NUL character in printed text is left out of the web page, which then
// holds the text around it as one word.
TEST_F(Converter, ANulCharacterOfTheTextIsLeftOutOfThePage) {
  const std::string emf = machine.scratch() + "/nul.emf";
  {
    RECT frame{0, 0, 21000, 29700};
    HDC dc = CreateEnhMetaFileA(nullptr, emf.c_str(), &frame, nullptr);
    ASSERT_NE(dc, nullptr);
    const char text[] = "Before\0After";
    ExtTextOutA(dc, 100, 100, 0, nullptr, text, UINT(sizeof text - 1), nullptr);
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
  }
  ASSERT_EQ(Run(std::string(QL_TOOL_QLPRINT) + " --add-printer Quenlith --spool-folder " +
                ShellQuoted(product + "/Spool"))
                .status,
            0);
  ToolRun print = Run(std::string(QL_TOOL_QLPRINT) + " " + ShellQuoted(emf));
  ASSERT_EQ(print.status, 0) << print.err;
  ToolRun convert = Convert("--AddFrames=0 " + ShellQuoted(out));
  ASSERT_EQ(convert.status, 0) << convert.err;
  std::string pages;
  for (const auto &entry : fs::recursive_directory_iterator(out))
    if (entry.path().extension() == ".htm") {
      std::ifstream in(entry.path(), std::ios::binary);
      pages.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  EXPECT_EQ(pages.find('\0'), std::string::npos);
  EXPECT_NE(pages.find("BeforeAfter"), std::string::npos) << pages;
}

TEST_F(Converter, WebPagesPassTheValidatorsNestingCheck) {
  if (RunTool("command -v tidy").status != 0)
    GTEST_SKIP() << "tidy is not installed";
  ASSERT_EQ(PrintSample(3).status, 0);
  ASSERT_EQ(Convert(ShellQuoted(out + "/frames")).status, 0);
  ASSERT_EQ(Convert("--AddFrames=0 --AddHomeLink=1 --BuildTableOfContents=2 " +
                    ShellQuoted(out + "/plain"))
                .status,
            0);
  int pages = 0;
  for (const auto &entry : fs::recursive_directory_iterator(out)) {
    if (entry.path().extension() != ".htm")
      continue;
    ++pages;
    EXPECT_EQ(NestingComplaints(entry.path().string()), std::vector<std::string>{}) << entry.path();
  }
  EXPECT_EQ(pages, 9); // frameset, contents and three pages; index and three pages
}

} // namespace
