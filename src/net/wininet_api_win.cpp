/*
 * Forwards WinINet calls to a library loaded at run time. Each wrapper asks Bind for its entry
 * point, and Bind loads the module on first need and looks the name up. When no entry is found,
 * the wrapper returns FALSE or a null handle, so callers handle it like a failed call. The module
 * is shared by all wrappers until Unload frees it.
 */
#include "net/wininet_api_win.h"

#include <string>

#include "win/system_library_win.h"

namespace velkor::wininet {
namespace {

// The values index kEntryNames, so both lists must keep the same order. A name left out at the end
// would compile and leave a null pointer.
enum Entry {
  kGetConnectedState,
  kCloseHandle,
  kOpen,
  kOpenUrl,
  kQueryInfo,
  kReadFile,
  kQueryDataAvailable,
  kEntryCount
};

constexpr const char* kEntryNames[kEntryCount] = {
    "InternetGetConnectedState", "InternetCloseHandle", "InternetOpenA",
    "InternetOpenUrlA",          "HttpQueryInfoA",      "InternetReadFile",
    "InternetQueryDataAvailable"};

// The process-wide module shared by all entry points.
struct WinInetApi {
  std::string library = "WinINet.dll";
  HMODULE module = nullptr;
};

WinInetApi& Api() {
  static WinInetApi api;
  return api;
}

// A failed load leaves the module null, so the next call tries again. The pointer is fetched anew
// for each call and not kept here, so none outlives Unload. `Fn` must match the export's
// parameters and calling convention.
template <typename Fn>
Fn Bind(Entry entry) {
  WinInetApi& api = Api();
  if (api.module == nullptr) api.module = LoadSystemLibrary(api.library.c_str());
  return BindEntry<Fn>(api.module, kEntryNames[entry]);
}

}  // namespace

BOOL InternetGetConnectedState(LPDWORD flags, DWORD reserved) {
  auto fn = Bind<BOOL(WINAPI*)(LPDWORD, DWORD)>(kGetConnectedState);
  return fn != nullptr ? fn(flags, reserved) : FALSE;
}

BOOL InternetCloseHandle(HINTERNET handle) {
  auto fn = Bind<BOOL(WINAPI*)(HINTERNET)>(kCloseHandle);
  return fn != nullptr ? fn(handle) : FALSE;
}

HINTERNET InternetOpenA(LPCSTR agent, DWORD access_type, LPCSTR proxy, LPCSTR proxy_bypass,
                        DWORD flags) {
  auto fn = Bind<HINTERNET(WINAPI*)(LPCSTR, DWORD, LPCSTR, LPCSTR, DWORD)>(kOpen);
  return fn != nullptr ? fn(agent, access_type, proxy, proxy_bypass, flags) : nullptr;
}

HINTERNET InternetOpenUrlA(HINTERNET internet, LPCSTR url, LPCSTR headers, DWORD headers_length,
                           DWORD flags, DWORD_PTR context) {
  auto fn = Bind<HINTERNET(WINAPI*)(HINTERNET, LPCSTR, LPCSTR, DWORD, DWORD, DWORD_PTR)>(kOpenUrl);
  return fn != nullptr ? fn(internet, url, headers, headers_length, flags, context) : nullptr;
}

BOOL HttpQueryInfoA(HINTERNET request, DWORD info_level, LPVOID buffer, LPDWORD buffer_length,
                    LPDWORD index) {
  auto fn = Bind<BOOL(WINAPI*)(HINTERNET, DWORD, LPVOID, LPDWORD, LPDWORD)>(kQueryInfo);
  return fn != nullptr ? fn(request, info_level, buffer, buffer_length, index) : FALSE;
}

BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD to_read, LPDWORD read) {
  auto fn = Bind<BOOL(WINAPI*)(HINTERNET, LPVOID, DWORD, LPDWORD)>(kReadFile);
  return fn != nullptr ? fn(file, buffer, to_read, read) : FALSE;
}

// On FALSE, NextReadSize falls back to a chunk-sized read, so a transfer can go on without this
// entry.
BOOL InternetQueryDataAvailable(HINTERNET file, LPDWORD available, DWORD flags, DWORD_PTR context) {
  auto fn = Bind<BOOL(WINAPI*)(HINTERNET, LPDWORD, DWORD, DWORD_PTR)>(kQueryDataAvailable);
  return fn != nullptr ? fn(file, available, flags, context) : FALSE;
}

// Clearing the module makes a second call harmless and lets a later wrapper call load the library
// again. Close open handles first.
void Unload() {
  WinInetApi& api = Api();
  if (api.module != nullptr) FreeLibrary(api.module);
  api.module = nullptr;
}

void UseLibraryForTesting(const char* name) {
  // Bind loads only when the module is null, so a library already loaded would hide the new name.
  Unload();
  Api().library = name;
}

}  // namespace velkor::wininet
