#pragma once
// Settings of the C heap for programs that convert documents.

namespace ql {

// Freed blocks stay in the heap for the next page instead of going back
// to the system, which hands them out cleared again on their next use:
// blocks below 4 MB come from the heap rather than from mappings of their
// own, and up to 16 MB free at the heap's top is kept. The peak stays what
// it was (kept memory is what the last page used); a conversion spends
// about a tenth less time faulting and clearing pages. Call it first
// thing in main.
void KeepFreedHeapMemory();

} // namespace ql
