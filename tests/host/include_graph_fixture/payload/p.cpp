/*
 * Returns the common header's zero through a function of its own, so this file depends on that
 * header.
 */
#include "common/c.h"

int fixturePayload() { return fixtureCommon(); }
