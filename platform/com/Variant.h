#pragma once
// Variants: initialisation, clearing, deep copies and the fixed coercion
// table between the forms the automation members use.
#include "platform/com/ComTypes.h"

void VariantInit(VARIANTARG *v);
// Frees what the variant owns (string, interface reference) and empties it;
// DISP_E_BADVARTYPE for a form the layer does not know.
HRESULT VariantClear(VARIANTARG *v);
// dest := deep copy of src (strings copied, interfaces referenced again).
HRESULT VariantCopy(VARIANTARG *dest, const VARIANTARG *src);
// dest := src dereferenced and coerced to vt. dest may be src. On failure
// dest is left as it was. Coercions: EMPTY to numbers, BOOL and BSTR as
// zero, false and ""; numbers among themselves with range checks
// (DISP_E_OVERFLOW) and R8 rounded half to even; BOOL is -1 or 0; numbers to
// BSTR in decimal, BOOL to "-1"/"0" ("True"/"False" with VARIANT_ALPHABOOL);
// BSTR parsed as a number or True/False (DISP_E_TYPEMISMATCH otherwise);
// DISPATCH to a value through its default member; UNKNOWN and DISPATCH
// through QueryInterface; NULL and ERROR convert only to themselves and
// EMPTY. Anything else is DISP_E_TYPEMISMATCH.
HRESULT VariantChangeTypeEx(VARIANTARG *dest, const VARIANTARG *src, LCID lcid, USHORT flags,
                            VARTYPE vt);
HRESULT VariantChangeType(VARIANTARG *dest, const VARIANTARG *src, USHORT flags, VARTYPE vt);

namespace ql {
// Owns one variant.
struct TVariant : VARIANT {
  TVariant() { VariantInit(this); }
  ~TVariant() { VariantClear(this); }
  TVariant(const TVariant &) = delete;
  TVariant &operator=(const TVariant &) = delete;
};
} // namespace ql
