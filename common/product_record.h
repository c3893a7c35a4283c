// Whether a product record may be used: the one verdict for mksetup (which
// refuses a description, naming its file and line), the setup engine (which
// refuses to install from its own section) and the uninstaller (which
// refuses to remove by its own copy). A record that mksetup writes passes;
// anything else that passes is one mksetup could have written. Each caller
// words the verdict its own way; none decides it on its own.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/product_config.h"
#include "common/product_text.h"

// What a field of the record must be (the rule column of
// common/product_fields.def).
enum ProductFieldRule : unsigned char {
  kRuleGroupName,    // a Name that is also a folder name and a group of its own
  kRuleName,         // sent in Program Manager commands: not empty, none of " [ ] or control
  kRuleFileName,     // a bare file name Windows creates as written
  kRuleQuestion,     // not empty when offerStartup asks it
  kRulePayloadFile,  // one of the payload's files (which pass the payload path rule)
  kRuleArguments,    // may be empty; else none of " [ ] ( ) , or control characters
  kRuleListedText,   // "" (left out) or what listedTextProblem accepts
  kRuleFlag,         // 0 or 1, as the description parser and the section parser take it
};

enum ProductFieldKind : unsigned char { kFieldText, kFieldFlag };
enum ProductFieldPresence : unsigned char { kFieldRequired, kFieldOptional, kFieldPacker };

struct ProductFieldInfo {
  const char* key;  // the member's name, as the description file spells it
  ProductFieldKind kind;
  unsigned char slot;  // u32 index in the section's record
  ProductFieldPresence presence;
  ProductFieldRule rule;
  bool measured;  // kProductTextUses counts it
};

#define PRODUCT_MEASURE_Measured true
#define PRODUCT_MEASURE_Unmeasured false
#define PRODUCT_FIELD(name, kind, slot, presence, rule, measure) \
  {#name, kField##kind, slot, kField##presence, kRule##rule, PRODUCT_MEASURE_##measure},
inline constexpr ProductFieldInfo kProductFields[] = {
#include "common/product_fields.def"
};
#undef PRODUCT_FIELD
#undef PRODUCT_MEASURE_Measured
#undef PRODUCT_MEASURE_Unmeasured
static_assert(sizeof kProductFields / sizeof kProductFields[0] == product_field::kCount,
              "one entry a field");

// The record's texts by field number (null for a flag), and how many times
// each kProductTextUses entry counts a field (null for a field it never
// counts).
#define PRODUCT_TEXT_Text(name) &ProductConfig::name
#define PRODUCT_TEXT_Flag(name) nullptr
#define PRODUCT_FIELD(name, kind, slot, presence, rule, measure) PRODUCT_TEXT_##kind(name),
inline constexpr const char* ProductConfig::*kProductTexts[] = {
#include "common/product_fields.def"
};
#undef PRODUCT_FIELD
#undef PRODUCT_TEXT_Text
#undef PRODUCT_TEXT_Flag
#define PRODUCT_USE_Measured(name) &ProductTextUse::name
#define PRODUCT_USE_Unmeasured(name) nullptr
#define PRODUCT_FIELD(name, kind, slot, presence, rule, measure) PRODUCT_USE_##measure(name),
inline constexpr unsigned char ProductTextUse::*kProductTextCounts[] = {
#include "common/product_fields.def"
};
#undef PRODUCT_FIELD
#undef PRODUCT_USE_Measured
#undef PRODUCT_USE_Unmeasured

// How a record is refused.
enum ProductProblemKind : unsigned char {
  kProductEmpty,            // a name is empty
  kProductCommandBreak,     // " [ ] or a control character at `at`
  kProductUnquotable,       // ( ) or , at `at`, in the startup arguments
  kProductNoFileName,       // windowsNameProblem: why
  kProductGroupTaken,       // groupNameProblem: why
  kProductNotAPayloadFile,  // no payload file has exactly this path
  kProductNotListable,      // listedTextProblem: why
  kProductQuestionEmpty,    // offerStartup asks an empty question
  kProductTooLong,          // kProductTextUses[at] does not hold it
};

struct ProductProblem {
  int field;  // product_field::...; for kProductTooLong the use's first field
  ProductProblemKind kind;
  uint32_t at;      // the refused character's index, or the use's index
  const char* why;  // the rule's own words, for the kinds that say "why"
};

// The payload's file paths, as each reader holds them.
struct ProductFileList {
  const void* context;
  uint32_t count;
  const char* (*pathAt)(const void* context, uint32_t index);
};

// Checks product field by field, in the list's order, each against its rule
// (a field's first fault only), then the lengths of kProductTextUses (names
// counted with the quotes a Program Manager command gives them). Fields
// whose bit (1u << field) is set in passOver are not checked, and neither is
// a length that counts one of them. mainProgram must be one of files,
// spelled exactly so; without files (a description read before its list)
// that is left to the caller. Returns 0, or 1 with the first problem in *out.
int productRecordProblem(const ProductConfig& product, const ProductFileList* files,
                         uint32_t passOver, ProductProblem* out);

// The fields a problem concerns: its field, or every field of a length.
uint32_t productProblemFields(const ProductProblem& problem);

// The engines' words for a problem, one for each kind ("the product's group
// or settings file name is no usable file name"): short, with no field
// named, so that each engine carries a few sentences rather than the list.
const char* productProblemReason(const ProductProblem& problem);
