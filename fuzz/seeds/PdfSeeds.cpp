// PDF seeds: small files of the kinds of drawing LibreOffice's export holds
// (text in standard and named fonts, paths, clips, pictures with masks,
// turned pages), written object by object with their cross-reference table.
#include "fuzz/seeds/SeedWriter.h"

#include "tests/support/PdfWriter.h"

namespace seeds {
namespace {

namespace fs = std::filesystem;

Bytes TextBytes(const std::string &text) {
  return Bytes(text.begin(), text.end());
}

std::string TextPage() {
  pdf::Writer writer;
  // The ToUnicode CMap gives code 01 a Unicode value. The Differences array of the Helvetica font
  // names the same code's glyph fi, so "(\001sh)" in the content shows code 1 followed by "sh".
  const int toUnicode = writer.AddStream(
      "", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Seed def "
          "1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <01> <00660069> "
          "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end");
  // Streams and objects are added before the dictionaries that refer to them, so their numbers can
  // be passed to Ref.
  const int helvetica = writer.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                   "/Encoding << /Differences [1 /fi] >> /ToUnicode " +
                                   pdf::Writer::Ref(toUnicode) + " >>");
  // FirstChar 32 to LastChar 40 covers nine codes, which matches the nine widths listed. The F2
  // text shows only codes from 34 to 40, all inside that range.
  const int serif = writer.Add("<< /Type /Font /Subtype /TrueType /BaseFont "
                               "/ABCDEF+LiberationSerif-Bold /FirstChar 32 /LastChar 40 "
                               "/Widths [250 333 408 500 500 833 778 180 333] "
                               "/Encoding /WinAnsiEncoding >>");
  // The content covers several text cases: a TJ array whose -3000 adjustment pushes "far" a long
  // way right, text render mode 2 (fill and stroke) reset to 0, and a Tm matrix that turns the F2
  // text by a quarter turn.
  return pdf::Document(writer,
                       {{"BT /F1 12 Tf 72 700 Td (Hello world) Tj [(Ke) 80 (rn) -3000 (far)] TJ "
                         "0 -14 Td 1 0 0 rg (\\001sh) Tj 2 Tr 0 0 1 RG (outlined) Tj 0 Tr ET "
                         "BT /F2 18 Tf 0 1 -1 0 300 400 Tm (\"#$%&'\\(\") Tj ET",
                         "<< /Font << /F1 " + pdf::Writer::Ref(helvetica) + " /F2 " +
                             pdf::Writer::Ref(serif) + " >> >>"}});
}

std::string DrawingPage() {
  pdf::Writer writer;
  const std::string rgb = "/Type /XObject /Subtype /Image /ColorSpace /DeviceRGB "
                          "/BitsPerComponent 8 /Filter /ASCIIHexDecode";
  // The soft mask is 2 x 2 and 8-bit gray, so it needs four bytes. The ">" ends the ASCIIHexDecode
  // data.
  const int softMask = writer.AddStream("/Type /XObject /Subtype /Image /ColorSpace /DeviceGray "
                                        "/BitsPerComponent 8 /Width 2 /Height 2 "
                                        "/Filter /ASCIIHexDecode",
                                        "FF 00 80 40>");
  // A 2 x 2 RGB picture at 8 bits per component needs 12 bytes, written as four hex triples.
  const int picture =
      writer.AddStream(rgb + " /Width 2 /Height 2 /SMask " + pdf::Writer::Ref(softMask),
                       "FF0000 00FF00 0000FF FFFF00>");
  // For a colour key mask, /Mask holds a minimum and a maximum for each of the three components.
  const int keyed =
      writer.AddStream(rgb + " /Width 2 /Height 1 /Mask [250 255 0 5 0 5]", "FF0000 00FF00>");
  // At one bit per pixel, an 8-pixel row is one byte, so the two rows take two bytes.
  const int stencil = writer.AddStream("/Type /XObject /Subtype /Image /ImageMask true "
                                       "/Width 8 /Height 2 /BitsPerComponent 1 "
                                       "/Filter /ASCIIHexDecode",
                                       "A5 5A>");
  // In order, the content draws a W clip, a W* even-odd clip made of two nested rectangles, a
  // dashed curve with round caps and joins, and a line with square caps. It then draws the three
  // images, Im2 turned by a cm matrix with a negative entry, and Im3 as a stencil painted in the
  // current fill colour. Last comes an inline image between BI and EI.
  return pdf::Document(
      writer, {{"q 50 25 100 50 re W n 0 0 1 rg 0 0 200 100 re f Q "
                "q 20 10 160 80 re 80 30 40 40 re W* n 1 0 0 rg 0 0 200 100 re f Q "
                "q 2 w 1 J 1 j [6 3] 0 d 0 1 0 RG 10 10 m 50 90 l 90 10 150 90 190 10 c h S Q "
                "q 0.5 w 2 J 2 j 10 50 m 190 50 l S Q "
                "q 80 0 0 40 20 30 cm /Im1 Do Q q 0 40 -80 0 120 10 cm /Im2 Do Q "
                "q 0 0.5 0 rg 40 0 0 20 150 70 cm /Im3 Do Q "
                "q 10 0 0 10 5 5 cm BI /W 2 /H 2 /CS /RGB /BPC 8 /F /AHx ID FF00FF 00FFFF 808080 "
                "000000> EI Q",
                "<< /XObject << /Im1 " + pdf::Writer::Ref(picture) + " /Im2 " +
                    pdf::Writer::Ref(keyed) + " /Im3 " + pdf::Writer::Ref(stencil) + " >> >>",
                "0 0 200 100"}});
}

std::string TurnedPages() {
  pdf::Writer writer;
  // The form's content fills its box with red and strokes a smaller rectangle in black.
  const int form = writer.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 100 50]",
                                    "1 0 0 rg 0 0 100 50 re f 0 g 10 10 80 30 re S");
  const std::string resources = "<< /XObject << /Fm1 " + pdf::Writer::Ref(form) + " >> >>";
  // Both pages draw the same form. The second page doubles its size with cm.
  return pdf::Document(writer,
                       {{"/Fm1 Do", resources, "0 0 595 842", 90},
                        {"q 2 0 0 2 100 100 cm /Fm1 Do Q", resources, "100 100 300 200", 270}});
}

} // namespace

void WritePdfSeeds(const fs::path &root) {
  const fs::path folder = root / "pdf";
  // Each PDF is built as text and stored byte for byte.
  WriteSeed(folder, "text.pdf", TextBytes(TextPage()));
  WriteSeed(folder, "drawing.pdf", TextBytes(DrawingPage()));
  WriteSeed(folder, "turned.pdf", TextBytes(TurnedPages()));
}

} // namespace seeds
