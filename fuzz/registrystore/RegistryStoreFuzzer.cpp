// Keys, values and access entries of any names and contents, saved and
// loaded again: the store reads back exactly what was saved, so no name,
// value or trustee can add, move or change a line of the store file.
#include "platform/registry/RegistryStore.h"

#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>

namespace {

std::string Name(FuzzedDataProvider &in, std::size_t longest) {
  std::string name = in.ConsumeRandomLengthString(longest);
  return name.empty() ? std::string("k") : name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  ql::reg::Store store;
  ql::reg::Key *top = store.Find({in.ConsumeBool() ? "HKEY_LOCAL_MACHINE" : "HKEY_USERS"});
  ql::reg::Key *key = top;
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      key = &key->AddChild(Name(in, ql::reg::kMaxKeyNameLength));
      break;
    case 1: {
      ql::reg::Value v;
      v.name = in.ConsumeRandomLengthString(64);
      v.type =
          in.ConsumeBool() ? in.ConsumeIntegralInRange<DWORD>(0, 8) : in.ConsumeIntegral<DWORD>();
      const std::string bytes = in.ConsumeRandomLengthString(64);
      v.data.assign(bytes.begin(), bytes.end());
      key->SetValue(std::move(v));
      break;
    }
    case 2: {
      if (!key->access)
        key->access.emplace();
      ql::AccessEntry e;
      e.trustee = Name(in, 64);
      e.deny = in.ConsumeBool();
      e.mask = in.ConsumeIntegral<ACCESS_MASK>();
      e.inheritance = in.ConsumeIntegral<DWORD>();
      key->access->push_back(e);
      break;
    }
    default:
      key = top;
      break;
    }
  }
  const std::string once = store.Serialise();
  ql::reg::Store again;
  if (!again.Parse(once) || again.Serialise() != once)
    __builtin_trap();
  return 0;
}
