// A library that reports being loaded: on attaching to a process it creates the file
// "<VELKOR_MARKER_DIR>\<its own file name>.loaded". Tests copy it under the names of libraries
// the stub uses and put it where a planted library would lie.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  char folder[MAX_PATH];
  const DWORD n = GetEnvironmentVariableA("VELKOR_MARKER_DIR", folder, sizeof folder);
  if (n == 0 || n >= sizeof folder) return TRUE;
  char path[MAX_PATH];
  const DWORD m = GetModuleFileNameA(instance, path, sizeof path);
  if (m == 0 || m >= sizeof path) return TRUE;
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  char marker[2 * MAX_PATH + 16];
  lstrcpyA(marker, folder);
  lstrcatA(marker, "\\");
  lstrcatA(marker, name);
  lstrcatA(marker, ".loaded");
  HANDLE file = CreateFileA(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return TRUE;
}
