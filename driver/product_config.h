#pragma once
#include "common/product_config.h"

// The record of the product this setup program installs, generated from its
// description file; only the driver reads it and passes it on.
extern const ProductConfig productConfig;
