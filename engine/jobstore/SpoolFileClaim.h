#pragma once
// One scanner's hold on a spool file. Every process of the machine may scan
// the spool folder; a spool file taken for reading is renamed to a reading
// name and held open exclusively until it is read and consumed, so that one
// scanner only reads it. A scan that dies leaves it under the reading name,
// free, and a later scan takes it again.
#include "platform/vcl/Classes.h"
#include <memory>
#include <string>

class TSpoolFileClaim {
public:
  TSpoolFileClaim() = default;
  ~TSpoolFileClaim();
  TSpoolFileClaim(const TSpoolFileClaim &) = delete;
  TSpoolFileClaim &operator=(const TSpoolFileClaim &) = delete;

  // Renames path to spoolFolder + "c_" + n + ".spl", n the first number free
  // when the rename is made, and holds the file. False when the file cannot
  // be renamed, or another scanner holds it by then.
  bool Take(const std::string &spoolFolder, const std::string &path);
  // The reading name without its extension.
  const std::string &Base() const { return Base_; }
  // The held file, or null for a name that is no file of its own (a link),
  // which is not opened.
  TStream *Held() { return Stream.get(); }
  // The spool file goes as the hold ends.
  void Consume();
  // Ends the hold.
  void Release();

private:
  std::string Base_;
  std::unique_ptr<THandleStream> Stream;
};
