// Every command-line tool answers --help and --version, names itself in its
// errors on standard error and exits 0 on success, 1 on failure, 2 on a
// usage error.
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiText.h"
#include "tests/tools/ToolsFixture.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// One row per command-line tool: usageError holds arguments that must end in exit status 2, and
// failure holds arguments that must end in status 1, or is empty when no failing run is checked
// for that tool.
struct Tool {
  const char *name, *path, *usageError, *failure;
};

// qlconvert, qlmachine and print-sample have an empty failure, so the test below checks only their
// help, version and usage error; the other tests walk this table too, each skipping the tools it
// does not apply to.
const Tool kTools[] = {
    {"qlconvert", QL_TOOL_QLCONVERT, "--bogus", ""},
    {"qlreg", QL_TOOL_QLREG, "bogus 'HKLM\\Software'", "query 'HKLM\\Software\\Nothing'"},
    {"qlprint", QL_TOOL_QLPRINT, "--bogus", "-P Nobody /nothing.emf"},
    {"qlmachine", QL_TOOL_QLMACHINE, "bogus", ""},
    {"qlemf", QL_TOOL_QLEMF, "bogus", "dump /nothing.emf"},
    {"print-sample", QL_TOOL_PRINT_SAMPLE, "--bogus", ""},
};

// The programs of the program folder and the other installed programs:
// each answers --help and --version (print-files only --help) and names
// itself in its usage errors; Quenlith takes any switch it does not know.
struct Program {
  // An empty usageError skips the usage-error check for that program.
  const char *name, *path, *usageError;
};

// Quenlith's usageError is empty because it takes any switch, so it gives no usage error to check.
const Program kPrograms[] = {
    {"Install", QL_TOOL_INSTALL, "--bogus"},   {"Permissions", QL_TOOL_PERMISSIONS, "--bogus"},
    {"Firstrun", QL_TOOL_FIRSTRUN, "--bogus"}, {"setup", QL_TOOL_SETUP, "--bogus"},
    {"qlview", QL_TOOL_QLVIEW, "--bogus"},     {"print-files", QL_TOOL_PRINT_FILES, "--bogus"},
    {"Quenlith", QL_TOOL_QUENLITH, ""},
};

using ToolHabits = ToolsFixture;

TEST_F(ToolHabits, HelpVersionErrorsAndExitCodes) {
  for (const Tool &tool : kTools) {
    SCOPED_TRACE(tool.name);
    const std::string path = tool.path;
    ToolRun help = Run(path + " --help");
    EXPECT_EQ(help.status, 0);
    // find("sage") accepts either wording without fixing its case or place.
    EXPECT_NE(help.out.find("sage"), std::string::npos) << help.out; // "usage" or "QLREG Operation"
    EXPECT_EQ(help.err, "");
    ToolRun version = Run(path + " --version");
    EXPECT_EQ(version.status, 0);
    // The version answer is the exact line "name version", compared whole, with nothing before or
    // after it.
    EXPECT_EQ(version.out, std::string(tool.name) + " " + QL_TEST_VERSION + "\n");
    ToolRun usage = Run(path + " " + tool.usageError);
    EXPECT_EQ(usage.status, 2) << usage.err;
    // rfind with position 0 can only match at the start, so this checks that the error begins with
    // "name: " and does not merely contain it.
    EXPECT_EQ(usage.err.rfind(std::string(tool.name) + ": ", 0), 0u) << usage.err;
    EXPECT_EQ(usage.out, "");
    // Only tools with a failure string get a run that must fail with status 1 and name itself.
    if (*tool.failure) {
      ToolRun failure = Run(path + " " + tool.failure);
      EXPECT_EQ(failure.status, 1) << failure.err;
      EXPECT_EQ(failure.err.rfind(std::string(tool.name) + ": ", 0), 0u) << failure.err;
    }
  }
}

TEST_F(ToolHabits, ProgramsAnswerAndNameThemselvesInUsageErrors) {
  for (const Program &program : kPrograms) {
    SCOPED_TRACE(program.name);
    const std::string path = program.path;
    // print-files is not asked for --help or --version here; only its usage error is checked
    // below.
    if (std::string(program.name) != "print-files") {
      ToolRun help = Run(path + " --help");
      EXPECT_EQ(help.status, 0);
      EXPECT_EQ(help.err, "");
      EXPECT_NE(help.out.find(std::string("usage: ") + program.name), std::string::npos)
          << help.out;
      ToolRun version = Run(path + " --version");
      EXPECT_EQ(version.status, 0);
      EXPECT_EQ(version.out, std::string(program.name) + " " + QL_TEST_VERSION + "\n");
    }
    // An empty usageError, as for Quenlith, ends the checks for that program.
    if (!*program.usageError)
      continue;
    ToolRun usage = Run(path + " " + program.usageError);
    EXPECT_EQ(usage.status, 2) << usage.err;
    EXPECT_EQ(usage.err.rfind(std::string(program.name) + ": ", 0), 0u) << usage.err;
    // The usage text must follow the error on a later line, since the first line starts with the
    // program's name.
    EXPECT_NE(usage.err.find("\nusage: "), std::string::npos) << usage.err;
    EXPECT_EQ(usage.out, "");
  }
}

// A page of many differently coloured squares: a picture that does not
// compress to nothing.
void MakeMetafile(const std::string &host) {
  // The frame is in .01 mm, so 21000 by 29700 is an A4 page.
  RECT frame{0, 0, 21000, 29700};
  HDC dc = CreateEnhMetaFileA(nullptr, host.c_str(), &frame, nullptr);
  ASSERT_NE(dc, nullptr);
  // 60 rows of 40 squares, each 20 units wide, give 2400 colours; blue is (x * y) % 256, so x =
  // 39, y = 59 gives 2301 % 256 = 253.
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 40; ++x) {
      HBRUSH brush = CreateSolidBrush(RGB(x * 6, y * 4, (x * y) % 256));
      RECT square{x * 20, y * 20, x * 20 + 20, y * 20 + 20};
      FillRect(dc, &square, brush);
      // Each brush is deleted once it has been recorded, so only one brush exists at a time.
      DeleteObject(brush);
    }
  DeleteEnhMetaFile(CloseEnhMetaFile(dc));
}

TEST_F(ToolHabits, QlemfRenderLeavesNoHalfWrittenPicture) {
  const std::string emf = machine.scratch() + "/page.emf";
  MakeMetafile(emf);
  // The parent folders do not exist, so creating the picture fails before anything is written.
  ToolRun missing = Run(std::string(QL_TOOL_QLEMF) + " render " + ShellQuoted(emf) + " " +
                        ShellQuoted(machine.scratch() + "/no/such/page.png"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "qlemf: cannot create " + machine.scratch() +
                             "/no/such/page.png: No such file or directory\n");

  const std::string full = machine.scratch() + "/full";
  fs::create_directories(full);
  // unshare -rm runs the script in new user and mount namespaces, where an 8 KB tmpfs over full
  // leaves too little room for the picture; the script exits 99 if the mount fails, then prints
  // qlemf's status and lists what is left in full.
  ToolRun run = Run("unshare -rm sh -c " +
                    ShellQuoted("mount -t tmpfs -o size=8k tmpfs " + ShellQuoted(full) +
                                " || exit 99; " QL_TOOL_QLEMF " render " + ShellQuoted(emf) + " " +
                                ShellQuoted(full + "/page.png") + "; echo \"status $?\"; ls -A " +
                                ShellQuoted(full)));
  // A status of 99, or output without the status line, means the namespaces or the mount were not
  // available, so there is nothing to test.
  if (run.status == 99 || run.out.find("status ") == std::string::npos)
    GTEST_SKIP() << "no mount namespace here: " << run.err;
  // The output is exactly the status line, so ls -A listed nothing and no partial page.png is
  // left.
  EXPECT_EQ(run.out, "status 1\n"); // and no file left
  EXPECT_EQ(run.err, "qlemf: cannot write " + full + "/page.png: No space left on device\n");
}

// A file that cannot be read is named with the system's reason; one that
// reads but is no metafile is called so.
TEST_F(ToolHabits, QlemfGivesTheSystemsReasonForAFileItCannotRead) {
  // A text file with an .emf name: it reads, but its contents are no metafile.
  const std::string text = machine.scratch() + "/notes.emf";
  std::ofstream(text) << "not a metafile";
  const struct {
    std::string file, reason;
  } cases[] = {
      {machine.scratch() + "/missing.emf", "No such file or directory"},
      {machine.scratch(), "Is a directory"},
      {text, "not a valid enhanced metafile"},
  };
  // Each case is run through both dump and render, which must give the same reason.
  for (const auto &c : cases)
    for (const std::string command : {"dump ", "render "}) {
      SCOPED_TRACE(command + c.file);
      // render also takes the picture to write; dump takes only the metafile.
      const std::string png = command == "render " ? " " + machine.scratch() + "/out.png" : "";
      ToolRun run = Run(std::string(QL_TOOL_QLEMF) + " " + command + ShellQuoted(c.file) + png);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "qlemf: " + c.file + ": " + c.reason + "\n");
    }
}

TEST_F(ToolHabits, MachineFolderProblemsAreNamed) {
  const std::string file = machine.scratch() + "/file";
  std::ofstream(file) << "x";
  for (const Tool &tool : kTools) {
    // qlemf opens no machine folder, so it could never give this error.
    if (std::string(tool.name) == "qlemf")
      continue; // works on files only
    SCOPED_TRACE(tool.name);
    // The arguments give each tool a command that opens the machine folder; print-sample needs
    // none.
    const std::string arguments = std::string(tool.name) == "qlconvert"   ? " out"
                                  : std::string(tool.name) == "qlreg"     ? " query HKLM"
                                  : std::string(tool.name) == "qlprint"   ? " -l"
                                  : std::string(tool.name) == "qlmachine" ? " folder"
                                                                          : "";
    // QL_MACHINE names a plain file, so opening the machine folder must fail.
    ToolRun run = Run("QL_MACHINE=" + ShellQuoted(file) + " " + tool.path + arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string(tool.name) + ": machine folder QL_MACHINE=" + file +
                           " is a file, not a folder\n");
  }
  for (const Program &program : kPrograms) {
    const std::string name = program.name;
    if (name == "Firstrun" || name == "setup")
      continue; // no machine folder is opened before the window / Install
    SCOPED_TRACE(name);
    // Each program is given a command that reaches the machine folder; Install and Permissions run
    // with none.
    const std::string arguments = name == "qlview"        ? " --print " + file
                                  : name == "print-files" ? " " + file
                                  : name == "Quenlith"    ? " -RegServer"
                                                          : "";
    ToolRun run = Run("QL_MACHINE=" + ShellQuoted(file) + " " + program.path + arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, name + ": machine folder QL_MACHINE=" + file + " is a file, not a folder\n");
  }
}

// A registry store damaged by hand is named with its line by every tool
// that reads the registry, which then does nothing, and it stays as it is.
TEST_F(ToolHabits, ADamagedRegistryStoreIsNamedWithItsLine) {
  // Printing a sample first leaves a registry store in the machine folder to damage.
  ASSERT_EQ(PrintSample(1).status, 0);
  const std::string store = machine.file("registry.txt");
  // An appended line the store cannot parse, so the error must name its line.
  std::ofstream(store, std::ios::app) << "garbage\n";
  std::ifstream in(store);
  // The store is read whole now, so it can be compared byte for byte once every tool has run.
  const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const Tool &tool : kTools) {
    const std::string name = tool.name;
    if (name == "qlemf" || name == "qlmachine")
      continue; // they do not read the registry
    SCOPED_TRACE(name);
    // Each tool gets a command that reads the registry; print-sample reads it with none.
    const std::string arguments = name == "qlconvert" ? " " + ShellQuoted(out)
                                  : name == "qlreg"   ? " query HKLM"
                                  : name == "qlprint" ? " -l"
                                                      : "";
    ToolRun run = Run(std::string(tool.path) + arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind(name + ": ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(store + ": line "), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // qlconvert stopped at the registry error and created no output folder.
  EXPECT_FALSE(fs::exists(out));
  std::ifstream after(store);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()),
            before);
}

} // namespace

namespace {

// Glyph-index text in a face drawn by a stand-in font: the note about it is
// told once for the machine folder, not on every run of every tool.
TEST_F(ToolHabits, TheFontNoteIsToldOncePerMachineFolder) {
  const std::string emf = machine.scratch() + "/glyphs.emf";
  {
    RECT frame{0, 0, 21000, 29700};
    HDC dc = CreateEnhMetaFileA(nullptr, emf.c_str(), &frame, nullptr);
    ASSERT_NE(dc, nullptr);
    LOGFONTA lf{};
    lf.lfHeight = -40;
    std::strcpy(lf.lfFaceName, "Courier New");
    HGDIOBJ old = SelectObject(dc, CreateFontIndirectA(&lf));
    // Five glyph indices of the font, not character codes; ETO_GLYPH_INDEX makes ExtTextOutW take
    // them as glyph indices.
    const WCHAR glyphs[] = {43, 72, 79, 79, 82};
    ExtTextOutW(dc, 100, 100, ETO_GLYPH_INDEX, nullptr, glyphs, 5, nullptr);
    DeleteObject(SelectObject(dc, old));
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
  }
  // fonts.notes in the machine folder keeps the notes already told; removing it makes the first
  // qlprint run below the first to tell this note.
  fs::remove(machine.file("fonts.notes")); // told to this test while it drew
  ASSERT_EQ(Run(std::string(QL_TOOL_QLPRINT) + " --add-printer Quenlith --spool-folder " +
                ShellQuoted(product + "/Spool"))
                .status,
            0);
  ToolRun first = Run(std::string(QL_TOOL_QLPRINT) + " " + ShellQuoted(emf));
  ASSERT_EQ(first.status, 0) << first.err;
  if (first.err.find("fonts: glyph-index text in Courier New") == std::string::npos)
    GTEST_SKIP() << "the machine has the original font: " << first.err;
  ToolRun again = Run(std::string(QL_TOOL_QLPRINT) + " " + ShellQuoted(emf));
  EXPECT_EQ(again.status, 0);
  // The second print must be silent, the note having been kept in fonts.notes.
  EXPECT_EQ(again.err, "");
  ToolRun convert = Convert(ShellQuoted(out));
  EXPECT_EQ(convert.status, 0) << convert.err;
  // qlconvert stays silent too, since the note is kept per machine folder, not per tool.
  EXPECT_EQ(convert.err, "");
}

} // namespace

namespace {

// Every installed program has a manual page, installed with the others,
// that names each long option its help lists.
TEST_F(ToolHabits, ManualPagesCoverTheOptionsOfTheHelp) {
  // Both tables are merged into name and path pairs so every program gets the same manual check.
  std::vector<std::pair<std::string, std::string>> programs;
  for (const Tool &tool : kTools)
    programs.emplace_back(tool.name, tool.path);
  for (const Program &program : kPrograms)
    programs.emplace_back(program.name, program.path);
  for (const auto &[name, path] : programs) {
    SCOPED_TRACE(name);
    // The page is read from the source tree, not from an installed copy.
    std::ifstream in(std::string(QL_SOURCE_TREE) + "/man/" + name + ".1");
    ASSERT_TRUE(in.good()) << "no manual page";
    std::stringstream page;
    page << in.rdbuf();
    std::string text = page.str();
    text.erase(std::remove(text.begin(), text.end(), '\\'), text.end()); // "\-" is "-"
    // The title is the upper-cased name, so qlprint needs ".TH QLPRINT 1".
    std::string title = name;
    for (char &c : title)
      c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(text.find(".TH " + title + " 1"), std::string::npos);
    std::istringstream help(Run(path + " --help").out);
    // The help is split on white space; only words beginning with "--" and a lower-case letter
    // count as options.
    for (std::string word; help >> word;) {
      // Long options; "--Property=value" stands for the properties.
      if (word.rfind("--", 0) != 0 || word.size() < 3 ||
          std::isupper(static_cast<unsigned char>(word[2])))
        continue;
      // The word is cut at the first of = ] ) or a comma, so "--spool-folder=DIR" is looked up as
      // "--spool-folder" and "--help," as "--help".
      word = word.substr(0, word.find_first_of("=]),"));
      EXPECT_NE(text.find(word), std::string::npos) << word;
    }
  }
}

} // namespace
