/*
 * Tests the shell side of quick view printing: AddTrailingBackslash and StripAmpersands,
 * GetShellItemForPath walking the shell namespace to a file's item, ShellPathOf, and
 * QuickViewPrint, which finds a menu command for the file, invokes it and presses the printer
 * button of the window it opens. The fixture creates C:\Dir\File.doc in the machine's drive folder
 * and loads a test context menu handler with dlopen. configure sets how many milliseconds the
 * handler waits before opening its Quick Print window and whether that window has a printer
 * button, and events returns the steps the handler has logged. RegisterHandler registers the
 * handler for all files with its library as in-process server, and TearDown resets the handler and
 * destroys leftover windows.
 */
#include "engine/printing/QuickView.h"
#include "platform/shell/WinMenus.h"
#include "tests/printing/PrintingFixture.h"
#include "tests/printing/quickview/TestHandler.h"

#include <dlfcn.h>
#include <filesystem>

namespace {

void SetClassText(const std::string &key, const std::string &value) {
  // Writes value as the default value of key under HKEY_CLASSES_ROOT, creating the key when it is
  // missing.
  TRegistry registry(KEY_ALL_ACCESS);
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(registry.OpenKey(key, true)) << key;
  registry.WriteString("", value);
}

std::string ParsingName(IShellFolder *folder, LPCITEMIDLIST item) {
  STRRET name{};
  if (FAILED(folder->GetDisplayNameOf(item, SHGDN_FORPARSING, &name)))
    return "<failed>";
  if (name.uType == STRRET_OFFSET)
    return reinterpret_cast<const char *>(item) + name.uOffset;
  // Wide names are not converted; they show as "<wide>", so a test comparing names fails on them.
  return name.uType == STRRET_CSTR ? name.cStr : "<wide>";
}

struct QuickViewTest : PrintingFixture {
  std::string file = "C:\\Dir\\File.doc";
  void (*configure)(unsigned, bool) = nullptr;
  const char *(*events)() = nullptr;

  void SetUp() override {
    unsetenv("DISPLAY");
    PrintingFixture::SetUp();
    std::filesystem::create_directories(machine.file("drive_c/Dir"));
    std::ofstream(machine.file("drive_c/Dir/File.doc")) << "words";
    void *handler = dlopen(QL_TEST_HANDLER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handler, nullptr) << dlerror();
    configure = reinterpret_cast<void (*)(unsigned, bool)>(dlsym(handler, "TestHandlerConfigure"));
    events = reinterpret_cast<const char *(*)()>(dlsym(handler, "TestHandlerEvents"));
    // Every test starts with the handler's window opening at once and with its printer button.
    configure(0, true);
  }
  // No timer or window of the handler outlives the test.
  void TearDown() override {
    if (configure)
      configure(0, true);
    // Loops because more than one window may be left; FindWindowA returns null once none remains.
    while (HWND w = FindWindowA(nullptr, "Quick Print"))
      DestroyWindow(w);
    PrintingFixture::TearDown();
  }
  void RegisterHandler() {
    SetClassText("*\\shellex\\ContextMenuHandlers\\QuickPrintTest", TestHandlerClsid);
    SetClassText(std::string("CLSID\\") + TestHandlerClsid + "\\InprocServer32", QL_TEST_HANDLER);
  }
};

} // namespace

TEST(QuickViewText, TrailingBackslashesAndAmpersands) {
  struct Case {
    const char *in, *out;
  } backslashes[] = {{"", ""},
                     {"C:\\", "C:\\"},
                     {"\\", "\\"},
                     {"C:\\Dir", "C:\\Dir\\"},
                     {"C:\\Dir\\", "C:\\Dir\\"},
                     {"Dir", "Dir\\"},
                     {"C:", "C:\\"}};
  // "" stays empty while "C:" and "Dir" gain a backslash; names already ending in one are left as
  // they are.
  for (const auto &c : backslashes)
    EXPECT_EQ(AddTrailingBackslash(c.in), c.out) << c.in;
  EXPECT_EQ(StripAmpersands("Q&uick Print..."), "Quick Print...");
  // Every ampersand goes, doubled ones too: "&&Fish && &Chips&" keeps the spaces around the middle
  // pair, giving "Fish  Chips" with two spaces.
  EXPECT_EQ(StripAmpersands("&&Fish && &Chips&"), "Fish  Chips");
}

TEST_F(QuickViewTest, TheWalkMatchesEachLevelWithoutRegardToCase) {
  // Both the stored-case and the changed-case path resolve to the item whose parsing name has the
  // stored case.
  for (const std::string &path : {file, std::string("c:\\DIR\\file.DOC")}) {
    TShellItemForPath found;
    GetShellItemForPath(path, found);
    ASSERT_NE(found.Item.get(), nullptr) << path;
    EXPECT_EQ(ParsingName(found.Parent, found.Item.get()), file);
  }
  TShellItemForPath folder;
  GetShellItemForPath("C:\\Dir", folder);
  ASSERT_NE(folder.Item.get(), nullptr);
  EXPECT_EQ(ParsingName(folder.Parent, folder.Item.get()), "C:\\Dir");
  // A missing file, a missing folder and a drive that does not exist all leave Item null.
  for (const char *missing : {"C:\\Dir\\Gone.doc", "C:\\Nowhere\\File.doc", "Q:\\File.doc"}) {
    TShellItemForPath none;
    GetShellItemForPath(missing, none);
    EXPECT_EQ(none.Item.get(), nullptr) << missing;
  }
}

TEST_F(QuickViewTest, TheNamespaceGivesEachFormOfName) {
  IShellFolder *desktop = nullptr;
  ASSERT_EQ(SHGetDesktopFolder(&desktop), S_OK);
  TShellItemId computer;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, computer.out()), S_OK);
  STRRET name{};
  ASSERT_EQ(desktop->GetDisplayNameOf(computer.get(), SHGDN_FORPARSING, &name), S_OK);
  // The computer folder's own name comes as a wide string allocated by the shell, so it is freed
  // with the shell's allocator.
  EXPECT_EQ(name.uType, STRRET_WSTR);
  IMalloc *allocator = nullptr;
  SHGetMalloc(&allocator);
  allocator->Free(name.pOleStr);
  IShellFolder *drives = nullptr;
  ASSERT_EQ(desktop->BindToObject(computer.get(), nullptr, IID_IShellFolder,
                                  reinterpret_cast<void **>(&drives)),
            S_OK);
  IEnumIDList *items = nullptr;
  ASSERT_EQ(drives->EnumObjects(nullptr, SHCONTF_FOLDERS, &items), S_OK);
  std::vector<std::string> names;
  TShellItemId item;
  ULONG fetched = 0;
  while (items->Next(1, item.out(), &fetched) == S_OK) {
    ASSERT_EQ(drives->GetDisplayNameOf(item.get(), SHGDN_FORPARSING, &name), S_OK);
    EXPECT_EQ(name.uType, STRRET_CSTR);
    names.push_back(name.cStr);
  }
  // Drive items come as inline narrow names.
  EXPECT_EQ(names, (std::vector<std::string>{"C:\\", "Z:\\"})); // the drive map's letters
  // Without non-folder items a folder's files are left out.
  TShellItemForPath dir;
  GetShellItemForPath("C:\\Dir", dir);
  IShellFolder *inside = nullptr;
  ASSERT_EQ(dir.Parent->BindToObject(dir.Item.get(), nullptr, IID_IShellFolder,
                                     reinterpret_cast<void **>(&inside)),
            S_OK);
  IEnumIDList *folders = nullptr;
  ASSERT_EQ(inside->EnumObjects(nullptr, SHCONTF_FOLDERS, &folders), S_OK);
  // C:\Dir holds only File.doc, so listing folders alone yields nothing and Next returns S_FALSE.
  EXPECT_EQ(folders->Next(1, item.out(), &fetched), S_FALSE);
  folders->Release();
  inside->Release();
  items->Release();
  drives->Release();
  desktop->Release();
}

TEST_F(QuickViewTest, TheHandlersCommandComesFirstAndItsWindowIsPressed) {
  RegisterHandler();
  SetClassText(".doc\\shell\\print\\command", "true \"%1\"");
  TShellItemForPath found;
  GetShellItemForPath(file, found);
  IContextMenu *menu = nullptr;
  LPCITEMIDLIST items[] = {found.Item.get()};
  ASSERT_EQ(found.Parent->GetUIObjectOf(nullptr, 1, items, IID_IContextMenu, nullptr,
                                        reinterpret_cast<void **>(&menu)),
            S_OK);
  HMENU popup = CreatePopupMenu();
  // The low word of the result counts the command ids used: the handler's command and the static
  // print verb.
  EXPECT_EQ(menu->QueryContextMenu(popup, 0, 1, 0x7FFF, CMF_NORMAL) & 0xFFFF, 2);
  ASSERT_EQ(GetMenuItemCount(popup), 2);
  MENUITEMINFOA info{MENUITEMINFOA_SIZE32, MIIM_TYPE};
  char text[32] = {};
  info.dwTypeData = text;
  info.cch = sizeof text;
  // Position 0 holds the handler's command, ahead of the print verb.
  ASSERT_TRUE(GetMenuItemInfoA(popup, 0, TRUE, &info));
  EXPECT_STREQ(text, "Q&uick Print...");
  DestroyMenu(popup);
  menu->Release();

  EXPECT_TRUE(QuickViewPrint(nullptr, file));
  // The handler logs its invocation with the file's path, then opening its window, then the press
  // of the printer button.
  EXPECT_EQ(std::string(events()), "invoked " + file + "\nwindow\nok (printer pushed)\n");
  // No Quick Print window remains after a successful press.
  EXPECT_EQ(FindWindowA(nullptr, "Quick Print"), nullptr);
}

TEST_F(QuickViewTest, WithoutAHandlerOrItsPrinterButtonNothingIsPressed) {
  // No handler is registered yet, so the menu offers no quick print command and nothing is
  // invoked.
  EXPECT_FALSE(QuickViewPrint(nullptr, file)); // no command in the menu
  RegisterHandler();
  configure(0, false);
  EXPECT_FALSE(QuickViewPrint(nullptr, file));
  // The window opened but had no printer button, so no ok line follows and the window stays for
  // the test to destroy.
  EXPECT_EQ(std::string(events()), "invoked " + file + "\nwindow\n");
  DestroyWindow(FindWindowA(nullptr, "Quick Print"));
}

TEST_F(QuickViewTest, AWindowAfterFourSecondsIsFound) {
  RegisterHandler();
  configure(4000, true);
  // A four-second delay still falls within QuickViewPrint's search for the window.
  EXPECT_TRUE(QuickViewPrint(nullptr, file));
  EXPECT_EQ(std::string(events()), "invoked " + file + "\nwindow\nok (printer pushed)\n");
}

TEST_F(QuickViewTest, AWindowAfterSixSecondsIsNotFound) {
  RegisterHandler();
  configure(6000, true);
  const DWORD start = GetTickCount();
  EXPECT_FALSE(QuickViewPrint(nullptr, file));
  // The search lasts at least five seconds before giving up; the window opens too late, so only
  // the invocation is logged.
  EXPECT_GE(GetTickCount() - start, 5000u);
  EXPECT_EQ(std::string(events()), "invoked " + file + "\n");
}

TEST_F(QuickViewTest, StaticVerbsOfTheMenuRunThroughTheShell) {
  SetClassText(".doc\\shell\\print\\command", "true \"%1\"");
  SetClassText(".doc\\shell\\print", "&Print");
  TShellItemForPath found;
  GetShellItemForPath(file, found);
  IContextMenu *menu = nullptr;
  LPCITEMIDLIST items[] = {found.Item.get()};
  ASSERT_EQ(found.Parent->GetUIObjectOf(nullptr, 1, items, IID_IContextMenu, nullptr,
                                        reinterpret_cast<void **>(&menu)),
            S_OK);
  HMENU popup = CreatePopupMenu();
  // With no handler, only the static print verb is added, under command id 1 because idCmdFirst is
  // 1.
  ASSERT_EQ(menu->QueryContextMenu(popup, 0, 1, 0x7FFF, CMF_NORMAL) & 0xFFFF, 1);
  char text[32] = {};
  MENUITEMINFOA info{MENUITEMINFOA_SIZE32, MIIM_TYPE};
  info.dwTypeData = text;
  info.cch = sizeof text;
  // FALSE makes the second argument a command id, and 1 is the print verb's.
  ASSERT_TRUE(GetMenuItemInfoA(popup, 1, FALSE, &info)); // by command identifier
  EXPECT_STREQ(text, "&Print");
  char verb[16] = {};
  EXPECT_EQ(menu->GetCommandString(0, GCS_VERBA, nullptr, verb, sizeof verb), S_OK);
  EXPECT_STREQ(verb, "print");
  CMINVOKECOMMANDINFO invoke{};
  invoke.cbSize = CMINVOKECOMMANDINFO_SIZE32;
  // A null verb is command offset 0, which is the print verb.
  invoke.lpVerb = nullptr; // offset 0
  EXPECT_EQ(menu->InvokeCommand(&invoke), S_OK);
  invoke.lpVerb = "print";
  EXPECT_EQ(menu->InvokeCommand(&invoke), S_OK);
  invoke.lpVerb = "printto";
  // .doc has no printto command registered, so that verb is refused.
  EXPECT_EQ(menu->InvokeCommand(&invoke), E_INVALIDARG);
  invoke.cbSize = CMINVOKECOMMANDINFO_SIZE32 - 1;
  // A cbSize one byte short of the structure also gets E_INVALIDARG.
  EXPECT_EQ(menu->InvokeCommand(&invoke), E_INVALIDARG);
  DestroyMenu(popup);
  menu->Release();
}

TEST_F(QuickViewTest, TheWalkTakesColonsInNamesAndHostAndRelativePaths) {
  std::filesystem::create_directories(machine.file("drive_c/col:on"));
  std::ofstream(machine.file("drive_c/Dir/10:30 notes.doc")) << "words";
  std::ofstream(machine.file("drive_c/col:on/File.doc")) << "words";
  // Colons inside file and folder names must not be taken for drive separators.
  for (const std::string path : {"C:\\Dir\\10:30 notes.doc", "C:\\col:on\\File.doc"}) {
    TShellItemForPath found;
    GetShellItemForPath(path, found);
    ASSERT_NE(found.Item.get(), nullptr) << path;
    EXPECT_EQ(ParsingName(found.Parent, found.Item.get()), path);
  }
  const std::string host = machine.file("drive_c/Dir/File.doc");
  // ShellPathOf maps a host path, and below a relative name, to the C: path under which the shell
  // knows the file.
  EXPECT_EQ(ShellPathOf(host), file);
  const std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(machine.file("drive_c/Dir"));
  EXPECT_EQ(ShellPathOf("File.doc"), file);
  std::filesystem::current_path(cwd);
  RegisterHandler();
  // QuickViewPrint given a host path still reaches the handler with the file's Windows path.
  EXPECT_TRUE(QuickViewPrint(nullptr, host));
  EXPECT_EQ(std::string(events()), "invoked " + file + "\nwindow\nok (printer pushed)\n");
}
