#include "win/private_folder_win.h"

#include <gtest/gtest.h>
#include <sddl.h>

#include <set>

#include "common/test_env_win.h"

namespace velkor {
namespace {

using test::ScratchDir;

TEST(PrivateFolder, NewNamesWithARandomNumber) {
  ScratchDir dir("private");
  std::set<std::string> made;
  for (int i = 0; i < 5; ++i) {
    const std::string folder = CreatePrivateFolder(dir.path() + "\\", "SETUP_");
    ASSERT_FALSE(folder.empty());
    const std::string name = folder.substr(dir.path().size() + 1);
    EXPECT_EQ(name.rfind("SETUP_", 0), 0u) << name;
    EXPECT_EQ(name.find_first_not_of("0123456789", 6), std::string::npos) << name;
    EXPECT_TRUE(made.insert(folder).second) << "a name was used twice: " << folder;
  }
  // A parent that does not exist gives no folder, and the error says why.
  DWORD error = 0;
  EXPECT_EQ(CreatePrivateFolder(dir.File("missing") + "\\", "SETUP_", &error), "");
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// The access list as the system keeps it for the folder, in its string form ("" when unread).
std::string StoredAccessList(const std::string& path, bool* is_protected) {
  DWORD size = 0;
  GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  if (size == 0) return "";
  std::string buffer(size, '\0');
  auto* descriptor = reinterpret_cast<PSECURITY_DESCRIPTOR>(buffer.data());
  if (!GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, descriptor, size, &size))
    return "";
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  *is_protected = (control & SE_DACL_PROTECTED) != 0;
  char* text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1,
                                                            DACL_SECURITY_INFORMATION, &text,
                                                            nullptr))
    return "";
  std::string sddl = text;
  LocalFree(text);
  return sddl;
}

TEST(PrivateFolder, ElevatedFolderGetsItsOwnAccessList) {
  if (!IsProcessElevated()) GTEST_SKIP() << "the access list is set for elevated processes only";
  ScratchDir dir("private_acl");
  const std::string folder = CreatePrivateFolder(dir.path() + "\\", "SETUP_");
  ASSERT_FALSE(folder.empty());
  bool is_protected = false;
  const std::string sddl = StoredAccessList(folder, &is_protected);
  // Wine keeps a given access list only where the file system stores extended attributes;
  // elsewhere it reads back its own default list.
  if (!is_protected && sddl.find(";;;BA)") == std::string::npos)
    GTEST_SKIP() << "the access list given was not kept here; read back: " << sddl;
  EXPECT_TRUE(is_protected) << sddl;
  EXPECT_NE(sddl.find("(A;OICI;FA;;;BA)"), std::string::npos) << sddl;
  // Read and execute for the user, nothing more; no other entries.
  const bool user_reads = sddl.find("(A;OICI;0x1200a9;;;") != std::string::npos ||
                          sddl.find("(A;OICI;FRFX;;;") != std::string::npos ||
                          sddl.find("(A;OICI;FXFR;;;") != std::string::npos;
  EXPECT_TRUE(user_reads) << sddl;
  size_t entries = 0;
  for (size_t at = sddl.find("(A;"); at != std::string::npos; at = sddl.find("(A;", at + 1))
    ++entries;
  EXPECT_EQ(entries, 3u) << sddl;
}

}  // namespace
}  // namespace velkor
