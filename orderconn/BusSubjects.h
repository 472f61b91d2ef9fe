#pragma once

namespace UFC {

// The bus subjects of the order connection, one table for all its code.
// Market groups index the per-market arrays: 0 futures, 1 options, 2 TSE,
// 3 OTC, 4 PATS (markets 4 and 5).
struct BusSubjects {
  static constexpr const char* kRecover = "RECOVER";
  static constexpr const char* kAdmin = "OG.ADMIN";

  static constexpr const char* kToFutures = "TO.DMX.FUT";
  static constexpr const char* kToOptions = "TO.DMX.OPT";
  static constexpr const char* kToTSE = "TO.TSE";
  static constexpr const char* kToOTC = "TO.OTC";
  static constexpr const char* kToPATS = "TO.PATS";

  static constexpr const char* kConfirmFutures = "CONFIRM.FUT";
  static constexpr const char* kConfirmOptions = "CONFIRM.OPT";
  static constexpr const char* kConfirmTSE = "CONFIRM.TSE";
  static constexpr const char* kConfirmOTC = "CONFIRM.OTC";
  static constexpr const char* kConfirmPATS = "CONFIRM.PATS";

  static constexpr const char* kFillFutures = "FILL.FUT";
  static constexpr const char* kFillOptions = "FILL.OPT";
  static constexpr const char* kFillTSE = "FILL.TSE";
  static constexpr const char* kFillOTC = "FILL.OTC";
  static constexpr const char* kFillPATS = "FILL.PATS";

  static constexpr const char* kNewsRequest = "NEWS.REQUEST";
  static constexpr const char* kNewsResponse = "NEWS.RESPONSE";

  static constexpr int kMarketGroups = 5;
  static constexpr const char* kConfirm[kMarketGroups] = {kConfirmFutures, kConfirmOptions, kConfirmTSE, kConfirmOTC,
                                                          kConfirmPATS};
  static constexpr const char* kFill[kMarketGroups] = {kFillFutures, kFillOptions, kFillTSE, kFillOTC, kFillPATS};

  // The order subject of a market (0 to 5); null for any other market.
  static constexpr const char* OrderSubjectOfMarket(int market) {
    switch (market) {
      case 0:
        return kToFutures;
      case 1:
        return kToOptions;
      case 2:
        return kToTSE;
      case 3:
        return kToOTC;
      case 4:
      case 5:
        return kToPATS;
      default:
        return nullptr;
    }
  }
};

}  // namespace UFC
