// The packer's own verdict applied to the uninstaller's record, worded as
// setup.exe words it; no rule of its own.
#include "uninstall/record_check.h"

const char* uninstallRecordProblem(const ProductConfig& product, const ProductFileList& files) {
  ProductProblem problem;
  if (!productRecordProblem(product, &files, 0, &problem)) return nullptr;
  return productProblemReason(problem);
}
