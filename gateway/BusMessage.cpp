/*
 * Converts between the bus's value tree and a flat message of named, typed fields. FromTree copies
 * each node's value out by its kind, so the message no longer depends on the tree, and Text and
 * Int then look fields up by name with a fallback. FillTree goes the other way, from fields to
 * nodes, and the small builders make fields whose type matches the member they fill.
 */
#include "gateway/BusMessage.h"

#include "foundation/tree/MNode.h"
#include "foundation/tree/MTree.h"

#include <cstring>

namespace gateway {

// Linear search, so the first of several fields with one name wins. The pointer goes into the
// fields vector and is invalid once that changes.
const Field* BusMessage::Find(std::string_view name) const {
  for (const auto& f : fields)
    if (f.name == name) return &f;
  return nullptr;
}

std::string BusMessage::Text(std::string_view name, std::string_view otherwise) const {
  const Field* f = Find(name);
  if (f == nullptr || !UFC::MNode::HasBuffer(f->type)) return std::string(otherwise);
  return f->text;
}

// Takes kInt32 alone: the other integer kinds also fill the number in FromTree, yet give the
// fallback here.
int32_t BusMessage::Int(std::string_view name, int32_t otherwise) const {
  const Field* f = Find(name);
  return f != nullptr && f->type == UFC::MNode::kInt32 ? f->number : otherwise;
}

std::vector<std::string> BusMessage::Names() const {
  std::vector<std::string> names;
  names.reserve(fields.size());
  for (const auto& f : fields) names.push_back(f.name);
  return names;
}

BusMessage BusMessage::FromTree(const std::string& subject, const std::string& object, UFC::MTree& tree) {
  BusMessage m;
  m.at = std::chrono::steady_clock::now();
  m.subject = subject;
  m.object = object;
  auto& nodes = tree.GetEnumerator();
  for (int i = 0; i < nodes.Count(); ++i) {
    const UFC::MNode* node = nodes.Item(i);
    if (node == nullptr) continue;
    Field f;
    f.name = UFC::SafeStr(node->Name());
    f.type = node->Type();
    const auto* value = static_cast<const char*>(node->Value());
    switch (f.type) {
      case UFC::MNode::kString:
        // A peer may send a text without its NUL, or with bytes after one.
        f.text.assign(value, strnlen(value, static_cast<size_t>(node->Size())));
        break;
      case UFC::MNode::kBytes:
      case UFC::MNode::kCompressed:
        // Bytes keep their full size, embedded NULs included, unlike the text above.
        f.text.assign(value, static_cast<size_t>(node->Size()));
        break;
      case UFC::MNode::kDouble:
        std::memcpy(&f.real, value, sizeof f.real);
        break;
      case UFC::MNode::kInt32:
      case UFC::MNode::kInt32b:
      case UFC::MNode::kInt32c:
      case UFC::MNode::kInt32d:
      case UFC::MNode::kInt32e:
      case UFC::MNode::kInt16a:
      case UFC::MNode::kInt16b:
        std::memcpy(&f.number, value, sizeof f.number);
        break;
      default:
        break;
    }
    // The sender's address is lifted out of the fields, so Find does not see it and FillTree does
    // not send it on.
    if (f.name == "_IP") {
      m.senderIp = static_cast<uint32_t>(f.number);
      continue;
    }
    m.fields.push_back(std::move(f));
  }
  return m;
}

void FillTree(const std::vector<Field>& fields, UFC::MTree& tree) {
  for (const auto& f : fields) {
    const UFC::AnsiString name(f.name.c_str());
    switch (f.type) {
      case UFC::MNode::kString:
        // Passed as a C string, so text after an embedded NUL is not written; the byte kinds below
        // pass their size instead.
        tree.Add(new UFC::MNode(name, f.text.c_str()));
        break;
      case UFC::MNode::kDouble:
        tree.Add(new UFC::MNode(name, f.real));
        break;
      case UFC::MNode::kBytes:
      case UFC::MNode::kCompressed:
        tree.Add(new UFC::MNode(name, f.type, static_cast<int>(f.text.size()), f.text.data()));
        break;
      default:
        tree.Add(new UFC::MNode(name, f.type, 4, &f.number));
        break;
    }
  }
}

Field TextField(std::string name, std::string text) {
  Field f;
  f.name = std::move(name);
  f.type = UFC::MNode::kString;
  f.text = std::move(text);
  return f;
}

Field BytesField(std::string name, std::string bytes) {
  Field f = TextField(std::move(name), std::move(bytes));
  f.type = UFC::MNode::kBytes;
  return f;
}

Field IntField(std::string name, int32_t value) {
  Field f;
  f.name = std::move(name);
  f.type = UFC::MNode::kInt32;
  f.number = value;
  return f;
}

}  // namespace gateway
