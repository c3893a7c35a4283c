#include "uninstall/record_check.h"

const char* uninstallRecordProblem(const ProductConfig& product, const ProductFileList& files) {
  static char reason[128];
  ProductProblem problem;
  if (!productRecordProblem(product, &files, 0, &problem)) return nullptr;
  formatProductProblem(reason, sizeof reason, problem);
  return reason;
}
