/*
 * Counts every peer's registrations per distinct pair and mirrors each distinct pair into three
 * indexes: by pair, by subject and by object. Add and Remove touch those indexes only when a pair
 * first appears or its count falls to zero, and each such change moves version_. Matches answers a
 * repeated question from its stored list while version_ stands still; otherwise it runs
 * ForEachMatch, which picks the index by which side of the frame is "all".
 */
#include "broker/QarnRoutes.h"

#include "broker/QarnPeer.h"

namespace qarn {

namespace {

const std::string kAll = "all";

}  // namespace

QarnRoutes::Added QarnRoutes::Add(QarnPeer* peer, const std::string& subject, const std::string& object,
                                  size_t maxPairs, size_t maxNameBytes) {
  // This creates the entry even when the pair is refused below, so a peer can stand in byPeer_
  // with no pairs; ForEachMatch skips such peers.
  Held& held = byPeer_[peer];
  Pair pair(subject, object);
  const auto found = held.pairs.find(pair);
  if (found != held.pairs.end()) {
    // The count stops at its maximum, since wrapping to 0 would break the count that Remove takes
    // down.
    if (found->second < UINT32_MAX) ++found->second;
    return Added::kAdded;
  }
  // Both limits apply to new pairs only: a repeated pair has returned above, even for a peer that
  // is already full.
  if (held.pairs.size() >= maxPairs) return Added::kTooMany;
  if (held.nameBytes + subject.size() + object.size() > maxNameBytes) return Added::kTooLong;
  ++version_;
  byPair_[pair].insert(peer);
  // Counts the peer's distinct pairs under this name: with (S,x) and (S,y) held it is 2, so losing
  // one of them keeps the peer listed under S.
  ++bySubject_[subject][peer];
  ++byObject_[object][peer];
  held.nameBytes += subject.size() + object.size();
  held.pairs.emplace(std::move(pair), 1);
  return Added::kAdded;
}

void QarnRoutes::Remove(QarnPeer* peer, const std::string& subject, const std::string& object) {
  const auto held = byPeer_.find(peer);
  if (held == byPeer_.end()) return;
  const auto found = held->second.pairs.find(Pair(subject, object));
  if (found == held->second.pairs.end()) return;
  if (--found->second > 0) return;
  // Must come before the erase, because found->first lives in the node being erased.
  Unindex(peer, found->first);
  held->second.nameBytes -= subject.size() + object.size();
  held->second.pairs.erase(found);
}

void QarnRoutes::RemoveAll(QarnPeer* peer) {
  const auto held = byPeer_.find(peer);
  if (held == byPeer_.end()) return;
  for (const auto& [pair, count] : held->second.pairs) Unindex(peer, pair);
  byPeer_.erase(held);
}

size_t QarnRoutes::PairsOf(QarnPeer* peer) const {
  const auto held = byPeer_.find(peer);
  return held == byPeer_.end() ? 0 : held->second.pairs.size();
}

void QarnRoutes::Unindex(QarnPeer* peer, const Pair& pair) {
  ++version_;
  const auto peers = byPair_.find(pair);
  if (peers != byPair_.end()) {
    peers->second.erase(peer);
    if (peers->second.empty()) byPair_.erase(peers);
  }
  for (auto* index : {&bySubject_, &byObject_}) {
    const std::string& name = index == &bySubject_ ? pair.first : pair.second;
    const auto counts = index->find(name);
    if (counts == index->end()) continue;
    const auto count = counts->second.find(peer);
    if (count != counts->second.end() && --count->second == 0) counts->second.erase(count);
    if (counts->second.empty()) index->erase(counts);
  }
}

// Walks the live indexes, so visit must not add or remove registrations.
void QarnRoutes::ForEachMatch(const std::string& subject, const std::string& object,
                              const std::function<void(QarnPeer&)>& visit) {
  // A client matched by more than one key is visited once: marked with this frame's number.
  const uint64_t mark = ++mark_;
  auto once = [&](QarnPeer* peer) {
    if (peer->routeMark == mark) return;
    peer->routeMark = mark;
    visit(*peer);
  };
  const bool anySubject = subject == kAll, anyObject = object == kAll;
  if (anySubject && anyObject) {
    for (const auto& entry : byPeer_)
      if (!entry.second.pairs.empty()) once(entry.first);
    return;
  }
  if (anySubject || anyObject) {
    auto& index = anySubject ? byObject_ : bySubject_;
    // A frame for ("all", y) looks in byObject_ under y and then under "all".
    for (const std::string* name : {anySubject ? &object : &subject, &kAll}) {
      const auto counts = index.find(*name);
      if (counts == index.end()) continue;
      for (const auto& entry : counts->second) once(entry.first);
    }
    return;
  }
  // A frame (S, x) takes four look-ups: (S,x), (S,all), (all,x), (all,all).
  for (const std::string* s : {&subject, &kAll}) {
    for (const std::string* o : {&object, &kAll}) {
      const auto peers = byPair_.find(Pair(*s, *o));
      if (peers == byPair_.end()) continue;
      for (QarnPeer* peer : peers->second) once(peer);
    }
  }
}

const std::vector<QarnPeer*>& QarnRoutes::Matches(std::string_view subject, std::string_view object) {
  if (lastVersion_ == version_ && subject == lastSubject_ && object == lastObject_) return lastMatches_;
  lastSubject_.assign(subject);
  lastObject_.assign(object);
  lastMatches_.clear();
  lastVersion_ = UINT64_MAX;  // should the look-up fail half-way
  ForEachMatch(lastSubject_, lastObject_, [this](QarnPeer& peer) { lastMatches_.push_back(&peer); });
  lastVersion_ = version_;
  return lastMatches_;
}

}  // namespace qarn
