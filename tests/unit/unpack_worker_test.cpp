// The stub inflates whole blocks on a worker thread while it writes the files before them. What
// it does must not depend on that: every package, sound or damaged, gives the same files, dates,
// progress steps, boxes and result with the worker as without it.
#include <gtest/gtest.h>

#include "package/block_inflate.h"
#include "package/unpack.h"
#include "unpack_fixture.h"

namespace velkor::unpack_test {
namespace {

constexpr char kDest[] = "C:\\SETUP_1";

std::string Dest(const std::string& name) { return std::string(kDest) + "\\" + name; }

// Bytes that compress a little, different for every seed.
std::string Noise(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  uint32_t x = seed * 2654435761u + 7;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = char((x >> 16) % 40 + 'A');
  }
  return s;
}

std::string Corrupted(std::string block) {
  block[block.size() / 2] ^= 0x55;
  block[block.size() / 2 + 1] ^= 0x55;
  return block;
}

// Everything a run shows to the outside.
struct Seen {
  UnpackResult result;
  std::map<std::string, std::string> files;
  std::map<std::string, uint32_t> dates;
  std::vector<std::string> errors, progress, opened;

  bool operator==(const Seen& o) const {
    return result.failure == o.result.failure && result.checksum_ok == o.result.checksum_ok &&
           result.main_entry == o.result.main_entry && files == o.files && dates == o.dates &&
           errors == o.errors && progress == o.progress && opened == o.opened;
  }
};

Seen Observe(const std::string& package, bool worker, const std::set<std::string>& unwritable) {
  MemoryHost host;
  host.worker = worker;
  host.unwritable = unwritable;
  host.files["s.dat"] = package;
  UnpackProcessState state;
  Seen seen;
  seen.result = UnpackPackage(host, "s.dat", kDest, "", UnpackOptions(), state);
  seen.files = host.files;
  seen.dates = host.dates;
  seen.errors = host.errors;
  seen.progress = host.progress;
  seen.opened = host.opened;
  return seen;
}

// The block "|name|date|" NUL content, compressed, with its stored length.
std::string Compressed(const std::string& name, const std::string& content) {
  return FileBlock(Header(name, "1234567"), content);
}

TEST(UnpackWorker, SameRunWithAndWithoutTheWorker) {
  // Many files in blocks of every kind: more whole blocks than the queue holds, stored blocks and
  // blocks over the bound between them, files that go on over several blocks.
  std::vector<std::string> sound;
  for (int i = 0; i < 12; ++i)
    sound.push_back(Compressed("f" + std::to_string(i / 2), Noise(3000 + 40000 * size_t(i), i)));
  sound.insert(sound.begin() + 5, FileBlock(Header("stored"), Noise(5000, 50), true));
  sound.insert(sound.begin() + 8,
               Compressed("big", std::string(kWholeBlockBound + 1, 'z')));  // over the bound
  sound.push_back(Compressed("Engine.exe*", Noise(100, 60)));
  const std::string damaged = Compressed("bad", Noise(20000, 70));
  const std::string unsafe = Compressed("..\\out", "x");

  struct Case {
    const char* label;
    std::vector<std::string> blocks;
    std::set<std::string> unwritable;
    UnpackFailure failure;
  };
  std::vector<Case> cases = {{"sound", sound, {}, UnpackFailure::kNone}};
  // A damaged block, an unwritable file and an unsafe name at several places: first, among the
  // queued blocks, and last.
  for (size_t at : {size_t(0), size_t(3), size_t(9), sound.size()}) {
    std::vector<std::string> with = sound;
    with.insert(with.begin() + at,
                RawBlock(int32_t(damaged.size() - 4), Corrupted(damaged.substr(4))));
    cases.push_back({"corrupted block", with, {}, UnpackFailure::kInflate});
    with = sound;
    const std::string cut = damaged.substr(4, damaged.size() / 2);
    with.insert(with.begin() + at, RawBlock(int32_t(cut.size()), cut));
    cases.push_back({"truncated block", with, {}, UnpackFailure::kInflate});
    with = sound;
    with.insert(with.begin() + at, unsafe);
    cases.push_back({"unsafe name", with, {}, UnpackFailure::kUnsafeName});
  }
  cases.push_back(
      {"unwritable file among queued blocks", sound, {Dest("f2")}, UnpackFailure::kSaveError});
  // A length that points past the trailer after blocks still queued: those come first.
  std::vector<std::string> past = sound;
  past.push_back(Le32Bytes(0x7FFFFFF0));
  cases.push_back({"length past the trailer", past, {}, UnpackFailure::kCorrupt});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PackagePlan plan;
    plan.blocks = c.blocks;
    const std::string package = BuildPackage(plan);
    const Seen alone = Observe(package, false, c.unwritable);
    const Seen beside = Observe(package, true, c.unwritable);
    EXPECT_EQ(alone.result.failure, c.failure);
    // Every refusal but a damaged volume comes with its box, once.
    EXPECT_EQ(alone.errors.size(),
              c.failure == UnpackFailure::kNone || c.failure == UnpackFailure::kCorrupt ? 0u : 1u);
    EXPECT_TRUE(alone == beside);
    EXPECT_EQ(alone.errors, beside.errors);
    EXPECT_EQ(alone.opened, beside.opened);
  }
}

}  // namespace
}  // namespace velkor::unpack_test
