#pragma once
#include "foundation/bus/CSubjectRec.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace UFC {

// The subscription table: records in order of addition, owned, under one lock.
// The lock is never held while a listener runs or a frame is sent.
template <class S>
class CSubjectDB {
 public:
  using Record = CSubjectRec<S>;

  // Refuses (0) a record without subscriber, or one that matches a record
  // already held; otherwise takes it (1).
  int Add(std::unique_ptr<Record>& record) {
    std::scoped_lock lock(mutex_);
    if (record == nullptr || record->Subscriber() == nullptr) return 0;
    for (const auto& held : records_)
      if (Record::Matches(*held, *record)) return 0;
    records_.push_back(std::move(record));
    version_.fetch_add(1);
    return 1;
  }

  int Subscribe(const AnsiString& subject, const AnsiString& object, S* subscriber) {
    auto record = std::make_unique<Record>(subject, object, subscriber);
    return Add(record);
  }

  // The subscriber of the newest matching record, or null. Answers the
  // subscriber rather than the record, which may go once the lock is released.
  S* Find(const AnsiString& subject, const AnsiString& object, const S* filter) const {
    std::scoped_lock lock(mutex_);
    for (auto it = records_.rbegin(); it != records_.rend(); ++it)
      if (Record::Match(**it, subject, object, filter)) return (*it)->Subscriber();
    return nullptr;
  }

  void RemoveSubscriber(const S* subscriber) {
    std::scoped_lock lock(mutex_);
    if (std::erase_if(records_, [subscriber](const auto& r) { return r->Subscriber() == subscriber; }) > 0)
      version_.fetch_add(1);
  }

  // Counts the changes of the table: an answer of Find stands while it is unchanged.
  uint64_t Version() const { return version_.load(); }

  int Count() const {
    std::scoped_lock lock(mutex_);
    return static_cast<int>(records_.size());
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Record>> records_;
  std::atomic<uint64_t> version_{0};
};

}  // namespace UFC
