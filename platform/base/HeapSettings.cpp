/*
 * Tunes glibc malloc through mallopt so freed memory stays in the process heap instead of going
 * back to the system.
 */
#include "platform/base/HeapSettings.h"

#include <malloc.h>

namespace ql {

void KeepFreedHeapMemory() {
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 16 << 20);
}

} // namespace ql
