#pragma once
// The object models of the three applications over a LibreOffice bridge.
#include "platform/office/OfficeBridge.h"
#include "platform/office/OfficeObject.h"

#include <memory>

namespace ql::office {

Office::Ref<Office::OfficeObject> MakeLibreOfficeModel(const std::string &progId,
                                                       std::shared_ptr<TOfficeBridge> bridge);

} // namespace ql::office
