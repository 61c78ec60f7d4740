#pragma once
// WinINet bound at run time: the library is loaded on the first use of any entry point and each
// entry point is looked up by name (BindEntry) when it is called. When the library or a name is
// missing, the wrapper returns failure (FALSE or null) without calling anything, so the stub still
// starts on a system without WinINet and the client reports that it cannot initialise.
#include <windows.h>
#include <wininet.h>

#include "win/scoped_handle_win.h"

namespace velkor::wininet {

BOOL InternetGetConnectedState(LPDWORD flags, DWORD reserved);
BOOL InternetCloseHandle(HINTERNET handle);
HINTERNET InternetOpenA(LPCSTR agent, DWORD access_type, LPCSTR proxy, LPCSTR proxy_bypass,
                        DWORD flags);
HINTERNET InternetOpenUrlA(HINTERNET internet, LPCSTR url, LPCSTR headers, DWORD headers_length,
                           DWORD flags, DWORD_PTR context);
BOOL HttpQueryInfoA(HINTERNET request, DWORD info_level, LPVOID buffer, LPDWORD buffer_length,
                    LPDWORD index);
BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD to_read, LPDWORD read);
BOOL InternetQueryDataAvailable(HINTERNET file, LPDWORD available, DWORD flags, DWORD_PTR context);

// Releases the library; the next call binds everything again.
void Unload();

// Tests only: bind to another library name from now on (the previous module is released).
void UseLibraryForTesting(const char* name);

// An Internet handle (session, connection or request), closed through the bound library.
struct InternetHandlePolicy {
  using Handle = HINTERNET;
  static Handle None() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static bool Close(Handle h) { return InternetCloseHandle(h) != FALSE; }
};
using InternetHandle = ScopedOwner<InternetHandlePolicy>;

}  // namespace velkor::wininet
