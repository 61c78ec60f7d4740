#include "package/blocks.h"

#include <climits>

#include "base/bar_list.h"
#include "base/text.h"
#include "package/trailer.h"

namespace velkor {

BlockWalkResult WalkBlocks(std::int64_t p, std::int64_t package_end, std::int64_t trailer_size,
                           const BlockLengthReader& read_length, const BlockVisitor& visit) {
  const std::int64_t data_end = package_end - trailer_size;
  BlockWalkResult result;
  auto corrupt = [&](std::int64_t at) {
    result.end = BlockWalkEnd::kCorrupt;
    result.position = at;
    return result;
  };
  while (p < data_end) {
    std::int32_t l = 0;
    if (data_end - p < 4 || !read_length(p, &l) || l == INT32_MIN) return corrupt(p);
    BlockSpan block;
    block.offset = p;
    block.stored_length = l;
    block.data = p + 4;
    block.length = l < 0 ? -std::int64_t(l) : std::int64_t(l);
    block.compressed = l > 0;
    if (block.length > data_end - block.data) return corrupt(p);
    p = block.data + block.length;
    if (!visit(block)) {
      result.end = BlockWalkEnd::kStopped;
      result.position = p;
      return result;
    }
    if (!(package_end - p > std::int64_t(kTrailerSize))) break;
  }
  result.position = p;
  return result;
}

namespace {

// The header's separator: "|", unless the name holds that byte, which a name in a double-byte
// code page can (the second byte of some characters), then the first of the others that it does
// not hold. The reader takes the separator from the header's first byte. "*" marks the start
// entry and is never one.
char HeaderSeparator(const std::string& text) {
  static constexpr char kCandidates[] = "|^!~@#$&\xFF";
  for (const char* c = kCandidates; *c != '\0'; ++c)
    if (text.find(*c) == std::string::npos) return *c;
  return '|';
}

std::string Header(const std::string& item0, std::uint32_t date) {
  const std::string sep(1, HeaderSeparator(item0));
  return sep + item0 + sep + std::to_string(date) + sep;
}

}  // namespace

std::string ComposeBlockHeader(const std::string& name, std::uint32_t date) {
  return Header(name, date);
}

std::string ComposeStartBlockHeader(const std::string& name, const std::string& args,
                                    std::uint32_t date) {
  return Header(name + "*" + (args.empty() ? "" : " " + args), date);
}

BlockHeaderItems ParseBlockHeader(const std::string& header) {
  BlockHeaderItems items;
  if (header.find('*') != std::string::npos) items.main_entry = header;
  items.name = BarListItem(header, 0, "");
  const std::int64_t date = StrToInt64Def(BarListItem(header, 1, ""), 0);
  items.date = date < INT32_MIN || date > std::int64_t(UINT32_MAX) ? 0 : std::uint32_t(date);
  const std::size_t star = items.name.find('*');
  if (star != std::string::npos) {
    items.main_entry = items.name;
    items.name.resize(star);
  }
  return items;
}

}  // namespace velkor
