#include "win/private_folder_win.h"

#include <sddl.h>

#include "base/random_seed.h"
#include "base/text.h"
#include "win/scoped_handle_win.h"

namespace velkor {

namespace {

// Names drawn before giving up: each is refused only when it exists already.
constexpr int kFolderAttempts = 64;

// The string form of the process user's security identifier; "" when it cannot be read.
std::string ProcessUserSid() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return "";
  ScopedHandle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return "";
  std::string buffer(size, '\0');
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return "";
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  char* text = nullptr;
  if (!ConvertSidToStringSidA(user->User.Sid, &text)) return "";
  std::string sid = text;
  LocalFree(text);
  return sid;
}

// Protected (not inherited from the parent) list: SYSTEM and Administrators full control, the
// user read and execute; everything created inside inherits it.
std::string PrivateFolderSddl(const std::string& user_sid) {
  std::string sddl = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  if (!user_sid.empty()) sddl += "(A;OICI;FRFX;;;" + user_sid + ")";
  return sddl;
}

}  // namespace

bool IsProcessElevated() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  ScopedHandle token(raw);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) &&
         elevation.TokenIsElevated != 0;
}

namespace {

// The security descriptor for what an elevated process creates (none otherwise), freed at the end.
class PrivateSecurity {
 public:
  PrivateSecurity() {
    if (!IsProcessElevated()) return;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(
            PrivateFolderSddl(ProcessUserSid()).c_str(), SDDL_REVISION_1, &descriptor_, nullptr)) {
      error_ = GetLastError();
      failed_ = true;
    }
    attributes_ = SECURITY_ATTRIBUTES{sizeof attributes_, descriptor_, FALSE};
  }
  ~PrivateSecurity() {
    if (descriptor_) LocalFree(descriptor_);
  }
  PrivateSecurity(const PrivateSecurity&) = delete;
  PrivateSecurity& operator=(const PrivateSecurity&) = delete;
  // Elevated without a protected list would leave the entry open to the user's programs.
  bool failed() const { return failed_; }
  DWORD error() const { return error_; }
  SECURITY_ATTRIBUTES* attributes() { return descriptor_ ? &attributes_ : nullptr; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
  bool failed_ = false;
  DWORD error_ = 0;
};

// Draws names until `create` makes one that did not exist; "" with the error in *error when the
// random source or the system refuses for another reason.
template <typename Create>
std::string CreateUnderNewName(const std::string& parent, const std::string& prefix,
                               const std::string& suffix, Create create, DWORD* error) {
  DWORD last = ERROR_ALREADY_EXISTS;
  for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
    std::uint32_t number = 0;
    // From the system's source itself: nobody may guess the name before it exists.
    if (!SystemRandomWord(&number)) {
      last = ERROR_GEN_FAILURE;
      break;
    }
    const std::string path = parent + prefix + std::to_string(number) + suffix;
    // Creating fails on any existing name, a link included, and never follows one.
    if (create(path)) return path;
    last = GetLastError();
    if (last != ERROR_ALREADY_EXISTS && last != ERROR_FILE_EXISTS) break;
  }
  if (error) *error = last;
  return "";
}

}  // namespace

std::string CreatePrivateFolder(const std::string& parent, const std::string& prefix,
                                DWORD* error) {
  PrivateSecurity security;
  if (security.failed()) {
    if (error) *error = security.error();
    return "";
  }
  return CreateUnderNewName(
      parent, prefix, "",
      [&](const std::string& path) {
        return CreateDirectoryA(path.c_str(), security.attributes()) != FALSE;
      },
      error);
}

HANDLE CreatePrivateFile(const std::string& parent, const std::string& prefix,
                         const std::string& suffix, std::string* path) {
  PrivateSecurity security;
  if (security.failed()) return INVALID_HANDLE_VALUE;
  HANDLE file = INVALID_HANDLE_VALUE;
  *path = CreateUnderNewName(
      parent, prefix, suffix,
      [&](const std::string& candidate) {
        file = CreateFileA(candidate.c_str(), GENERIC_WRITE, 0, security.attributes(), CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        return file != INVALID_HANDLE_VALUE;
      },
      nullptr);
  return path->empty() ? INVALID_HANDLE_VALUE : file;
}

ScopedHandle HoldFolder(const std::string& folder) {
  // Reading the folder's list is what makes the open take part in the sharing checks; an open for
  // its attributes alone would not keep anyone from renaming it.
  ScopedHandle held(CreateFileA(
      folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!held.valid()) return held;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(held.get(), &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return ScopedHandle();
  }
  return held;
}

std::string HeldPath(HANDLE handle) {
  char buf[MAX_PATH * 2];
  const DWORD n = GetFinalPathNameByHandleA(handle, buf, sizeof buf, VOLUME_NAME_DOS);
  if (n == 0 || n >= sizeof buf) return "";
  std::string path(buf, n);
  if (path.rfind("\\\\?\\UNC\\", 0) == 0) return "\\" + path.substr(7);
  if (path.rfind("\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

bool IsHeldFolder(HANDLE held, const std::string& folder) {
  const std::string now = HeldPath(held);
  if (now.empty() || folder.empty()) return false;
  // A folder given with short names ("C:\Users\RUNNER~1") is compared with its long ones.
  char buf[MAX_PATH * 2];
  const DWORD n = GetLongPathNameA(folder.c_str(), buf, sizeof buf);
  const std::string long_folder = (n > 0 && n < sizeof buf) ? std::string(buf, n) : folder;
  return SameTrimmedText(RemoveTrailingSlash(now), RemoveTrailingSlash(long_folder));
}

}  // namespace velkor
