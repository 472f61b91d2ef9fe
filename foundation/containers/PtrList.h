#pragma once
#include "foundation/containers/PList.h"

namespace UFC {

// Typed list over a PList; deletes its items when told that it owns them.
template <class T>
class PtrList {
 public:
  explicit PtrList(int capacity = PList::kMinCapacity) : list_(new PList(capacity)) {}
  PtrList(const PtrList&) = delete;
  PtrList& operator=(const PtrList&) = delete;
  virtual ~PtrList() {
    DeleteAll();
    delete list_;
  }

  int Count() const { return list_->Count(); }
  T* Items(int index) const { return static_cast<T*>(list_->Get(index)); }
  int Add(T* item) { return list_->Add(item); }
  void SetOwns(int owns) { owns_ = owns; }
  int Owns() const { return owns_; }

  // Deletes the items (last first) when owned, then empties the list.
  void DeleteAll() {
    if (owns_ == 1) {
      for (int i = list_->Count() - 1; i >= 0; --i) delete static_cast<T*>(list_->Get(i));
    }
    list_->Clear();
  }

 private:
  int owns_ = 0;
  PList* list_;
};

}  // namespace UFC
