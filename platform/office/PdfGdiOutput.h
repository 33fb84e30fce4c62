#pragma once
// A PDF page's drawing as GDI calls on a device context, the way a Windows
// program prints: text as text records of the characters with their
// advances, in the faces the document asked for; paths as paths, filled or
// stroked with pens of their width, caps, joins and dashes; clip paths as
// clip paths; pictures as bitmap records (with their alpha where they have
// one). Page space is the DC's logical space at 2,540 units an inch
// (0.01 mm), y downwards; the caller sets the DC's mapping.
#include "platform/gdi/WinGdiTypes.h"
#include "platform/office/PdfFaces.h"

#include <OutputDev.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace ql::office {

class TPdfGdiOutput : public OutputDev {
public:
  // Logical units an inch: the resolution the page is laid out at.
  static constexpr double kUnitsPerInch = 2540.0;

  TPdfGdiOutput(HDC dc, TPdfFaces &faces);
  ~TPdfGdiOutput() override;
  TPdfGdiOutput(const TPdfGdiOutput &) = delete;
  TPdfGdiOutput &operator=(const TPdfGdiOutput &) = delete;

  bool upsideDown() override { return true; }
  bool useDrawChar() override { return true; }
  bool interpretType3Chars() override { return false; }
  bool needClipToCropBox() override { return true; }

  void startPage(int pageNum, GfxState *state, XRef *xref) override;
  void endPage() override;
  void saveState(GfxState *state) override;
  void restoreState(GfxState *state) override;

  void stroke(GfxState *state) override;
  void fill(GfxState *state) override;
  void eoFill(GfxState *state) override;
  void clip(GfxState *state) override;
  void eoClip(GfxState *state) override;
  void clipToStrokePath(GfxState *state) override;

  void drawChar(GfxState *state, double x, double y, double dx, double dy, double originX,
                double originY, CharCode code, int nBytes, const Unicode *u, int uLen) override;

  // The drawing of a soft mask is the mask's, not the page's: it is left out.
  void updateFillOpacity(GfxState *state) override;
  void beginTransparencyGroup(GfxState *state, const double *bbox,
                              GfxColorSpace *blendingColorSpace, bool isolated, bool knockout,
                              bool forSoftMask) override;
  void endTransparencyGroup(GfxState *state) override;

  void drawImageMask(GfxState *state, Object *ref, Stream *str, int width, int height, bool invert,
                     bool interpolate, bool inlineImg) override;
  void drawImage(GfxState *state, Object *ref, Stream *str, int width, int height,
                 GfxImageColorMap *colorMap, bool interpolate, const int *maskColors,
                 bool inlineImg) override;
  void drawMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height,
                       GfxImageColorMap *colorMap, bool interpolate, Stream *maskStr,
                       int maskWidth, int maskHeight, bool maskInvert,
                       bool maskInterpolate) override;
  void drawSoftMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height,
                           GfxImageColorMap *colorMap, bool interpolate, Stream *maskStr,
                           int maskWidth, int maskHeight, GfxImageColorMap *maskColorMap,
                           bool maskInterpolate) override;

private:
  // The font a run of text is drawn in.
  struct TFontKey {
    std::string face;
    int height = 0, weight = 0, escapement = 0;
    bool italic = false;
    BYTE pitchAndFamily = 0;
    auto Tie() const { return std::tie(face, height, weight, escapement, italic, pitchAndFamily); }
    bool operator<(const TFontKey &o) const { return Tie() < o.Tie(); }
    bool operator==(const TFontKey &o) const { return Tie() == o.Tie(); }
  };
  // Characters drawn one after the other on one baseline, in one font and
  // colour under one clip: one text record.
  struct TTextRun {
    TFontKey font;
    COLORREF color = 0;
    unsigned clip = 0;
    double originX = 0, originY = 0; // the first character's origin
    double dirX = 1, dirY = 0;       // the baseline's direction
    double size = 0;                 // the em in logical units
    std::u16string text;
    std::vector<double> along; // each character's origin along the baseline
    double end = 0;            // where the last character's advance ends
  };
  // A pen: colour, width, style bits and dashes.
  using TPenKey = std::tuple<COLORREF, int, DWORD, std::vector<DWORD>>;

  void FlushText();
  // Characters of one glyph onto the run, at their place along its baseline.
  void AddCharacters(double along, double advance, const std::u16string &chars);
  bool FontOf(GfxState *state, TFontKey &key, double &size, double &dirX, double &dirY);
  void FillPathOf(GfxState *state, bool evenOdd);
  void ClipToPath(GfxState *state, int fillMode);
  void EmitPath(GfxState *state);
  void Select(HGDIOBJ object, HGDIOBJ &selected);
  void UseFillMode(int mode);
  HFONT Font(const TFontKey &key);
  HBRUSH Brush(COLORREF color);
  HPEN Pen(GfxState *state, COLORREF color);
  void ClipChanged();
  // A picture of width x height pixels, BGRA rows from the top, onto the
  // image space of the state's transform; alpha only where it is used.
  void DrawPicture(GfxState *state, int width, int height, const std::vector<BYTE> &bgra,
                   bool hasAlpha);
  bool ReadImage(Stream *str, int width, int height, GfxImageColorMap *colorMap,
                 const int *maskColors, std::vector<BYTE> &bgra, bool &hasAlpha);

  bool Drawing() const { return masks_ == 0; }

  HDC dc_;
  TPdfFaces &faces_;
  // The open transparency groups: whether each draws a soft mask, and the
  // opacity it is painted with.
  std::vector<std::pair<bool, double>> groups_;
  int masks_ = 0; // how many of them draw soft masks
  // The opacity of what is drawn: the state's within its open groups'.
  double Opacity(double own) const;
  TTextRun run_;
  bool hasRun_ = false;
  unsigned clip_ = 0, nextClip_ = 0;
  // Each saved state's clip, fill opacity, and whether the DC was saved
  // with it.
  struct TSaved {
    unsigned clip;
    double fillOpacity;
    bool withDc;
  };
  std::vector<TSaved> saved_;
  // The fill opacity as the page last set it.
  double fillOpacity_ = 1;
  std::map<TFontKey, HFONT> fonts_;
  std::map<COLORREF, HBRUSH> brushes_;
  std::map<TPenKey, HPEN> pens_;
  HGDIOBJ font_ = nullptr, brush_ = nullptr, pen_ = nullptr;
  COLORREF textColor_ = CLR_INVALID;
  int fillMode_ = 0;
};

} // namespace ql::office
