/*
 * Turns the header's field lists into one schema lookup per member.
 */
#include "orderconn/LayoutFields.h"

namespace UFC {

#define UFC_FIELD_INDEX(member, name) member = schema->IndexOf(name);

TOrderFields::TOrderFields(const TFieldSchema* schema) {
  // Without a schema the indexes keep their initial -1.
  if (schema == nullptr) return;
  UFC_ORDER_FIELDS(UFC_FIELD_INDEX)
}

TConfirmFields::TConfirmFields(const TFieldSchema* schema) {
  if (schema == nullptr) return;
  UFC_CONFIRM_FIELDS(UFC_FIELD_INDEX)
}

#undef UFC_FIELD_INDEX

}  // namespace UFC
