#include "messages/TMdMessage.h"

#include <memory>

TMdMessage::TMdMessage() : tree_(&ownTree_) { SetTree(&ownTree_); }

TMdMessage::~TMdMessage() = default;  // the own tree dies with the message; a borrowed one is untouched

void TMdMessage::SetTree(UFC::MTree* tree) {
  tree_ = tree != nullptr ? tree : &ownTree_;
  ResetEnumerator();
}

void TMdMessage::ResetEnumerator() { enumerator_ = &tree_->GetEnumerator(); }

UFC::MNode* TMdMessage::Find(const char* tag) const { return tree_->Find(tag); }

void TMdMessage::PutNode(UFC::MNode* found, UFC::MNode* newNode) {
  std::unique_ptr<UFC::MNode> owned(newNode);
  if (found != nullptr) {
    *found = *owned;  // takes the new name, type and value; frees the old buffer
    return;
  }
  tree_->Add(owned.release());
}

// The tree sets the node in its place or appends it, as PutNode would, with
// no node made in between.
void TMdMessage::SetString(const char* tag, const char* value) {
  if (value == nullptr) return;
  tree_->PutString(tag, value);
}

void TMdMessage::SetInt(const char* tag, int32_t value) { tree_->PutInt(tag, static_cast<int>(value)); }

void TMdMessage::SetDouble(const char* tag, double value) { tree_->PutDouble(tag, value); }

const char* TMdMessage::GetString(const char* tag) const { return GetStringDefault(tag, nullptr); }

const char* TMdMessage::GetStringDefault(const char* tag, const char* defaultValue) const {
  const UFC::MNode* node = Find(tag);
  if (node == nullptr || node->Type() != UFC::MNode::kString) return defaultValue;
  const auto* text = static_cast<const char*>(node->Value());
  return text != nullptr ? text : "";
}

int32_t TMdMessage::GetIntDefault(const char* tag, int32_t defaultValue) const {
  const UFC::MNode* node = Find(tag);
  if (node == nullptr || node->Type() != UFC::MNode::kInt32) return defaultValue;
  return *static_cast<const int32_t*>(node->Value());
}

double TMdMessage::GetDoubleDefault(const char* tag, double defaultValue) const {
  const UFC::MNode* node = Find(tag);
  if (node == nullptr || node->Type() != UFC::MNode::kDouble) return defaultValue;
  return *static_cast<const double*>(node->Value());
}
