// The agent's decisions on a downloaded update-information file and inform file: every value in
// them comes from a web server, so none may crash the chain, slip a hostile file name past the
// name rules, or wrap an interval round into "probe at once".
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "package/update_info.h"
#include "agent/eligibility.h"
#include "agent/memory_ini.h"
#include "agent/saturating.h"
#include "agent/schedule.h"
#include "fuzz_support.h"
#include "package/token.h"
#include "base/bar_list.h"
#include "base/text.h"

using namespace velkor;

namespace {

class FuzzSizes : public SizeLookup {
 public:
  explicit FuzzSizes(FuzzedDataProvider& fdp) : fdp_(fdp) {}
  bool FileExists(const std::string&) override { return fdp_.ConsumeBool(); }
  std::int64_t FileSize(const std::string&) override { return fdp_.ConsumeIntegral<std::int64_t>(); }
  bool InternetConnected() override { return fdp_.ConsumeBool(); }
  std::int64_t HttpFileSize(const std::string&) override {
    return fdp_.ConsumeIntegral<std::int32_t>();
  }

 private:
  FuzzedDataProvider& fdp_;
};

const AgentFilePaths kPaths{"C:\\P\\Tool.original", "C:\\P\\Tool.info"};

void CheckAcceptedName(const std::string& name, const std::vector<std::string>& own) {
  if (!DownloadFileNameProblem(name, own).empty()) return;
  VELKOR_FUZZ_CHECK(!name.empty() && name != "." && name != "..");
  VELKOR_FUZZ_CHECK(name.find_first_of("*?<>\":\\/|~") == std::string::npos);
  for (unsigned char c : name) VELKOR_FUZZ_CHECK(c >= 32);
  for (const std::string& o : own) VELKOR_FUZZ_CHECK(UpperAscii(o) != UpperAscii(name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider fdp(data, size);
  const std::string state_text = fdp.ConsumeRandomLengthString(512);
  const std::string inform_text = fdp.ConsumeRandomLengthString(512);
  const std::string info_text = fdp.ConsumeRandomLengthString(4096);

  MemoryIniFiles ini;
  ini.Load(kPaths.state_file, state_text);
  ini.Load(kPaths.info_file, info_text);
  AgentOverrides overrides;
  OverridesFromList(fdp.ConsumeRandomLengthString(64), &overrides);
  const AgentSettings settings(ini, kPaths, overrides, ":");

  ProbeFacts facts;
  facts.now = fdp.ConsumeIntegral<std::int64_t>();
  facts.interactive = fdp.ConsumeBool();
  facts.test_mode = fdp.ConsumeBool();
  facts.test_mode_url = "C:\\Test";
  facts.info_from_web = fdp.ConsumeBool();
  facts.own_names = AgentOwnFileNames("agent.exe", "Tool.original", "Tool.info");

  FuzzSizes sizes(fdp);
  const Eligibility e = GetOkToPerformAU(fdp.ConsumeBool(), settings, facts, sizes);
  VELKOR_FUZZ_CHECK(e.code >= 0 && e.code <= kReasonOk);
  VELKOR_FUZZ_CHECK(e.text == BarListItem(kReasonList, e.code, ""));
  if (e.ok()) {
    // An eligible offer names files that pass the rules.
    const std::string name = FileNamePart(settings.AutoInform() ? settings.NameOfInformFile()
                                                                : settings.NameOfUpdateFile());
    VELKOR_FUZZ_CHECK(DownloadFileNameProblem(name, facts.own_names).empty());
    if (facts.info_from_web && !facts.test_mode)
      VELKOR_FUZZ_CHECK(!IsNetworkPath(settings.DownloadURL_UPDATE()));
  }
  CheckAcceptedName(FileNamePart(settings.NameOfUpdateFile()), facts.own_names);
  CheckAcceptedName(FileNamePart(settings.NameOfInformFile()), facts.own_names);

  // The schedule on values from the state file: a positive interval never makes a probe due
  // before it has passed.
  AgentTickState state;
  state.TestMode = facts.test_mode;
  const std::int64_t interval = settings.ProbeSecondsInterval();
  const std::int64_t last = settings.ProbeSecondsLast();
  const int status = GetShotTimeStatus(state, interval, last, facts.now);
  VELKOR_FUZZ_CHECK(status >= kNoShot && status <= kSingleShot);
  if (!facts.test_mode && interval > 0 && last <= facts.now && SaturatingSub(facts.now, last) < interval)
    VELKOR_FUZZ_CHECK(status == kNoShot);

  // Control codes with any arguments.
  const std::int32_t code = fdp.ConsumeIntegralInRange<std::int32_t>(-1, 40);
  HandleAgentControl(code, fdp.ConsumeIntegral<std::int32_t>(), state, overrides, settings);

  // The inform file: its token never matches unless it decodes.
  const TokenRecord record = SplitTokenRecord(inform_text);
  VELKOR_FUZZ_CHECK(record.body.size() <= inform_text.size());
  std::string plain;
  if (!TryUnscrambleToken(record.token_field, &plain))
    VELKOR_FUZZ_CHECK(!SameToken(record.token_field, record.token_field));
  return 0;
}
