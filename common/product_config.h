// Everything that names the product being installed: the record mksetup
// writes into the payload section from the product's description, which the
// engines read back (payloadRecord) and the driver hands to each subsystem;
// nothing else about the product is known. Its fields, what each is for and
// what it may hold are listed once, in common/product_fields.def.
#pragma once
#include <cstdint>

#define PRODUCT_FIELD_TYPE_Text const char*
#define PRODUCT_FIELD_TYPE_Flag int32_t

struct ProductConfig {
#define PRODUCT_FIELD(name, kind, slot, presence, rule, measure) PRODUCT_FIELD_TYPE_##kind name;
#include "common/product_fields.def"
#undef PRODUCT_FIELD
};

// The fields by number, in the list's order: product_field::groupName and so
// on, and kCount of them.
namespace product_field {
enum : int {
#define PRODUCT_FIELD(name, kind, slot, presence, rule, measure) name,
#include "common/product_fields.def"
#undef PRODUCT_FIELD
  kCount
};
}  // namespace product_field
