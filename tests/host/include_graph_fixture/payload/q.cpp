/*
 * Returns the resources header's constant, one, through a function, so this file depends on that
 * header.
 */
#include "resources/r.h"

int fixtureShell() { return kFixtureResource; }
