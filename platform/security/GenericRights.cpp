/*
 * Replaces the four generic bits of a mask with the key-specific or file-specific rights they
 * stand for, and keeps every other bit as given.
 */
#include "platform/security/AccessMask.h"

namespace ql {

ACCESS_MASK MapKeyGenericRights(ACCESS_MASK mask) {
  // The generic bits are cleared first, so only their mapped rights remain beside any specific
  // bits already present.
  ACCESS_MASK out = mask & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
  if (mask & GENERIC_READ)
    out |= KEY_READ;
  if (mask & GENERIC_WRITE)
    out |= KEY_WRITE;
  if (mask & GENERIC_EXECUTE)
    out |= KEY_EXECUTE;
  if (mask & GENERIC_ALL)
    out |= KEY_ALL_ACCESS;
  return out;
}

ACCESS_MASK MapFileGenericRights(ACCESS_MASK mask) {
  ACCESS_MASK out = mask & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
  if (mask & GENERIC_READ)
    out |= FILE_GENERIC_READ;
  if (mask & GENERIC_WRITE)
    out |= FILE_GENERIC_WRITE;
  if (mask & GENERIC_EXECUTE)
    out |= FILE_GENERIC_EXECUTE;
  if (mask & GENERIC_ALL)
    out |= FILE_ALL_ACCESS;
  return out;
}

} // namespace ql
