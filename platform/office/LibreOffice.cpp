#include "platform/office/LibreOffice.h"

#include "platform/office/LibreOfficeModels.h"
#include "platform/office/OfficeBridge.h"
#include "platform/shell/ShellApi.h"

namespace ql::office {

Office::Ref<Office::OfficeObject> StartLibreOfficeApplication(const std::string &progId,
                                                              const std::string &server) {
  // Headless: a LibreOffice instance cannot be shown after it has started
  // without a window, and documents are loaded hidden in any case.
  return MakeLibreOfficeModel(progId, std::make_shared<TOfficeBridge>(progId, server, false));
}

} // namespace ql::office
