#include "driver/product_config.h"

// The sample product's record, as setup.exe carries it; the engine's pieces
// under test read their names from here.
const ProductConfig productConfig = {
    "Zelvan7",
    "Zelvan 7.0",
    "zelvan7.ini",
    1,
    "This application is much more useful if it can update your statistics at scheduled times. "
    "In order to do this, it must be  installed in your startup folder. Do you want Zelvan 7.0 "
    "to be installed in your startup folder?",
    "zelvang.exe",
    "-icon",
    1,
    1,
};
