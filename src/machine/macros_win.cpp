/*
 * Connects the portable macro rules to the running Windows system. ExpandMacros builds an adapter
 * that holds no data of its own, answers the rules' questions about folders, names, time and
 * locale, and passes it on with the one process-wide settings object. SetInstallFolders writes
 * that same object, so it has to run before an expansion that is to see the installation's
 * folders.
 */
#include "machine/macros_win.h"

#include <windows.h>

#include "machine/macros.h"
#include "machine/special_folders_win.h"
#include "win/system_info_win.h"
#include "win/text_win.h"

namespace velkor {

namespace {

// This machine as the macro rules see it.
class SystemMacroMachine final : public MacroMachine {
 public:
  FolderSource& Folders() override { return SystemFolders(); }
  std::string CurrentUserName() override { return velkor::CurrentUserName(); }
  std::string RegisteredOwner() override { return GetRegisteredOwner(); }
  std::string RegisteredOrganization() override { return GetRegisteredOrganization(); }
  std::string ComputerName() override { return velkor::ComputerName(); }
  std::string CurrentDomainName() override { return velkor::CurrentDomainName(); }
  double Now() override { return NowDateTime(); }
  std::string DateSeparator() override { return velkor::DateSeparator(); }
  std::string TimeSeparator() override { return velkor::TimeSeparator(); }
  std::string MonthName(int month) override {
    // The month is an offset to a locale constant: 1 asks for LOCALE_SMONTHNAME1 itself, while 13
    // would reach a different locale item.
    if (month < 1 || month > 12) return "";
    char buf[80] = {};
    const int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SMONTHNAME1 + (month - 1), buf,
                                 static_cast<int>(sizeof buf));
    // The count includes the closing NUL.
    return n > 1 ? std::string(buf, static_cast<std::size_t>(n - 1)) : std::string();
  }
  std::string FullPath(const std::string& path) override {
    std::string buf(MAX_PATH, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
      // On success n leaves out the NUL and is below the buffer size. A larger n means the path
      // did not fit, and the second attempt uses exactly that size.
      const DWORD n =
          GetFullPathNameA(path.c_str(), static_cast<DWORD>(buf.size()), buf.data(), nullptr);
      if (n == 0) return "";
      if (n < buf.size()) {
        buf.resize(n);
        return buf;
      }
      buf.assign(n, '\0');  // n is the size needed, its NUL included
    }
    return "";
  }
  std::string ExeDir() override { return velkor::ExeDir(false); }
  std::string OriginDir() override { return GetOriginDir(); }
};

// Built on first use and kept until the process ends, so folders set once hold for later
// expansions.
MacroSettings& Settings() {
  static MacroSettings settings;
  return settings;
}

}  // namespace

void SetInstallFolders(const std::string& application, const std::string& common,
                       const std::string& auxiliary) {
  SetInstallFolders(Settings(), application, common, auxiliary);
}

std::string ExpandMacros(const std::string& text, const std::string& suffix, bool relative_paths,
                         bool folder_macros, bool named_lookup) {
  SystemMacroMachine machine;
  return ExpandMacros(text, suffix, relative_paths, folder_macros, named_lookup, Settings(),
                      machine);
}

}  // namespace velkor
