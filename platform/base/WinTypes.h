/*
 * Fixed-width aliases, handle kinds, geometry and time records, GUIDs and packing helpers that
 * every other header of the layer builds on. Integer aliases come from <cstdint> so record sizes
 * do not depend on the host's long, while the *_PTR types follow pointer width. QL_DECLARE_HANDLE
 * gives each window-side handle its own pointer type, so passing an HDC where an HWND is expected
 * fails to compile. HANDLE, HGLOBAL, HLOCAL and the GDI kinds stay void pointers and convert
 * freely.
 */
#pragma once
// Basic Windows data types as the system's code expects them (LP64 host:
// LONG and DWORD stay 32 bits, handles are pointer sized).
#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define STDMETHODCALLTYPE

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using INT = int;
using UINT = unsigned int;
using BOOL = int;
using BOOLEAN = BYTE;
using CHAR = char;
using WCHAR = char16_t;
using FLOAT = float;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using DWORD_PTR = std::uintptr_t;
using ULONG_PTR = std::uintptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using INT_PTR = std::intptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using HRESULT = LONG;
using COLORREF = DWORD;
using ATOM = WORD;
using LCID = DWORD;

using LPSTR = char *;
using LPCSTR = const char *;
using LPWSTR = WCHAR *;
using LPCWSTR = const WCHAR *;
using LPVOID = void *;
using LPCVOID = const void *;
using PBYTE = BYTE *;
using LPBYTE = BYTE *;
using LPDWORD = DWORD *;
using LPLONG = LONG *;

#ifndef TRUE
// Defined only when TRUE is not yet defined, so an earlier definition wins; BOOL is int, so a test
// should check for nonzero rather than compare with TRUE.
#define TRUE 1
#define FALSE 0
#endif

using HANDLE = void *;
// Each use makes a tag struct name##__ and a pointer alias to it, so every handle kind is a
// distinct type; the int member only gives the struct a body.
#define QL_DECLARE_HANDLE(name)                                                                    \
  struct name##__ {                                                                                \
    int unused;                                                                                    \
  };                                                                                               \
  using name = name##__ *
QL_DECLARE_HANDLE(HWND);
QL_DECLARE_HANDLE(HINSTANCE);
QL_DECLARE_HANDLE(HKEY);
QL_DECLARE_HANDLE(HDC);
QL_DECLARE_HANDLE(HENHMETAFILE);
QL_DECLARE_HANDLE(HMETAFILE);
QL_DECLARE_HANDLE(HMENU);
QL_DECLARE_HANDLE(HICON);
QL_DECLARE_HANDLE(HCURSOR);
QL_DECLARE_HANDLE(HGLOBAL_);
using HMODULE = HINSTANCE;
using HGLOBAL = HANDLE;
using HLOCAL = HANDLE;
// GDI objects share one handle space; the concrete kinds are aliases so
// that SelectObject and DeleteObject take any of them.
using HGDIOBJ = void *;
using HPEN = HGDIOBJ;
using HBRUSH = HGDIOBJ;
using HFONT = HGDIOBJ;
using HBITMAP = HGDIOBJ;
using HPALETTE = HGDIOBJ;
using HRGN = HGDIOBJ;

// The all-ones pointer (-1 through LONG_PTR), distinct from null, so calls that fail with it and
// calls that fail with null need different checks.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))
#define MAX_PATH 260

struct POINT {
  LONG x;
  LONG y;
};
using LPPOINT = POINT *;
struct POINTS {
  SHORT x;
  SHORT y;
};
struct POINTL {
  LONG x;
  LONG y;
};
struct SIZE {
  LONG cx;
  LONG cy;
};
using SIZEL = SIZE;
using LPSIZE = SIZE *;
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPRECT = RECT *;
using RECTL = RECT;
struct RECTS {
  SHORT left, top, right, bottom;
};

// A 64-bit count split into two DWORDs, so the record has 4-byte alignment; the value is (high <<
// 32) | low, e.g. high 1 and low 0 give 4294967296.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
struct SYSTEMTIME {
  WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID &;
using REFIID = const IID &;
using REFCLSID = const CLSID &;
// Equal only when all four fields match, Data4 compared byte by byte first.
inline bool operator==(const GUID &a, const GUID &b) {
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i])
      return false;
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3;
}

// LOWORD and HIWORD split a DWORD: for 0x00030002 they give 2 and 3, and MAKELONG(2, 3) rebuilds
// it.
inline constexpr WORD LOWORD(DWORD v) {
  return static_cast<WORD>(v & 0xFFFF);
}
inline constexpr WORD HIWORD(DWORD v) {
  return static_cast<WORD>((v >> 16) & 0xFFFF);
}
inline constexpr BYTE LOBYTE(DWORD v) {
  return static_cast<BYTE>(v & 0xFF);
}
inline constexpr DWORD MAKELONG(WORD lo, WORD hi) {
  return DWORD(lo) | (DWORD(hi) << 16);
}

// Red goes in the low byte: RGB(0x12, 0x34, 0x56) is 0x00563412, and the Get*Value helpers read
// the same bytes back.
inline constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
inline constexpr BYTE GetRValue(COLORREF c) {
  return BYTE(c & 0xFF);
}
inline constexpr BYTE GetGValue(COLORREF c) {
  return BYTE((c >> 8) & 0xFF);
}
inline constexpr BYTE GetBValue(COLORREF c) {
  return BYTE((c >> 16) & 0xFF);
}
// Bits 24 to 31 are set, and RGB always leaves them zero, so no RGB value equals it.
#define CLR_INVALID 0xFFFFFFFFu

// Appended: more shared basics.
using LPBOOL = BOOL *;
using PLONG = LONG *;
using LPWORD = WORD *;
using LPFILETIME = FILETIME *;
// The members of u and QuadPart share storage; HighPart is signed so the halves carry the sign of
// QuadPart.
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER *;
union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
};
struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES *;
using SIZE_T = std::size_t;
