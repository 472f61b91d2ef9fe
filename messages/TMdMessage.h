#pragma once
// The base of every message object: typed accessors keyed by tag over one
// value tree, the message's own or one attached from outside (borrowed).
#include "foundation/tree/MTree.h"

#include <cstdint>

class TMdMessage {
 public:
  TMdMessage();
  ~TMdMessage();
  TMdMessage(const TMdMessage&) = delete;
  TMdMessage& operator=(const TMdMessage&) = delete;

  // Makes tree the current tree without copying or freeing anything. A null
  // tree attaches the message's own tree again, so a message never lacks one.
  void SetTree(UFC::MTree* tree);
  // Returns to the own tree after a borrowed one; what the own tree held is kept.
  void RestoreOwnTree() { SetTree(&ownTree_); }
  UFC::MTree* GetTree() const { return tree_; }
  bool IsOwnTreeAttached() const { return tree_ == &ownTree_; }
  void ResetEnumerator();

  // A null value is ignored; the empty text is a value.
  void SetString(const char* tag, const char* value);
  void SetInt(const char* tag, int32_t value);
  void SetDouble(const char* tag, double value);

  // Getters answer only from a node of exactly their kind. A text points into
  // the tree and lives until the tag is stored again or the tree goes.
  const char* GetString(const char* tag) const;
  const char* GetStringDefault(const char* tag, const char* defaultValue) const;
  int32_t GetIntDefault(const char* tag, int32_t defaultValue) const;
  double GetDoubleDefault(const char* tag, double defaultValue) const;

 protected:
  // Stores newNode in place of found (keeping found's place in the order), or
  // appends it when found is null. Takes ownership of newNode.
  void PutNode(UFC::MNode* found, UFC::MNode* newNode);

 private:
  UFC::MNode* Find(const char* tag) const;

  UFC::MTree ownTree_;
  UFC::MTree* tree_;
  UFC::MTreeEnumerator* enumerator_ = nullptr;
};
