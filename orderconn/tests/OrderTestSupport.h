/*
 * Turns delivered messages into plain maps of text that tests can compare, and builds the input
 * that produces them. TagsOf flattens a message's tree, and RecordingListener calls it for reports
 * and news while the message is still alive. The results are stored under a mutex that the getters
 * take too, and they return copies, so a test may read on another thread than the one that
 * delivers. For input, LayoutRecord renders fixed-width text from named values and Inbound fills a
 * tree.
 */
#pragma once
// What the order, confirm and fill tests share: a listener that keeps a copy
// of every report and news item, records built with the gateway's own
// layouts, and received messages built node by node.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/tree/MNode.h"
#include "foundation/tree/MTree.h"
#include "foundation/system/PDateTime.h"
#include "messages/TBaseMessage.h"
#include "messages/TNewsMessage.h"
#include "orderconn/IKestrinEventListener.h"
#include "orderconn/records/OrderconnResources.h"
#include "orderconn/records/ResourceExtractor.h"
#include "orderconn/records/TFixedFormat.h"
#include "orderconn/records/TRenderData.h"

namespace ordertest {

using Tags = std::map<std::string, std::string>;

// Every node of a message as text: integers in decimal, doubles with "%g".
inline Tags TagsOf(const TMdMessage& message) {
  // A message without a tree gives an empty map. When several nodes share a name the last one
  // wins, so a repeated tag shows up once.
  Tags tags;
  UFC::MTree* tree = message.GetTree();
  if (tree == nullptr) return tags;
  UFC::MTreeEnumerator& nodes = tree->GetEnumerator();
  for (int i = 0; i < nodes.Count(); ++i) {
    const UFC::MNode* node = nodes.Item(i);
    if (node == nullptr) continue;
    std::string value;
    switch (node->Type()) {
      case UFC::MNode::kString:
        value = static_cast<const char*>(node->Value());
        break;
      case UFC::MNode::kInt32:
        value = std::to_string(*static_cast<const int32_t*>(node->Value()));
        break;
      case UFC::MNode::kDouble: {
        char buffer[64];
        // "%g" keeps six significant digits: 18000.0 becomes "18000" and 12345.678 becomes
        // "12345.7". Expected texts must be written in that form.
        std::snprintf(buffer, sizeof buffer, "%g", *static_cast<const double*>(node->Value()));
        value = buffer;
        break;
      }
      default:
        // A type not handled above shows its number in place of a value, so a comparison with the
        // expected text fails readably.
        value = "<type " + std::to_string(node->Type()) + ">";
    }
    tags[UFC::SafeStr(node->Name())] = value;
  }
  return tags;
}

struct Report {
  Tags tags;
  bool possDup = false;
  std::string Get(const std::string& tag) const {
    auto it = tags.find(tag);
    // The marker tells a missing tag from one that is present with an empty text.
    return it == tags.end() ? "<absent>" : it->second;
  }
  bool Has(const std::string& tag) const { return tags.count(tag) != 0; }
};

// Keeps a copy of what it is handed; the originals live only for the call.
class RecordingListener : public UFC::IKestrinEventListener {
 public:
  void OnConnected() override { Add([&] { ++connected_; }); }
  void OnDisconnected() override { Add([&] { ++disconnected_; }); }
  void OnLogonReply(const char* text, bool accepted, int cid) override {
    Add([&] { logons_.push_back({UFC::SafeStr(text), accepted, cid}); });
  }
  void OnExecutionReport(TBaseMessage* report, bool possibleDuplicate) override {
    // The copy is made before the lock is taken and onReport runs after it is released. The mutex
    // is not recursive, so a callback that reads Reports() or causes a nested report would
    // otherwise block itself. A nested report is stored after the outer one.
    Report r{TagsOf(*report), possibleDuplicate};
    Add([&] { reports_.push_back(std::move(r)); });
    if (onReport) onReport(report);
  }
  void OnRecoverFinished(int count) override { Add([&] { recoverFinished_.push_back(count); }); }
  void OnNews(TNewsMessage* news) override {
    Tags t = TagsOf(*news);
    Add([&] { news_.push_back(std::move(t)); });
  }

  struct Logon {
    std::string text;
    bool accepted;
    int cid;
  };

  std::vector<Report> Reports() const {
    std::scoped_lock lock(mutex_);
    return reports_;
  }
  std::vector<Tags> News() const {
    std::scoped_lock lock(mutex_);
    return news_;
  }
  std::vector<Logon> Logons() const {
    std::scoped_lock lock(mutex_);
    return logons_;
  }
  std::vector<int> RecoverFinished() const {
    std::scoped_lock lock(mutex_);
    return recoverFinished_;
  }
  int Connected() const {
    std::scoped_lock lock(mutex_);
    return connected_;
  }
  int Disconnected() const {
    std::scoped_lock lock(mutex_);
    return disconnected_;
  }
  // Logon replies and the two connection counters survive a Clear, so tests compare those with the
  // values they had before.
  void Clear() {
    std::scoped_lock lock(mutex_);
    reports_.clear();
    news_.clear();
    recoverFinished_.clear();
  }

  // Called inside OnExecutionReport, after the copy (nesting tests).
  std::function<void(TBaseMessage*)> onReport;

 private:
  template <class F>
  void Add(F&& f) {
    std::scoped_lock lock(mutex_);
    f();
  }

  mutable std::mutex mutex_;
  std::vector<Report> reports_;
  std::vector<Tags> news_;
  std::vector<Logon> logons_;
  std::vector<int> recoverFinished_;
  int connected_ = 0;
  int disconnected_ = 0;
};

// A record rendered with one of the built-in layouts: the way the gateway
// writes its confirms and fills.
class LayoutRecord {
 public:
  // A constructor cannot use the ASSERT macros, which return from the function, so a failed load
  // is reported and construction goes on.
  explicit LayoutRecord(int resourceID)
      : layout_(std::make_unique<UFC::TFixedFormat>()), render_(std::make_unique<UFC::TRenderData>()) {
    UFC::ResourceExtractor extractor(OrderconnResourceModule());
    EXPECT_TRUE(extractor.LoadLayout(resourceID, "INI", *layout_)) << resourceID;
    EXPECT_TRUE(render_->SetFormat(layout_.get())) << resourceID;
    render_->Clear();
  }
  LayoutRecord& Set(const char* name, const std::string& value) {
    render_->SetValue(name, value.c_str());
    return *this;
  }
  std::string Text() const {
    // An empty line may have a null c_str(), from which a std::string must not be built. Otherwise
    // the length is passed along, which keeps the full line.
    const UFC::AnsiString line = render_->Render();
    return line.c_str() != nullptr ? std::string(line.c_str(), line.Length()) : std::string();
  }
  const UFC::TFixedFormat& Layout() const { return *layout_; }

 private:
  // The layout is declared first so that it is destroyed last, after the renderer that refers to
  // it.
  std::unique_ptr<UFC::TFixedFormat> layout_;
  std::unique_ptr<UFC::TRenderData> render_;  // bound to *layout_
};

// A received message, node by node.
class Inbound {
 public:
  Inbound& Text(const char* name, const std::string& value) {
    // The size of a string node counts the closing NUL, so "ABC" is stored with size 4.
    tree_->Add(new UFC::MNode(name, UFC::MNode::kString, static_cast<int>(value.size()) + 1, value.c_str()));
    return *this;
  }
  Inbound& Int(const char* name, int32_t value) {
    tree_->AddInt(name, value);
    return *this;
  }
  Inbound& Double(const char* name, double value) {
    tree_->Add(new UFC::MNode(name, value));
    return *this;
  }
  // The tree still belongs to this object, so the pointer must not be used after the Inbound is
  // gone.
  UFC::MTree* Tree() { return tree_.get(); }

 private:
  std::unique_ptr<UFC::MTree> tree_ = std::make_unique<UFC::MTree>();
};

// A fixed local time.
inline UFC::PDateTime FixedTime(int year, int month, int day, int hour, int minute, int second, int ms) {
  // The tm structure counts years from 1900 and months from 0, so March 2024 is 124 and 2. With
  // tm_isdst at -1, mktime works out daylight saving itself. The milliseconds go in separately
  // because time_t holds whole seconds.
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  UFC::PDateTime t;
  t.SetLocal(std::mktime(&tm));
  t.SetMillisecond(ms);
  return t;
}

}  // namespace ordertest
