#pragma once
// The application extension: an 8-byte identifier and a 3-byte code, then
// data sub-blocks whose format belongs to the application.
#include "engine/gif/GIFExtensionBase.h"

#include <string>

class TGIFApplicationExtension : public TGIFExtension {
public:
  explicit TGIFApplicationExtension(TGIFSubImage *SubImage);
  static const TGIFExtensionClass &Class();
  std::string ClassName() const override { return "TGIFApplicationExtension"; }

  BYTE ExtensionType() const override { return 0xFF; }
  void SaveToStream(TStream &Stream) override;
  void LoadFromStream(TStream &Stream) override;

  // The data sub-blocks after the identifier. This class knows no data
  // format, so both raise; the classes registered for an identifier and
  // the class of unknown applications read and write them.
  virtual void SaveData(TStream &Stream);
  virtual void LoadData(TStream &Stream);

  // From the application class itself: the class of the identifier that
  // follows (the unknown application's class when none is registered), or
  // this class again for a block this unit cannot read, or none when the
  // data ends first. Classes derived from it are their own answer.
  static const TGIFExtensionClass *FindSubExtension(const TGIFExtensionClass &Self,
                                                    TStream &Stream);

  // Identifier and authentication code together, 11 bytes.
  std::string ApplicationID() const;
  void SetApplicationID(const std::string &Value);

  BYTE Identifier[8] = {};
  BYTE Authentication[3] = {};
};

// The application extension registry: classes by the 11 bytes of
// identifier and code. A class registered later for an identifier takes
// the place of an earlier one.
class TAppExtensionList {
public:
  static void Add(const TGIFExtensionClass &Class, const std::string &ApplicationID);
  static const TGIFExtensionClass *Find(const BYTE *ApplicationID);
};
