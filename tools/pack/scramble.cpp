/*
 * Adapts the shared scrambling routines to string views and to the caller's random generator,
 * whose state moves on with each draw.
 */
#include "scramble.h"

#include "base/scrambled_text.h"
#include "package/token.h"

namespace velkor::pack {

std::string ScrambleToken(std::string_view plain, std::mt19937& rng) {
  return velkor::ScrambleToken(std::string(plain), static_cast<uint32_t>(rng()));
}

std::optional<std::string> UnscrambleTokenChecked(std::string_view scrambled) {
  std::string plain;
  if (!velkor::TryUnscrambleToken(std::string(scrambled), &plain)) return std::nullopt;
  return plain;
}

std::string ScrambleText(std::string_view plain, char key) {
  return velkor::ScrambleText(std::string(plain), key);
}

std::string ScrambleText(std::string_view plain, std::mt19937& rng) {
  // Both ends are inclusive, which keeps the key in the range the other overload requires.
  std::uniform_int_distribution<int> key('!', 'z');
  return ScrambleText(plain, static_cast<char>(key(rng)));
}

std::string InformRecord(std::string_view token, std::string_view text, bool scramble_text,
                         std::mt19937& rng) {
  // The token draws from the generator before the text's key does; swapping the steps would change
  // the record a given seed yields.
  std::string record = "|" + ScrambleToken(token, rng) + "|||";
  record.append(text);
  return scramble_text ? ScrambleText(record, rng) : record;
}

}  // namespace velkor::pack
