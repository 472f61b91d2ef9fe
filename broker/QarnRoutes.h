#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qarn {

class QarnPeer;

// Every client's (subject, object) registrations, indexed so that finding
// the receivers of a frame costs a few look-ups whatever the number of
// registrations held. "all" on either side matches anything.
class QarnRoutes {
 public:
  enum class Added { kAdded, kTooMany, kTooLong };

  // A pair registered again only counts up, so that one unregistration of
  // it still leaves the other standing, as the client expects.
  Added Add(QarnPeer* peer, const std::string& subject, const std::string& object, size_t maxPairs,
            size_t maxNameBytes);
  void Remove(QarnPeer* peer, const std::string& subject, const std::string& object);
  void RemoveAll(QarnPeer* peer);
  size_t PairsOf(QarnPeer* peer) const;

  // Calls visit once for each client with a registration matching the frame.
  void ForEachMatch(const std::string& subject, const std::string& object,
                    const std::function<void(QarnPeer&)>& visit);
  // The same clients as a list, kept for the next frame of the same names:
  // a stream of one subject is routed without a look-up. Valid until the
  // next change of the registrations.
  const std::vector<QarnPeer*>& Matches(std::string_view subject, std::string_view object);

 private:
  using Pair = std::pair<std::string, std::string>;
  struct PairHash {
    size_t operator()(const Pair& pair) const {
      const size_t a = std::hash<std::string>()(pair.first);
      return a ^ (std::hash<std::string>()(pair.second) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
    }
  };
  struct Held {
    std::unordered_map<Pair, uint32_t, PairHash> pairs;  // registration count of each distinct pair
    size_t nameBytes = 0;
  };
  using PeerCounts = std::unordered_map<QarnPeer*, size_t>;

  void Unindex(QarnPeer* peer, const Pair& pair);

  std::unordered_map<QarnPeer*, Held> byPeer_;
  std::unordered_map<Pair, std::unordered_set<QarnPeer*>, PairHash> byPair_;
  // For frames published to "all": the clients holding a pair with that subject or object.
  std::unordered_map<std::string, PeerCounts> bySubject_;
  std::unordered_map<std::string, PeerCounts> byObject_;
  uint64_t mark_ = 0;
  uint64_t version_ = 0;  // counts the changes of the index
  // The last Matches: its names, the index version it was found in, its clients.
  std::string lastSubject_, lastObject_;
  uint64_t lastVersion_ = UINT64_MAX;
  std::vector<QarnPeer*> lastMatches_;
};

}  // namespace qarn
