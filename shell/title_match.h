#pragma once

// Whether a window title belongs to a running copy: its first
// strlen(displayName) bytes equal displayName, case-sensitively (strncmp).
// A null title or a null or empty displayName never matches.
bool titleMatchesProduct(const char* title, const char* displayName);
