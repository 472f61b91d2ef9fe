// The texts of a logon: ID, password and account as sent, and the command's fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/tree/MNode.h"
#include "foundation/tree/MTree.h"
#include "messages/TMdMessage.h"
#include "orderconn/LogonThread.h"
#include "orderconn/TDunmarConnection.h"

using UFC::TDunmarConnection;

namespace {

// A null pointer and an empty text both come back as the four letters NULL; a filled one such as
// A1 passes unchanged.
TEST(LogonTexts, EmptyIdOrPasswordIsSentAsNULL) {
  EXPECT_STREQ(TDunmarConnection::TextOrNull("").c_str(), "NULL");
  EXPECT_STREQ(TDunmarConnection::TextOrNull(nullptr).c_str(), "NULL");
  EXPECT_STREQ(TDunmarConnection::TextOrNull("A1").c_str(), "A1");
}

// Zeros go on the right, not the left: 12345 becomes 1234500. A longer account keeps its first
// seven characters. Leading blanks count as characters, so two blanks and a 3 gain four zeros.
TEST(LogonTexts, AccountIsCutOrFilledToSevenCharacters) {
  struct Case {
    const char* account;
    const char* sent;
  };
  const std::vector<Case> cases = {
      {"", "0000000"},          {nullptr, "0000000"},     {"12345", "1234500"},  {"1234567", "1234567"},
      {"123456789", "1234567"}, {"12345678", "1234567"}, {"1", "1000000"},      {"  3", "  30000"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(TDunmarConnection::AccountText(c.account).c_str(), c.sent) << (c.account ? c.account : "null");
}

TEST(LogonTexts, TheLogonCommandCarriesItsFieldsInOrder) {
  TMdMessage command;
  UFC::LogonThread::BuildLogonCommand(command, 20005, "U1", "secret", "1234500", "10.0.0.7");
  struct Field {
    const char* name;
    int type;
  };
  // Type 5 goes with the integer fields and type 3 with the text ones, so a version stored as text
  // would fail here.
  const std::vector<Field> expected = {{"CMD", 5},     {"Ver", 5},     {"ID", 3},
                                       {"PASSWD", 3}, {"ACCOUNT", 3}, {"IP", 3}};
  UFC::MTreeEnumerator& fields = command.GetTree()->GetEnumerator();
  // A wrong count must end the test: the loop indexes expected by the tree's count, and an extra
  // field would read past the vector.
  ASSERT_EQ(fields.Count(), static_cast<int>(expected.size()));
  for (int i = 0; i < fields.Count(); ++i) {
    EXPECT_STREQ(fields.Item(i)->Name().c_str(), expected[i].name);
    EXPECT_EQ(fields.Item(i)->Type(), expected[i].type) << expected[i].name;
  }
  EXPECT_EQ(command.GetIntDefault("CMD", 0), 10001);
  EXPECT_EQ(command.GetIntDefault("Ver", 0), 20005);
  EXPECT_STREQ(command.GetString("PASSWD"), "secret");
}

}  // namespace
