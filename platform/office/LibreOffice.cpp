#include "platform/office/LibreOffice.h"

#include "platform/office/LibreOfficeModels.h"
#include "platform/office/OfficeBridge.h"
#include "platform/shell/ShellApi.h"

#include <cstdlib>
#include <unistd.h>

namespace ql::office {

std::string FindLibreOffice() {
  if (const char *forced = std::getenv("QL_LIBREOFFICE"))
    return *forced && access(forced, X_OK) == 0 ? forced : std::string();
  return FindProgram("soffice");
}

Office::Ref<Office::OfficeObject> StartLibreOfficeApplication(const std::string &progId,
                                                              const std::string &server) {
  // Headless: a LibreOffice instance cannot be shown after it has started
  // without a window, and documents are loaded hidden in any case.
  return MakeLibreOfficeModel(progId, std::make_shared<TOfficeBridge>(progId, server, false));
}

} // namespace ql::office
