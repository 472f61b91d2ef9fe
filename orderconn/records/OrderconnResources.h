#pragma once
#include "platform/core/Resources.h"

// The module that carries the order connection's INI resources (layouts,
// error-text tables, price-decimal tables). Defined by the source generated
// from orderconn/records/resources; referring to it keeps those resources linked.
platform::ModuleHandle OrderconnResourceModule();
