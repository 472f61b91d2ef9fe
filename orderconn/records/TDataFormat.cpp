/*
 * Makes the base layout's offset list own the entries put into it.
 */
#include "orderconn/records/TDataFormat.h"

namespace UFC {

TDataFormat::TDataFormat() { offsets_.SetOwns(1); }

TDataFormat::~TDataFormat() = default;

}  // namespace UFC
