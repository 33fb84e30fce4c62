/*
 * Maps extension labels to the classes that build extension objects, and reads the run of
 * extension blocks in front of a frame. FindExtension peeks at the label and asks the registry for
 * the newest class for it. It lets that class refine itself from the bytes that follow, then
 * rewinds. The list loader then makes an instance for the frame, lets it read its own block and
 * appends it. An extension takes itself out of its frame's list when destroyed.
 */
#include "engine/gif/GIFExtensionBase.h"

#include "engine/gif/GIFApplicationExtension.h"
#include "engine/gif/GIFCommentExtension.h"
#include "engine/gif/GIFException.h"
#include "engine/gif/GIFGraphicControlExtension.h"
#include "engine/gif/GIFStreamHelpers.h"
#include "engine/gif/GIFSubImage.h"
#include "engine/gif/GIFTextExtension.h"

#include <vector>

namespace {
struct RegisteredExtension {
  const TGIFExtensionClass *extensionClass;
  BYTE label;
};

// Made on first use with the unit's own classes, freed when the unit ends.
std::vector<RegisteredExtension> &ExtensionRegistry() {
  // The function-local static is built on the first call, and Add goes through this function, so
  // later registrations always land after these four defaults.
  static std::vector<RegisteredExtension> registry{
      {&TGIFTextExtension::Class(), 0x01},
      {&TGIFGraphicControlExtension::Class(), 0xF9},
      {&TGIFCommentExtension::Class(), 0xFE},
      {&TGIFApplicationExtension::Class(), 0xFF},
  };
  return registry;
}

// A registered class that keeps refining to other classes must not hold
// the reader for ever.
constexpr int MaxRefinements = 16;
} // namespace

void TExtensionList::Add(const TGIFExtensionClass &Class, BYTE Label) {
  ExtensionRegistry().push_back({&Class, Label});
}

const TGIFExtensionClass *TExtensionList::Find(BYTE Label) {
  const auto &registry = ExtensionRegistry();
  // Searching from the back makes the most recent registration for a label win; a class added for
  // 0xFF hides the built-in one.
  for (auto it = registry.rbegin(); it != registry.rend(); ++it)
    if (it->label == Label)
      return it->extensionClass;
  return nullptr;
}

// ---- extension --------------------------------------------------------------------

TGIFExtension::TGIFExtension(TGIFSubImage *SubImage)
    : TGIFItem(SubImage ? SubImage->Image() : nullptr), FSubImage(SubImage) {}

TGIFExtension::~TGIFExtension() {
  if (!FSubImage)
    return;
  // A frame with no extension list leaves nothing to remove from.
  if (TGIFExtensionList *list = FSubImage->ExtensionList())
    list->Remove(this);
}

const TGIFExtensionClass *TGIFExtension::FindExtension(TStream &Stream) {
  long long start = Stream.Position();
  BYTE label = 0;
  if (Stream.Read(&label, 1) != 1)
    return nullptr;
  const TGIFExtensionClass *found = TExtensionList::Find(label);
  // A refinement may read bytes. A class that answers with itself ends the chain, a null answer
  // ends it with no class, and MaxRefinements caps classes that keep handing off to others.
  for (int round = 0; found && round < MaxRefinements; ++round) {
    const TGIFExtensionClass *refined = found->FindSubExtension(Stream);
    if (refined == found)
      break;
    found = refined;
  }
  // Rewinding to the label lets the chosen class read its block from the start.
  Stream.SetPosition(start);
  return found;
}

void TGIFExtension::SaveLabel(TStream &Stream) {
  // 0x21 is the extension introducer; the label comes from the concrete class.
  BYTE head[2] = {0x21, ExtensionType()};
  Stream.WriteBuffer(head, 2);
}

void TGIFExtension::LoadLabel(TStream &Stream) {
  BYTE head[2];
  ReadCheck(Stream, head, 2);
  if (head[0] != 0x21)
    GIFError("Invalid extension introducer");
  // The label already chose this class, so a mismatch means the instance was made for another
  // label.
  if (head[1] != ExtensionType())
    GIFError("Internal error: Extension Instance does not match Extension Label");
}

// ---- list ---------------------------------------------------------------------------

void TGIFExtensionList::LoadFromStream(TStream &Stream, TObject *Parent) {
  // Parent need not be a frame; a null frame gives extensions that report to no frame.
  auto *frame = dynamic_cast<TGIFSubImage *>(Parent);
  BYTE b = 0;
  if (Stream.Read(&b, 1) != 1)
    return;
  // 0x2C (image descriptor) and 0x3B (trailer) end the list. The final Seek pushes either one back
  // so the caller reads it.
  while (b != 0x2C && b != 0x3B) {
    if (b != 0x21) {
      Warning(1, "Invalid extension introducer");
      break;
    }
    // The stream is just past the introducer here, and FindExtension leaves it on the label.
    const TGIFExtensionClass *extensionClass = TGIFExtension::FindExtension(Stream);
    if (!extensionClass)
      GIFError("Unknown extension type");
    // Steps back over the introducer so the extension's LoadLabel sees both 0x21 and the label.
    Stream.Seek(-1, soFromCurrent);
    // Freed, and so out of the frame's reach again, when loading fails.
    std::unique_ptr<TGIFExtension> extension = extensionClass->Create(frame);
    extension->LoadFromStream(Stream);
    Add(extension.release());
    // At end of stream there is no ending byte to push back, so it returns without the final Seek.
    if (Stream.Read(&b, 1) != 1)
      return;
  }
  Stream.Seek(-1, soFromCurrent);
}
