// Several connections extracting the same layouts into one folder at once
// must each read a whole layout: files are written under names of their own
// and renamed into place, and a file that vanished is read from the built-in
// bytes instead.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "orderconn/records/OrderconnResources.h"
#include "orderconn/records/ResourceExtractor.h"
#include "orderconn/records/tests/TempFolder.h"

namespace {

TEST(ThreadedExtraction, EveryLoadSeesTheWholeLayout) {
  TempFolder folder;
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      const UFC::ResourceExtractor extractor(OrderconnResourceModule(), folder.Path().c_str());
      for (int i = 0; i < 100; ++i) {
        UFC::TFixedFormat layout;
        if (!extractor.LoadLayout(21001, "INI", layout) || layout.FieldCount() != 18 || layout.LineLength() != 74) {
          ++bad;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
