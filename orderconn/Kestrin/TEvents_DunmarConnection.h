#pragma once
// The event proxy of DunmarConnection: fires each event of
// IDunmarConnectionEvents on every sink connected to the object's connection
// point, in slot order, through the sink's IDispatch::Invoke.
#include "foundation/log/Log.h"
#include "orderconn/Kestrin/Kestrin_tlb.h"
#include "platform/com/ConnectionPoint.h"

#include <exception>
#include <initializer_list>

namespace Kestrin_tlb {

template <class T>
class TEvents_DunmarConnection {
 public:
  void Fire_OnConnected() { Fire(DISPID_OnConnected, {}, false); }
  void Fire_OnDisconnected() { Fire(DISPID_OnDisconnected, {}, false); }
  void Fire_OnLogonReply(BSTR replyString, int16_t isAccept, int32_t connectionID) {
    Fire(DISPID_OnLogonReply, {Arg::Text(replyString), Arg::Short(isAccept), Arg::Long(connectionID)}, false);
  }
  void Fire_OnExecutionReport(TradeNote_tlb::IExecutionReportMessage* msg, int16_t possDup) {
    Fire(DISPID_OnExecutionReport, {Arg::Object(msg), Arg::Short(possDup)}, false);
  }
  void Fire_OnRecoverFinished(int32_t count) { Fire(DISPID_OnRecoverFinished, {Arg::Long(count)}, false); }
  // Declared with a result: one is asked for and ignored.
  void Fire_OnNews(TradeNote_tlb::INewsMessage* news) { Fire(DISPID_OnNews, {Arg::Object(news)}, true); }

 protected:
  // The locale of every event call.
  static constexpr platform::LCID kEventLocale = 0x0800;

  // The object's point for IDunmarConnectionEvents; set by T when it adds it.
  platform::ConnectionPointImpl* eventPoint_ = nullptr;

 private:
  // One argument as declared; copied into a fresh VARIANT for each sink.
  struct Arg {
    platform::VARTYPE vt;
    BSTR text = nullptr;
    IDispatch* object = nullptr;
    int32_t number = 0;
    static Arg Text(BSTR b) { return Arg{platform::VT_BSTR, b}; }
    static Arg Short(int16_t n) { return Arg{platform::VT_I2, nullptr, nullptr, n}; }
    static Arg Long(int32_t n) { return Arg{platform::VT_I4, nullptr, nullptr, n}; }
    static Arg Object(IDispatch* d) { return Arg{platform::VT_DISPATCH, nullptr, d}; }
  };

  static void Build(const Arg& a, platform::VARIANT* v) {
    platform::VariantInit(v);
    v->vt = a.vt;
    switch (a.vt) {
      case platform::VT_BSTR:
        v->bstrVal = a.text ? platform::SysAllocStringLen(a.text, platform::SysStringLen(a.text)) : nullptr;
        break;
      case platform::VT_I2: v->iVal = static_cast<int16_t>(a.number); break;
      case platform::VT_I4: v->lVal = a.number; break;
      default:
        v->pdispVal = a.object;
        if (a.object) a.object->AddRef();  // the cleared argument releases it
        break;
    }
  }

  void Fire(platform::DISPID dispid, std::initializer_list<Arg> args, bool wantResult) {
    if (eventPoint_ == nullptr) return;
    eventPoint_->ForEachSink([&](platform::IUnknown* unk) {
      // The point keeps every sink as the event interface: a dispinterface, so an IDispatch.
      auto* sink = static_cast<IDispatch*>(unk);
      platform::VARIANT argv[3];
      const UINT count = static_cast<UINT>(args.size());
      UINT i = count;
      for (const Arg& a : args) Build(a, &argv[--i]);  // Invoke takes them last first
      platform::DISPPARAMS params{count ? argv : nullptr, nullptr, count, 0};
      platform::VARIANT result;
      platform::VariantInit(&result);
      // A sink may describe its failure and name a bad argument; what it
      // writes is not examined, but freed.
      platform::EXCEPINFO excepInfo{};
      UINT argErr = 0;
      // A failing sink does not stop the others, nor does one that raises
      // (which no sink should; nothing of it may reach the core that fired).
      try {
        sink->Invoke(dispid, platform::IID_NULL, kEventLocale, platform::DISPATCH_METHOD, &params,
                     wantResult ? &result : nullptr, &excepInfo, &argErr);
      } catch (const std::exception& e) {
        UFC::WriteDebugLog(" DunmarConnection sink failed in event %d: %s", static_cast<int>(dispid), e.what());
      } catch (...) {
        UFC::WriteDebugLog(" DunmarConnection sink failed in event %d", static_cast<int>(dispid));
      }
      platform::VariantClear(&result);
      platform::SysFreeString(excepInfo.bstrSource);
      platform::SysFreeString(excepInfo.bstrDescription);
      platform::SysFreeString(excepInfo.bstrHelpFile);
      for (UINT k = 0; k < count; ++k) platform::VariantClear(&argv[k]);
    });
  }
};

}  // namespace Kestrin_tlb
