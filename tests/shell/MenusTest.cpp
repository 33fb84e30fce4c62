/*
 * Checks popup menus: items keep their positions, ids and captions as they are appended and
 * inserted. Captions are read through MENUITEMINFOA in two steps. Destroying a menu takes its
 * submenu with it.
 */
#include "platform/shell/WinMenus.h"

#include <gtest/gtest.h>
#include <string>

TEST(Menus, ItemsKeepTheirPlacesIdsAndTexts) {
  HMENU menu = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuA(menu, MF_STRING, 5, "&Open"));
  // Inserting at position 0 puts id 7 first and moves id 5 to position 1.
  ASSERT_TRUE(InsertMenuA(menu, 0, MF_BYPOSITION | MF_STRING, 7, "Q&uick Print..."));
  ASSERT_TRUE(AppendMenuA(menu, MF_SEPARATOR, 0, nullptr));
  ASSERT_TRUE(AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "Send &To"));
  ASSERT_TRUE(AppendMenuA(sub, MF_STRING, 9, "Mail"));
  EXPECT_EQ(GetMenuItemCount(menu), 4);
  EXPECT_EQ(GetMenuItemID(menu, 0), 7u);
  EXPECT_EQ(GetMenuItemID(menu, 1), 5u);
  EXPECT_EQ(GetMenuItemID(menu, 3), UINT(-1)); // a submenu
  EXPECT_EQ(GetMenuItemID(menu, 4), UINT(-1)); // past the end

  // The caption in two calls: its length, then the text.
  MENUITEMINFOA info{MENUITEMINFOA_SIZE32, MIIM_TYPE};
  // FALSE makes 7 an item id. With no buffer set, cch returns the caption length, 15.
  ASSERT_TRUE(GetMenuItemInfoA(menu, 7, FALSE, &info));
  EXPECT_EQ(info.fType, MFT_STRING);
  EXPECT_EQ(info.cch, 15u);
  // One byte more than the length leaves room for the terminating zero.
  std::string text(info.cch + 1, '\0');
  info.dwTypeData = text.data();
  info.cch = UINT(text.size());
  ASSERT_TRUE(GetMenuItemInfoA(menu, 7, FALSE, &info));
  EXPECT_STREQ(text.c_str(), "Q&uick Print...");
  info.cch = 4; // a short buffer is cut, zero-terminated
  ASSERT_TRUE(GetMenuItemInfoA(menu, 7, FALSE, &info));
  EXPECT_STREQ(text.c_str(), "Q&u");
  EXPECT_TRUE(GetMenuItemInfoA(menu, 9, FALSE, &info)); // found in the submenu
  MENUITEMINFOA separator{MENUITEMINFOA_SIZE32, MIIM_TYPE};
  // TRUE makes 2 a position, which holds the separator appended third.
  ASSERT_TRUE(GetMenuItemInfoA(menu, 2, TRUE, &separator));
  EXPECT_EQ(separator.fType, MFT_SEPARATOR);
  // A cbSize of 12 is not a size the call accepts, so it fails.
  MENUITEMINFOA badSize{12, MIIM_TYPE};
  EXPECT_FALSE(GetMenuItemInfoA(menu, 7, FALSE, &badSize));
  EXPECT_FALSE(GetMenuItemInfoA(menu, 99, FALSE, &info));

  EXPECT_TRUE(DestroyMenu(menu)); // with its submenu
  // Counts of -1 show that neither handle names a menu any more.
  EXPECT_EQ(GetMenuItemCount(menu), -1);
  EXPECT_EQ(GetMenuItemCount(sub), -1);
  EXPECT_FALSE(DestroyMenu(menu));
}
