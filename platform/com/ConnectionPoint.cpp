/*
 * Connects event sinks to an object and lists what is connected. A client finds a point by the
 * sink's interface id, calls Advise, and keeps the cookie for Unadvise. A point holds a reference
 * on each connected sink but passes its own counting to the container, so holding a point keeps
 * the whole object alive. Enumerators work on a copy made at creation, so later connections do not
 * change what they return.
 */
#include "platform/com/ConnectionPoint.h"

#include <new>
#include <utility>

namespace platform {

namespace {

// A snapshot of connections (CONNECTDATA) or of a container's points
// (IConnectionPoint*), each item holding a reference: on the sink, or on the
// container through the point.
template <class I, class Item>
class SnapshotEnumerator final : public RefCountedObject<I> {
 public:
  // Makes the enumerator at pos, with a reference on every item for it.
  static HRESULT Create(std::vector<Item> items, size_t pos, I** ppEnum) {
    auto* e = new (std::nothrow) SnapshotEnumerator(std::move(items));
    if (e == nullptr) return E_OUTOFMEMORY;
    // Taken only once the allocation has succeeded, so the failure path above has nothing to give
    // back.
    for (const Item& item : e->items_) Held(item)->AddRef();  // the enumerator releases them
    e->pos_ = pos;
    *ppEnum = e;
    return S_OK;
  }

  HRESULT Next(ULONG count, Item* out, ULONG* fetched) override {
    // The fetched count may be left out when at most one item is asked for, since the return code
    // then tells whether it came.
    if (out == nullptr || (count > 1 && fetched == nullptr)) return E_POINTER;
    ULONG n = 0;
    for (; n < count && pos_ < items_.size(); ++n, ++pos_) {
      out[n] = items_[pos_];
      Held(out[n])->AddRef();  // the caller releases what it receives
    }
    if (fetched) *fetched = n;
    // A short batch is still delivered: with 3 items, pos_ at 2 and count 2, one item is returned,
    // fetched is 1 and the result is S_FALSE.
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    // pos_ never passes the end, so this cannot wrap. With 3 items and pos_ at 1, left is 2, and
    // skipping 5 moves pos_ to 3 and returns S_FALSE.
    const size_t left = items_.size() - pos_;
    pos_ += count < left ? count : left;
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    pos_ = 0;
    return S_OK;
  }
  HRESULT Clone(I** ppEnum) override {
    if (ppEnum == nullptr) return E_POINTER;
    // The clone starts at the current position and gets references of its own, so either
    // enumerator can be released first.
    return Create(items_, pos_, ppEnum);
  }

 private:
  explicit SnapshotEnumerator(std::vector<Item> items) : items_(std::move(items)) {}
  ~SnapshotEnumerator() override {
    for (const Item& item : items_) Held(item)->Release();
  }
  static IUnknown* Held(const CONNECTDATA& c) { return c.pUnk; }
  // Counting on a point reaches its container, which keeps the points in the snapshot from being
  // destroyed.
  static IUnknown* Held(IConnectionPoint* p) { return p; }

  std::vector<Item> items_;
  size_t pos_ = 0;
};

using ConnectionEnumerator = SnapshotEnumerator<IEnumConnections, CONNECTDATA>;
using PointEnumerator = SnapshotEnumerator<IEnumConnectionPoints, IConnectionPoint*>;

}  // namespace

// The container pointer is stored without AddRef: the container owns the point, and a counted
// reference back would keep both alive forever.
ConnectionPointImpl::ConnectionPointImpl(IConnectionPointContainer* container, REFIID sinkIid, size_t slots)
    : container_(container), iid_(sinkIid), slots_(slots, nullptr) {}

ConnectionPointImpl::~ConnectionPointImpl() { UnadviseAll(); }

void ConnectionPointImpl::UnadviseAll() {
  // A sink released here may call back into the point: empty each slot first.
  for (IUnknown*& sink : slots_)
    if (sink) std::exchange(sink, nullptr)->Release();
}

HRESULT ConnectionPointImpl::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
    *ppv = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT ConnectionPointImpl::GetConnectionInterface(IID* pIID) {
  if (pIID == nullptr) return E_POINTER;
  *pIID = iid_;
  return S_OK;
}

HRESULT ConnectionPointImpl::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
  if (ppCPC == nullptr) return E_POINTER;
  container_->AddRef();
  *ppCPC = container_;
  return S_OK;
}

HRESULT ConnectionPointImpl::Advise(IUnknown* sink, DWORD* cookie) {
  if (sink == nullptr || cookie == nullptr) return E_POINTER;
  *cookie = 0;
  void* p = nullptr;
  // The reference from QueryInterface is the one the slot keeps. Asking for iid_ here is what lets
  // code that walks the slots treat each pointer as that sink interface.
  if (FAILED(sink->QueryInterface(iid_, &p)) || p == nullptr) return CONNECT_E_CANNOTCONNECT;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i] == nullptr) {
      slots_[i] = static_cast<IUnknown*>(p);
      *cookie = static_cast<DWORD>(i + 1);
      return S_OK;
    }
  }
  // Every slot is taken, so the reference just obtained is given back.
  static_cast<IUnknown*>(p)->Release();
  return CONNECT_E_ADVISELIMIT;
}

HRESULT ConnectionPointImpl::Unadvise(DWORD cookie) {
  // Cookie 0 is never issued; with 2 slots, the valid cookies are 1 and 2. A freed slot's cookie
  // can be issued again, so a client should forget it after Unadvise.
  if (cookie == 0 || cookie > slots_.size() || slots_[cookie - 1] == nullptr) return CONNECT_E_NOCONNECTION;
  std::exchange(slots_[cookie - 1], nullptr)->Release();
  return S_OK;
}

HRESULT ConnectionPointImpl::EnumConnections(IEnumConnections** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  *ppEnum = nullptr;
  std::vector<CONNECTDATA> items;
  // The cookie is computed as in Advise, so a client can pass an enumerated one to Unadvise.
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i]) items.push_back(CONNECTDATA{slots_[i], static_cast<DWORD>(i + 1)});
  return ConnectionEnumerator::Create(std::move(items), 0, ppEnum);
}

ConnectionPointContainerImpl::~ConnectionPointContainerImpl() = default;

// The reference returned stays valid as more points are added, because the vector moves the owning
// pointers and not the points.
ConnectionPointImpl& ConnectionPointContainerImpl::AddConnectionPoint(REFIID sinkIid, size_t slots) {
  points_.push_back(std::make_unique<ConnectionPointImpl>(this, sinkIid, slots));
  return *points_.back();
}

ConnectionPointImpl* ConnectionPointContainerImpl::PointOf(REFIID sinkIid) const {
  for (const auto& p : points_)
    if (p->SinkIid() == sinkIid) return p.get();
  return nullptr;
}

// The points themselves remain and their slots become free again.
void ConnectionPointContainerImpl::DisconnectAll() {
  for (const auto& p : points_) p->UnadviseAll();
}

HRESULT ConnectionPointContainerImpl::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
  if (ppCP == nullptr) return E_POINTER;
  *ppCP = nullptr;
  ConnectionPointImpl* p = PointOf(riid);
  if (p == nullptr) return CONNECT_E_NOCONNECTION;
  p->AddRef();
  *ppCP = p;
  return S_OK;
}

HRESULT ConnectionPointContainerImpl::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  *ppEnum = nullptr;
  std::vector<IConnectionPoint*> items;
  // Bare pointers suffice here, since the enumerator takes the references.
  for (const auto& p : points_) items.push_back(p.get());
  return PointEnumerator::Create(std::move(items), 0, ppEnum);
}

}  // namespace platform
