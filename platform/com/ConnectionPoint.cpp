/*
 * Implements a connection point that keeps its connected sinks, each stored with a cookie,
 * together with enumerators that work on copies of its list and of a container's points. Advise
 * queries the sink for the events interface and stores that reference rather than the pointer it
 * was given. It then tells the change hook. Unadvise removes the entry by cookie and passes the
 * hook the first remaining sink, or null. Each enumerator copies the current list and adds a
 * reference to every element, so Advise or Unadvise calls made later do not change an enumeration
 * already under way.
 */
#include "platform/com/ConnectionPoint.h"

#include "platform/com/Guid.h"

#include <atomic>

namespace {

// These overloads let the one enumerator template reach the IUnknown of either element type: the
// pUnk of a CONNECTDATA, or the connection point itself.
IUnknown *UnknownOf(const CONNECTDATA &c) {
  return c.pUnk;
}
IUnknown *UnknownOf(IConnectionPoint *p) {
  return p;
}

// An enumerator of Interface over Items. It owns a snapshot: every element
// holds its own reference, and each one handed out gets another.
template <class Interface, class Item, const IID &Iid>
class TEnumSnapshot final : public Interface {
public:
  // Each element gets one reference here, which the destructor gives back; pos lets Clone start
  // the copy where the original stands.
  explicit TEnumSnapshot(std::vector<Item> items, size_t pos = 0)
      : items_(std::move(items)), pos_(pos) {
    for (const Item &item : items_)
      UnknownOf(item)->AddRef();
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv)
      return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != Iid)
      return E_NOINTERFACE;
    *ppv = static_cast<Interface *>(this);
    AddRef();
    return S_OK;
  }
  // refs_ starts at 1, so the pointer returned by new is already the creator's reference.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (n == 0)
      delete this;
    return n;
  }
  // Every item handed out gets its own AddRef, so the caller releases each fetched element.
  // fetched may be null only when count is at most 1. Example: with 3 items left and count 5,
  // three are copied, fetched is 3 and the result is S_FALSE; count 0 gives S_OK with nothing
  // copied.
  HRESULT STDMETHODCALLTYPE Next(ULONG count, Item *out, ULONG *fetched) override {
    if (!out || (count > 1 && !fetched))
      return E_POINTER;
    ULONG n = 0;
    while (n < count && pos_ < items_.size()) {
      out[n] = items_[pos_++];
      UnknownOf(out[n++])->AddRef();
    }
    if (fetched)
      *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  // The move is clamped at the end. Example: with 2 left, Skip(5) moves to the end and returns
  // S_FALSE, while Skip(2) returns S_OK.
  HRESULT STDMETHODCALLTYPE Skip(ULONG n) override {
    size_t left = items_.size() - pos_;
    pos_ += n < left ? n : left;
    return n <= left ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    pos_ = 0;
    return S_OK;
  }
  // The clone copies the snapshot, taking its own references, and the current position, then moves
  // on its own.
  HRESULT STDMETHODCALLTYPE Clone(Interface **ppEnum) override {
    if (!ppEnum)
      return E_POINTER;
    *ppEnum = new TEnumSnapshot(items_, pos_);
    return S_OK;
  }

private:
  // The destructor is private, so only the last Release destroys the object.
  ~TEnumSnapshot() {
    for (const Item &item : items_)
      UnknownOf(item)->Release();
  }
  std::vector<Item> items_;
  size_t pos_;
  std::atomic<ULONG> refs_{1};
};

using TEnumConnections = TEnumSnapshot<IEnumConnections, CONNECTDATA, IID_IEnumConnections>;
using TEnumConnectionPoints =
    TEnumSnapshot<IEnumConnectionPoints, IConnectionPoint *, IID_IEnumConnectionPoints>;

} // namespace

TConnectionPoint::TConnectionPoint(IConnectionPointContainer *container, REFIID eventsIid,
                                   TKind kind, TSinkChanged onChange)
    : container_(container), iid_(eventsIid), kind_(kind), onChange_(std::move(onChange)) {}

TConnectionPoint::~TConnectionPoint() = default;

HRESULT TConnectionPoint::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv)
    return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IConnectionPoint)
    return E_NOINTERFACE;
  *ppv = static_cast<IConnectionPoint *>(this);
  AddRef();
  return S_OK;
}

HRESULT TConnectionPoint::GetConnectionInterface(IID *pIID) {
  if (!pIID)
    return E_POINTER;
  *pIID = iid_;
  return S_OK;
}

// The point stores its container without adding a reference of its own, so the reference added
// here belongs to the caller.
HRESULT TConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer **ppCPC) {
  if (!ppCPC)
    return E_POINTER;
  *ppCPC = container_;
  container_->AddRef();
  return S_OK;
}

// The cookie is zeroed first, so every failure leaves 0. A ckSingle point refuses a second sink
// until the first is unadvised.
HRESULT TConnectionPoint::Advise(IUnknown *pUnkSink, DWORD *pdwCookie) {
  if (pdwCookie)
    *pdwCookie = 0;
  if (!pUnkSink || !pdwCookie)
    return E_POINTER;
  if (kind_ == ckSingle && !connections_.empty())
    return CONNECT_E_CANNOTCONNECT;
  ql::ComPtr<IUnknown> events;
  if (FAILED(pUnkSink->QueryInterface(iid_, events.outVoid())) || !events)
    return CONNECT_E_CANNOTCONNECT;
  // Cookies count up from 1, one per successful Advise, and are not reused after Unadvise.
  DWORD cookie = nextCookie_++;
  connections_.push_back({events, cookie});
  *pdwCookie = cookie;
  if (onChange_)
    onChange_(events.get());
  return S_OK;
}

// The hook is told the new first sink. Example: with cookies 1 and 2 connected, Unadvise(1) passes
// the sink of cookie 2, and Unadvise(2) after that passes null. An unknown cookie gives
// CONNECT_E_NOCONNECTION.
HRESULT TConnectionPoint::Unadvise(DWORD dwCookie) {
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    if (it->cookie != dwCookie)
      continue;
    // Keep the sink alive until the hook has seen the change.
    ql::ComPtr<IUnknown> old = it->sink;
    connections_.erase(it);
    if (onChange_)
      onChange_(connections_.empty() ? nullptr : connections_.front().sink.get());
    return S_OK;
  }
  return CONNECT_E_NOCONNECTION;
}

// The rows hold raw sink pointers; the enumerator's constructor adds a reference to each, so the
// sinks stay alive even if they are unadvised during the enumeration.
HRESULT TConnectionPoint::EnumConnections(IEnumConnections **ppEnum) {
  if (!ppEnum)
    return E_POINTER;
  std::vector<CONNECTDATA> items;
  for (const TConnection &c : connections_)
    items.push_back({c.sink.get(), c.cookie});
  *ppEnum = new TEnumConnections(std::move(items));
  return S_OK;
}

// Each point in the list gets a reference; for a TConnectionPoint, that reference goes to its
// container.
HRESULT CreateConnectionPointEnumerator(const std::vector<IConnectionPoint *> &points,
                                        IEnumConnectionPoints **ppEnum) {
  if (!ppEnum)
    return E_POINTER;
  *ppEnum = new TEnumConnectionPoints(points);
  return S_OK;
}
