/*
 * Keeps a process-wide table of in-process application factories keyed by class identifier, reads
 * and writes class keys under HKEY_CLASSES_ROOT, and creates applications by ProgID.
 * CreateApplication first brings the registration in line with the LibreOffice found and maps the
 * ProgID to its class identifier. It then prefers a factory registered in this process and
 * otherwise starts LibreOffice with the class's LocalServer32 command. Registration, revocation
 * and lookup all share the table and its mutex.
 */
#include "platform/office/OfficeClasses.h"

#include "platform/base/Machine.h"
#include "platform/com/ComTypes.h"
#include "platform/office/LibreOffice.h"
#include "platform/vcl/Registry.h"
#include "platform/vcl/SysUtils.h"

#include <fstream>
#include <map>
#include <mutex>

namespace ql::office {

namespace {

// Function-local statics are built on first use, so callers running during static initialisation
// find them ready.
std::mutex &TableLock() {
  static std::mutex lock;
  return lock;
}
std::map<std::string, TApplicationFactory> &ClassObjects() {
  static std::map<std::string, TApplicationFactory> table;
  return table;
}

// Keys are upper-cased on every path, so "{abc}" and "{ABC}" find the same entry. A copy is
// returned so the factory runs after the lock is released; an empty factory means none is
// registered.
TApplicationFactory ClassObjectOf(const std::string &clsid) {
  std::lock_guard guard(TableLock());
  auto it = ClassObjects().find(UpperCase(clsid));
  return it == ClassObjects().end() ? TApplicationFactory{} : it->second;
}

std::string DefaultValueOf(const std::string &key) {
  TRegistry registry(KEY_READ);
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  // A key that cannot be opened reads as an empty string, which callers treat as not registered.
  if (!registry.OpenKeyReadOnly(key))
    return {};
  return registry.ReadString("");
}

bool WriteDefaultValue(const std::string &key, const std::string &value) {
  TRegistry registry(KEY_ALL_ACCESS);
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  // OpenKey with true creates the key when it is missing.
  if (!registry.OpenKey(key, true))
    return false;
  registry.WriteString("", value);
  return true;
}

} // namespace

void RegisterClassObject(const std::string &clsid, TApplicationFactory factory) {
  std::lock_guard guard(TableLock());
  ClassObjects()[UpperCase(clsid)] = std::move(factory);
}

void RevokeClassObject(const std::string &clsid) {
  std::lock_guard guard(TableLock());
  ClassObjects().erase(UpperCase(clsid));
}

bool RegisterApplicationClass(const std::string &progId, const std::string &clsid,
                              const std::string &server) {
  // Writes the four keys in order and stops at the first failure, so earlier keys may remain
  // written.
  return WriteDefaultValue(progId + "\\CLSID", clsid) &&
         WriteDefaultValue("CLSID\\" + clsid, progId) &&
         WriteDefaultValue("CLSID\\" + clsid + "\\ProgID", progId) &&
         WriteDefaultValue("CLSID\\" + clsid + "\\LocalServer32", server);
}

std::string ClassIdOf(const std::string &progId) {
  return DefaultValueOf(progId + "\\CLSID");
}

std::string StandardClassIdOf(const std::string &progId) {
  if (SameText(progId, WordProgId))
    return "{000209FF-0000-0000-C000-000000000046}";
  if (SameText(progId, ExcelProgId))
    return "{00024500-0000-0000-C000-000000000046}";
  if (SameText(progId, PowerPointProgId))
    return "{91493441-5A91-11CF-8700-00AA0060263B}";
  // Empty for any other ProgID.
  return {};
}

void RegisterInstalledApplications() {
  // The marker names the LibreOffice the classes were registered for, or
  // "none"; a LibreOffice installed or moved since is registered anew.
  const std::string marker = MachineFile("office-classes");
  const std::string program = FindLibreOffice();
  const std::string found = (program.empty() ? "none" : program) + "\n";
  std::string recorded;
  // A missing marker leaves recorded empty, which never equals found (at least "none\n"), so the
  // first run always writes the marker.
  if (std::ifstream in{marker})
    std::getline(in, recorded);
  // For example, a marker reading "none" while LibreOffice is still missing returns here.
  if (recorded + "\n" == found)
    return;
  if (!program.empty())
    for (const char *progId : {WordProgId, ExcelProgId, PowerPointProgId})
      RegisterApplicationClass(progId, StandardClassIdOf(progId), program);
  std::ofstream(marker) << found;
}

Office::Ref<Office::OfficeObject> CreateApplication(const std::string &progId) {
  RegisterInstalledApplications();
  const std::string clsid = ClassIdOf(progId);
  if (clsid.empty())
    throw EOleSysError("Class not registered", REGDB_E_CLASSNOTREG);
  // A factory registered in this process takes precedence over the registry's server.
  if (auto factory = ClassObjectOf(clsid))
    return factory(progId);
  // This value is the LibreOffice program path written by RegisterInstalledApplications, and it
  // becomes the server command.
  const std::string server = DefaultValueOf("CLSID\\" + clsid + "\\LocalServer32");
  if (server.empty())
    throw EOleSysError("Class not registered", REGDB_E_CLASSNOTREG);
  return StartLibreOfficeApplication(progId, server);
}

} // namespace ql::office
