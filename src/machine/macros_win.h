#ifndef VELKOR_SUPPORT_MACROS_WIN_H_
#define VELKOR_SUPPORT_MACROS_WIN_H_

#include <string>

namespace velkor {

// Remembers the installation's application, common and auxiliary folders for the
// "<InstallDir>", "<InstallCommonDir>", "<InstallAuxDir>" family of macros. Stored unchanged.
void SetInstallFolders(const std::string& application, const std::string& common,
                       const std::string& auxiliary);

// Expands the path and text macros of `text` with this machine's folders and names. `suffix` is
// appended to folder values (the agent passes "\"); `relative_paths` resolves ".." segments,
// `folder_macros` enables the folder table, `named_lookup` the named list.
std::string ExpandMacros(const std::string& text, const std::string& suffix, bool relative_paths,
                         bool folder_macros, bool named_lookup);

}  // namespace velkor

#endif  // VELKOR_SUPPORT_MACROS_WIN_H_
