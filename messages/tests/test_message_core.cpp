/*
 * Pins down the tag store under the messages: SetInt, SetDouble and SetString write typed nodes
 * into the attached tree, and the getters search that same tree. Storing a tag again replaces its
 * value and kind in place. A message starts on a tree of its own and can be switched to a borrowed
 * one and back, which changes what later gets and sets see.
 */
#include "messages/TMdMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using UFC::MNode;
using UFC::MTree;

namespace {

// Walks the enumerator by index, so the result shows the tree's own order.
std::vector<std::string> TagOrder(MTree* tree) {
  std::vector<std::string> names;
  auto& e = tree->GetEnumerator();
  for (int i = 0; i < e.Count(); ++i) names.emplace_back(UFC::SafeStr(e.Item(i)->Name()));
  return names;
}

}  // namespace

TEST(TMdMessage, GettersAnswerOnlyFromTheirOwnKind) {
  TMdMessage m;
  m.SetInt("38", 5);
  m.SetDouble("44", 101.5);
  m.SetString("55", "TXF");
  // The node is four bytes wide like an int32 but of kind kInt32b, so X6 shows that kind, not
  // size, decides.
  m.GetTree()->Add(new MNode(UFC::AnsiString("X6"), MNode::kInt32b, 4, "\1\0\0\0"));

  EXPECT_EQ(m.GetIntDefault("38", -1), 5);
  EXPECT_EQ(m.GetDoubleDefault("38", 0.0), 0.0);  // an integer is no double
  EXPECT_EQ(m.GetString("38"), nullptr);
  EXPECT_EQ(m.GetIntDefault("44", 7), 7);  // a double is no integer
  EXPECT_EQ(m.GetDoubleDefault("44", 0.0), 101.5);
  EXPECT_EQ(m.GetIntDefault("55", 9), 9);  // text is not parsed
  EXPECT_STREQ(m.GetString("55"), "TXF");
  EXPECT_EQ(m.GetIntDefault("X6", -1), -1);  // another 32-bit type
  EXPECT_EQ(m.GetString("missing"), nullptr);
  const char* def = "dflt";
  EXPECT_EQ(m.GetStringDefault("missing", def), def);  // the very pointer passed in
}

TEST(TMdMessage, StoringATagAgainKeepsItsPlaceAndTakesTheNewKind) {
  TMdMessage m;
  m.SetInt("55", 5);
  m.SetInt("38", 1);
  m.SetString("55", "5");
  EXPECT_EQ(TagOrder(m.GetTree()), (std::vector<std::string>{"55", "38"}));
  EXPECT_EQ(m.GetTree()->Count(), 2);
  EXPECT_EQ(m.GetIntDefault("55", -3), -3);
  EXPECT_STREQ(m.GetString("55"), "5");
}

TEST(TMdMessage, NullTextIsIgnoredEmptyTextIsStored) {
  TMdMessage m;
  m.SetString("1", "ACC");
  m.SetString("1", nullptr);
  EXPECT_STREQ(m.GetString("1"), "ACC");
  m.SetString("1", "");
  EXPECT_STREQ(m.GetStringDefault("1", "       "), "");
}

TEST(TMdMessage, BorrowedTreeAndOwnTree) {
  auto* borrowed = new MTree();
  {
    TMdMessage m;
    m.SetString("OWN", "own");
    m.SetTree(borrowed);
    EXPECT_FALSE(m.IsOwnTreeAttached());
    EXPECT_EQ(m.GetTree(), borrowed);
    m.SetString("55", "TXF");  // lands in the borrowed tree
    EXPECT_EQ(m.GetString("OWN"), nullptr);
    EXPECT_STREQ(borrowed->Find(UFC::AnsiString("55")) ? "found" : "absent", "found");
    m.RestoreOwnTree();
    EXPECT_STREQ(m.GetString("OWN"), "own");
    EXPECT_EQ(m.GetString("55"), nullptr);
    m.SetTree(borrowed);
    m.SetTree(nullptr);  // never leaves the message without a tree
    EXPECT_TRUE(m.IsOwnTreeAttached());
    m.SetTree(borrowed);
  }  // destroying the message leaves the borrowed tree intact
  // Only 55 was written while this tree was attached; OWN went to the message's own tree. The test
  // still owns the borrowed tree and deletes it itself.
  EXPECT_EQ(borrowed->Count(), 1);
  delete borrowed;
}

TEST(TMdMessage, AStringResultChangesWhenTheTagIsStoredAgain) {
  TMdMessage m;
  m.SetString("58", "first");
  // The first pointer is compared ahead of the second store and not used after it; the new text is
  // fetched again.
  const char* before = m.GetString("58");
  EXPECT_STREQ(before, "first");
  m.SetString("58", "second");
  EXPECT_STREQ(m.GetString("58"), "second");
}
