#pragma once
// Connection points: how an automation object's clients connect their event sinks.
#include "platform/com/Unknown.h"

namespace platform {

inline constexpr IID IID_IConnectionPointContainer = MakeGuid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
inline constexpr IID IID_IEnumConnectionPoints = MakeGuid("{B196B285-BAB4-101A-B69C-00AA00341D07}");
inline constexpr IID IID_IConnectionPoint = MakeGuid("{B196B286-BAB4-101A-B69C-00AA00341D07}");
inline constexpr IID IID_IEnumConnections = MakeGuid("{B196B287-BAB4-101A-B69C-00AA00341D07}");

struct IConnectionPoint;
struct IConnectionPointContainer;

struct CONNECTDATA {
  IUnknown* pUnk;
  DWORD dwCookie;
};

struct IEnumConnections : IUnknown {
  static constexpr const IID& iid = IID_IEnumConnections;
  virtual HRESULT Next(ULONG cConnections, CONNECTDATA* rgcd, ULONG* pcFetched) = 0;
  virtual HRESULT Skip(ULONG cConnections) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnections** ppEnum) = 0;

 protected:
  ~IEnumConnections() = default;
};

struct IConnectionPoint : IUnknown {
  static constexpr const IID& iid = IID_IConnectionPoint;
  virtual HRESULT GetConnectionInterface(IID* pIID) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
  virtual HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
  virtual HRESULT Unadvise(DWORD dwCookie) = 0;
  virtual HRESULT EnumConnections(IEnumConnections** ppEnum) = 0;

 protected:
  ~IConnectionPoint() = default;
};

struct IEnumConnectionPoints : IUnknown {
  static constexpr const IID& iid = IID_IEnumConnectionPoints;
  virtual HRESULT Next(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) = 0;
  virtual HRESULT Skip(ULONG cConnections) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnectionPoints** ppEnum) = 0;

 protected:
  ~IEnumConnectionPoints() = default;
};

struct IConnectionPointContainer : IUnknown {
  static constexpr const IID& iid = IID_IConnectionPointContainer;
  virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
  virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

}  // namespace platform

#include <memory>
#include <vector>

namespace platform {

// One connection point with a fixed number of sink slots (ATL's
// IConnectionPointImpl over CComUnkArray). It lives inside its container and
// counts its references there. Cookies are slot numbers from 1.
class ConnectionPointImpl final : public IConnectionPoint {
 public:
  ConnectionPointImpl(IConnectionPointContainer* container, REFIID sinkIid, size_t slots);
  ~ConnectionPointImpl();
  ConnectionPointImpl(const ConnectionPointImpl&) = delete;
  ConnectionPointImpl& operator=(const ConnectionPointImpl&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return container_->AddRef(); }
  ULONG Release() override { return container_->Release(); }

  HRESULT GetConnectionInterface(IID* pIID) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
  // Asks the sink for the connection interface and keeps it in the first free slot.
  HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
  HRESULT Unadvise(DWORD dwCookie) override;
  HRESULT EnumConnections(IEnumConnections** ppEnum) override;

  const IID& SinkIid() const { return iid_; }
  // Empties every slot, releasing its sink.
  void UnadviseAll();
  // Calls f(sink) for every occupied slot in slot order, reading each slot
  // when its turn comes: a sink disconnected by an earlier one during the
  // walk is not called, one connected into a later slot is. Each sink is
  // held for its call, so a sink may disconnect itself (or others) from
  // inside it; the slots never move. The caller keeps the point's container
  // alive for the walk.
  template <class F>
  void ForEachSink(F&& f) {
    struct Held {
      IUnknown* sink;
      ~Held() { sink->Release(); }
    };
    for (size_t i = 0; i < slots_.size(); ++i) {
      IUnknown* sink = slots_[i];
      if (sink == nullptr) continue;
      sink->AddRef();
      const Held held{sink};
      f(sink);
    }
  }

 private:

  IConnectionPointContainer* container_;
  IID iid_;
  std::vector<IUnknown*> slots_;  // the sinks as the connection interface; null when free
};

// The container side of connection points (ATL's IConnectionPointContainerImpl):
// an object derives from it, adds its points in its constructor, and answers
// IID_IConnectionPointContainer with it. The points count their references on
// the object through this interface and die with it, releasing their sinks.
class ConnectionPointContainerImpl : public IConnectionPointContainer {
 public:
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

 protected:
  ConnectionPointContainerImpl() = default;
  ~ConnectionPointContainerImpl();
  ConnectionPointContainerImpl(const ConnectionPointContainerImpl&) = delete;
  ConnectionPointContainerImpl& operator=(const ConnectionPointContainerImpl&) = delete;

  // Adds the point of one source interface with a fixed number of sink slots.
  ConnectionPointImpl& AddConnectionPoint(REFIID sinkIid, size_t slots);
  // The point of a source interface, or null.
  ConnectionPointImpl* PointOf(REFIID sinkIid) const;
  // Releases every sink of every point now (the object's final release).
  void DisconnectAll();

 private:
  std::vector<std::unique_ptr<ConnectionPointImpl>> points_;
};

}  // namespace platform
