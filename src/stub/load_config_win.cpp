// The stub's load configuration. Its one purpose is DependentLoadFlags: the system then resolves
// the libraries the stub imports from the system folder only, never from the folder the stub was
// started from (a downloads folder that other programs can write to). The linker points the
// image's load-configuration directory at this object; the post-link check reads the flag back.
#include <windows.h>

#include <cstddef>

namespace {

// The headers name the flags field by its old name, Reserved1.
#if defined(_WIN64)
using LoadConfig = IMAGE_LOAD_CONFIG_DIRECTORY64;
#else
using LoadConfig = IMAGE_LOAD_CONFIG_DIRECTORY32;
#endif

// The structure is declared as far as the flags and the edit list only. Declaring the later
// fields would, on x86, tell the system that the image registers its exception handlers (an empty
// table then forbids them all), and the security cookie is not used.
constexpr DWORD kDeclaredSize = offsetof(LoadConfig, EditList) + sizeof(LoadConfig::EditList);

constexpr LoadConfig MakeLoadConfig() {
  LoadConfig config{};
  config.Size = kDeclaredSize;
  config.Reserved1 = LOAD_LIBRARY_SEARCH_SYSTEM32;
  return config;
}

}  // namespace

// The name the linker looks for; it must stay in the image although nothing refers to it.
extern "C" __attribute__((used)) const LoadConfig _load_config_used = MakeLoadConfig();
