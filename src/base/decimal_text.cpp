#include "base/decimal_text.h"

#include <cmath>
#include <cstdint>

namespace velkor {

std::string FormatFixed(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 3) decimals = 3;
  if (std::isnan(value)) return "nan";
  const std::string sign = std::signbit(value) ? "-" : "";
  const double magnitude = std::fabs(value);
  uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  if (std::isinf(magnitude) || magnitude >= 9223372036854775808.0 / double(scale)) {
    return sign + "inf";
  }

  // magnitude = mantissa * 2^exponent exactly, with a 53-bit mantissa; times 10^decimals (at
  // most 10 more bits) it still fits in 64 bits, so the rounding below works on the exact value.
  int exponent = 0;
  const double fraction = std::frexp(magnitude, &exponent);
  const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
  exponent -= 53;
  uint64_t scaled = 0;
  if (exponent >= 0) {
    // An integer below 2^63 / scale: the shift cannot overflow.
    scaled = (mantissa << exponent) * scale;
  } else {
    const uint64_t product = mantissa * scale;  // below 2^63
    const int shift = -exponent;
    if (shift >= 64) {
      scaled = 0;  // below half of the last digit
    } else {
      scaled = product >> shift;
      const uint64_t rest = product - (scaled << shift);
      const uint64_t half = uint64_t(1) << (shift - 1);
      if (rest > half || (rest == half && (scaled & 1) != 0)) ++scaled;
    }
  }

  std::string text = sign + std::to_string(scaled / scale);
  if (decimals > 0) {
    std::string digits = std::to_string(scaled % scale);
    text += '.';
    text.append(static_cast<size_t>(decimals) - digits.size(), '0');
    text += digits;
  }
  return text;
}

}  // namespace velkor
