// Font objects: a LOGFONT kept as given, realized only when text needs it.
#include "platform/base/WinError.h"
#include "platform/base/WinNls.h"
#include "platform/gdi/GdiText.h"

#include <cstring>
#include <memory>

namespace {

// Copies the LOGFONT into a new GdiFont and registers it. The last face character is forced to 0,
// so readers of lfFaceName always find a terminator inside the array.
HFONT MakeFont(const LOGFONTW &font) {
  auto object = std::make_unique<GdiFont>();
  object->logFont = font;
  object->logFont.lfFaceName[LF_FACESIZE - 1] = 0;
  return GdiRegister(std::move(object));
}

// A null face leaves the name unchanged, all zeros from the callers here. At most LF_FACESIZE - 1
// ANSI bytes are converted and at most that many UTF-16 units are kept.
void CopyFace(LPCSTR face, LOGFONTW &font) {
  if (!face)
    return;
  std::string ansi(face, strnlen(face, LF_FACESIZE - 1));
  std::u16string wide = ql::AnsiToWide(ansi);
  for (size_t i = 0; i < wide.size() && i < LF_FACESIZE - 1; ++i)
    font.lfFaceName[i] = wide[i];
}

// Each DWORD style argument is cut to its low byte: a charSet of 0x1FF is stored as 0xFF. The face
// name stays zeroed for the caller to fill.
LOGFONTW FromArguments(int height, int width, int escapement, int orientation, int weight,
                       DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                       DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                       DWORD pitchAndFamily) {
  LOGFONTW font{};
  font.lfHeight = height;
  font.lfWidth = width;
  font.lfEscapement = escapement;
  font.lfOrientation = orientation;
  font.lfWeight = weight;
  font.lfItalic = BYTE(italic);
  font.lfUnderline = BYTE(underline);
  font.lfStrikeOut = BYTE(strikeOut);
  font.lfCharSet = BYTE(charSet);
  font.lfOutPrecision = BYTE(outPrecision);
  font.lfClipPrecision = BYTE(clipPrecision);
  font.lfQuality = BYTE(quality);
  font.lfPitchAndFamily = BYTE(pitchAndFamily);
  return font;
}

} // namespace

HFONT CreateFontIndirectW(const LOGFONTW *font) {
  if (!font) {
    // A null LOGFONT fails with ERROR_INVALID_PARAMETER and creates no object.
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return MakeFont(*font);
}

HFONT CreateFontIndirectA(const LOGFONTA *font) {
  if (!font) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LOGFONTW wide{};
  // The A and W structures agree up to lfFaceName, so those fields copy byte for byte; the zeroed
  // wide name then takes the converted ANSI face.
  std::memcpy(&wide, font, offsetof(LOGFONTA, lfFaceName));
  CopyFace(font->lfFaceName, wide);
  return MakeFont(wide);
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face) {
  LOGFONTW font =
      FromArguments(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                    charSet, outPrecision, clipPrecision, quality, pitchAndFamily);
  CopyFace(face, font);
  return MakeFont(font);
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR face) {
  LOGFONTW font =
      FromArguments(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                    charSet, outPrecision, clipPrecision, quality, pitchAndFamily);
  // Copies up to LF_FACESIZE - 1 UTF-16 units as given, with no conversion; a null face leaves the
  // name empty.
  for (int i = 0; face && face[i] && i < LF_FACESIZE - 1; ++i)
    font.lfFaceName[i] = face[i];
  return MakeFont(font);
}
