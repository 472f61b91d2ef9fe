#pragma once
// The exchange record layouts the simulator reads orders with and writes
// confirms and fills with: the order connection's built-in INI resources,
// loaded once from memory and read-only afterwards (safe to share between
// threads).
#include "orderconn/records/TFixedFormat.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gateway {

using RecordFields = std::vector<std::pair<std::string, std::string>>;  // name, value in layout order

class GatewayLayouts {
 public:
  // Loads every layout resource (21001-24013).
  GatewayLayouts();

  // Null for an unknown or empty layout.
  const UFC::TFixedFormat* Find(int id) const;
  int LineLength(int id) const;
  // The record's fields by the layout (fields past its end keep their
  // defaults); false when the layout is unknown.
  bool Decode(int id, const std::string& record, RecordFields& out) const;
  // Renders the layout with the given values over its defaults; names the
  // layout lacks are ignored. Empty for an unknown layout.
  std::string Render(int id, const std::map<std::string, std::string>& values) const;
  // The default of a field, empty when absent.
  std::string DefaultOf(int id, const std::string& field) const;

  // The process-wide set (loaded on first use).
  static const GatewayLayouts& Shared();

 private:
  std::map<int, std::unique_ptr<UFC::TFixedFormat>> layouts_;
};

}  // namespace gateway
