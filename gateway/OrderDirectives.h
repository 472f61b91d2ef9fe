#pragma once
// How the simulator is told, per order, what to answer: directives in the
// order's DATA (the bus object after its first comma), or, for kinds that
// carry no DATA, the text that the order script returns.
//
// Grammar: items separated by ";", blanks around an item ignored; an item is
// NAME or NAME=VALUE, names upper-case and exact. Items that are not
// directives are ignored (DATA stays the client's free text); a directive
// with a bad value is ignored too and listed in `invalid`.
//
//   REFUSE=CC[/TEXT]   refuse the order: confirm status CC (two digits), MSG TEXT
//   ACCEPT=CC          accept with confirm status CC: 00, 31 or 32
//   NOCONFIRM          no confirm
//   NOFILL             no fill
//   FILLS=Q1/Q2/...    partial fills of these quantities (at most 20; each
//                      cut to what is left), instead of one full fill
//   ZEROFILL           one fill of quantity 0
//   COMBO              the fill is a two-leg combination fill (record type 2)
//   CHANGE=T[/CC[/K]]  a change fill: TransCode T (digit), status CC
//                      (default 00), record type K (3 or 4, default 3);
//                      replaces the kind's default fills
//   DUP                every report of this order is published twice
//   TMP[=N]            add TMPExt: the 91-character extension record, or
//                      its first N characters (0 to 91)
//   LEAVES0            the TMPExt shows 0 leaves
//   RPTSEQ=N           add RPTSEQ N
//   CKEY=TEXT          add CKEY TEXT (may hold commas)
//   SUB=CC             write CC as the confirm's sub-system code (chars 0-1)
//   FUNC=CC            write CC as the confirm's function code (chars 2-3)
//   MT=CC              write CC as the confirm's message type (chars 4-5)
//   TRUNC=N            cut the confirm record to N characters (0 to 200)
//   TRUNCFILL=N        cut each fill record to N characters
//   DELAY=MS           answer after MS milliseconds (0 to 60000)
//   NEWS=N             news requests: answer with N items (0 to 100; default 1)
//   NEWSBARE           news requests: items without COUNT and INDEX
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gateway {

struct OrderDirectives {
  struct Change {
    char transCode = '3';
    std::string status = "00";
    char kind = '3';
  };

  bool refuse = false;
  std::string refuseStatus;  // two digits, with refuse
  std::string refuseText;
  std::optional<std::string> acceptStatus;
  bool noConfirm = false;
  bool noFill = false;
  std::optional<std::vector<int>> fills;
  bool zeroFill = false;
  bool combo = false;
  std::optional<Change> change;
  bool duplicate = false;
  std::optional<int> tmpLength;  // 91 for a whole TMPExt
  bool leavesZero = false;
  std::optional<int> rptSeq;
  std::optional<std::string> ckey;
  std::optional<std::string> subSystem;
  std::optional<std::string> functionCode;
  std::optional<std::string> messageType;
  std::optional<int> truncConfirm;
  std::optional<int> truncFill;
  std::chrono::milliseconds delay{0};
  int newsCount = 1;
  bool newsBare = false;

  std::vector<std::string> applied;  // the directives taken, as written
  std::vector<std::string> invalid;  // directives with a bad value, as written

  static OrderDirectives Parse(std::string_view text);
};

}  // namespace gateway
