/*
 * Pins down the observable behaviour of the foundation containers: how capacity grows and falls
 * back, who deletes the stored pointers, what a repeated key does, and how text is split into
 * tokens. Each test builds its own container, so no state passes between them. Indexes out of
 * range and missing keys are expected to give null, an empty string or -1 rather than to fail.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/containers/PHashedList.h"
#include "foundation/containers/PHashedSet.h"
#include "foundation/containers/PList.h"
#include "foundation/text/PStringList.h"
#include "foundation/containers/PtrList.h"

using namespace UFC;

TEST(PList, GrowthSequence) {
  PList list(0);
  EXPECT_EQ(list.Capacity(), 4);
  std::vector<int> capacities;
  int items[200];
  for (int i = 0; i < 96; ++i) {
    EXPECT_EQ(list.Append(&items[i]), i);
    // Records a capacity only when it changes, so the vector holds the growth steps and not one
    // entry per item.
    if (capacities.empty() || capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
  }
  // The steps are +4 up to 12, then +16 up to 76, then a quarter of the capacity rounded down: 76
  // + 19 = 95 and 95 + 23 = 118. The 96th item forces the last step.
  EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 4);
}

TEST(PList, ClearFromCapacity95) {
  PList list(95);
  int x = 0;
  list.Add(&x);
  list.Clear();
  EXPECT_EQ(list.Capacity(), 4);
  EXPECT_EQ(list.Count(), 0);
}

TEST(PList, DeleteAndIndexes) {
  int a = 1, b = 2, c = 3;
  PList list;
  list.Add(&a);
  list.Add(&b);
  list.Add(&c);
  EXPECT_EQ(list.Delete(2), &c);  // the last: nothing moves
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Delete(0), &a);
  // Deleting index 0 moved the later item down, so b is now at 0 and index 1 is past the end.
  EXPECT_EQ(list[0], &b);
  EXPECT_EQ(list.Delete(5), nullptr);
  EXPECT_EQ(list.Delete(-1), nullptr);
  EXPECT_EQ(list.Get(1), nullptr);
  EXPECT_EQ(list.Count(), 1);
}

TEST(PList, SetCapacityBelowCountDropsItems) {
  int items[10];
  PList list;
  for (int& i : items) list.Add(&i);
  list.SetCapacity(6);
  EXPECT_EQ(list.Count(), 6);
  EXPECT_EQ(list.Get(5), &items[5]);
  EXPECT_EQ(list.Get(6), nullptr);
}

namespace {
// Writes its id to a log on destruction, which shows both whether and in which order a list
// deletes its items.
struct Counted {
  explicit Counted(std::vector<int>* log, int id) : log(log), id(id) {}
  ~Counted() { log->push_back(id); }
  std::vector<int>* log;
  int id;
};
}  // namespace

TEST(PtrList, OwnedItemsDeletedLastFirst) {
  std::vector<int> deleted;
  {
    PtrList<Counted> list;
    list.SetOwns(1);
    list.Add(new Counted(&deleted, 1));
    // A null entry takes up an index like any other but leaves nothing in the log, hence {3, 1}
    // below.
    list.Add(nullptr);
    list.Add(new Counted(&deleted, 3));
    EXPECT_EQ(list.Items(1), nullptr);
    EXPECT_EQ(list.Items(7), nullptr);
  }
  EXPECT_EQ(deleted, (std::vector<int>{3, 1}));

  std::vector<int> none;
  // Lives on the stack, so a list that deleted it would free memory that never came from new.
  Counted kept(&none, 9);
  {
    PtrList<Counted> list;  // owns nothing by default
    list.Add(&kept);
    list.DeleteAll();
    EXPECT_EQ(list.Count(), 0);
  }
  EXPECT_TRUE(none.empty());
}

TEST(PHashedList, PutInsertGet) {
  PHashedList<AnsiString, AnsiString*> map;
  AnsiString v1("one"), v2("two");
  EXPECT_EQ(map.Put("k", &v1), nullptr);
  // Put replaces the value of an existing key and hands back the old one; Insert below leaves it
  // alone and returns 0.
  EXPECT_EQ(map.Put("k", &v2), &v1);
  EXPECT_EQ(map.Count(), 1);
  EXPECT_EQ(map.Insert("k", &v1), 0);
  EXPECT_EQ(map.Get("k"), &v2);
  EXPECT_EQ(map.Insert("j", &v1), 1);
  EXPECT_EQ(map.Get("missing"), nullptr);
  EXPECT_EQ(map.Get(AnsiString()), nullptr);
  // Only non-null is checked, so the test does not depend on the order in which the entries are
  // stored.
  EXPECT_NE(map.ValueAt(0), nullptr);
  EXPECT_NE(map.ValueAt(1), nullptr);
  EXPECT_EQ(map.ValueAt(2), nullptr);
  EXPECT_EQ(map.ValueAt(-1), nullptr);
  map.Clear();
  EXPECT_EQ(map.Count(), 0);
}

TEST(PHashedList, KeysWithHighBytesAndEmptyKey) {
  PHashedList<AnsiString, int*> map;
  int a = 0, b = 0, c = 0;
  // The first two keys share their first byte, so only the second one tells them apart.
  map.Put("\xa4\xa4", &a);
  map.Put("\xa4\xe5", &b);
  map.Put(AnsiString(), &c);
  EXPECT_EQ(map.Get("\xa4\xa4"), &a);
  EXPECT_EQ(map.Get("\xa4\xe5"), &b);
  EXPECT_EQ(map.Get(AnsiString()), &c);
  EXPECT_EQ(map.Get(""), &c);  // "" converts to the empty string
}

TEST(PHashedSet, AddContains) {
  PHashedSet<AnsiString> set;
  set.Add("a");
  set.Add("a");
  EXPECT_EQ(set.Count(), 1);
  EXPECT_TRUE(set.Contains("a"));
  EXPECT_FALSE(set.Contains("b"));
}

TEST(PStringList, SplitTable) {
  struct Case {
    const char* text;
    const char* delims;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"|a||b|", "|", {"a", "b"}},
      {"a,b;c", ",;", {"a", "b", "c"}},
      {"", "|", {}},
      {nullptr, "|", {}},
      {"|||", "|", {}},
      {"abc", "", {"abc"}},
      {"abc", nullptr, {"abc"}},
      {" x  y ", " ", {"x", "y"}},
  };
  for (const Case& c : cases) {
    PStringList list;
    // Split must drop what the list held before, even when the text yields no tokens.
    list.Add("stale");
    list.Split(c.text, c.delims);
    std::vector<std::string> got;
    for (int i = 0; i < list.Count(); ++i) got.emplace_back(SafeStr(list.Item(i)));
    // The text is added to the failure message to show which case broke; SafeStr is needed because
    // one case has a null text.
    EXPECT_EQ(got, c.tokens) << SafeStr(c.text);
  }
}

TEST(PStringList, ItemAndIndexOf) {
  PStringList list;
  list.Add("a");
  list.Add("b");
  list.Add("b");
  EXPECT_EQ(list.IndexOf("b"), 1);
  EXPECT_EQ(list.IndexOf("z"), -1);
  EXPECT_EQ(list.Item(5).c_str(), nullptr);
  EXPECT_EQ(list.Item(-1).c_str(), nullptr);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}
