/*
 * Puts three process-wide installation folders into texts. SetInstallFolders has to run first:
 * until then the folders are empty and a macro leaves only the suffix.
 */
#include "support/macros_win.h"

#include "support/text.h"

namespace velkor {

// First cut: only the installation folders are known. The full macro tables replace this.
namespace {

struct InstallFolders {
  std::string application;
  std::string common;
  std::string auxiliary;
};

InstallFolders& Folders() {
  static InstallFolders folders;
  return folders;
}

}  // namespace

void SetInstallFolders(const std::string& application, const std::string& common,
                       const std::string& auxiliary) {
  // Replaces all three at once, so no folder of an earlier call remains.
  Folders() = InstallFolders{application, common, auxiliary};
}

std::string ExpandMacros(const std::string& text, const std::string& suffix, bool /*relative_paths*/,
                         bool folder_macros, bool /*named_lookup*/) {
  if (!folder_macros || text.find('<') == std::string::npos) return text;
  const InstallFolders& f = Folders();
  std::string out = text;
  // The replacements run in sequence, so an application folder that contains "<Common Folder>" is
  // resolved two steps later.
  out = ReplaceText(out, "<Application Folder>", f.application + suffix);
  out = ReplaceText(out, "<InstallDir>", f.application + suffix);
  out = ReplaceText(out, "<Common Folder>", f.common + suffix);
  out = ReplaceText(out, "<InstallCommonDir>", f.common + suffix);
  out = ReplaceText(out, "<Auxiliary Folder>", f.auxiliary + suffix);
  out = ReplaceText(out, "<InstallAuxDir>", f.auxiliary + suffix);
  // With suffix "\", "<InstallDir>\a" first has two backslashes in a row, which are collapsed
  // here.
  return out == text ? out : CollapseBackslashes(out, false);
}

}  // namespace velkor
