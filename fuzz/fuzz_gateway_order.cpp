// Feeds arbitrary orders to the simulator's trading side: the first byte
// picks the subject, the next four the NID, then the DATA up to a NUL, then
// the record. Every order must be answered or refused, never crash.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "gateway/GatewayTrading.h"

namespace {

gateway::GatewayTrading& Trading() {
  // Small bounds: the book and the kept reports churn as they would under a flood.
  static gateway::GatewayTrading trading(64, 64);
  return trading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  static const char* const subjects[] = {"TO.DMX.FUT", "TO.DMX.OPT", "TO.TSE", "TO.OTC", "TO.PATS", "NEWS.REQUEST"};
  const char* subject = subjects[data[0] % 6];
  int32_t nid = 0;
  std::memcpy(&nid, data + 1, 4);
  const std::string rest(reinterpret_cast<const char*>(data + 5), size - 5);
  const size_t nul = rest.find('\0');
  const std::string directives = nul == std::string::npos ? std::string() : rest.substr(0, nul);
  const std::string record = nul == std::string::npos ? rest : rest.substr(nul + 1);

  gateway::BusMessage message;
  message.subject = subject;
  message.object = directives.empty() ? "FZ" : "FZ," + directives;
  if (data[0] & 0x80) {
    message.fields = {gateway::IntField("ORDER", nid), gateway::TextField("NID", record)};  // wrong node kinds
  } else {
    message.fields = {gateway::TextField("ORDER", record), gateway::IntField("NID", nid),
                      gateway::TextField("DATA", directives), gateway::IntField("UID", nid)};
  }
  auto& trading = Trading();
  if (std::strcmp(subject, "NEWS.REQUEST") == 0) {
    trading.AnswerNews(message);
    return 0;
  }
  gateway::ReceivedOrder order = trading.Decode(message);
  const gateway::AccountState account = (data[0] & 0x40)   ? gateway::AccountState::kLocked
                                         : (data[0] & 0x20) ? gateway::AccountState::kNoSession
                                                            : gateway::AccountState::kOpen;
  const auto answers = trading.Answer(order, gateway::OrderDirectives::Parse(directives), account);
  for (const auto& a : answers) trading.Remember(a);
  gateway::RecoverQuery query;
  query.user = "FZ";
  trading.Replay(query);
  return 0;
}
