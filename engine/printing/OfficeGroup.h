#pragma once
// What the three Office printers share for one call: the caller's status
// channels, the one-file printer for what the application cannot print,
// and the progress series of the Word printer.
#include "engine/printing/PrintRun.h"
#include "platform/com/ComPtr.h"
#include "platform/office/OfficeServer.h"
#include "platform/vcl/SysUtils.h"

#include <exception>
#include <string>
#include <vector>

class TOfficeGroup {
public:
  TOfficeGroup(TPrintStatusCallback StatusCallback, HWND Handle, bool QuickViewPrinting, bool Wait,
               std::int16_t &PrintedCount, std::string &FailedFiles, IDispatch *Events);

  // The status text on the event, then on the callback.
  void Report(const std::string &text) const;
  // Prints the file through the one-file printer: counted when it prints,
  // else appended to the failed files.
  void PrintByShell(const std::string &file) const;
  // The same for a file the application could not print: the application is
  // released first, as the shell's verb may print the file with it again,
  // and that instance then takes its profile only once this one has gone.
  void PrintByShellWithout(TOleServer &application, const std::string &file) const;
  void CountPrinted() const { ++printedCount; }

  // A new instance of the application; false when it cannot be started.
  static bool Connect(TOleServer &application);
  // Every file of the list that exists, announced, goes to printFile while
  // the application is connected, else to the one-file printer.
  template <typename F>
  void ForEachFile(const std::vector<std::string> &Files, const bool &Connected,
                   F printFile) const {
    for (const auto &file : Files) {
      if (!FileExists(file))
        continue;
      Report("Printing " + file + "...");
      if (Connected)
        printFile(file);
      else
        PrintByShell(file);
    }
  }
  // The application told to quit (after restore) and released; released
  // anyway when that raises.
  template <typename F> static void Quit(TOleServer &application, F quit) {
    try {
      quit();
      application.Disconnect();
    } catch (...) {
      application.Disconnect();
    }
  }

  // True when an error says that the application's process has ended: its
  // documents went with it, and a new instance takes the rest of the list.
  static bool ApplicationEnded(std::exception_ptr error);
  // Closes the open document: true when it could not be closed because the
  // application has ended. Inside the error handler (quietly) no error of
  // the closing goes further; after a clean print, an error other than the
  // application's end reaches the caller.
  template <typename F> static bool CloseDocument(F close, bool quietly) {
    try {
      close();
      return false;
    } catch (...) {
      const bool ended = ApplicationEnded(std::current_exception());
      if (!ended && !quietly)
        throw;
      return ended;
    }
  }

  // One step of a progress series of n items: reported when the rounded
  // percentage moved by 10 or more since the last report.
  void Progress(const std::string &prefix, long i, long n);
  void StartSeries() { LastPercent = 0; }

private:
  TPrintStatusCallback statusCallback;
  HWND handle;
  bool quickViewPrinting;
  bool wait;
  std::int16_t &printedCount;
  std::string &failedFiles;
  ql::ComPtr<IDispatch> events;
  int LastPercent = 0;
};
