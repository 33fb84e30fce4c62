/*
 * Implements TPersistent assignment. Assign hands the copy to the source's AssignTo, and the
 * default AssignTo raises EConvertError naming both classes.
 */
#include "platform/vcl/Classes.h"

void TPersistent::Assign(TPersistent *source) {
  if (source)
    source->AssignTo(this);
  else
    AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent *dest) {
  dest->AssignError(this);
}

void TPersistent::AssignError(TPersistent *source) {
  std::string sourceName = source ? source->ClassName() : "nil";
  throw EConvertError("Cannot assign a " + sourceName + " to a " + ClassName());
}
