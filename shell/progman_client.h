#pragma once
#include <windows.h>
#include <ddeml.h>

#include "common/fixed_names.h"

// Client of the "PROGMAN" DDE service, one conversation per command.

// Starts the process's DDE instance (client, fails every execute sent to it).
// Its result is not examined: on failure every later command is skipped.
void initDdeClient();

// Sends command (NUL included) to the service named serviceName (topic of
// the same name) as one execute transaction on a conversation of its own;
// returns the transaction's result: non-zero when the server accepted it, 0
// when no conversation opened, the server refused or 2000 ms passed. Any
// service name is taken, so a caller can reach a service nobody answers.
HDDEDATA sendDdeExecute(const char* serviceName, const char* command);

// sendDdeExecute to Program Manager.
inline HDDEDATA sendProgmanCommand(const char* command) {
  return sendDdeExecute(kProgramManagerService, command);
}

// Ends the DDE instance; afterwards ddeClientInstance() is 0 again.
void closeDdeClient();

// The instance identifier, 0 while the client is not initialised.
DWORD ddeClientInstance();

// Answers nothing: the client serves no service and accepts no transaction.
HDDEDATA CALLBACK ddeClientCallback(UINT type, UINT format, HCONV conversation, HSZ hsz1,
                                    HSZ hsz2, HDDEDATA data, ULONG_PTR data1, ULONG_PTR data2);
