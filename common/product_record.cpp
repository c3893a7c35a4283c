// The product check: one verdict on a product record for every program that
// reads one (common/product_record.h).
#include "common/product_record.h"

#include <cstring>

namespace {

// The rule of each field; the engines need no more of kProductFields.
#define PRODUCT_FIELD(name, kind, slot, presence, rule, measure) kRule##rule,
constexpr ProductFieldRule kRules[] = {
#include "common/product_fields.def"
};
#undef PRODUCT_FIELD

// " [ ] and control characters end a Program Manager command even in
// quotes.
bool endsCommand(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return c == '"' || c == '[' || c == ']' || u < 32 || u == 127;
}

// A field that holds one of these is sent in double quotes.
bool splitsField(char c) { return c == '(' || c == ')' || c == ','; }

// The first character of text that would end a Program Manager command
// (" [ ] or a control character), then, with bare, the first of ( ) , as
// well; the length of text when there is none.
uint32_t commandBreakAt(const char* text, bool bare) {
  uint32_t i = 0;
  for (; text[i] != '\0'; ++i) {
    const char c = text[i];
    if (endsCommand(c)) break;
    if (bare && splitsField(c)) break;
  }
  return i;
}

bool isPayloadFile(const char* path, const ProductFileList& files) {
  for (uint32_t i = 0; i < files.count; ++i) {
    if (std::strcmp(files.pathAt(files.context, i), path) == 0) return true;
  }
  return false;
}

// The field's first fault against its rule, or 0.
int fieldProblem(const ProductConfig& product, int field, const ProductFileList* files,
                 ProductProblem* out) {
  const ProductFieldRule rule = kRules[field];
  if (rule == kRuleFlag) return 0;
  const char* text = product.*kProductTexts[field];
  *out = ProductProblem{field, kProductEmpty, 0, nullptr};
  switch (rule) {
    case kRuleGroupName:
    case kRuleName:
    case kRuleArguments: {
      // The arguments may be empty; a name names nothing then.
      if (text[0] == '\0') return rule != kRuleArguments;
      const bool bare = rule == kRuleArguments;
      out->at = commandBreakAt(text, bare);
      if (text[out->at] != '\0') {
        out->kind = bare && splitsField(text[out->at]) ? kProductUnquotable : kProductCommandBreak;
        return 1;
      }
      if (rule != kRuleGroupName) return 0;
      out->kind = kProductNoFileName;
      // The group is also the default folder's name.
      if ((out->why = windowsNameProblem(text)) != nullptr) return 1;
      out->kind = kProductGroupTaken;
      return (out->why = groupNameProblem(text)) != nullptr;
    }
    case kRuleFileName:
      out->kind = kProductNoFileName;
      return (out->why = windowsNameProblem(text)) != nullptr;
    case kRuleQuestion:
      out->kind = kProductQuestionEmpty;
      return product.offerStartup != 0 && text[0] == '\0';
    case kRulePayloadFile:
      // Each reader holds the files to the payload path rule; the main
      // program is one of them, byte for byte.
      out->kind = kProductNotAPayloadFile;
      return files != nullptr && !isPayloadFile(text, *files);
    case kRuleListedText:
      out->kind = kProductNotListable;
      return text[0] != '\0' && (out->why = listedTextProblem(text)) != nullptr;
    default: return 0;
  }
}

}  // namespace

uint32_t productProblemFields(const ProductProblem& problem) {
  if (problem.kind != kProductTooLong) return 1u << problem.field;
  uint32_t fields = 0;
  for (int f = 0; f < product_field::kCount; ++f) {
    if (kProductTextCounts[f] != nullptr &&
        kProductTextUses[problem.at].*kProductTextCounts[f] != 0)
      fields |= 1u << f;
  }
  return fields;
}

int productRecordProblem(const ProductConfig& product, const ProductFileList* files,
                         uint32_t passOver, ProductProblem* out) {
  for (int f = 0; f < product_field::kCount; ++f) {
    if ((passOver >> f & 1) == 0 && fieldProblem(product, f, files, out)) return 1;
  }
  // Lengths: each place the texts go, with the longest installation folder.
  for (uint32_t u = 0; u < sizeof kProductTextUses / sizeof kProductTextUses[0]; ++u) {
    const ProductTextUse& use = kProductTextUses[u];
    *out = ProductProblem{-1, kProductTooLong, u, nullptr};
    if ((productProblemFields(*out) & passOver) != 0) continue;
    uint64_t need = use.fixed;
    for (int f = 0; f < product_field::kCount; ++f) {
      if (kProductTextCounts[f] == nullptr || use.*kProductTextCounts[f] == 0) continue;
      if (out->field < 0) out->field = f;
      const char* text = product.*kProductTexts[f];
      const ProductFieldRule rule = kRules[f];
      // A command sends a name that holds ( ) , in double quotes.
      const bool quoted = use.quotesNames && (rule == kRuleGroupName || rule == kRuleName) &&
                          commandFieldNeedsQuotes(text);
      need += use.*kProductTextCounts[f] * (uint64_t{std::strlen(text)} + (quoted ? 2 : 0));
    }
    if (need >= use.buffer) return 1;
  }
  return 0;
}

const char* productProblemReason(const ProductProblem& problem) {
  static const char* const kReasons[] = {
      "a product name is empty",
      "a product text would break a Program Manager command",
      "the startup arguments hold ( ) or ,",
      "the group or settings file name is no usable file name",
      "the group name is one the shell keeps or trims",
      "the main program is none of the payload's files",
      "a text of the installed-programs entry is refused",
      "the Startup question is empty",
      "a product text is too long",
  };
  static_assert(sizeof kReasons / sizeof kReasons[0] == kProductTooLong + 1, "a reason a kind");
  return kReasons[problem.kind];
}
