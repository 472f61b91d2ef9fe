/*
 * Turns a pattern and an index into a tree key and reads it through TMdMessage's typed getters, so
 * a missing key or a node of another kind gives the default, or null for a text.
 */
#include "messages/TMDBaseMessage.h"

#include "foundation/text/AnsiString.h"

const char* TMDBaseMessage::GetIndexedString(const char* pattern, int32_t index) const {
  UFC::AnsiString key;
  key.Format(pattern, index);
  return GetString(UFC::SafeStr(key));  // the result points into the tree, not into the key
}

int32_t TMDBaseMessage::GetIndexedInt(const char* pattern, int32_t index, int32_t defaultValue) const {
  UFC::AnsiString key;
  // The pattern needs one integer placeholder: "BidSize%d" with index 2 reads "BidSize2".
  key.Format(pattern, index);
  return GetIntDefault(UFC::SafeStr(key), defaultValue);
}

double TMDBaseMessage::GetIndexedDouble(const char* pattern, int32_t index, double defaultValue) const {
  UFC::AnsiString key;
  key.Format(pattern, index);
  return GetDoubleDefault(UFC::SafeStr(key), defaultValue);
}
