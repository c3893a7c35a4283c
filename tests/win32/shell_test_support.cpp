// The shell tests' chores (see shell_test_support.h). Every wait polls with
// a deadline; nothing here sleeps for a fixed time.
#include "shell_test_support.h"

#include <mutex>

#include "common/fixed_names.h"
#include "tests/sample_product.h"

ProductConfig sampleConfig() { return kSampleProduct; }

// Unsigned subtraction stays correct across the tick counter's wraparound; for example, start
// 0xFFFFFF00 and now 0x100 give 0x200.
DWORD elapsedSince(DWORD start) { return GetTickCount() - start; }

namespace {

// A client-only instance still needs a callback, but this one handles no transactions.
HDDEDATA CALLBACK ignoreTransactions(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
  return 0;
}

}  // namespace

// Polls every 50 ms for up to 30 s by connecting with a topic equal to the service name, which is
// the same pair the recording server accepts.
bool waitForShellService() {
  DWORD instance = 0;
  if (DdeInitializeA(&instance, ignoreTransactions, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) {
    return false;
  }
  HSZ name = DdeCreateStringHandleA(instance, kProgramManagerService, 0);
  bool answered = false;
  const DWORD start = GetTickCount();
  while (!answered && elapsedSince(start) < 30000) {
    HCONV conversation = DdeConnect(instance, name, name, nullptr);
    if (conversation != nullptr) {
      answered = true;
      DdeDisconnect(conversation);
    } else {
      Sleep(50);
    }
  }
  DdeFreeStringHandle(instance, name);
  DdeUninitialize(instance);
  return answered;
}

namespace {

// DDEML callbacks carry no context, so one server at a time.
struct ServerState {
  // The mutex guards the counters and the recorded executes, which the test thread reads. The
  // other fields are set by start before the thread runs or are used only on the server thread.
  mutable std::mutex lock;
  std::string service;
  HDDEDATA answer = reinterpret_cast<HDDEDATA>(DDE_FACK);
  DWORD executeDelayMs = 0;
  DWORD instance = 0;
  HSZ name = nullptr;
  HANDLE ready = nullptr;
  bool registered = false;
  std::vector<RecordedExecute> executes;
  int open = 0;
  int opened = 0;
  HCONV blocked = nullptr;  // the conversation whose execute is held back
  bool released = false;
} server;

HDDEDATA CALLBACK serverCallback(UINT type, UINT, HCONV conversation, HSZ hsz1, HSZ, HDDEDATA data,
                                 ULONG_PTR, ULONG_PTR) {
  switch (type) {
    case XTYP_CONNECT:
      // In XTYP_CONNECT, hsz1 is the topic, so only conversations whose topic is the service name
      // are accepted; the result is 1 or 0 cast to a handle.
      return reinterpret_cast<HDDEDATA>(
          static_cast<ULONG_PTR>(DdeCmpStringHandles(hsz1, server.name) == 0));
    case XTYP_CONNECT_CONFIRM: {
      std::lock_guard<std::mutex> guard(server.lock);
      // open counts conversations open right now, and opened counts every conversation ever
      // confirmed.
      ++server.open;
      ++server.opened;
      return 0;
    }
    case XTYP_DISCONNECT: {
      std::lock_guard<std::mutex> guard(server.lock);
      --server.open;
      return 0;
    }
    case XTYP_EXECUTE: {
      // After DdeEnableCallback, the blocked transaction is delivered again. It is answered here
      // without a second recording, so executes holds each command once.
      if (server.executeDelayMs > 0 && server.blocked == conversation && server.released) {
        return server.answer;  // the held-back execute, called again
      }
      // A first call with a null buffer returns the data size, which includes the terminating NUL
      // the client sent.
      const DWORD size = DdeGetData(data, nullptr, 0, 0);
      std::string bytes(size, '\0');
      if (size > 0) DdeGetData(data, reinterpret_cast<LPBYTE>(&bytes[0]), size, 0);
      {
        std::lock_guard<std::mutex> guard(server.lock);
        server.executes.push_back(RecordedExecute{bytes, size});
      }
      if (server.executeDelayMs > 0) {
        // Hold the answer back without blocking the thread, so that the
        // client's own time-out decides, not our sleep.
        server.blocked = conversation;
        server.released = false;
        // A thread timer with no window posts WM_TIMER to this thread's queue, where serverThread
        // releases the held conversation.
        SetTimer(nullptr, 0, server.executeDelayMs, nullptr);
        return CBR_BLOCK;
      }
      return server.answer;
    }
    default: return 0;
  }
}

BOOL CALLBACK makeTopmost(HWND window, LPARAM) {
  // Raises each window this thread owns to topmost, without moving, sizing or activating it.
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return TRUE;
}

DWORD WINAPI serverThread(void*) {
  MSG msg;
  // The queue exists before ready is signalled, so a WM_QUIT posted by stop() after start returns
  // cannot be lost.
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists from here on
  // ANSI instance, like the client: execute strings cross unconverted.
  if (DdeInitializeA(&server.instance, serverCallback, APPCLASS_STANDARD, 0) == DMLERR_NO_ERROR) {
    server.name = DdeCreateStringHandleA(server.instance, server.service.c_str(), 0);
    // registered stays false if registration fails, and start then reports failure.
    server.registered = DdeNameService(server.instance, server.name, nullptr, DNS_REGISTER) != 0;
    EnumThreadWindows(GetCurrentThreadId(), makeTopmost, 0);
  }
  // Signalled even when DDE setup failed, so start does not have to wait out its 20 seconds.
  SetEvent(server.ready);
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    // Thread timers arrive with no window; they are handled here instead of being dispatched.
    if (msg.message == WM_TIMER && msg.hwnd == nullptr) {
      KillTimer(nullptr, msg.wParam);
      server.released = true;
      // Fails harmlessly when the client has already given up and left.
      DdeEnableCallback(server.instance, server.blocked, EC_ENABLEALL);
      continue;
    }
    DispatchMessageA(&msg);
  }
  // Cleanup happens on this thread, the one that created the DDE instance, after the message loop
  // ends.
  if (server.instance != 0) {
    if (server.registered) DdeNameService(server.instance, server.name, nullptr, DNS_UNREGISTER);
    if (server.name != nullptr) DdeFreeStringHandle(server.instance, server.name);
    DdeUninitialize(server.instance);
  }
  // Cleared so that a later start begins from an empty instance and name.
  server.instance = 0;
  server.name = nullptr;
  return 0;
}

}  // namespace

// All state lives in one global, so the fields are reset before the thread starts. Only one
// recording server can run at a time.
bool RecordingServer::start(const char* service, HDDEDATA answer, DWORD executeDelayMs) {
  server.service = service;
  server.answer = answer;
  server.executeDelayMs = executeDelayMs;
  server.registered = false;
  server.executes.clear();
  server.open = 0;
  server.opened = 0;
  server.blocked = nullptr;
  server.released = false;
  server.ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  thread = CreateThread(nullptr, 0, serverThread, nullptr, 0, &threadId);
  // The wait returns once the thread has signalled ready or 20 s have passed, whichever comes
  // first.
  const bool started =
      thread != nullptr && WaitForSingleObject(server.ready, 20000) == WAIT_OBJECT_0;
  CloseHandle(server.ready);
  server.ready = nullptr;
  return started && server.registered;
}

void RecordingServer::stop() {
  if (thread == nullptr) return;
  // The posted WM_QUIT makes GetMessageA return 0, so the thread unregisters the service and
  // exits.
  PostThreadMessageA(threadId, WM_QUIT, 0, 0);
  WaitForSingleObject(thread, 20000);
  CloseHandle(thread);
  thread = nullptr;
}

std::vector<RecordedExecute> RecordingServer::executes() const {
  std::lock_guard<std::mutex> guard(server.lock);
  // Returns a copy taken under the lock, so the caller's list cannot change while the server
  // records more executes.
  return server.executes;
}

int RecordingServer::openConversations() const {
  std::lock_guard<std::mutex> guard(server.lock);
  return server.open;
}

int RecordingServer::conversationsOpened() const {
  std::lock_guard<std::mutex> guard(server.lock);
  return server.opened;
}
