// The DDEML calls behind the Program Manager client. The instance serves
// nothing and fails every execute sent to it; each command has a conversation
// of its own, and every handle is freed on the path that made it.
#include "shell/progman_client.h"

#include <cstring>

namespace {

constexpr DWORD kExecuteTimeoutMs = 2000;

DWORD ddeInstance = 0;

// Answers nothing: the client serves no service and accepts no transaction.
HDDEDATA CALLBACK ddeClientCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
  return 0;
}

}  // namespace

void initDdeClient() { DdeInitializeA(&ddeInstance, ddeClientCallback, CBF_FAIL_EXECUTES, 0); }

HDDEDATA sendDdeExecute(const char* serviceName, const char* command) {
  if (ddeInstance == 0 || serviceName == nullptr || command == nullptr) return 0;
  // Code page 0: the system's ANSI code page.
  HSZ service = DdeCreateStringHandleA(ddeInstance, serviceName, 0);
  HSZ topic = DdeCreateStringHandleA(ddeInstance, serviceName, 0);
  HCONV conversation = nullptr;
  if (service != nullptr && topic != nullptr) {
    conversation = DdeConnect(ddeInstance, service, topic, nullptr);
  }
  HDDEDATA result = 0;
  if (conversation != nullptr) {
    // The server gets the terminating NUL too.
    const DWORD length = static_cast<DWORD>(std::strlen(command) + 1);
    result = DdeClientTransaction(reinterpret_cast<LPBYTE>(const_cast<char*>(command)), length,
                                  conversation, nullptr, CF_TEXT, XTYP_EXECUTE, kExecuteTimeoutMs,
                                  nullptr);
  }
  if (service != nullptr) DdeFreeStringHandle(ddeInstance, service);
  if (topic != nullptr) DdeFreeStringHandle(ddeInstance, topic);
  if (conversation != nullptr) DdeDisconnect(conversation);
  return result;
}

void closeDdeClient() {
  DdeUninitialize(ddeInstance);
  ddeInstance = 0;
}
