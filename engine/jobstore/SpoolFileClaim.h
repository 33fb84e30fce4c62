#pragma once
// One scanner's hold on a spool file. Every process of the machine may scan
// the spool folder; a spool file taken for reading is renamed to a reading
// name and held open exclusively until it is read and consumed, so that one
// scanner only reads it. A scan that dies leaves it under the reading name,
// free, and a later scan takes it again.
//
// Taking (look, rename, open) and letting go (close, then whatever is done
// with the name) happen under a lock on the spool folder: no other scanner
// can rename a file between its rename and its open, or take the reading
// name between its close and what follows.
#include "platform/vcl/Classes.h"
#include <functional>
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
  // Ends the hold; then, before another scanner can take the reading name,
  // runs then with it (Base() + ".spl").
  void Release(const std::function<void(const std::string &)> &then = {});

private:
  std::string Folder;
  std::string Base_;
  std::unique_ptr<THandleStream> Stream;
};
