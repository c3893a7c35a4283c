#pragma once
#include <windows.h>
#include <ddeml.h>

// Client of the "PROGMAN" DDE service, one conversation per command.
void initDdeClient();
// Sends command (NUL included) as one execute transaction; returns the
// transaction's result, 0 when no conversation opened, the server refused or
// 2000 ms passed.
HDDEDATA sendProgmanCommand(const char* command);
void closeDdeClient();

HDDEDATA CALLBACK ddeClientCallback(UINT type, UINT format, HCONV conversation, HSZ hsz1,
                                    HSZ hsz2, HDDEDATA data, ULONG_PTR data1, ULONG_PTR data2);
