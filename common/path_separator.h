// The separator test that every reader of paths shares, so that no part of
// the program takes "/" for a plain character where Windows takes it for "\".
#pragma once

// Both "\" and "/" separate path components on the target system, in
// payload paths as well as in folders the user types.
inline bool isPathSeparator(char c) { return c == '\\' || c == '/'; }
