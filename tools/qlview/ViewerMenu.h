#pragma once
// The viewer's context-menu handler: an in-process server library that adds
// "Q&uick Print..." to the menus of the files the viewer can show.
inline constexpr const char *ViewerMenuClsid = "{8E41B6D2-57C3-4F0A-A1E9-3D2C7B905F14}";
// The handler's key under HKEY_CLASSES_ROOT\*\shellex\ContextMenuHandlers.
inline constexpr const char *ViewerMenuName = "QuenlithViewer";
// The library's file name, beside the viewer program.
inline constexpr const char *ViewerMenuLibrary = "libqlviewmenu.so";
