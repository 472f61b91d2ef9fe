#pragma once
// The automation class NewsMessage over an embedded TNewsMessage.
#include "messages/TradeNote/TradeNoteImplBase.h"
#include "messages/TNewsMessage.h"

namespace TradeNote_tlb {

class TNewsMessageImpl : public TMDMessageImpl<INewsMessage, TNewsMessage, &kINewsMessageDesc, &CLSID_NewsMessage> {
 public:
  TRADENOTE_VALUE(ID, int32_t)
  TRADENOTE_STRING(Headline)
  TRADENOTE_STRING(Text)
  TRADENOTE_GET_VALUE(MsgCount, int32_t)
  TRADENOTE_GET_VALUE(MsgNum, int32_t)
};

}  // namespace TradeNote_tlb
