/*
 * Declares one compile-time integer constant, one, for the files that include it.
 */
#pragma once
constexpr int kFixtureResource = 1;
