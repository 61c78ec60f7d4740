// The velkor-pack program itself: exit codes, one-line errors, nothing left behind.

#ifndef _WIN32

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "agent/agent_settings.h"
#include "agent/memory_ini.h"
#include "base/bar_list.h"
#include "base/version.h"
#include "pack_fixture.h"
#include "package/signature.h"
#include "package/signed_info.h"
#include "package/token.h"
#include "package_format.h"
#include "scramble.h"

namespace velkor::pack::testing {
namespace {

// Fixture for running the real velkor-pack program in the test folder dir_. The tests put input
// files there, run a command line through RunPack and judge the exit code, the two output streams
// and the files left behind. Helpers such as Put and OutFiles come from the shared fixture.
class PackCli : public PackTest {
 protected:
  std::string Manifest(const std::string& extra) {
    Put("engine.exe", FakeStubImage());
    Put("a.txt", NoiseBytes(5000));
    return Put("m" + std::to_string(++manifests_) + ".ini",
               "[Package]\nOutput=out/"
               "setup.exe\nStub=stub.exe\nEngine=engine.exe\nPackageToken=PT-5\n"
               "[Files]\nengine.exe=\na.txt=\n" +
                   extra)
        .string();
  }
  // Counts up before use, so the first manifest is m1.ini. Case tables build several manifests
  // before their first command runs; with a fixed name the last one would overwrite the others and
  // rows would test the wrong text.
  int manifests_ = 0;
};

TEST_F(PackCli, PackThenListSucceeds) {
  const ToolRun pack = RunPack("pack " + Manifest("") + " --level 9");
  ASSERT_EQ(pack.code, 0) << pack.err;
  // The output folder holds the finished package and nothing else, so a leftover temporary file
  // would fail here.
  EXPECT_EQ(OutFiles(), std::vector<std::string>{"setup.exe"});
  const ToolRun list = RunPack("list " + (dir_ / "out/setup.exe").string());
  EXPECT_EQ(list.code, 0) << list.out;
  EXPECT_NE(list.out.find("PackageToken=\"PT-5\""), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("engine.exe  [start: engine.exe*]"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("Package is valid"), std::string::npos);
}

// Msi=: velkor-msi (from beside the stub, or MsiEngine=) becomes the engine, and the package names
// the MSI and its digest to it ahead of the author's arguments.
TEST_F(PackCli, MsiTakesVelkorMsiAsItsEngineWithTheMsisDigest) {
  // The manifest below names neither an engine nor this program under [Files]; the packer has to
  // find velkor-msi.exe in the folder of stub.exe.
  Put("velkor-msi.exe", FakeStubImage());
  Put("product.msi", "abc");
  // In [Files] the left side is the name inside the package and the right side the source, so
  // a.txt is packed as readme.txt. An empty right side, as in the other manifests, means a source
  // of the same name.
  const std::string m =
      Put("msi.ini",
          "[Package]\nOutput=out/setup.exe\nStub=stub.exe\nMsi=product.msi\n"
          "EngineArgs=/target=C:\\T\nPackageToken=PT-5\n[Files]\nreadme.txt=a.txt\n")
          .string();
  Put("a.txt", "read me");
  const ToolRun pack = RunPack("pack " + m);
  ASSERT_EQ(pack.code, 0) << pack.err;
  const ToolRun list = RunPack("list " + (dir_ / "out/setup.exe").string());
  // SHA-256 of "abc".
  EXPECT_NE(list.out.find("velkor-msi.exe  [start: velkor-msi.exe* /msi=product.msi /msisha256="
                          "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"
                          " /target=C:\\T]"),
            std::string::npos)
      << list.out;
  EXPECT_NE(list.out.find("product.msi"), std::string::npos) << list.out;

  // This manifest gives an engine and Msi= at once. The packer refuses rather than choosing one of
  // them, although both files exist.
  const std::string both = Put("both.ini",
                               "[Package]\nOutput=out/b.exe\nStub=stub.exe\nMsi=product.msi\n"
                               "Engine=velkor-msi.exe\n[Files]\nvelkor-msi.exe=\n")
                               .string();
  const ToolRun refused = RunPack("pack " + both);
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("Msi and Engine exclude each other"), std::string::npos)
      << refused.err;
}

TEST_F(PackCli, OverridesOnTheCommandLine) {
  const std::string m = Manifest("");
  // Output= in the manifest says setup.exe, and -o replaces it. With 3000 bytes per volume the
  // package does not fit into one file, so a second volume ending in .002 appears.
  const ToolRun pack = RunPack("pack " + m + " -o " + (dir_ / "out/other.exe").string() +
                               " --volume-size 3000 --set Package/ShowActivityBar=1");
  ASSERT_EQ(pack.code, 0) << pack.err;
  const auto d = ReadDescriptor(dir_ / "out/other.exe", nullptr);
  ASSERT_TRUE(d);
  // Compared for equality, not bit by bit, so a flag that nobody asked for fails the test too.
  EXPECT_EQ(d->trailer.Flags, kFlagMultiVolume | kFlagShowActivityBar);
  EXPECT_TRUE(fs::exists(dir_ / "out/other.exe.002"));
}

TEST_F(PackCli, ErrorsAreOneLineAndLeaveNothing) {
  // The table is built completely before the loop, so the manifests that the rows need all lie in
  // the folder while the commands run. Rows with a bare name=source line extend [Files]; others
  // add a section or an option.
  struct Case {
    std::string args;
    const char* error;
  } cases[] = {
      {"pack " + (dir_ / "none.ini").string(), "velkor-pack: cannot read manifest"},
      {"pack " + Manifest("[Internet]\nColour=blue\n"), "unknown key Colour in [Internet]"},
      {"pack " + Manifest("[Package2]\n"), "unknown section [Package2]"},
      {"pack " + Manifest("sub/b.txt=a.txt\n"), "'sub/b.txt' has a folder part"},
      {"pack " + Manifest("missing.txt=\n"), "file not found: "},
      {"pack " + Manifest("") + " --volume-size 900", "volume size 900 is too small"},
      {"pack " + Manifest("") + " --stub " + (dir_ / "nostub.exe").string(),
       "stub image not found"},
  };
  for (const Case& c : cases) {
    const ToolRun r = RunPack(c.args);
    EXPECT_EQ(r.code, 1) << c.args;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.args << "\n" << r.err;
    // The first newline has to be the last character, which means exactly one line. An empty text
    // would pass as well, because npos equals size() - 1 when the size is 0, so the check for the
    // message just before is what proves that something was printed.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_TRUE(OutFiles().empty()) << c.args;
  }
  // Exit code 2 stands for a command line that cannot be understood, here an unknown command and a
  // missing argument; the rows above were understood and then failed, which gives 1.
  EXPECT_EQ(RunPack("frobnicate").code, 2);
  EXPECT_EQ(RunPack("pack").code, 2);
}

// A publisher's slips: an output naming one of the command's inputs (under any spelling), a
// folder where a file belongs. Each is one line, exit code 1, and not one byte changes.
TEST_F(PackCli, OutputsNeverDestroyInputs) {
  // The set-up has to succeed first: the rows need a real package and a real update-information
  // file as inputs that could be overwritten.
  const std::string m = Manifest("");
  ASSERT_EQ(RunPack("pack " + m).code, 0);
  const std::string setup = (dir_ / "out/setup.exe").string();
  ASSERT_EQ(RunPack("publish " + setup + " -o " + (dir_ / "u.info").string() +
                    " --url http://h/u --version 2")
                .code,
            0);
  const std::string text = Put("news.txt", "News").string();
  // With -o v.exe and small volumes the second volume would be named v.exe.002, which is also the
  // source of the packed v.txt. The output name itself clashes with nothing; the conflict lies in
  // the name derived for the volume.
  Put("v.exe.002", "not a volume");
  const std::string info = (dir_ / "u.info").string();
  fs::create_directories(dir_ / "folder");
  // Two more spellings of packed files. A symbolic link can be resolved to its target, but a hard
  // link is a second name of equal rank, so comparing resolved paths would miss it; the identity
  // of the files has to be compared.
  fs::create_symlink(dir_ / "a.txt", dir_ / "link-to-a.txt");
  fs::create_hard_link(dir_ / "engine.exe", dir_ / "hard-engine.exe");
  const std::string d = dir_.string();
  // No step above writes k.key, yet the sign-info rows expect an error about the folder or the
  // setup file. Those checks therefore have to come before the missing key is reported.
  struct Case {
    std::string args;
    std::string error;
  } cases[] = {
      {"pack " + m + " -o " + m, "it is the manifest"},
      {"pack " + m + " -o " + d + "/./a.txt", "it is a packed file"},
      {"pack " + m + " -o " + d + "/link-to-a.txt", "it is a packed file"},
      {"pack " + m + " -o " + d + "/hard-engine.exe", "it is a packed file"},
      {"pack " + m + " -o " + d + "/stub.exe", "it is the stub"},
      {"pack " + m + " -o " + d + "/folder", "it is a folder"},
      {"pack " + m + " -o " + d + "/v.exe --volume-size 3000 --set Files/v.txt=v.exe.002",
       "v.exe.002 is a packed file, which a volume would destroy"},
      {"pack " + d + "/folder", "cannot read manifest " + d + "/folder: it is a folder"},
      {"pack " + d + "/none.ini", "cannot read manifest " + d + "/none.ini: No such file"},
      {"publish " + setup + " -o " + setup + " --url http://h/u --version 2",
       "it is the setup file"},
      {"publish " + setup + " -o " + m + " --manifest " + m + " --url http://h/u --version 2",
       "it is the manifest"},
      {"publish " + setup + " -o " + d + "/folder --url http://h/u --version 2", "it is a folder"},
      {"inform " + text + " --token T -o " + text, "it is the text file"},
      {"internet " + setup + " --url http://h/d -o " + setup + " --stub " + d + "/stub.exe",
       "it is the real setup file"},
      {"sign-info " + d + "/folder --sign-key " + d + "/k.key", "it is a folder"},
      {"sign-info " + info + " --sign-key " + d + "/k.key --setup " + info, "it is the setup file"},
  };
  // Taken once, after the whole set-up and before the first refused command. A row that changes a
  // file fails at its own comparison, and the rows after it fail as well until the change is
  // undone.
  const auto before = Snapshot();
  for (const Case& c : cases) {
    const ToolRun r = RunPack(c.args);
    EXPECT_EQ(r.code, 1) << c.args;
    // rfind with position 0 looks at the start of the text alone, so a result of 0 means that the
    // text begins with the prefix. Other tests here use the same idiom.
    EXPECT_EQ(r.err.rfind("velkor-pack: ", 0), 0u) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(Snapshot(), before) << c.args;
  }
}

// Usage mistakes are one line and a pointer to the help, not the whole usage; `list` keeps its
// report on stdout and what is wrong on stderr.
TEST_F(PackCli, UsageMistakesAndListProblemsGoToStderrInOneLineEach) {
  const ToolRun none = RunPack("");
  EXPECT_EQ(none.code, 2);
  EXPECT_EQ(none.err, "velkor-pack: no command given (see velkor-pack --help)\n");
  EXPECT_EQ(none.out, "");
  // stub.exe is a program without a package behind it, so list has both a report to print and
  // problems to name.
  const ToolRun list = RunPack("list " + (dir_ / "stub.exe").string());
  EXPECT_EQ(list.code, 1);
  ASSERT_FALSE(list.err.empty());
  // Walks from one line start to the next and checks the 13 characters of the prefix at each. The
  // loop ends because the text closes with a newline: the last find gives size() - 1, and adding 1
  // makes at equal to size().
  for (size_t at = 0; at < list.err.size(); at = list.err.find('\n', at) + 1)
    EXPECT_EQ(list.err.compare(at, 13, "velkor-pack: "), 0) << list.err;
  EXPECT_EQ(list.out.find("Problem:"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("Package is NOT valid"), std::string::npos) << list.out;
}

#ifdef SIGINT
// A pack stopped by Ctrl-C or a cancelled job leaves no temporary file behind: either nothing
// or (when the signal came after the rename) the whole package.
TEST_F(PackCli, AnInterruptedPackLeavesNoTemporaryFile) {
  // 24 MiB of noise, 24 << 20 = 25165824 bytes, at level 12 keep the packer busy long enough for
  // the loop below to catch the temporary file. A small input could be finished before the first
  // look.
  Put("big.bin", NoiseBytes(24 << 20));
  const std::string m = Put("big.ini",
                            "[Package]\nOutput=out/setup.exe\nStub=stub.exe\nEngine=engine.exe\n"
                            "CompressionLevel=12\n[Files]\nengine.exe=\nbig.bin=\n")
                            .string();
  // This test does not call Manifest, so it has to write the engine itself.
  Put("engine.exe", FakeStubImage());
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    // Started with fork and exec instead of RunPack, because the test needs the process id to send
    // signals while the tool is running.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const std::string tool = VELKOR_BINARY_DIR "/bin/velkor-pack";
      freopen("/dev/null", "w", stdout);
      execl(tool.c_str(), tool.c_str(), "pack", m.c_str(), static_cast<char*>(nullptr));
      // Reached when exec fails. _exit ends the child at once, without flushing the buffers it
      // inherited from the test program or running its exit handlers.
      _exit(127);
    }
    // Stopped as soon as its temporary file exists, interrupted there.
    auto temporary = [&] {
      // The folder must exist already, or the iterator throws. A name containing .tmp is taken as
      // a write in progress.
      for (const auto& e : fs::directory_iterator(dir_ / "out"))
        if (e.path().filename().string().find(".tmp") != std::string::npos) return true;
      return false;
    };
    // The limit ends a wait that would not succeed; the assertion after the loop then reports it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!temporary() && std::chrono::steady_clock::now() < limit) {
      int status = 0;
      // waitpid with WNOHANG returns 0 while the child is still running. Another result means that
      // it ended before a temporary file was seen, and the test stops here instead of polling for
      // a full minute.
      ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "velkor-pack ended before writing";
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // polling, not waiting
    }
    ASSERT_TRUE(temporary());
    // SIGSTOP freezes the tool, the signal under test then waits as pending, and SIGCONT lets it
    // take effect. The tool may still finish its rename between the last look and the stop, which
    // is why a complete setup.exe is accepted below.
    kill(pid, SIGSTOP);
    kill(pid, signal);
    kill(pid, SIGCONT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The process has to die of the signal itself. A normal exit fails the test even with a
    // non-zero code, since a calling shell could then not tell that the run was interrupted.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    const std::vector<std::string> left = OutFiles();
    EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"setup.exe"});
    // The second signal needs an empty folder again, so a package finished in this round is
    // removed. Otherwise the next round could not tell its own result from this one.
    for (const std::string& name : left) fs::remove(dir_ / "out" / name);
  }
}
#endif

// With SOURCE_DATE_EPOCH, two checkouts of the same tree pack to the same bytes, whatever their
// files' times and the build machine's time zone; without it their dates differ.
TEST_F(PackCli, SourceDateEpochMakesCheckoutsPackAlike) {
  // Output= has no folder part, so the two trees keep their packages apart, each beside its own
  // manifest.
  const std::string manifest =
      "[Package]\nOutput=setup.exe\nStub=stub.exe\nEngine=engine.exe\nPackageToken=PT-5\n"
      "[Files]\nengine.exe=\na.txt=\nb.txt=\n";
  const auto now = fs::file_time_type::clock::now();
  for (const char* tree : {"one", "two"}) {
    fs::create_directories(dir_ / tree);
    WriteFile(dir_ / tree / "m.ini", manifest);
    WriteFile(dir_ / tree / "stub.exe", FakeStubImage());
    WriteFile(dir_ / tree / "engine.exe", FakeStubImage(2048));
    WriteFile(dir_ / tree / "a.txt", TextBytes(5000));
    WriteFile(dir_ / tree / "b.txt", NoiseBytes(3000));
    // The folder name picks the age: one gets files 1 hour old, two gets files 50 hours old. The
    // contents are written alike, so the dates are the difference that the packer has to ignore.
    const auto age = std::chrono::hours(tree[0] == 'o' ? 1 : 50);
    for (const char* f : {"engine.exe", "a.txt", "b.txt"})
      fs::last_write_time(dir_ / tree / f, now - age);
  }
  // TZ is set just for this run and reaches the tool through the environment. The helper uses
  // EXPECT rather than ASSERT because it returns a value, and a fatal assertion needs a function
  // that returns void.
  auto pack = [&](const char* tree, const char* tz) {
    setenv("TZ", tz, 1);
    const ToolRun r = RunPack("pack " + (dir_ / tree / "m.ini").string());
    unsetenv("TZ");
    EXPECT_EQ(r.code, 0) << r.err;
    return ReadFile(dir_ / tree / "setup.exe");
  };
  // The counter-check: without the variable the two packages differ. If they were equal here, the
  // equality further down would prove nothing about SOURCE_DATE_EPOCH.
  EXPECT_NE(pack("one", "UTC"), pack("two", "UTC")) << "file dates are packed";
  setenv("SOURCE_DATE_EPOCH", "1700000000", 1);  // 14 November 2023 22:13:20 UTC
  // At that second it is 07:13:20 on 15 November in Tokyo and 17:13:20 on the 14th in New York.
  // Dates converted to local time would make the packages differ, and the loop below would not
  // find the UTC time it expects.
  const std::string one = pack("one", "Asia/Tokyo"), two = pack("two", "America/New_York");
  unsetenv("SOURCE_DATE_EPOCH");
  EXPECT_EQ(one, two);
  PackageReport report;
  Contents(dir_ / "one" / "setup.exe", &report);
  ASSERT_FALSE(report.volumes.empty());
  for (const BlockInfo& b : report.volumes[0].blocks) {
    if (b.name.empty()) continue;
    EXPECT_EQ(FormatDosDateTime(b.date), FormatDosDateTime(DosDateTime(2023, 11, 14, 22, 13, 20)))
        << b.name;
  }
  // A value that is not a number stops the run. Falling back to the files' own dates would quietly
  // give a package that cannot be reproduced.
  setenv("SOURCE_DATE_EPOCH", "yesterday", 1);
  const ToolRun bad = RunPack("pack " + (dir_ / "one" / "m.ini").string());
  unsetenv("SOURCE_DATE_EPOCH");
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.err,
            "velkor-pack: SOURCE_DATE_EPOCH must be whole seconds since 1970, found 'yesterday'\n");
}

// The stub and the engine must be Windows programs; an engine for a 64-bit system behind the
// i686 stub is packed with a warning.
TEST_F(PackCli, StubAndEngineMustBeWindowsPrograms) {
  // Writes the 16-bit Machine field of the PE header, low byte first: 0x8664 puts 0x64 at offset
  // 260 and 0x86 at 261. The offsets hold for the image that FakeStubImage builds; if its header
  // moves, they have to move too.
  auto machine = [](uint16_t m) {
    std::string image = FakeStubImage();
    image[260] = static_cast<char>(m & 0xFF);
    image[261] = static_cast<char>(m >> 8);
    return image;
  };
  Put("empty.exe", "");
  // A script padded with 200 more bytes, so the refusal has to come from the missing header and
  // not from a short file.
  Put("text.exe",
      "#!/bin/sh\necho this is no Windows program, however long it is\n" + TextBytes(200));
  Put("i686.exe", machine(0x014C));
  Put("x64.exe", machine(0x8664));
  const std::string m = Manifest("");
  // err is compared as a whole in this test, so the empty string in the last row demands that a
  // matching 32-bit engine gives no warning. The row with the 64-bit engine ends with code 0 in
  // spite of its warning.
  struct Case {
    std::string args;
    int code;
    std::string err;
  } cases[] = {
      {" --stub " + (dir_ / "empty.exe").string(), 1,
       "velkor-pack: stub image " + (dir_ / "empty.exe").string() +
           " is not a Windows program (no PE header)\n"},
      {" --stub " + (dir_ / "text.exe").string(), 1,
       "velkor-pack: stub image " + (dir_ / "text.exe").string() +
           " is not a Windows program (no PE header)\n"},
      {" --set Files/engine.exe=text.exe", 1,
       "velkor-pack: engine " + (dir_ / "text.exe").string() +
           " is not a Windows program (no PE header)\n"},
      {" --stub " + (dir_ / "i686.exe").string() + " --set Files/engine.exe=x64.exe", 0,
       "velkor-pack: warning: engine engine.exe needs a 64-bit system, but the stub is the i686 "
       "one: on a 32-bit system the setup unpacks and then cannot start it\n"},
      {" --stub " + (dir_ / "i686.exe").string() + " --set Files/engine.exe=i686.exe", 0, ""},
  };
  for (const Case& c : cases) {
    // Removed first, so the check for the file at the end speaks about this run. remove does not
    // complain when the file is not there.
    fs::remove(dir_ / "out/setup.exe");
    const ToolRun r = RunPack("pack " + m + c.args);
    EXPECT_EQ(r.code, c.code) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(fs::exists(dir_ / "out/setup.exe"), c.code == 0) << c.args;
  }
}

// What a CI pipeline asks of the tool: its version, quiet and verbose runs, a machine-readable
// list, values given once on the command line or in the environment.
TEST_F(PackCli, FitsACiPipeline) {
  const ToolRun version = RunPack("--version");
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, std::string("velkor-pack ") + VelkorVersion() + "\n");
  const std::string m = Manifest("");
  // -q and -v are global options and stand before the command name. A quiet run that succeeds
  // prints nothing at all on standard output, while the verbose one also names the source path of
  // a packed file.
  const ToolRun quiet = RunPack("-q pack " + m);
  EXPECT_EQ(quiet.code, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "");
  const ToolRun verbose = RunPack("-v pack " + m);
  EXPECT_NE(verbose.out.find("packing a.txt from " + (dir_ / "a.txt").string() + "\n"),
            std::string::npos)
      << verbose.out;
  const ToolRun list = RunPack("list " + (dir_ / "out/setup.exe").string());
  EXPECT_EQ(list.out.rfind(std::string("velkor-pack ") + VelkorVersion() + "\n", 0), 0u);
  const ToolRun json = RunPack("list --json " + (dir_ / "out/setup.exe").string());
  EXPECT_EQ(json.code, 0);
  // The first fragment includes the opening brace and the last one the closing brace and newline,
  // so the fields next to them have to keep their places. The fragments between them may come in a
  // different order.
  for (const std::string& part :
       {std::string("{\"tool\":\"velkor-pack ") + VelkorVersion() + "\",\"valid\":true,",
        std::string("\"package_token\":\"PT-5\""), std::string("\"name\":\"a.txt\""),
        std::string("\"start\":\"engine.exe*\""), std::string("\"pass\":true"),
        std::string("\"problems\":[]}\n")})
    EXPECT_NE(json.out.find(part), std::string::npos) << part << "\n" << json.out;

  // ${NAME}: --define first, then the environment; "$${" is a plain "${".
  const std::string defined = Manifest("[Language ENGLISH]\ns0=Setup ${PRODUCT} $${literal}\n");
  setenv("VELKOR_TEST_OUT", "from-env", 1);
  // The single quotes keep the shell from expanding ${VELKOR_TEST_OUT}, so the tool receives it
  // literally and looks it up itself. That value comes from the environment, while PRODUCT comes
  // from --define; the resulting file is out/from-env.exe.
  const ToolRun env = RunPack("pack " + defined + " --define PRODUCT=Tool -o " +
                              (dir_ / "out").string() + "/'${VELKOR_TEST_OUT}.exe'");
  unsetenv("VELKOR_TEST_OUT");
  EXPECT_EQ(env.code, 0) << env.err;
  const auto d = ReadDescriptor(dir_ / "out/from-env.exe", nullptr);
  ASSERT_TRUE(d);
  EXPECT_NE(d->strings[0].find("s0=Setup Tool ${literal}"), std::string::npos) << d->strings[0];
  const auto before = Snapshot();
  const ToolRun missing = RunPack("pack " + Manifest("[Language ENGLISH]\ns0=${NOPE_NOT_SET}\n"));
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find(":10: s0: ${NOPE_NOT_SET} is neither defined (--define "
                             "NOPE_NOT_SET=VALUE) nor in the environment\n"),
            std::string::npos)
      << missing.err;
  // The name may not start with a digit. This mistake lies in the command line itself, so the code
  // is 2, not 1 as for the undefined name above.
  const ToolRun bad = RunPack("pack " + m + " --define 1X=2");
  EXPECT_EQ(bad.code, 2);
  EXPECT_EQ(
      bad.err,
      "velkor-pack: --define '1X=2' is not of the form NAME=VALUE (see velkor-pack pack --help)\n");
}

TEST_F(PackCli, EverySubCommandHelpsAndReportsMistakesAlike) {
  // Usage mistakes do not give the same code everywhere: keygen, sign-info and verify-update
  // answer with 1, the other rows with 2. A null value_option skips the check for a missing value.
  struct Case {
    const char* command;
    int usage_code;  // what a mistake on its command line answers
    const char* value_option;
  } cases[] = {
      {"pack", 2, "--level"},
      {"internet", 2, "--url"},
      {"publish", 2, "--version"},
      {"inform", 2, "--token"},
      {"keygen", 1, "-o"},
      {"sign-info", 1, "--serial"},
      {"verify-update", 1, "--package"},
      {"list", 2, nullptr},
      {"extract", 2, nullptr},
      {"scramble-token", 2, nullptr},
      {"scramble-text", 2, nullptr},
  };
  for (const Case& c : cases) {
    const std::string command = c.command;
    const std::string hint = " (see velkor-pack " + command + " --help)\n";
    const ToolRun help = RunPack(command + " --help");
    EXPECT_EQ(help.code, 0) << command;
    EXPECT_NE(help.out.find("Usage: velkor-pack " + command), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "") << command;
    // No file argument is given either, yet the unknown option is what gets reported, so it has to
    // be noticed before the missing arguments.
    const ToolRun unknown = RunPack(command + " --colour red");
    EXPECT_EQ(unknown.code, c.usage_code) << command;
    EXPECT_EQ(unknown.err, "velkor-pack: unknown option --colour" + hint);
    if (c.value_option) {
      // x names no file that the test created. The missing value has to be noticed while the
      // command line is parsed, before the tool tries to open x.
      const ToolRun missing = RunPack(command + " x " + c.value_option);
      EXPECT_EQ(missing.code, c.usage_code) << command;
      EXPECT_EQ(missing.err,
                "velkor-pack: " + std::string(c.value_option) + " needs a value" + hint);
    }
  }
  // The signing options of publish fail as the signing side does.
  EXPECT_EQ(RunPack("publish x -o y --serial").code, 1);
}

TEST_F(PackCli, RepeatedOptionsKeepEveryOverrideAndTheLastValue) {
  // --set collects its values, so both flags arrive in the package. --level and -o hold one value
  // and the later one wins, so b.exe is written and a.exe is not.
  const ToolRun pack =
      RunPack("pack " + Manifest("") + " --set Package/ShowActivityBar=1 --level 1 -o " +
              (dir_ / "out/a.exe").string() + " --set Package/TraceLog=1 --level 9 -o " +
              (dir_ / "out/b.exe").string());
  ASSERT_EQ(pack.code, 0) << pack.err;
  EXPECT_EQ(OutFiles(), std::vector<std::string>{"b.exe"});
  const auto d = ReadDescriptor(dir_ / "out/b.exe", nullptr);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->trailer.Flags, kFlagShowActivityBar | kFlagTraceLog);
}

TEST_F(PackCli, ScramblesTokensAndTexts) {
  const ToolRun token = RunPack("scramble-token 'PROD 1'");
  ASSERT_EQ(token.code, 0);
  // The last character of the output is the newline, which is not part of the scrambled token and
  // has to go before unscrambling.
  EXPECT_EQ(UnscrambleTokenChecked(token.out.substr(0, token.out.size() - 1)), "PROD 1");
  const ToolRun text = RunPack("scramble-text '|T1|a|b|Hello'");
  ASSERT_EQ(text.code, 0);
  ASSERT_EQ(text.out.rfind("Scrambled=01", 0), 0u);
  // The output consists of the 12 characters Scrambled=01, one character at index 12 that the
  // scrambling depends on, the body and a newline. 13 characters in front and 1 at the end explain
  // the size - 14.
  const std::string body = text.out.substr(13, text.out.size() - 14);
  // Scrambling the body again with the same character gives the original text back. The result
  // carries the 13-character head once more, so that is cut off before comparing.
  EXPECT_EQ(ScrambleText(body, text.out[12]).substr(13), "|T1|a|b|Hello");
}

TEST_F(PackCli, InternetPackage) {
  // The [Internet] section gives the real setup file its SetupToken, which the settings of the
  // internet package have to repeat as S-3.
  ASSERT_EQ(RunPack("pack " + Manifest("[Internet]\nSetupToken=S-3\n")).code, 0);
  // --ask appears in the listing as AlwaysDownload=0, and SetupFileName is taken from the name of
  // the real file. The real file carries no publisher key, so the command needs --unsigned.
  const ToolRun r = RunPack("internet " + (dir_ / "out/setup.exe").string() +
                            " --url http://h/d --ask -o " + (dir_ / "out/web.exe").string() +
                            " --stub " + (dir_ / "stub.exe").string() + " --unsigned");
  ASSERT_EQ(r.code, 0) << r.err;
  const ToolRun list = RunPack("list " + (dir_ / "out/web.exe").string());
  EXPECT_EQ(list.code, 0) << list.out;
  EXPECT_NE(list.out.find(
                "SetupUrl=http://h/d SetupFileName=setup.exe AlwaysDownload=0 SetupToken=\"S-3\""),
            std::string::npos)
      << list.out;
}

// The signature file of a real setup file for an unpinned internet stub: beside the file, in the
// form the stub reads; never written over the file itself or without a key.
TEST_F(PackCli, SignWritesTheSignatureFileBesideTheFile) {
  // A name without an extension: keygen adds .key for the private half and .pub for the public
  // one.
  const std::string base = (dir_ / "signer").string();
  ASSERT_EQ(RunPack("keygen -o " + base).code, 0);
  const std::string file = (dir_ / "real.exe").string();
  // Just a few bytes, not a package: sign works on the contents of the file and asks for no
  // package structure. The same text is compared afterwards to show that the file was left alone.
  WriteFile(file, "MZ real setup file");
  const ToolRun sign = RunPack("sign " + file + " --sign-key " + base + ".key");
  ASSERT_EQ(sign.code, 0) << sign.err;
  velkor::P256Signature signature;
  EXPECT_TRUE(velkor::ParseSignatureFile(ReadFile(file + ".sig"), &signature))
      << ReadFile(file + ".sig");
  EXPECT_EQ(ReadFile(file), "MZ real setup file");
  const ToolRun keyless = RunPack("sign " + file);
  EXPECT_EQ(keyless.code, 1);
  EXPECT_NE(keyless.err.find("sign needs --sign-key"), std::string::npos) << keyless.err;
}

TEST_F(PackCli, KeygenWritesAKeyPairThatPackagesCarry) {
  const std::string base = (dir_ / "keys" / "pub1").string();
  fs::create_directories(dir_ / "keys");
  const ToolRun gen = RunPack("keygen -o " + base);
  ASSERT_EQ(gen.code, 0) << gen.err;
  // Mode 0600: the owner may read and write, and nobody else has access. A wider mode would also
  // be refused later, when the key is used for signing.
  EXPECT_EQ(fs::status(base + ".key").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  const std::string pub = ReadFile(base + ".pub");
  ASSERT_EQ(pub.rfind("ecdsa-p256:", 0), 0u) << pub;
  // The line is the 11 characters ecdsa-p256:, 128 hexadecimal digits for the two 32-byte
  // coordinates of the point, and a newline. substr further down cuts off that newline before the
  // key is compared.
  ASSERT_EQ(pub.size(), 11u + 128u + 1u);
  EXPECT_NE(ReadFile(base + ".key").find("BEGIN PRIVATE KEY"), std::string::npos);

  // A real setup file with the key; the internet stub made from it carries the same key and pins
  // the real file by its digest.
  ASSERT_EQ(
      RunPack("pack " + Manifest("[Internet]\nSetupToken=S-3\n") + " --public-key " + base + ".pub")
          .code,
      0);
  const auto real = ReadDescriptor(dir_ / "out/setup.exe", nullptr);
  ASSERT_TRUE(real);
  // The key takes a fourth descriptor string, strings[3], a bar list with the key as item 0 and
  // the digest of the real setup file as item 1. The digest is empty here because this is the real
  // file itself; the internet package made from it fills it in.
  EXPECT_EQ(real->trailer.DescriptorCount, 4);
  EXPECT_EQ(BarListItem(real->strings[3], 0, ""), pub.substr(0, pub.size() - 1));
  EXPECT_EQ(BarListItem(real->strings[3], 1, ""), "");
  // Neither --public-key nor --unsigned is given. The key carried by the real setup file is passed
  // on, and that satisfies the demand for a publisher key.
  ASSERT_EQ(RunPack("internet " + (dir_ / "out/setup.exe").string() + " --url http://h/d -o " +
                    (dir_ / "out/web.exe").string() + " --stub " + (dir_ / "stub.exe").string())
                .code,
            0);
  const ToolRun list = RunPack("list " + (dir_ / "out/web.exe").string());
  EXPECT_EQ(list.code, 0) << list.out;
  EXPECT_NE(list.out.find("DescriptorCount: 4"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("SecurityInfo: PublisherKey=" + pub.substr(0, pub.size() - 1) +
                          " SetupHash=sha256:"),
            std::string::npos)
      << list.out;

  // Errors: one line, non-zero, and an existing key is never replaced.
  struct Case {
    std::string args;
    const char* error;
  } cases[] = {
      {"keygen -o " + base, "exists already"},
      {"keygen", "keygen needs -o NAME"},
      {"keygen -o", "-o needs a value"},
      {"keygen -o " + base + "x --bits 3", "unknown option --bits"},
      {"keygen -o " + (dir_ / "no/such/dir/k").string(), "cannot write"},
      {"pack " + Manifest("") + " --public-key " + base + ".key", "is not a public key"},
  };
  // The first row tries to write over the existing pair. The comparison after the loop shows that
  // the private key is still the same, which the error message alone would not prove.
  const std::string key_before = ReadFile(base + ".key");
  for (const Case& c : cases) {
    const ToolRun r = RunPack(c.args);
    EXPECT_EQ(r.code, 1) << c.args;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
  EXPECT_EQ(ReadFile(base + ".key"), key_before);
}

TEST_F(PackCli, InformFilesCarryTokenAndText) {
  // The text holds markup, a bar, a line break and the bytes 0x01 and 0xFF. A bar is forbidden in
  // the token but allowed in the text, so splitting the record must not cut the text there.
  const std::string text = "Version 2 is out.<P><B>Faster</B> | and smaller.\r\n\x01\xff";
  const std::string text_file = Put("news.txt", text).string();
  for (const char* extra : {"", " --scramble"}) {
    const std::string out = (dir_ / "out/news.inform").string();
    const ToolRun r = RunPack("inform " + text_file + " --token 'PT 5' -o " + out + extra);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string record = ReadFile(out);
    // Both sides have to be true or both false: the Scrambled=01 head appears exactly when
    // --scramble was given. SplitTokenRecord reads both forms, so the rest of the loop needs no
    // distinction.
    EXPECT_EQ(record.rfind("Scrambled=01", 0) == 0, std::string(extra).size() > 0) << extra;
    const velkor::TokenRecord split = velkor::SplitTokenRecord(record);
    EXPECT_EQ(split.token, "PT 5") << extra;
    EXPECT_EQ(split.body, text) << extra;
  }
  // The token field alone: an announcement that only opens its web page.
  const ToolRun empty = RunPack("inform " + Put("empty.txt", "").string() + " --token T -o " +
                                (dir_ / "out/empty.inform").string());
  ASSERT_EQ(empty.code, 0) << empty.err;
  const velkor::TokenRecord split = velkor::SplitTokenRecord(ReadFile(dir_ / "out/empty.inform"));
  EXPECT_EQ(split.token, "T");
  EXPECT_EQ(split.body, "");
}

TEST_F(PackCli, InformErrors) {
  const std::string text_file = Put("news.txt", "News").string();
  const std::string out = " -o " + (dir_ / "out/x.inform").string();
  // Rows with code 1 have a complete command line and fail on the file or the token; rows with
  // code 2 lack a required part or contain an unknown option. An empty --token counts as missing,
  // not as an empty token.
  struct Case {
    std::string args;
    int code;
    const char* error;
  } cases[] = {
      {"inform " + (dir_ / "missing.txt").string() + " --token T" + out, 1,
       "cannot read text file"},
      {"inform " + text_file + " --token 'A|B'" + out, 1, "the token must not contain '|'"},
      {"inform " + text_file + " --token T -o " + (dir_ / "no/such/dir/x").string(), 1,
       "cannot write"},
      {"inform " + text_file + out, 2, "inform needs --token"},
      {"inform " + text_file + " --token ''" + out, 2, "inform needs --token"},
      {"inform " + text_file + " --token T", 2, "inform needs -o"},
      {"inform --token T" + out, 2, "inform needs the text file"},
      {"inform " + text_file + " --token T --colour" + out, 2, "unknown option --colour"},
  };
  for (const Case& c : cases) {
    const ToolRun r = RunPack(c.args);
    EXPECT_EQ(r.code, c.code) << c.args;
    EXPECT_EQ(r.err.rfind(std::string("velkor-pack: ") + c.error, 0), 0u) << c.args << "\n"
                                                                          << r.err;
    if (c.code == 1) {
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
    EXPECT_TRUE(OutFiles().empty()) << c.args;
  }
}

// What the agent reads from a published update-information file, through its own reader.
struct ReadBack {
  // The initial values are what a case expects for keys it does not set. Two fields need care:
  // size is filled in by the test, because it depends on the packed file, and auto_inform starts
  // as true, so a case without an announcement has to set it to false.
  std::string url, name, method, running, program, valid;
  int32_t size = 0, version = 0, stamp = 0;
  bool confirm_download = false, confirm_download_force = false, confirm_install = false,
       confirm_install_force = false, background = false, restart = false, inform_finish = false,
       remove_startup = false, remove_check = false, auto_inform = true;
};

// Runs the text through AgentSettings, so the tests compare the meaning that the agent's reader
// finds and not the bytes in the file. Order, spacing or extra keys may then change without
// breaking them.
ReadBack ReadAsTheAgentDoes(const std::string& text) {
  MemoryIniFiles ini;
  // Stored in memory under the path that AgentFilePaths gives for the update information, so
  // nothing is read from disk. No text is loaded for tool.original, so the results come from this
  // text or from defaults.
  ini.Load("C:\\P\\tool.info", text);
  const AgentOverrides overrides;
  const AgentSettings s(ini, AgentFilePaths{"C:\\P\\tool.original", "C:\\P\\tool.info"}, overrides,
                        ":");
  ReadBack r;
  r.url = s.DownloadURL_UPDATE();
  r.name = s.NameOfUpdateFile();
  r.size = s.SizeOfUpdateFile();
  r.version = s.VersionNew();
  r.stamp = s.NewStamp();
  r.valid = s.ValidVersions();
  r.method = s.ShutDownMethod();
  r.running = s.RunningProcess();
  r.program = s.NewProgramName();
  r.confirm_download = s.RequestConfirmationBeforeDownload();
  r.confirm_download_force = s.RequestConfirmationBeforeDownloadForce();
  r.confirm_install = s.RequestConfirmationBeforeInstall();
  r.confirm_install_force = s.RequestConfirmationBeforeInstallForce();
  r.background = s.BackgroundUpdate();
  r.restart = s.RestartProcess();
  r.inform_finish = s.InformFinish();
  r.remove_startup = s.RemoveStartUpShortcut();
  r.remove_check = s.RemoveCheckForNewUpdateShortcut();
  r.auto_inform = s.AutoInform();
  return r;
}

// Adds the inputs for publish: a packed setup file and the path for the update information. That
// file is not created here, so a test can take its existence as the sign that publish wrote
// something.
class PackPublish : public PackCli {
 protected:
  // A packed setup file with the package token PT-5 and an agent named agent.exe.
  std::string PackedSetup() {
    // HasAgent is not set, so the package is accepted without a publisher key. The two names
    // matter later: publish refuses an update file that is named like the agent or its info file.
    const ToolRun r = RunPack("pack " + Manifest("") + " --set Package/AgentExeName=agent.exe" +
                              " --set Package/InfoFileName=tool.info");
    EXPECT_EQ(r.code, 0) << r.err;
    return (dir_ / "out/setup.exe").string();
  }
  std::string Info() const { return (dir_ / "out/update.info").string(); }
};

TEST_F(PackPublish, WritesWhatTheAgentReads) {
  const std::string setup = PackedSetup();
  // The size is read back from the information file as a 32-bit number, so the expectation is held
  // in the same type.
  const auto setup_size = static_cast<int32_t>(fs::file_size(setup));
  // Some values are given in a form that does not come back unchanged: the address loses its final
  // slash and "using wm_close" becomes "Using WM_CLOSE". The quotes keep the blanks around
  // Product. --version 8 on the command line wins over the 7 here.
  const std::string update_manifest =
      Put("update.ini",
          "[Package]\nPackageToken=PT-5\n"
          "[Update]\nDownloadURL_UPDATE=http://updates.example/product/\nVersionNew=7\nStamp=41\n"
          "ValidVersions=3,4,6\nRequestConfirmationBeforeInstall=yes\nShutDownMethod=using "
          "wm_close\n"
          "RunningProcess=<InstallDir>\\product.exe\nRestartProcess=1\nProgramName=\"  Product  "
          "\"\n"
          "RemoveStartUpShortcut=1\n")
          .string();
  // expect is built by a lambda called on the spot, so a row lists just the fields that differ
  // from the initial values of ReadBack.
  struct Case {
    const char* what;
    std::string args;
    ReadBack expect;
  } cases[] = {
      {"the fewest options", "--url 'C:\\Updates' --version 2 --stamp -5",
       [] {
         ReadBack r;
         r.url = "C:\\Updates";
         r.version = 2;
         // A stamp given by hand may be negative; the generated one, checked at the end of this
         // test, has to be positive.
         r.stamp = -5;
         r.name = "setup.exe";
         r.auto_inform = false;
         return r;
       }()},
      {"every option",
       "--url https://h/p --version 3 --stamp 9 --name product-3.exe "
       "--valid-versions 1,2 --confirm-download-force --confirm-install-force --background "
       "--shutdown 'Issue a Message Box' --restart --inform-finish --running-process 'C:\\P "
       "Q\\p.exe' "
       "--program-name 'The Product' --remove-startup-shortcut --remove-update-shortcut "
       "--expect-token PT-5",
       [] {
         ReadBack r;
         r.url = "https://h/p";
         r.version = 3;
         r.stamp = 9;
         r.name = "product-3.exe";
         r.valid = "1,2";
         // The command line has just --confirm-download-force and --confirm-install-force, so each
         // of them must also switch on the plain request that it strengthens. publish refuses the
         // forced install key on its own when it is set through --set.
         r.confirm_download = r.confirm_download_force = true;
         r.confirm_install = r.confirm_install_force = true;
         r.background = r.restart = true;
         r.inform_finish = true;
         r.method = "Issue a Message Box";
         r.running = "C:\\P Q\\p.exe";
         r.program = "The Product";
         r.remove_startup = r.remove_check = true;
         r.auto_inform = false;
         return r;
       }()},
      {"an [Update] section, one key overridden", "--manifest " + update_manifest + " --version 8",
       [] {
         ReadBack r;
         r.url = "http://updates.example/product";
         r.version = 8;
         r.stamp = 41;
         r.name = "setup.exe";
         r.valid = "3,4,6";
         r.confirm_install = true;
         r.method = "Using WM_CLOSE";
         r.running = "<InstallDir>\\product.exe";
         r.restart = true;
         r.program = "  Product  ";
         r.remove_startup = true;
         r.auto_inform = false;
         return r;
       }()},
      {"short shut-down names",
       "--url 'C:\\U' --version 2 --stamp 1 --shutdown terminate --running-process p.exe",
       [] {
         ReadBack r;
         r.url = "C:\\U";
         r.version = 2;
         r.stamp = 1;
         r.name = "setup.exe";
         // terminate is a short name for the command line; the file has to hold the full wording.
         r.method = "Using Terminate Process";
         r.running = "p.exe";
         r.auto_inform = false;
         return r;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(Info());  // each case a first publication
    const ToolRun r = RunPack("publish " + setup + " -o " + Info() + " " + c.args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("package token 'PT-5'"), std::string::npos) << r.out;
    const std::string text = ReadFile(Info());
    const ReadBack got = ReadAsTheAgentDoes(text);
    ReadBack want = c.expect;
    // The size is the same for all rows and known only after packing, so it is added here.
    want.size = setup_size;
    EXPECT_EQ(got.url, want.url);
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.size, want.size);
    EXPECT_EQ(got.version, want.version);
    EXPECT_EQ(got.stamp, want.stamp);
    EXPECT_EQ(got.valid, want.valid);
    EXPECT_EQ(got.method, want.method);
    EXPECT_EQ(got.running, want.running);
    EXPECT_EQ(got.program, want.program);
    EXPECT_EQ(got.confirm_download, want.confirm_download);
    EXPECT_EQ(got.confirm_download_force, want.confirm_download_force);
    EXPECT_EQ(got.confirm_install, want.confirm_install);
    EXPECT_EQ(got.confirm_install_force, want.confirm_install_force);
    EXPECT_EQ(got.background, want.background);
    EXPECT_EQ(got.restart, want.restart);
    EXPECT_EQ(got.inform_finish, want.inform_finish);
    EXPECT_EQ(got.remove_startup, want.remove_startup);
    EXPECT_EQ(got.remove_check, want.remove_check);
    EXPECT_EQ(got.auto_inform, want.auto_inform);
    // Lines as the profile functions expect them on Windows.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
  }
  // Without --stamp every publication gets a new, positive stamp.
  fs::remove(Info());
  ASSERT_EQ(RunPack("publish " + setup + " -o " + Info() + " --url 'C:\\U' --version 2").code, 0);
  EXPECT_GT(ReadAsTheAgentDoes(ReadFile(Info())).stamp, 0);
}

TEST_F(PackPublish, SignKeyAddsSerialAndDigestsAndASignatureTheAgentChecks) {
  fs::create_directories(dir_ / "keys");
  const std::string key = (dir_ / "keys" / "pub").string();
  const std::string other = (dir_ / "keys" / "other").string();
  ASSERT_EQ(RunPack("keygen -o " + key).code, 0);
  // A second, unrelated key pair. The key is valid in itself, so the row that uses it shows that
  // publish compares it with the key inside the setup file.
  ASSERT_EQ(RunPack("keygen -o " + other).code, 0);
  const ToolRun packed =
      RunPack("pack " + Manifest("") +
              " --set Package/AgentExeName=agent.exe --set Package/InfoFileName=tool.info" +
              " --public-key " + key + ".pub");
  ASSERT_EQ(packed.code, 0) << packed.err;
  const std::string setup = (dir_ / "out/setup.exe").string();
  const std::string news = (dir_ / "news.inform").string();
  ASSERT_EQ(RunPack("inform " + Put("news.txt", "News").string() + " --token PT-5 -o " + news).code,
            0);
  const std::string plain = " -o " + Info() + " --url 'C:\\U' --version 2";
  const ToolRun r = RunPack("publish " + setup + plain + " --sign-key " + key + ".key --inform " +
                            news + " --serial 42");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string text = ReadFile(Info());
  EXPECT_EQ(IniValueInText(text, "NewSetup", "Serial"), "42");
  EXPECT_EQ(IniValueInText(text, "NewSetup", "SHA256OfUpdateFile").rfind("sha256:", 0), 0u) << text;
  // sha256: has 7 characters, and the digest follows as 64 hexadecimal digits.
  EXPECT_EQ(IniValueInText(text, "AutoInform", "SHA256OfInformFile").size(), 7u + 64u) << text;
  EXPECT_EQ(ReadAsTheAgentDoes(text).version, 2) << "the keys the agent reads are kept";
  P256Signature sig;
  // The signature goes into a file of its own beside the information, with .sig added to the name.
  // This line checks its form; verify-update, in a later test, checks such a signature against the
  // key.
  EXPECT_TRUE(ParseSignatureFile(ReadFile(Info() + ".sig"), &sig));

  struct Case {
    std::string args;
    const char* error;
  } cases[] = {
      {" --sign-key " + other + ".key", "is not the key that setup.exe carries"},
      {" --sign-key " + key + ".pub", "is not a private key"},
      {" --sign-key " + (dir_ / "none.key").string(), "cannot read key file"},
      {" --sign-key " + key + ".key --serial x1", "--serial needs a whole number"},
      {" --sign-key " + key + ".key --inform " + (dir_ / "none.txt").string(), "cannot read"},
      {" --serial 5", "--serial and --new-key belong to --sign-key"},
      {" --sign-key", "--sign-key needs a value"},
  };
  for (const Case& c : cases) {
    // The successful run above left both files behind. They go first, so that their absence
    // afterwards shows that the refused command wrote neither of them.
    fs::remove(Info());
    fs::remove(Info() + ".sig");
    const ToolRun e = RunPack("publish " + setup + plain + c.args);
    EXPECT_EQ(e.code, 1) << c.args;
    EXPECT_NE(e.err.find(c.error), std::string::npos) << c.args << "\n" << e.err;
    EXPECT_EQ(e.err.find('\n'), e.err.size() - 1) << e.err;
    EXPECT_FALSE(fs::exists(Info())) << c.args;
    EXPECT_FALSE(fs::exists(Info() + ".sig")) << c.args;
  }
}

// Nothing that runs downloads with administrator rights is written without the publisher's key,
// unless the author says --unsigned (and is warned in one line).
TEST_F(PackCli, AgentsAndInternetPackagesNeedAKeyUnlessUnsigned) {
  fs::create_directories(dir_ / "keys");
  const std::string key = (dir_ / "keys" / "pub").string();
  ASSERT_EQ(RunPack("keygen -o " + key).code, 0);
  // HasAgent=1 is what makes the packer insist on a key. The package built next leaves it out and
  // is therefore written without one.
  const std::string with_agent = " --set Package/HasAgent=1 --set Package/AgentExeName=a.exe";
  ASSERT_EQ(RunPack("pack " + Manifest("[Internet]\nSetupToken=S-3\n") + " -o " +
                    (dir_ / "plain.exe").string())
                .code,
            0);
  const std::string plain = (dir_ / "plain.exe").string();
  // Shared tail of the internet commands. The successful runs below write to the same web.exe, so
  // each descriptor has to be read before the next run replaces the file.
  const std::string web = " --url http://h/d -o " + (dir_ / "out/web.exe").string() + " --stub " +
                          (dir_ / "stub.exe").string();
  struct Case {
    std::string args;
    const char* error;
  } refused[] = {
      {"pack " + Manifest("") + with_agent, "refusing to write a package with an agent"},
      {"pack " + Manifest("") + with_agent + " --public-key " + key + ".pub --unsigned",
       "--unsigned given with a publisher key"},
      {"internet " + plain + web, "refusing to write an internet package without a publisher key"},
      {"internet " + plain + web + " --unsigned --no-pin", "--no-pin needs a publisher key"},
  };
  for (const Case& c : refused) {
    // The manifests were written when the table was built, so the two snapshots of a round differ
    // by nothing but what the command itself does.
    const auto before = Snapshot();
    const ToolRun r = RunPack(c.args);
    EXPECT_EQ(r.code, 1) << c.args;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(Snapshot(), before) << c.args;
  }
  // --unsigned: written, with one warning line.
  const ToolRun unsigned_pack = RunPack("pack " + Manifest("") + with_agent + " --unsigned");
  ASSERT_EQ(unsigned_pack.code, 0) << unsigned_pack.err;
  EXPECT_EQ(unsigned_pack.err.rfind("velkor-pack: warning: no publisher key: anyone who copies", 0),
            0u)
      << unsigned_pack.err;
  EXPECT_EQ(unsigned_pack.err.find('\n'), unsigned_pack.err.size() - 1);
  // The internet stub pins its real file by default, key or no key; --no-pin with a key does not.
  struct Pin {
    std::string extra;
    bool pinned;
  } pins[] = {{" --unsigned", true},
              {" --public-key " + key + ".pub", true},
              {" --public-key " + key + ".pub --no-pin", false}};
  for (const Pin& p : pins) {
    const ToolRun r = RunPack("internet " + plain + web + p.extra);
    ASSERT_EQ(r.code, 0) << p.extra << r.err;
    const auto d = ReadDescriptor(dir_ / "out/web.exe", nullptr);
    ASSERT_TRUE(d);
    // Item 1 of the fourth descriptor string is the pin. Comparing the two booleans demands a
    // sha256: value when pinned is true and rules it out when pinned is false.
    EXPECT_EQ(BarListItem(d->strings[3], 1, "").rfind("sha256:", 0) == 0, p.pinned) << p.extra;
  }
}

// An update is signed only for a package that carries the signing key, or, in a rotation named
// with --new-key, the new key; the signed file then names the new key for the agents.
TEST_F(PackPublish, SigningKeepsTrustAndNamesARotation) {
  fs::create_directories(dir_ / "keys");
  const std::string key = (dir_ / "keys" / "pub").string();
  const std::string next = (dir_ / "keys" / "next").string();
  for (const std::string& k : {key, next}) ASSERT_EQ(RunPack("keygen -o " + k).code, 0);
  const std::string common =
      " --set Package/AgentExeName=agent.exe --set Package/InfoFileName=tool.info";
  // Packs under the given name and returns the path; extra decides the key. The three packages
  // made with it carry no key, the current key and the next key, which are the states that an
  // update can be in around a change of keys.
  auto pack = [&](const std::string& name, const std::string& extra) {
    const std::string out = (dir_ / name).string();
    EXPECT_EQ(RunPack("pack " + Manifest("") + common + " -o " + out + extra).code, 0) << name;
    return out;
  };
  const std::string keyless = pack("keyless.exe", "");
  const std::string signed_setup = pack("signed.exe", " --public-key " + key + ".pub");
  const std::string rotated = pack("rotated.exe", " --public-key " + next + ".pub");
  // A copy of a good key, so its permissions are the one thing to object to. Owner, group and
  // others may read, 0400 + 0040 + 0004 = 0444, the mode named in the message.
  Put("leaky.key", ReadFile(key + ".key"));
  fs::permissions(dir_ / "leaky.key",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string plain = " -o " + Info() + " --url 'C:\\U' --version 2";
  // Package and options have to agree: a package with a key must be signed with that key, or with
  // the current key plus --new-key when it carries the next one. A new key equal to the signing
  // key, or one that the package does not carry, is refused.
  struct Case {
    std::string args;
    const char* error;
  } cases[] = {
      {"publish " + keyless + plain + " --sign-key " + key + ".key", "carries no publisher key"},
      {"publish " + signed_setup + plain, "its agents take only signed update information"},
      {"publish " + rotated + plain + " --sign-key " + key + ".key", "is not the key that"},
      {"publish " + rotated + plain + " --sign-key " + key + ".key --new-key " + key + ".pub",
       "is the signing key itself"},
      {"publish " + signed_setup + plain + " --sign-key " + key + ".key --new-key " + next + ".pub",
       "does not carry the new key"},
      {"publish " + signed_setup + plain + " --sign-key " + (dir_ / "leaky.key").string(),
       "it is readable by others (mode 0444); a private key must be its owner's alone"},
  };
  for (const Case& c : cases) {
    const auto before = Snapshot();
    const ToolRun r = RunPack(c.args);
    EXPECT_EQ(r.code, 1) << c.args;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(Snapshot(), before) << c.args;
  }
  // sign-info refuses the key-less update as publish does.
  ASSERT_EQ(RunPack("publish " + keyless + plain).code, 0);
  // The information for the key-less package was just written unsigned, which is allowed; adding a
  // signature to it is not. --setup lets sign-info look into the package and find that there is no
  // key.
  const ToolRun keyless_sign =
      RunPack("sign-info " + Info() + " --sign-key " + key + ".key --setup " + keyless);
  EXPECT_EQ(keyless_sign.code, 1);
  EXPECT_NE(keyless_sign.err.find("carries no publisher key"), std::string::npos)
      << keyless_sign.err;
  EXPECT_FALSE(fs::exists(Info() + ".sig"));
  // The rotation: signed with the current key, naming the key the update carries.
  fs::remove(Info());
  // Installed agents know the current key, so the file that introduces the next key has to be
  // signed with the current one. The same package was refused above when --new-key was absent.
  const ToolRun rotation = RunPack("publish " + rotated + plain + " --sign-key " + key +
                                   ".key --new-key " + next + ".pub");
  ASSERT_EQ(rotation.code, 0) << rotation.err;
  const std::string pub_next = ReadFile(next + ".pub");
  EXPECT_EQ(IniValueInText(ReadFile(Info()), "General", "NewPublicKey"),
            pub_next.substr(0, pub_next.size() - 1));
  P256Signature sig;
  EXPECT_TRUE(ParseSignatureFile(ReadFile(Info() + ".sig"), &sig));
  // For an ECDSA signature (r, s) the pair (r, n - s) is valid too, n being the order of the
  // group. Insisting on the smaller s leaves a single form for one signature.
  EXPECT_TRUE(IsLowS(sig));
}

// What is signed and published is cross-checked first: the information names the setup file it
// carries the digest of, Serial and version only grow over the file replaced, an update is not
// signed without its digest, a package's own version is the one published.
TEST_F(PackPublish, CrossChecksBeforeAnythingIsPublished) {
  fs::create_directories(dir_ / "keys");
  const std::string key = (dir_ / "keys" / "pub").string();
  ASSERT_EQ(RunPack("keygen -o " + key).code, 0);
  const std::string common =
      " --set Package/AgentExeName=agent.exe --set "
      "Package/InfoFileName=tool.info --public-key " +
      key + ".pub";
  const std::string v1 = (dir_ / "v1.exe").string(), v2 = (dir_ / "v2.exe").string();
  ASSERT_EQ(RunPack("pack " + Manifest("") + common + " --set Package/Version=1 -o " + v1).code, 0);
  // b.txt is added so that version 2 differs from version 1 in its contents as well as its number.
  // Mixing up the two files can then be noticed when the setup file is compared with the
  // information.
  ASSERT_EQ(
      RunPack("pack " + Manifest("b.txt=a.txt\n") + common + " --set Package/Version=2 -o " + v2)
          .code,
      0);
  EXPECT_NE(RunPack("list " + v2).out.find("ProductVersion=2"), std::string::npos);
  const std::string sign = " --sign-key " + key + ".key";
  const std::string url = " --url http://h/u";
  // The published version 2 (its VersionNew from the package), Serial 20, and an unsigned draft
  // of the same update written by hand.
  const std::string published = (dir_ / "published.info").string();
  // No --version is given, so VersionNew has to come from the Version=2 inside the package.
  // Version 2 and Serial 20 are the marks that the publish rows below are measured against.
  const ToolRun first = RunPack("publish " + v2 + url + " -o " + published + sign + " --serial 20");
  ASSERT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(IniValueInText(ReadFile(published), "NewSetup", "VersionNew"), "2");
  const std::string draft = (dir_ / "draft.info").string();
  // The draft has the right name and size for v2.exe but no digest, and its Serial is already 30.
  // That prepares three refusals: the wrong setup file, a missing digest and a Serial below 30.
  Put("draft.info",
      "[NewSetup]\r\nDownloadURL_UPDATE=http://h/u\r\nNameOfUpdateFile=v2.exe\r\n"
      "SizeOfUpdateFile=" +
          std::to_string(fs::file_size(v2)) + "\r\nVersionNew=2\r\nSerial=30\r\n");
  Put("inform-wrong.txt", "News");
  // Two unusable announcements: one for the token PT-6 although the package has PT-5, and one with
  // the right token but no text.
  const std::string wrong_token = (dir_ / "wrong.inform").string();
  const std::string no_text = (dir_ / "empty.inform").string();
  ASSERT_EQ(
      RunPack("inform " + (dir_ / "inform-wrong.txt").string() + " --token PT-6 -o " + wrong_token)
          .code,
      0);
  ASSERT_EQ(RunPack("inform " + Put("e.txt", "").string() + " --token PT-5 -o " + no_text).code, 0);
  const std::string to = " -o " + (dir_ / "next.info").string();
  // sign-info objects to a Serial lower than the one in the file, 29 against 30. publish wants a
  // greater one than in the file it replaces or the file named with --previous, so 19 after 20
  // fails. --inform-url without --inform is a usage mistake and the one row with code 2.
  struct Case {
    std::string args;
    int code;
    const char* error;
  } cases[] = {
      {"sign-info " + draft + sign + " --setup " + v1, 1,
       "it is not the setup file the information describes"},
      {"sign-info " + draft + sign + " --package " + v2, 1,
       "refusing to sign an update without SHA256OfUpdateFile"},
      {"sign-info " + draft + sign + " --setup " + v2 + " --serial 29", 1,
       "Serial 29 is lower than the 30 that"},
      {"sign-info " + draft + sign + " --setup " + v2 + " --serial 30 --previous " + published +
           "x",
       1, "cannot read previous update information"},
      {"publish " + v1 + url + " -o " + published + sign, 1,
       "VersionNew 1 is not greater than 2 of"},
      {"publish " + v2 + url + " --name other.exe -o " + published + sign + " --serial 21", 1,
       "VersionNew 2 is not greater than 2"},
      {"publish " + v2 + url + to + sign + " --serial 19 --previous " + published, 1,
       "Serial 19 is not greater than 20 of"},
      {"publish " + v1 + url + " --version 2" + to + sign, 1,
       "v1.exe is version 1 (Version= of its manifest), not VersionNew 2"},
      {"publish " + v2 + url + to + sign + " --inform " + wrong_token, 1,
       "is not an inform file of this package"},
      {"publish " + v2 + url + to + sign + " --inform " + no_text, 1,
       "holds no text and no --inform-url is given"},
      {"publish " + v2 + url + to + sign + " --inform-url http://h/news", 2,
       "--inform-url and --inform-size belong to --inform"},
  };
  for (const Case& c : cases) {
    const auto before = Snapshot();
    const ToolRun r = RunPack(c.args);
    EXPECT_EQ(r.code, c.code) << c.args;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(Snapshot(), before) << c.args;
  }
  // The same update published again with other options and a greater Serial is fine.
  const ToolRun again =
      RunPack("publish " + v2 + url + " -o " + published + sign + " --serial 21 --background");
  // Version 2 over version 2 passes here because the update file keeps its name; the row with
  // --name other.exe was refused for the same pair of versions.
  EXPECT_EQ(again.code, 0) << again.err;
  // An announcement: complete, as the agent reads it.
  const std::string news = (dir_ / "news.inform").string();
  ASSERT_EQ(
      RunPack("inform " + Put("n.txt", "Version 2 is out").string() + " --token PT-5 -o " + news)
          .code,
      0);
  const ToolRun announce = RunPack("publish " + v2 + url + to + sign + " --inform " + news +
                                   " --inform-url http://h/news --inform-size 400x300");
  ASSERT_EQ(announce.code, 0) << announce.err;
  const std::string text = ReadFile(dir_ / "next.info");
  // The key is switched on by --inform. In the earlier publications without it, the agent's reader
  // is expected to find auto_inform off.
  EXPECT_EQ(IniValueInText(text, "General", "AutoInform"), "1");
  EXPECT_EQ(IniValueInText(text, "AutoInform", "NameOfInformFile"), "news.inform");
  EXPECT_EQ(IniValueInText(text, "AutoInform", "SizeOfInformFile"),
            std::to_string(fs::file_size(news)));
  EXPECT_EQ(IniValueInText(text, "AutoInform", "DownloadURL_INFORM"), "http://h/news");
  // --inform-size 400x300 is split at the x into a width and a height.
  EXPECT_EQ(IniValueInText(text, "AutoInform", "AutoInformW"), "400");
  EXPECT_EQ(IniValueInText(text, "AutoInform", "AutoInformH"), "300");
  EXPECT_EQ(IniValueInText(text, "AutoInform", "SHA256OfInformFile").rfind("sha256:", 0), 0u);
  EXPECT_TRUE(ReadAsTheAgentDoes(text).auto_inform);
}

// verify-update reads a publication as an agent installed from a package would, and says what
// the agent would do; exit code 0 only when it would install (or announce).
TEST_F(PackPublish, VerifyUpdateSaysWhatTheInstalledAgentWouldDo) {
  fs::create_directories(dir_ / "keys");
  fs::create_directories(dir_ / "www");
  const std::string key = (dir_ / "keys" / "pub").string();
  const std::string next = (dir_ / "keys" / "next").string();
  for (const std::string& k : {key, next}) ASSERT_EQ(RunPack("keygen -o " + k).code, 0);
  const std::string common =
      " --set Package/AgentExeName=agent.exe --set Package/InfoFileName=tool.info";
  // v1.exe is packed without b.txt, so the update is a different file from the installed package.
  // Different contents matter here because the digest and the size are compared.
  auto pack = [&](const std::string& name, const std::string& extra) {
    const std::string out = (dir_ / name).string();
    const ToolRun r = RunPack("pack " + Manifest(name == "v1.exe" ? "" : "b.txt=a.txt\n") + common +
                              " -o " + out + extra);
    EXPECT_EQ(r.code, 0) << name << r.err;
    return out;
  };
  const std::string v1 = pack("v1.exe", " --public-key " + key + ".pub");
  const std::string v2 = pack("v2.exe", " --public-key " + key + ".pub");
  // The one package with the next key. An agent installed from v1.exe knows the current key, so it
  // has to be led to this package through a rotation.
  const std::string v3 = pack("v3.exe", " --public-key " + next + ".pub");
  const std::string plain1 = pack("plain1.exe", "");
  const std::string plain2 = pack("plain2.exe", "");
  // Plays the part of the download folder: verify-update looks for the update file beside the
  // information file it is given.
  const std::string www = (dir_ / "www").string();
  const std::string info = www + "/tool.info";
  const std::string sign = " --url http://h/u --sign-key " + key + ".key --serial 20";
  // Publishes `setup` (copied beside the information) with `extra` options.
  auto publish = [&](const std::string& setup, const std::string& extra) {
    // A file left by the previous row would be taken as the publication being replaced, and
    // publishing Serial 20 over Serial 20 would be refused.
    fs::remove(info);
    fs::copy_file(setup, www + "/" + fs::path(setup).filename().string(),
                  fs::copy_options::overwrite_existing);
    const ToolRun r = RunPack("publish " + setup + " -o " + info + " " + extra);
    ASSERT_EQ(r.code, 0) << extra << r.err;
  };
  auto flip_byte = [](const std::string& path, size_t at) {
    std::string bytes = ReadFile(path);
    // Flips the lowest bit of one byte, so the length stays the same and a size check still
    // passes. It is left to the signature or the digest to notice.
    bytes[at] = static_cast<char>(bytes[at] ^ 1);
    WriteFile(path, bytes);
  };
  // publish is stored as a function and called when the row's turn comes, because the rows share
  // the www folder and would otherwise overwrite one another. The entries of lines are pieces of
  // the report; each is searched together with a line break, so it has to reach the end of its
  // line.
  struct Case {
    const char* what;
    std::function<void()> publish;
    std::string args;  // after INFO
    int code;
    std::vector<std::string> lines;
  } cases[] = {
      {"the signed update",
       [&] { publish(v2, sign + " --version 2"); },
       " --package " + v1 + " --version 1",
       0,
       {"signature: verified with the package's key, Serial 20", "versions: 1 -> 2",
        "GetOkToPerformAU = 6 - OK", "token: 'PT-5' matches", "digest: verified",
        "verdict: the agent would install v2.exe (version 2)"}},
      {"one byte of the information changed",
       [&] {
         publish(v2, sign + " --version 2");
         // VersionNew= is 11 characters long, so the offset hits the digit: 2 is 0x32 and becomes
         // 0x33, which is 3. The file stays readable and merely claims a newer version, so it
         // takes the signature to expose the change.
         flip_byte(info, ReadFile(info).find("VersionNew=2") + 11);
       },
       " --package " + v1,
       1,
       {"signature: REFUSED: the signature does not match the file and the package's key",
        "GetOkToPerformAU = 0 - Error downloading .INFO file"}},
      {"a Serial below the one accepted before",
       [&] { publish(v2, sign + " --version 2"); },
       " --package " + v1 + " --highest-serial 21",
       1,
       {"signature: REFUSED: its Serial is lower than one accepted before (rollback)"}},
      {"not newer than the installed version",
       [&] { publish(v2, sign + " --version 2"); },
       " --package " + v1 + " --version 2",
       1,
       {"GetOkToPerformAU = 3 - New version is not higher then old version"}},
      {"not for the installed version",
       [&] { publish(v2, sign + " --version 2 --valid-versions 5,6"); },
       " --package " + v1 + " --version 1",
       1,
       {"GetOkToPerformAU = 4 - \"Valid for version\" mismatch"}},
      {"the update file not uploaded",
       [&] {
         publish(v2, sign + " --version 2");
         // The information itself is correct and signed; with the update file gone, the size
         // comparison is what fails and gives result 5.
         fs::remove(www + "/v2.exe");
       },
       " --package " + v1,
       1,
       {"GetOkToPerformAU = 5 - Download file size error"}},
      {"one byte of the update file changed",
       [&] {
         publish(v2, sign + " --version 2");
         // The size is unchanged, so the first check still answers 6 - OK. The signed information
         // is intact as well, which leaves the digest to refuse the file.
         flip_byte(www + "/v2.exe", 2000);
       },
       " --package " + v1,
       1,
       {"GetOkToPerformAU = 6 - OK",
        "digest: REFUSED: the file's SHA-256 differs from the published one",
        "verdict: the agent would refuse v2.exe and delete it"}},
      {"a rotation to the key the update carries",
       [&] { publish(v3, sign + " --version 3 --new-key " + next + ".pub"); },
       " --package " + v1,
       0,
       {"key: a rotation to the key the update carries, named by the signed file",
        "verdict: the agent would install v3.exe (version 3)"}},
      {"a package without a key takes the file unsigned",
       [&] { publish(plain2, "--url http://h/u --version 2"); },
       " --package " + plain1,
       0,
       {"signature: not checked: the package carries no key, so its agents take any file",
        "verdict: the agent would install plain2.exe (version 2)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.publish();
    const ToolRun r = RunPack("verify-update " + info + c.args);
    EXPECT_EQ(r.code, c.code) << r.out << r.err;
    for (const std::string& line : c.lines)
      EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << line << "\n" << r.out;
  }
  // The installed package supplies the key and the token to compare with, so without --package
  // there is nothing to check the publication against.
  const ToolRun missing = RunPack("verify-update " + info);
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err,
            "velkor-pack: verify-update needs --package INSTALLED_SETUP (see velkor-pack "
            "verify-update --help)\n");
}

TEST_F(PackPublish, RefusesWhatNoAgentCouldUse) {
  const std::string setup = PackedSetup();
  // Good options to which a row adds its mistake. Where a row repeats an option, as with --version
  // 0, the later value counts, so the mistake replaces the good value. The single quotes keep the
  // shell from interpreting the backslash.
  const std::string plain = " -o " + Info() + " --url 'C:\\U' --version 2";
  // A package without a token, a set of volumes, an internet package and an agent file.
  ASSERT_EQ(RunPack("pack " + Manifest("") + " --set Package/PackageToken= -o " +
                    (dir_ / "notoken.exe").string())
                .code,
            0);
  ASSERT_EQ(
      RunPack("pack " + Manifest("") + " --volume-size 3000 -o " + (dir_ / "vol.exe").string())
          .code,
      0);
  ASSERT_EQ(RunPack("pack " + Manifest("[Internet]\nSetupToken=S-3\n") + " -o " +
                    (dir_ / "real.exe").string())
                .code,
            0);
  ASSERT_EQ(RunPack("internet " + (dir_ / "real.exe").string() + " --url http://h/d -o " +
                    (dir_ / "web.exe").string() + " --stub " + (dir_ / "stub.exe").string() +
                    " --unsigned")
                .code,
            0);
  std::string agent = ReadFile(setup);
  // The trailer is the last kTrailerSize bytes of the file, so this sets one byte at offset 69
  // inside it. The copy is otherwise the package that publish accepts, which leaves this mark as
  // the reason for the refusal.
  agent[agent.size() - kTrailerSize + 69] = 1;  // ThisIs_AutoUpdateProg
  Put("agent-copy.exe", agent);
  const std::string bad_manifest =
      Put("bad.ini", "[Update]\nDownloadURL_UPDATE=C:\\U\nVersionNew=2\nColour=red\n").string();
  // publish takes the PackageToken of the manifest as the token it should find in the package:
  // PT-6 here against PT-5 there.
  const std::string other_token =
      Put("other.ini",
          "[Package]\nPackageToken=PT-6\n[Update]\nDownloadURL_UPDATE=C:\\U\nVersionNew=2\n")
          .string();
  // Numbers are tried just outside their limits: versions run from 1 to 2147483647, so 0 and
  // 2147483648 are refused. In ValidVersions a blank, an empty item and a leading zero are refused
  // too. Rows with code 2 have a malformed or incomplete command line; the others are readable but
  // ask for something that publish rejects.
  struct Case {
    std::string args;
    int code;
    const char* error;
  } cases[] = {
      {(dir_ / "missing.exe").string() + plain, 1, "cannot read setup file"},
      {(dir_ / "stub.exe").string() + plain, 1, "is not a valid package"},
      {(dir_ / "notoken.exe").string() + plain, 1, "carries no package token"},
      {(dir_ / "vol.exe").string() + plain, 1, "is a set of volumes"},
      {(dir_ / "web.exe").string() + plain, 1, "is an internet package"},
      {(dir_ / "agent-copy.exe").string() + plain, 1, "is an auto-update agent"},
      {setup + plain + " --expect-token PT-6", 1,
       "carries the package token 'PT-5', not the expected 'PT-6'"},
      {setup + " -o " + Info() + " --manifest " + other_token, 1, "not the expected 'PT-6'"},
      {setup + plain + " --name '*.exe'", 1, "NameOfUpdateFile '*.exe' is refused by the agent"},
      {setup + plain + " --name 'sub\\setup.exe'", 1, "is refused by the agent"},
      {setup + plain + " --name agent.exe", 1,
       "NameOfUpdateFile 'agent.exe' is refused by the agent"},
      {setup + plain + " --name tool.info", 1, "is refused by the agent"},
      {setup + " -o " + Info() + " --url 'C:\\U'", 1, "no VersionNew given"},
      {setup + " -o " + Info() + " --version 2", 1, "no DownloadURL_UPDATE given"},
      {setup + plain + " --version 0", 1, "VersionNew: expected a version from 1 to 2147483647"},
      {setup + plain + " --version 2147483648", 1, "VersionNew: expected a version"},
      {setup + plain + " --url updates/v2", 1,
       "DownloadURL_UPDATE: expected an http:// or https:// address"},
      {setup + plain + " --url 'C:Updates'", 1, "a drive path must start at the drive's root"},
      {setup + plain + " --stamp 1x", 1, "Stamp: expected a 32-bit number"},
      {setup + plain + " --valid-versions '3, 4'", 1,
       "ValidVersions: expected versions separated by commas"},
      {setup + plain + " --valid-versions 3,,4", 1, "ValidVersions: expected versions"},
      {setup + plain + " --valid-versions 03", 1, "ValidVersions: expected versions"},
      {setup + plain + " --shutdown politely --running-process p.exe", 1,
       "ShutDownMethod: expected \"Issue a Message Box\""},
      {setup + plain + " --shutdown close", 1, "ShutDownMethod needs RunningProcess"},
      {setup + plain + " --restart", 1, "RestartProcess needs RunningProcess"},
      {setup + plain + " --set Update/RequestConfirmationBeforeInstallForce=1", 1,
       "RequestConfirmationBeforeInstallForce needs RequestConfirmationBeforeInstall"},
      {setup + plain + " --set Update/BackgroundUpdate=maybe", 1,
       "BackgroundUpdate: expected 0 or 1"},
      {setup + " -o " + Info() + " --manifest " + bad_manifest, 1,
       "bad.ini:4: unknown key Colour in [Update]"},
      {setup + plain + " --manifest " + (dir_ / "none.ini").string(), 1, "cannot read manifest"},
      {setup + plain + " --set Package/Output=x", 2, "publish reads only [Update]"},
      {setup + plain + " --colour red", 2, "unknown option --colour"},
      {setup + plain + " --version", 2, "--version needs a value"},
      {setup + " --url 'C:\\U' --version 2", 2, "publish needs -o UPDATE_INFO"},
      {"-o " + Info() + " --url 'C:\\U' --version 2", 2, "publish needs the new setup file"},
  };
  for (const Case& c : cases) {
    const ToolRun r = RunPack("publish " + c.args);
    EXPECT_EQ(r.code, c.code) << c.args;
    EXPECT_EQ(r.err.rfind("velkor-pack: ", 0), 0u) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.args << "\n" << r.err;
    if (c.code == 1) {
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
    // No row may succeed, so the file does not exist at any point of the loop; a forbidden write
    // would show in its own row.
    EXPECT_FALSE(fs::exists(Info())) << c.args;
  }
  // A manifest [Update] section does not disturb packing, and its keys are checked there too.
  EXPECT_EQ(RunPack("pack " + Manifest("[Update]\nVersionNew=3\n")).code, 0);
  // pack has no use for the values under [Update], but a misspelt key could otherwise go unnoticed
  // until the update is published.
  const ToolRun misspelt = RunPack("pack " + Manifest("[Update]\nVersionNeu=3\n"));
  EXPECT_EQ(misspelt.code, 1);
  EXPECT_NE(misspelt.err.find("unknown key VersionNeu in [Update]"), std::string::npos)
      << misspelt.err;
}

}  // namespace
}  // namespace velkor::pack::testing

#endif
