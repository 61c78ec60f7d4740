// How the C++ runtime's failures end the stub, and how it makes function-local statics.
//
// The stub is built without exception support: nothing in it catches, so whatever the runtime
// would throw could only end the program. The runtime lets a program define the std::__throw_*
// functions through which its containers report misuse, and replace operator new; the stub's
// definitions end it at once, with a message for a debugger, the way an exception nobody awaits
// ended it before. The runtime's own definitions throw, which brings its whole exception machinery
// into the image (the unwinder, its thread-local state, the type records) and needs unwind tables
// for every function: about a sixth of the stub.
//
// Sizes that come from outside are asked for first (base/string_alloc.h), so what ends here is
// a fault of the program or a system out of memory.
//
// Linked into the stub only; every other program keeps the runtime's own definitions.
#include <windows.h>

#include <cstdlib>
#include <new>

namespace velkor {
namespace {

[[noreturn]] void Fail(const char* what) {
  OutputDebugStringA("velkor-stub: ended by the C++ runtime: ");
  OutputDebugStringA(what != nullptr ? what : "");
  OutputDebugStringA("\n");
  std::abort();
}

void* Allocate(std::size_t size) {
  void* block = std::malloc(size != 0 ? size : 1);
  if (block == nullptr) Fail("out of memory");
  return block;
}

}  // namespace
}  // namespace velkor

void* operator new(std::size_t size) { return velkor::Allocate(size); }
void* operator new[](std::size_t size) { return velkor::Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace std {

void __throw_bad_alloc() { velkor::Fail("out of memory"); }
void __throw_bad_array_new_length() { velkor::Fail("bad array new length"); }
void __throw_bad_cast() { velkor::Fail("bad cast"); }
void __throw_bad_typeid() { velkor::Fail("bad typeid"); }
void __throw_bad_exception() { velkor::Fail("bad exception"); }
void __throw_bad_function_call() { velkor::Fail("bad function call"); }
void __throw_logic_error(const char* what) { velkor::Fail(what); }
void __throw_domain_error(const char* what) { velkor::Fail(what); }
void __throw_invalid_argument(const char* what) { velkor::Fail(what); }
void __throw_length_error(const char* what) { velkor::Fail(what); }
void __throw_out_of_range(const char* what) { velkor::Fail(what); }
// The message is the format, unfilled: it names the function and the kind of fault.
void __throw_out_of_range_fmt(const char* format, ...) { velkor::Fail(format); }
void __throw_runtime_error(const char* what) { velkor::Fail(what); }
void __throw_range_error(const char* what) { velkor::Fail(what); }
void __throw_overflow_error(const char* what) { velkor::Fail(what); }
void __throw_underflow_error(const char* what) { velkor::Fail(what); }

}  // namespace std

// The first use of a function-local static: the compiler calls these when the guard's first byte
// says the static has not been made yet. The runtime's own versions throw on a static whose making
// needs itself, which would bring the exception machinery back. These make every static under one
// process-wide lock, which the making thread may take again for the statics a static needs; a
// static is made once, so the lock is seldom taken. The second byte marks one being made.
namespace velkor {
namespace {

INIT_ONCE g_static_lock_once = INIT_ONCE_STATIC_INIT;
CRITICAL_SECTION g_static_lock;

BOOL CALLBACK MakeStaticLock(INIT_ONCE*, void*, void**) {
  InitializeCriticalSection(&g_static_lock);
  return TRUE;
}

unsigned char* GuardBytes(long long* guard) { return reinterpret_cast<unsigned char*>(guard); }

}  // namespace
}  // namespace velkor

extern "C" int __cxa_guard_acquire(long long* guard) {
  unsigned char* bytes = velkor::GuardBytes(guard);
  if (__atomic_load_n(&bytes[0], __ATOMIC_ACQUIRE) != 0) return 0;
  InitOnceExecuteOnce(&velkor::g_static_lock_once, velkor::MakeStaticLock, nullptr, nullptr);
  EnterCriticalSection(&velkor::g_static_lock);
  if (bytes[0] != 0) {
    LeaveCriticalSection(&velkor::g_static_lock);
    return 0;
  }
  if (bytes[1] != 0) velkor::Fail("a static needs itself to be made");
  bytes[1] = 1;
  return 1;  // the caller makes the static, then releases (or abandons) the guard
}

extern "C" void __cxa_guard_release(long long* guard) {
  unsigned char* bytes = velkor::GuardBytes(guard);
  bytes[1] = 0;
  __atomic_store_n(&bytes[0], 1, __ATOMIC_RELEASE);
  LeaveCriticalSection(&velkor::g_static_lock);
}

extern "C" void __cxa_guard_abort(long long* guard) {
  velkor::GuardBytes(guard)[1] = 0;
  LeaveCriticalSection(&velkor::g_static_lock);
}
