#pragma once
#include <utility>
#include <vector>

#include "foundation/text/AnsiString.h"
#include "foundation/bus/FerkHeader.h"

namespace UFC {

// Registration of (subject, object) pairs, in order of addition.
class RegistMessage : public FerkHeader {
 public:
  using Pair = std::pair<AnsiString, AnsiString>;

  RegistMessage(int id, int flag);
  RegistMessage(int id, const AnsiString& subject, const AnsiString& object, int flag);
  // Reads flag, count and pairs; raises Exception when the count does not fit
  // the body.
  RegistMessage(int id, int sender, MemoryStream& body);

  void WriteTo(PStream& stream) override;
  void Add(const AnsiString& subject, const AnsiString& object);
  // Removes the first equal pair; its index, or -1.
  int Remove(const AnsiString& subject, const AnsiString& object);
  int Count() const { return static_cast<int>(pairs_.size()); }
  const Pair& Item(int index) const { return pairs_.at(static_cast<size_t>(index)); }
  int Flag() const { return flag_; }

 private:
  int32_t flag_;
  std::vector<Pair> pairs_;
};

}  // namespace UFC
