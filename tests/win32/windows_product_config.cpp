#include "driver/product_config.h"
#include "tests/sample_product.h"

// The sample product's record, as setup.exe carries it; the engine's pieces
// under test read their names from here.
const ProductConfig productConfig = kSampleProduct;
