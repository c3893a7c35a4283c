#include "uninstall/record_check.h"

#include <cstring>

#include "common/product_text.h"
#include "common/text_sizes.h"

const char* uninstallRecordProblem(const ProductConfig& product) {
  if (commandTextProblem(product.displayName) != nullptr ||
      std::strlen(product.displayName) >= kWindowTitleBufferSize ||
      commandTextProblem(product.groupName) != nullptr ||
      windowsNameProblem(product.groupName) != nullptr ||
      groupNameProblem(product.groupName) != nullptr ||
      windowsNameProblem(product.settingsFileName) != nullptr) {
    return "its product record holds a name that no packaged product can have";
  }
  return nullptr;
}
