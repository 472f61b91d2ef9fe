#pragma once
// What the simulator received or published: one bus data message, its fields
// copied out of the tree in their order, stamped with the time it passed.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace UFC {
class MTree;
}

namespace gateway {

// One field of a value tree. Text and byte values are kept raw in `text` (a
// text without the NUL that ends it on the wire); 32-bit integers of any of
// the tree's integer codes in `number`; doubles in `real`.
struct Field {
  std::string name;
  int type = 0;  // the tree's node type code: 3 text, 5 int32, 16 double, 17 bytes, ...
  std::string text;
  int32_t number = 0;
  double real = 0;
};

struct BusMessage {
  std::chrono::steady_clock::time_point at;  // when it arrived or left
  std::string subject;
  std::string object;
  std::vector<Field> fields;  // in tree order; "_IP" (added by the bus client) left out
  uint32_t senderIp = 0;      // the broker's stamp of the publisher, 0 when absent

  const Field* Find(std::string_view name) const;
  bool Has(std::string_view name) const { return Find(name) != nullptr; }
  // The text of a text or byte field, else `otherwise`.
  std::string Text(std::string_view name, std::string_view otherwise = {}) const;
  // The value of an int32 field, else `otherwise`.
  int32_t Int(std::string_view name, int32_t otherwise = 0) const;
  // The field names in order.
  std::vector<std::string> Names() const;
  // "CMD" as int32, or -1 when absent.
  int32_t Command() const { return Int("CMD", -1); }

  // Copies every node of the tree (except "_IP") in order.
  static BusMessage FromTree(const std::string& subject, const std::string& object, UFC::MTree& tree);
};

// Builds a value tree from fields (texts as type 3, bytes as 17, ...).
void FillTree(const std::vector<Field>& fields, UFC::MTree& tree);

Field TextField(std::string name, std::string text);
Field BytesField(std::string name, std::string bytes);
Field IntField(std::string name, int32_t value);

}  // namespace gateway
