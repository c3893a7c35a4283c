#pragma once

// Whether a window title belongs to a running copy: its first
// strlen(displayName) bytes equal displayName, case-sensitively.
bool titleMatchesProduct(const char* title, const char* displayName);
