/*
 * Saves and loads the comment extension: the label first, then the text lines as data sub-blocks,
 * with the class descriptor made once on first use.
 */
#include "engine/gif/GIFCommentExtension.h"

#include "engine/gif/GIFStreamHelpers.h"

const TGIFExtensionClass &TGIFCommentExtension::Class() {
  static const TGIFExtensionClassOf<TGIFCommentExtension> extensionClass("TGIFCommentExtension");
  return extensionClass;
}

TGIFCommentExtension::TGIFCommentExtension(TGIFSubImage *SubImage) : TGIFExtension(SubImage) {}

void TGIFCommentExtension::SaveToStream(TStream &Stream) {
  SaveLabel(Stream);
  WriteStrings(Stream, FText);
}

void TGIFCommentExtension::LoadFromStream(TStream &Stream) {
  LoadLabel(Stream);
  ReadStrings(Stream, FText);
}
