/*
 * A header with one inline function that returns zero, for files that include it.
 */
#pragma once
inline int fixtureCommon() { return 0; }
