// The process-wide handle space of GDI objects. Handles are serial
// numbers, never reused, so a stale handle is refused rather than taken
// for a newer object.
#include "platform/gdi/dc/GdiObject.h"

#include <cstdint>
#include <unordered_map>

namespace {

struct Registry {
  std::unordered_map<std::uintptr_t, std::unique_ptr<GdiObject>> byHandle;
  std::unordered_map<const GdiObject *, std::uintptr_t> byObject;
  std::uintptr_t next = 0x10000;
};

// Never destroyed: objects may be released from other static destructors.
Registry &Objects() {
  static Registry *registry = new Registry;
  return *registry;
}

void Erase(std::uintptr_t key) {
  Registry &r = Objects();
  auto it = r.byHandle.find(key);
  if (it == r.byHandle.end())
    return;
  r.byObject.erase(it->second.get());
  r.byHandle.erase(it);
}

} // namespace

HGDIOBJ GdiRegister(std::unique_ptr<GdiObject> object) {
  if (!object)
    return nullptr;
  Registry &r = Objects();
  std::uintptr_t key = r.next;
  r.next += 4;
  r.byObject[object.get()] = key;
  r.byHandle[key] = std::move(object);
  return reinterpret_cast<HGDIOBJ>(key);
}

GdiObject *GdiLookup(HGDIOBJ handle) {
  if (!handle)
    return nullptr;
  Registry &r = Objects();
  auto it = r.byHandle.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == r.byHandle.end() ? nullptr : it->second.get();
}

BOOL GdiDelete(HGDIOBJ handle) {
  GdiObject *o = GdiLookup(handle);
  if (!o)
    return FALSE;
  if (o->stock)
    return TRUE;
  if (o->selectedCount > 0) {
    o->deletePending = true;
    return TRUE;
  }
  Erase(reinterpret_cast<std::uintptr_t>(handle));
  return TRUE;
}

void GdiRelease(GdiObject *object) {
  if (!object)
    return;
  if (object->selectedCount > 0)
    --object->selectedCount;
  if (object->selectedCount > 0 || !object->deletePending || object->stock)
    return;
  Registry &r = Objects();
  auto it = r.byObject.find(object);
  if (it != r.byObject.end())
    Erase(it->second);
}
