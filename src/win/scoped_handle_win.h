#pragma once
// Move-only owners of Windows handles: each closes what it holds when it goes out of scope, so
// every early return closes what was opened. One template; a close policy per kind of handle
// says which values mean "none" and how the handle is given back.
#include <windows.h>

#include <utility>

namespace velkor {

template <typename Policy>
class ScopedOwner {
 public:
  using Handle = typename Policy::Handle;

  ScopedOwner() = default;
  explicit ScopedOwner(Handle handle) : handle_(handle) {}
  ~ScopedOwner() { Close(); }
  ScopedOwner(ScopedOwner&& other) noexcept : handle_(other.release()) {}
  ScopedOwner& operator=(ScopedOwner&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ScopedOwner(const ScopedOwner&) = delete;
  ScopedOwner& operator=(const ScopedOwner&) = delete;

  bool valid() const { return Policy::IsValid(handle_); }
  explicit operator bool() const { return valid(); }
  Handle get() const { return handle_; }
  // Gives the handle up without closing it; the owner holds none afterwards.
  Handle release() { return std::exchange(handle_, Policy::None()); }
  // Closes what is held and takes `handle` instead.
  void reset(Handle handle = Policy::None()) {
    Close();
    handle_ = handle;
  }
  // Closes what is held and lends the slot to a creating call that writes the handle there.
  Handle* receive() {
    Close();
    return &handle_;
  }
  // Closes the handle now; true when there was none or the system closed it.
  bool Close() {
    const Handle handle = release();
    return !Policy::IsValid(handle) || Policy::Close(handle);
  }

 private:
  Handle handle_ = Policy::None();
};

// A kernel handle (file, process, device). Both nullptr and INVALID_HANDLE_VALUE mean "none",
// because different creators report failure with different ones.
struct KernelHandlePolicy {
  using Handle = HANDLE;
  static Handle None() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static bool Close(Handle h) { return CloseHandle(h) != FALSE; }
};

// A directory search opened by FindFirstFileA (which reports failure with INVALID_HANDLE_VALUE).
struct FindHandlePolicy {
  using Handle = HANDLE;
  static Handle None() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static bool Close(Handle h) { return FindClose(h) != FALSE; }
};

// An open registry key.
struct RegKeyPolicy {
  using Handle = HKEY;
  static Handle None() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static bool Close(Handle h) { return RegCloseKey(h) == ERROR_SUCCESS; }
};

// A library loaded by LoadLibraryA.
struct ModulePolicy {
  using Handle = HMODULE;
  static Handle None() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static bool Close(Handle h) { return FreeLibrary(h) != FALSE; }
};

// A GDI object (font, brush, pen, bitmap) that nothing selects any more when it is closed.
template <typename GdiHandle>
struct GdiObjectPolicy {
  using Handle = GdiHandle;
  static Handle None() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static bool Close(Handle h) { return DeleteObject(h) != FALSE; }
};

// A global atom this process added.
struct GlobalAtomPolicy {
  using Handle = ATOM;
  static Handle None() { return 0; }
  static bool IsValid(Handle a) { return a != 0; }
  static bool Close(Handle a) { return GlobalDeleteAtom(a) == 0; }
};

using ScopedHandle = ScopedOwner<KernelHandlePolicy>;
using ScopedFindHandle = ScopedOwner<FindHandlePolicy>;
using ScopedRegKey = ScopedOwner<RegKeyPolicy>;
using ScopedModule = ScopedOwner<ModulePolicy>;
using ScopedFont = ScopedOwner<GdiObjectPolicy<HFONT>>;
using ScopedBrush = ScopedOwner<GdiObjectPolicy<HBRUSH>>;
using ScopedPen = ScopedOwner<GdiObjectPolicy<HPEN>>;
using ScopedGlobalAtom = ScopedOwner<GlobalAtomPolicy>;

}  // namespace velkor
