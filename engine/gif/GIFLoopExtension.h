#pragma once
// The looping extension of animated pictures (application "NETSCAPE2.0",
// also read under "ANIMEXTS1.0"): how often the animation repeats, and a
// buffering size.
#include "engine/gif/GIFApplicationExtension.h"

class TGIFAppExtNSLoop : public TGIFApplicationExtension {
public:
  explicit TGIFAppExtNSLoop(TGIFSubImage *SubImage);
  static const TGIFExtensionClass &Class();
  std::string ClassName() const override { return "TGIFAppExtNSLoop"; }

  void SaveData(TStream &Stream) override;
  void LoadData(TStream &Stream) override;

  WORD Loops = 0;       // 0 repeats for ever
  DWORD BufferSize = 0; // 0 is not written
};
