#pragma once

// Both "\" and "/" separate path components on the target system, in
// payload paths as well as in folders the user types.
inline bool isPathSeparator(char c) { return c == '\\' || c == '/'; }
