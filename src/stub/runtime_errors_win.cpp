// How the C++ runtime's containers report misuse in the stub.
//
// The runtime's strings and vectors report a position past the end or a length beyond the maximum
// by calling the std::__throw_* functions below, which the runtime lets a program define itself.
// Its own definitions build the standard exception classes, whose message strings drag a second,
// reference-counted string implementation and a formatter into the image: about a sixth of the
// stub. The stub's definitions throw a small exception that carries the same message instead.
// Nothing changes for the stub's handlers (it catches std::bad_alloc and std::exception only):
// the allocation and cast failures keep their standard types, everything else is still a
// std::exception, and one that nobody catches still ends the program.
//
// Linked into the stub only; every other program keeps the runtime's own definitions.
#include <exception>
#include <new>
#include <typeinfo>

namespace velkor {
namespace {

class RuntimeLibraryError final : public std::exception {
 public:
  explicit RuntimeLibraryError(const char* what) : what_(what != nullptr ? what : "") {}
  const char* what() const noexcept override { return what_; }

 private:
  const char* what_;  // the runtime passes literals
};

[[noreturn]] void Fail(const char* what) { throw RuntimeLibraryError(what); }

}  // namespace
}  // namespace velkor

namespace std {

void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_bad_cast() { throw bad_cast(); }
void __throw_bad_typeid() { throw bad_typeid(); }
void __throw_bad_exception() { throw bad_exception(); }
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
