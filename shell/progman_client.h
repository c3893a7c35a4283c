// Client of Program Manager's DDE service, one conversation per command. It
// sends the texts it is given and knows nothing of what they mean
// (progman_commands.h makes them); no execute waits more than 2 s for the
// server's answer.
#pragma once
#include <windows.h>
#include <ddeml.h>

// Starts the process's DDE instance (client, fails every execute sent to it).
// Its result is not examined: on failure every later command is skipped.
void initDdeClient();

// Sends command (NUL included) to the service named serviceName (topic of
// the same name) as one execute transaction on a conversation of its own;
// returns the transaction's result: non-zero when the server accepted it, 0
// when the client is not started, no conversation opened, the server refused
// or 2000 ms passed.
HDDEDATA sendDdeExecute(const char* serviceName, const char* command);

// Ends the DDE instance; until the next initDdeClient nothing is sent.
void closeDdeClient();
