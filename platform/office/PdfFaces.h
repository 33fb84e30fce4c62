#pragma once
// The faces a document asked for, from the PostScript names of the fonts
// in LibreOffice's PDF of it: LibreOffice's metric-compatible stand-ins go
// back to the faces they stand for, other names to their family names
// through fontconfig ("DejaVuSans-Bold" is "DejaVu Sans"), and each face
// gets the pitch and family byte of a font record.
#include "platform/base/WinTypes.h"

#include <map>
#include <string>

namespace ql::office {

class TPdfFaces {
public:
  struct TFace {
    std::string name; // UTF-8, at most 31 characters
    BYTE pitchAndFamily = 0;
  };

  // The face of a PDF font name ("ABCDEF+LiberationSerif-Bold"); kept per
  // name, as every page asks for the same few.
  const TFace &Of(const std::string &postscriptName);

private:
  std::map<std::string, TFace> faces_;
};

// The face name alone, without the fontconfig look-up of its pitch.
std::string FaceOfPostScriptName(const std::string &postscriptName);

} // namespace ql::office
