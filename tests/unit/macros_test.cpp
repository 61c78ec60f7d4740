/*
 * Checks the expansion of macros in angle brackets into folders, names, dates and listed values,
 * including the suffix added after folders, the collapsing of doubled backslashes and the
 * resolving of relative paths. ExpandMacros takes its input from two places: MacroSettings holds
 * the install folders, the named list, the provider and the service paths, while FakeMachine
 * stands for the system, with its folders, clock and names. The fake also counts what it is asked,
 * which lets the later tests prove that a value is fetched only when named and once per expansion.
 */
#include "machine/macros.h"

#include <gtest/gtest.h>

#include "fake_machine.h"

namespace velkor {
namespace {

class MacrosTest : public ::testing::Test {
 protected:
  MacrosTest() {
    SetInstallFolders(settings_, "C:\\App", "C:\\Common", "D:\\Aux");
    // Both the Documents folder and its parent are registered as existing directories; the
    // <UserDir> row below expects the parent.
    machine_.folders.shell[kCsidlPersonal] = "C:\\users\\ann\\Documents";
    machine_.folders.AddDirs({"C:\\users\\ann\\Documents", "C:\\users\\ann"});
  }

  // As the agent expands: suffix "\" and every option on.
  std::string Expand(const std::string& text) {
    // With only the middle flag on, folder macros expand, but the named list and relative paths
    // are left alone, as OptionsOff and NamedLookup show.
    return ExpandMacros(text, "\\", true, true, true, settings_, machine_);
  }

  MacroSettings settings_;
  FakeMachine machine_;
};

TEST_F(MacrosTest, Expansions) {
  // In the first row the value "C:\windows", the suffix and the backslash already in the text make
  // a doubled backslash, which collapses to one. A longer run, as after <TempDir>, also ends as
  // one. A pair at the start has to survive because network paths begin that way. An Install macro
  // that follows a named folder adds nothing, so the path is not given two roots. When a comma
  // list holds a relative path, the result comes back with bars: ",C:\a\..\b,D:\c," turns into
  // "|C:\b|D:\c|".
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      // The suffix and the collapsing of the doubled backslash.
      {"<windir>\\notepad.exe", "C:\\windows\\notepad.exe"},
      {"<WinDir>System", "C:\\windows\\System"},
      {"<WinDir>", "C:\\windows"},
      {"<WinDir> /x", "C:\\windows /x"},
      {"|<WinDir>|<TempDir>|", "|C:\\windows|C:\\users\\ann\\Temp|"},
      {"\"<WinSysDir>\"", "\"C:\\windows\\system32\""},
      {"a<WinDir>a", "aC:\\windows\\a"},  // a letter is no list separator
      {"<TempDir>\\\\\\x.tmp", "C:\\users\\ann\\Temp\\x.tmp"},
      // The installation folders, and no "Install" folder on top of a named folder.
      {"<InstallDir>bin\\app.exe", "C:\\App\\bin\\app.exe"},
      {"<InstallCommonDir>\\c.dll", "C:\\Common\\c.dll"},
      {"<Auxiliary Folder>a.txt", "D:\\Aux\\a.txt"},
      {"<Application Folder><InstallDir>app.exe", "C:\\App\\app.exe"},
      {"<Windows Directory>\\<InstallAuxDir>x", "C:\\windows\\x"},
      {"<AbsoluteDir>C:\\Tools", "C:\\Tools"},
      {"<InstallDir><AbsoluteDir>C:\\Tools", "C:\\App\\C:\\Tools"},
      // Drives and disks take no suffix.
      {"<InstallDrive>x <InstallDisk> <WinDrive> <WinSysDisk> <OriginDrive> <OriginDisk>",
       "C:\\x C: C:\\ C: D:\\ D:"},
      // Program folders.
      {"<SrcDir>\\a.exe", "C:\\Downloads\\a.exe"},
      {"<OriginDir>\\b.exe", "D:\\Media\\b.exe"},
      {"<ServiceDir>\\s.exe", "C:\\Downloads\\s.exe"},
      // Shell folders through their rules.
      {"<MyDocumentsDir>\\f.txt", "C:\\users\\ann\\Documents\\f.txt"},
      {"<UserDir>", "C:\\users\\ann"},
      {"<UserDesktopDir>", "C:\\windows\\Desktop"},
      {"<System16 Directory>x.drv", "C:\\windows\\system32\\x.drv"},
      // A missing value leaves the suffix; the pair at the very start is never collapsed.
      {"<ProgramFilesDir>\\x", "\\\\x"},
      {"<RunTimeDir_2>x", "\\x"},
      // Names.
      {"<LoggedUserName>,<UserName>,<CompanyName>,<ComputerName>,<CurrentDomainName>,"
       "<LastExecutableExitCode>",
       "ann,Ann Owner,Ann Corp,DESK,HOME,0"},
      {"<EnteredUserName>", ""},
      {"<UnInstallExePath>x", "x"},
      // What is not a macro stays.
      {"<Unknown>\\x", "<Unknown>\\x"},
      {"<WinDir", "<WinDir"},
      // Relative paths after the macros.
      {",C:\\a\\..\\b,D:\\c,", "|C:\\b|D:\\c|"},
      {"<WinDir>\\..\\x.ini", "C:\\x.ini"},
      {"..\\up.exe", "C:\\up.exe"},
      {"C:\\a\\b", "C:\\a\\b"},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.text), c.expected) << "text: " << c.text;
}

TEST(ReplaceMacro, SuffixRule) {
  // The suffix is left out when the macro ends the text, when a blank follows, or when the same
  // separator stands before it, after it and at the end of the text. In "|<A>|x" the last
  // condition fails, so the suffix goes in. The choice is made once, at the first occurrence:
  // "|<A>|<A>x|" starts without a suffix and its second macro becomes "vx", while "<A>x <a>"
  // starts with one and so ends in a backslash.
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"<A>x", "v\\x"},
      {"<A>", "v"},
      {"<A> x", "v x"},
      {"|<A>|", "|v|"},
      {",<A>,x,", ",v,x,"},
      {"'<A>'", "'v'"},
      {"|<A>x|", "|v\\x|"},       // the separator must follow the macro
      {"|<A>|x", "|v\\|x"},       // ... and close the text too
      {"<<A><", "<v\\<"},         // "<" is never a separator
      {"x<A>x", "xv\\x"},         // nor a letter
      {"|<A>|<A>x|", "|v|vx|"},   // the first occurrence decides for all
      {"<A>x <a>", "v\\x v\\"},
      {"none", "none"},
  };
  // Called directly, so neither collapsing nor path resolving runs afterwards and the expected
  // texts show the bare replacement.
  for (const Case& c : cases)
    EXPECT_EQ(ReplaceMacro(c.text, "<A>", "v", "\\"), c.expected) << "text: " << c.text;
}

TEST_F(MacrosTest, DateCodes) {
  // The fake clock stands at 1 February 2005, 09:05:03, so day and month differ and a swap would
  // show. Codes 1 to 3 put the day, the month and the year first with a two-digit year, and 4 to 6
  // repeat these orders with four digits. Code 0 counts days from 1 January 2000: five years with
  // two leap days make 1827, and January adds 31, giving 1858.
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"<Date=#>", "01/February/2005"}, {"<Date=0>", "1858"},
      {"<Date=1>", "01-02-05"},         {"<Date=2>", "02-01-05"},
      {"<Date=3>", "05-02-01"},         {"<Date=4>", "01-02-2005"},
      {"<Date=5>", "02-01-2005"},       {"<Date=6>", "2005-02-01"},
      {"<Date=7>", "2005-02-01 09:05:03"},
      {"log_<date=6>.txt", "log_2005-02-01.txt"},
      {"<Date=6><Date=1>", "2005-02-01<Date=1>"},  // only the first
      {"<Date=9>", "<Date=9>"},
      {"<Date=6", "<Date=6"},
      {"a><Date=6", "a><Date=6"},  // the ">" must follow
      {"<Date=>", "<Date=>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.text), c.expected) << "text: " << c.text;
}

TEST_F(MacrosTest, DateInTheUsersLanguageAndSeparators) {
  machine_.date_sep = ".";
  machine_.time_sep = "h";
  // Months are indexed from 0, so 1 is February. The date separator affects only the "#" form
  // here; code 7 keeps its hyphens and takes just the time separator.
  machine_.months[1] = "Februar";
  EXPECT_EQ(Expand("<Date=#>"), "01.Februar.2005");
  EXPECT_EQ(Expand("<Date=7>"), "2005-02-01 09h05h03");
}

TEST_F(MacrosTest, DaysSince2000CountBothWays) {
  // The result is the distance in whole days, without a sign. Noon on 31 December 1999 is half a
  // day away and gives 0, while midnight on 29 December is three full days away and gives 3.
  struct Case {
    DateTimeParts now;
    const char* expected;
  } cases[] = {
      {{2000, 1, 1, 0, 0, 0, 0}, "0"},
      {{2000, 1, 1, 23, 59, 0, 0}, "0"},
      {{2000, 1, 2, 0, 0, 0, 0}, "1"},
      {{1999, 12, 31, 12, 0, 0, 0}, "0"},
      {{1999, 12, 29, 0, 0, 0, 0}, "3"},
  };
  for (const Case& c : cases) {
    machine_.now = c.now;
    EXPECT_EQ(Expand("<Date=0>"), c.expected) << c.now.year << "-" << c.now.day;
  }
}

TEST_F(MacrosTest, OptionsOff) {
  // Folder macros off: names still expand, folders stay, nothing collapses.
  EXPECT_EQ(ExpandMacros("<WinDir>\\\\x <LoggedUserName>", "\\", false, false, false, settings_,
                         machine_),
            "<WinDir>\\\\x ann");
  // Folder macros are on here, yet the relative path stays and the commas are not turned into
  // bars, unlike the same kind of list in Expansions.
  EXPECT_EQ(ExpandMacros(",C:\\a\\..\\b,", "\\", false, true, false, settings_, machine_),
            ",C:\\a\\..\\b,");
  // Without a suffix folder values stand alone.
  EXPECT_EQ(ExpandMacros("<WinDir>x", "", false, true, false, settings_, machine_),
            "C:\\windowsx");
}

TEST_F(MacrosTest, NamedLookup) {
  // Each row is a macro with its brackets, "=", and the value, closed by a bar. Keys match without
  // regard to case, and an unlisted macro stays in the text.
  settings_.named_list = "|<Tools>=C:\\Tools|<Lang>=German|";
  EXPECT_EQ(Expand("<tools>\\x <Lang> <Other>"), "C:\\Tools\\x German <Other>");
  EXPECT_EQ(ExpandMacros("<Tools>", "\\", false, true, false, settings_, machine_), "<Tools>");
  // A value is not looked up again.
  settings_.named_list = "|<A>=<B>|<B>=b|";
  // Scanning goes on behind the inserted value: <A> leaves "<B>" untouched and only the <B> of the
  // original text becomes "b". A list whose values name each other therefore cannot loop.
  EXPECT_EQ(LookupNamedMacros("<A><B>", settings_.named_list), "<B>b");
  EXPECT_EQ(LookupNamedMacros("a<b", settings_.named_list), "a<b");
}

TEST_F(MacrosTest, ProviderAndServiceFolders) {
  // The stub returns the key it was given, which makes the key visible: <EnteredSerialNum> asks
  // for "SerialNum" without its prefix, while the other macros here ask under their full name.
  settings_.provider = [](const std::string& key) { return "[" + key + "]"; };
  EXPECT_EQ(Expand("<EnteredSerialNum> <ProgramVersion> <SelectedLanguage>"),
            "[SerialNum] [ProgramVersion] [SelectedLanguage]");
  EXPECT_EQ(Expand("<UnInstallExePath>"), "[UnInstallExePath]");
  settings_.service_paths = "|C:\\Svc\\one.exe|E:\\Two\\two.exe|";
  // The file name after the macro selects the service, and its folder replaces the macro. A name
  // not in the list, as in the next check, falls back to the program's own folder.
  EXPECT_EQ(Expand("<ServiceDir>\\two.exe"), "E:\\Two\\two.exe");
  EXPECT_EQ(Expand("<ServiceDir>\\three.exe"), "C:\\Downloads\\three.exe");
}

TEST_F(MacrosTest, InstallFoldersBeforeTheyAreSet) {
  // A fresh object is needed because the fixture has already set the folders in settings_. The
  // unset folder gives an empty value, so only the suffix remains before "x".
  MacroSettings empty;
  EXPECT_EQ(ExpandMacros("<InstallDir>x", "\\", false, true, false, empty, machine_), "\\x");
  SetInstallFolders(empty, "C:\\A\\", "", "");  // stored unchanged
  EXPECT_EQ(empty.application_folder, "C:\\A\\");
}

TEST_F(MacrosTest, TextWithoutMacrosAsksNothing) {
  EXPECT_EQ(Expand("C:\\Program Files\\App\\app.exe"), "C:\\Program Files\\App\\app.exe");
  EXPECT_EQ(machine_.AllQueries(), 0);
  // Relative paths alone ask only for the full path.
  EXPECT_EQ(Expand("C:\\a\\..\\b"), "C:\\b");
  // The counter is not reset in between, so this one query belongs to the second text alone.
  EXPECT_EQ(machine_.AllQueries(), 1);
}

TEST_F(MacrosTest, OnlyTheNamedValuesAreAskedEachOnce) {
  EXPECT_EQ(Expand("<TempDir>\\x"), "C:\\users\\ann\\Temp\\x");
  EXPECT_EQ(machine_.AllQueries(), 1);

  // The counters are cleared so that the checks below see only the next expansion.
  machine_.folders.queries = machine_.folders.windows_asked = 0;
  machine_.folders.exists_asked.clear();
  Expand(
      "|<WinDir>|<WinDrive>|<WinDisk>|<Windows Directory>|<UserDir>|<AllUsersDir>|<FontDir>|"
      "<UserStartMenuDir>|<UserDesktopDir>|<AllUsersDesktopDir>|<WinSys16Dir>|");
  // Several macros in the text need the Windows folder, yet it is fetched once and shared within
  // the call.
  EXPECT_EQ(machine_.folders.windows_asked, 1);
  for (const auto& [path, times] : machine_.folders.exists_asked)
    EXPECT_EQ(times, 1) << "asked again whether this exists: " << path;
  // Every expansion asks afresh: a folder made since is seen.
  machine_.folders.windows = "D:\\win";
  // The shared values must not outlive a call, or the old "C:\windows" would come back here.
  EXPECT_EQ(Expand("<WinDir>\\x"), "D:\\win\\x");
}

// Every folder the macros draw on has a value of its own here, so a macro wired to the wrong folder
// or a misspelt name shows. The Install macros and the named folders go through the same values.
TEST(MacroFolders, EveryFolderMacroGivesItsOwnFolder) {
  MacroSettings settings;
  SetInstallFolders(settings, "E:\\App", "F:\\Common", "G:\\Aux");
  FakeMachine m;
  FakeFolders& f = m.folders;
  // Windows and the system folder lie on different drives so that <WinDrive> and <WinSysDrive>
  // cannot be confused.
  f.windows = "C:\\Win";
  f.system = "H:\\Sys32";
  // The trailing backslash is dropped on expansion: <TempDir> is expected as "C:\Tmp".
  f.temp = "C:\\Tmp\\";
  m.exe_dir = "C:\\Downloads";
  m.origin_dir = "D:\\Media";
  // The fake registry is keyed by the key path and the value name, joined with a bar.
  f.registry[std::string(kWindowsCurrentVersionKey) + "|ProgramFilesDir"] = "C:\\PF";
  f.registry[std::string(kWindowsCurrentVersionKey) + "|CommonFilesDir"] = "C:\\CF";
  f.registry[std::string(kShellFoldersKey) + "|Start Menu"] = "C:\\SM";
  f.registry[std::string(kShellFoldersKey) + "|Fonts"] = "C:\\Fonts";
  f.shell[kCsidlPersonal] = "C:\\Users\\Ann\\Docs";
  f.shell[kCsidlAppData] = "C:\\Users\\Ann\\Roaming";
  f.shell[kCsidlLocalAppData] = "C:\\Users\\Ann\\Local";
  f.shell[kCsidlCommonAppData] = "C:\\All\\Data";
  f.shell[kCsidlCommonDocuments] = "C:\\All\\Docs";
  f.special[kCsidlStartMenu] = "C:\\Users\\Ann\\Menu";
  f.special[kCsidlPrograms] = "C:\\Users\\Ann\\Progs";
  f.special[kCsidlDesktopDirectory] = "C:\\Users\\Ann\\Desk";
  f.special[kCsidlCommonStartMenu] = "C:\\All\\Menu";
  f.special[kCsidlCommonPrograms] = "C:\\All\\Progs";
  f.special[kCsidlCommonDesktopDirectory] = "C:\\All\\Desk";
  // Some expected folders are set nowhere as values and exist only in this list. "H:\Sys" is the
  // system folder without its final "32"; in MacrosTest, which adds no such directory, the same
  // macro gives system32. "C:\Users\Ann", "C:\Users" and "C:\All" are parents of folders set
  // above.
  f.AddDirs({"H:\\Sys", "C:\\Fonts", "C:\\Users", "C:\\Users\\Ann", "C:\\Users\\Ann\\Docs",
             "C:\\Users\\Ann\\Roaming", "C:\\Users\\Ann\\Local", "C:\\All", "C:\\All\\Data",
             "C:\\All\\Docs", "C:\\Users\\Ann\\Menu", "C:\\Users\\Ann\\Progs",
             "C:\\Users\\Ann\\Desk", "C:\\All\\Menu", "C:\\All\\Progs", "C:\\All\\Desk"});

  const struct {
    const char* macro;
    const char* value;
  } rows[] = {
      {"<Application Folder>", "E:\\App"},
      {"<Common Folder>", "F:\\Common"},
      {"<Auxiliary Folder>", "G:\\Aux"},
      {"<Windows Directory>", "C:\\Win"},
      {"<System Directory>", "H:\\Sys32"},
      {"<System16 Directory>", "H:\\Sys"},
      {"<InstallDir>", "E:\\App"},
      {"<InstallCommonDir>", "F:\\Common"},
      {"<InstallAuxDir>", "G:\\Aux"},
      {"<WinDir>", "C:\\Win"},
      {"<WinSysDir>", "H:\\Sys32"},
      {"<WinSys32Dir>", "H:\\Sys32"},
      {"<WinSys16Dir>", "H:\\Sys"},
      {"<InstallDrive>", "E:\\"},
      {"<WinDrive>", "C:\\"},
      {"<WinSysDrive>", "H:\\"},
      {"<OriginDrive>", "D:\\"},
      {"<InstallDisk>", "E:"},
      {"<WinDisk>", "C:"},
      {"<WinSysDisk>", "H:"},
      {"<OriginDisk>", "D:"},
      {"<StartMenuDir>", "C:\\SM"},
      {"<ProgramFilesDir>", "C:\\PF"},
      {"<CommonFilesDir>", "C:\\CF"},
      {"<FontDir>", "C:\\Fonts"},
      {"<SrcDir>", "C:\\Downloads"},
      {"<OriginDir>", "D:\\Media"},
      {"<TempDir>", "C:\\Tmp"},
      {"<UserDir>", "C:\\Users\\Ann"},
      {"<UserAppDataDir>", "C:\\Users\\Ann\\Roaming"},
      {"<UserLocalAppDataDir>", "C:\\Users\\Ann\\Local"},
      {"<MyDocumentsDir>", "C:\\Users\\Ann\\Docs"},
      {"<UserStartMenuDir>", "C:\\Users\\Ann\\Menu"},
      {"<UserStartProgramMenuDir>", "C:\\Users\\Ann\\Progs"},
      {"<UserDesktopDir>", "C:\\Users\\Ann\\Desk"},
      {"<DocumentsAndSettingsDir>", "C:\\Users"},
      {"<AllUsersDir>", "C:\\All"},
      {"<AllUsersAppDataDir>", "C:\\All\\Data"},
      {"<AllUsersDocumentsDir>", "C:\\All\\Docs"},
      {"<AllUsersStartMenuDir>", "C:\\All\\Menu"},
      {"<AllUsersStartProgramMenuDir>", "C:\\All\\Progs"},
      {"<AllUsersDesktopDir>", "C:\\All\\Desk"},
  };
  for (const auto& row : rows) {
    // The empty suffix and the switched-off path step leave the plain value, and the square
    // brackets make an empty one show as "[]".
    EXPECT_EQ(ExpandMacros(std::string("[") + row.macro + "]", "", false, true, false, settings, m),
              std::string("[") + row.value + "]")
        << row.macro;
  }
}

}  // namespace
}  // namespace velkor
