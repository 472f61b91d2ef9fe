// Feeds arbitrary received messages to the connection core's handlers of
// confirms, fills, replays and news: a subject, the three report flags and a
// tree of nodes whose names come from what the handlers read and whose kinds
// and contents are arbitrary.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/log/Log.h"
#include "foundation/tree/MNode.h"
#include "foundation/tree/MTree.h"
#include "fuzz/QuietStdout.h"
#include "messages/TBaseMessage.h"
#include "messages/TNewsMessage.h"
#include "orderconn/IKestrinEventListener.h"
#include "orderconn/records/OrderconnResources.h"
#include "orderconn/TDunmarConnection.h"

namespace {

// Reads every tag of what it is handed, so a report that points anywhere it
// should not is caught by the sanitizers.
class TouchingListener : public UFC::IKestrinEventListener {
 public:
  void OnConnected() override {}
  void OnDisconnected() override {}
  void OnLogonReply(const char*, bool, int) override {}
  void OnExecutionReport(TBaseMessage* report, bool) override { Touch(*report); }
  void OnRecoverFinished(int) override {}
  void OnNews(TNewsMessage* news) override { Touch(*news); }

  size_t sink = 0;

 private:
  void Touch(const TMdMessage& message) {
    UFC::MTreeEnumerator& nodes = message.GetTree()->GetEnumerator();
    for (int i = 0; i < nodes.Count(); ++i) {
      const UFC::MNode* node = nodes.Item(i);
      if (node->Type() == UFC::MNode::kString) sink += std::strlen(static_cast<const char*>(node->Value()));
    }
  }
};

const char* const kSubjects[] = {"CONFIRM.FUT", "CONFIRM.OPT", "CONFIRM.TSE",   "CONFIRM.OTC", "CONFIRM.PATS",
                                 "FILL.FUT",    "FILL.OPT",    "FILL.TSE",      "FILL.OTC",    "FILL.PATS",
                                 "RECOVER",     "NEWS.RESPONSE"};
const char* const kNames[] = {"CONFIRM_ORDER", "FILL_ORDER", "NID",  "KEY",  "PBNO",  "PVC",   "CKEY",
                              "TMPExt",        "RPTSEQ",     "MSG",  "PHOST", "MARKET", "TYPE", "DATA",
                              "FUNC",          "UID",        "COUNT", "INDEX"};

// Takes bytes off the front of the input.
struct Reader {
  const uint8_t* data;
  size_t size;
  uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  std::string Bytes(size_t n) {
    n = n < size ? n : size;
    std::string out(reinterpret_cast<const char*>(data), n);
    data += n;
    size -= n;
    return out;
  }
};

UFC::TDunmarConnection* Core(TouchingListener* listener) {
  static UFC::TDunmarConnection* core = [listener] {
    QuietStdout();
    UFC::EnableDebugLog(1);  // the debug lines format what was received
    auto* c = new UFC::TDunmarConnection(nullptr, OrderconnResourceModule(), "Fuzz", listener, 0);
    c->LoadStandardLayouts(false);
    c->Logon(100, "A1", "pw", "1234567", 2);  // the user that replays are checked against
    return c;
  }();
  return core;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TouchingListener listener;
  UFC::TDunmarConnection* core = Core(&listener);
  Reader in{data, size};
  const char* subject = kSubjects[in.Byte() % (sizeof kSubjects / sizeof kSubjects[0])];
  const uint8_t flags = in.Byte();
  core->UseNewFuturesSymbol = (flags & 1) != 0;
  core->SendFillZeroQty = (flags & 2) != 0;
  core->EnableFilledStatus = (flags & 4) != 0;
  core->Administrator = (flags & 8) != 0 ? 1 : 0;

  UFC::MTree tree;
  while (in.size > 0) {
    const char* name = kNames[in.Byte() % (sizeof kNames / sizeof kNames[0])];
    const uint8_t kind = in.Byte() % 4;
    if (kind == 0) {  // text, possibly with NULs inside and with or without an ending NUL
      const size_t length = in.Byte() | (static_cast<size_t>(in.Byte() & 1) << 8);
      const std::string text = in.Bytes(length);
      tree.Add(new UFC::MNode(name, UFC::MNode::kString, static_cast<int>(text.size()), text.data()));
    } else if (kind == 1) {  // 32-bit integer
      int32_t value = 0;
      const std::string bytes = in.Bytes(4);
      std::memcpy(&value, bytes.data(), bytes.size());
      tree.AddInt(name, value);
    } else if (kind == 2) {  // a small integer, to reach the message types and markets often
      tree.AddInt(name, static_cast<int32_t>(in.Byte() % 16) - 2);
    } else {  // a node of another kind under the same name
      tree.Add(new UFC::MNode(name, 1.5));
    }
  }
  core->OnMessage(subject, "A1", &tree);
  return 0;
}
