/*
 * Reads and writes the GIF application extension and picks the class for its identifier. A
 * registry of classes keyed by the 11 bytes of identifier and code starts with the looping
 * extension. Added classes override earlier ones. FindSubExtension peeks at the block to choose a
 * registered class, or the unknown application's class. LoadFromStream and SaveToStream handle the
 * identifier and hand the data sub-blocks to LoadData and SaveData, which this class leaves to
 * derived classes.
 */
#include "engine/gif/GIFApplicationExtension.h"

#include "engine/gif/GIFException.h"
#include "engine/gif/GIFLoopExtension.h"
#include "engine/gif/GIFStreamHelpers.h"
#include "engine/gif/GIFUnknownAppExtension.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
struct RegisteredApplication {
  const TGIFExtensionClass *extensionClass;
  BYTE id[11];
};

// Identifiers shorter than 11 bytes are zero padded; longer ones are cut.
RegisteredApplication Entry(const TGIFExtensionClass &Class, const std::string &Id) {
  RegisteredApplication entry{&Class, {}};
  std::memcpy(entry.id, Id.data(), std::min<size_t>(Id.size(), 11));
  return entry;
}

// Made on first use with the looping extension's two names.
std::vector<RegisteredApplication> &ApplicationRegistry() {
  // A function-local static, built on first call.
  static std::vector<RegisteredApplication> registry{
      Entry(TGIFAppExtNSLoop::Class(), "NETSCAPE2.0"),
      Entry(TGIFAppExtNSLoop::Class(), "ANIMEXTS1.0"),
  };
  return registry;
}
} // namespace

void TAppExtensionList::Add(const TGIFExtensionClass &Class, const std::string &ApplicationID) {
  ApplicationRegistry().push_back(Entry(Class, ApplicationID));
}

// Searching from the back makes the latest registration for an identifier win. ApplicationID must
// point to 11 readable bytes.
const TGIFExtensionClass *TAppExtensionList::Find(const BYTE *ApplicationID) {
  const auto &registry = ApplicationRegistry();
  for (auto it = registry.rbegin(); it != registry.rend(); ++it)
    if (std::memcmp(it->id, ApplicationID, 11) == 0)
      return it->extensionClass;
  return nullptr;
}

// ---- extension ------------------------------------------------------------------------

const TGIFExtensionClass &TGIFApplicationExtension::Class() {
  static const TGIFExtensionClassOf<TGIFApplicationExtension> extensionClass(
      "TGIFApplicationExtension");
  return extensionClass;
}

TGIFApplicationExtension::TGIFApplicationExtension(TGIFSubImage *SubImage)
    : TGIFExtension(SubImage) {}

// A block size of 10 gets the unknown application's class, as no 11-byte key can match it. For any
// size other than 10 or 11 the stream is put back where it was. A short read gives no class.
const TGIFExtensionClass *TGIFApplicationExtension::FindSubExtension(const TGIFExtensionClass &Self,
                                                                     TStream &Stream) {
  // A class that already is specific does not read again: it would take
  // the data that follows for another identifier.
  if (&Self != &Class())
    return &Self;
  long long start = Stream.Position();
  BYTE size = 0;
  if (Stream.Read(&size, 1) != 1)
    return nullptr;
  BYTE id[11];
  if (size == 10)
    return Stream.Read(id, 10) == 10 ? &TGIFUnknownAppExtension::Class() : nullptr;
  if (size == 11 && Stream.Read(id, 11) == 11) {
    const TGIFExtensionClass *registered = TAppExtensionList::Find(id);
    return registered ? registered : &TGIFUnknownAppExtension::Class();
  }
  Stream.SetPosition(start);
  return &Self;
}

std::string TGIFApplicationExtension::ApplicationID() const {
  // Exactly 11 bytes, zero bytes included.
  std::string id(reinterpret_cast<const char *>(Identifier), 8);
  id.append(reinterpret_cast<const char *>(Authentication), 3);
  return id;
}

// "NETSCAPE2.0" gives Identifier "NETSCAPE" and Authentication "2.0". Shorter values are zero
// padded.
void TGIFApplicationExtension::SetApplicationID(const std::string &Value) {
  BYTE id[11] = {};
  std::memcpy(id, Value.data(), std::min<size_t>(Value.size(), 11));
  std::memcpy(Identifier, id, 8);
  std::memcpy(Authentication, id + 8, 3);
}

void TGIFApplicationExtension::SaveToStream(TStream &Stream) {
  SaveLabel(Stream);
  WriteByte(Stream, 11);
  Stream.WriteBuffer(Identifier, 8);
  Stream.WriteBuffer(Authentication, 3);
  SaveData(Stream);
}

void TGIFApplicationExtension::LoadFromStream(TStream &Stream) {
  LoadLabel(Stream);
  BYTE size = 0;
  ReadCheck(Stream, &size, 1);
  // Larger blocks carry bytes no class here knows where to put.
  if (size < 10 || size > 11)
    GIFError("Unsupported Application Extension block size");
  BYTE id[11] = {};
  // A 10-byte block leaves the last authentication byte 0.
  ReadCheck(Stream, id, size);
  std::memcpy(Identifier, id, 8);
  std::memcpy(Authentication, id + 8, 3);
  LoadData(Stream);
}

void TGIFApplicationExtension::SaveData(TStream &) {
  GIFError("Unsupported Application Extension");
}

void TGIFApplicationExtension::LoadData(TStream &) {
  GIFError("Unsupported Application Extension");
}
