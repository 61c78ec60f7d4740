/*
 * Builds the texts and makes the choices of a setup run purely from the values passed in. One
 * string from RunToken goes into the command line, the atom name and the dialog class, so all
 * three must get the same token for the stub and the engine to meet. For a temporary drive,
 * ChooseTempDriveLetter turns measured free bytes into a letter, and AltTempBaseFor turns that
 * letter into a path.
 */
#include "setup/setup_run.h"

#include "base/decimal_text.h"
#include "base/text.h"

namespace velkor {

namespace {

// Without the cast, bytes above 127 would be negative where char is signed and would count as
// blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string TrimBlanks(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// Every occurrence, exact case; the replacement is not searched again.
std::string ReplaceAll(std::string text, const std::string& find, const std::string& with) {
  // An empty search text matches at every position, so the loop below would never end.
  if (find.empty()) return text;
  for (std::size_t p = text.find(find); p != std::string::npos; p = text.find(find, p + with.size()))
    text.replace(p, find.size(), with);
  return text;
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string WithOneTrailingBackslash(std::string folder) {
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder + "\\";
}

}  // namespace

std::string RunToken(std::uint32_t thread_id, std::uint64_t secret) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex(16, '0');
  // Fills from the right, lowest four bits first, so leading zeros stay: a secret of 31 gives
  // fourteen zeros and "1f".
  for (int i = 15; i >= 0; --i, secret >>= 4) hex[i] = kHex[secret & 15];
  return "_" + std::to_string(thread_id) + "_" + hex;
}

std::string RunAtomName(const std::string& token) {
  return "JbeiSwsbnwGwflHrvjcOzTzqvfg" + token;
}

std::string EngineDialogClass(const std::string& token) {
  return ".SDialog_Class_Name." + token;
}

std::string RemoveSwitch(const std::string& text, const std::string& sw) {
  if (sw.empty()) return text;
  const std::size_t pos = text.find(sw);
  if (pos == std::string::npos) return text;
  // The cut runs up to the next "/", so "/a /SpanCdLvl=2 /b" becomes "/a /b".
  std::size_t end = pos + sw.size();
  while (end < text.size() && text[end] != '/') ++end;
  return text.substr(0, pos) + text.substr(end);
}

std::string EngineProgramPath(const std::string& folder, const std::string& main_entry) {
  // With no "*" the position is npos and the whole entry is the name.
  const std::size_t star = main_entry.find('*');
  return WithOneTrailingBackslash(folder) + TrimBlanks(main_entry.substr(0, star));
}

std::string EngineCommandLine(const EngineLineInput& in) {
  std::string line = EngineProgramPath(in.folder, in.main_entry);
  const std::size_t star = in.main_entry.find('*');
  const std::string entry_args =
      star == std::string::npos ? std::string() : TrimBlanks(in.main_entry.substr(star + 1));
  const std::string passed = TrimBlanks(in.switches + " " + entry_args);
  if (!passed.empty()) line += " " + passed;
  line += " ";
  line += kThreadIdSwitch;
  line += in.token;
  // An origin switch that is already in the line is kept and no second one is added.
  if (line.find(kOriginExeSwitch) == std::string::npos)
    line += std::string(" ") + kOriginExeSwitch + "\"" + in.own_exe + "\"";
  if (in.is_agent) line += " /AutoUpdateProg";
  // Done on the finished line, so a span switch is found whether it came from the caller's
  // switches or from the entry's arguments.
  line = RemoveSwitch(line, kSpanLevelSwitch);
  line = RemoveSwitch(line, kSpanFirstVolumeSwitch);
  return line;
}

std::string ProgramStartErrorText(const std::string& program, const std::string& reason,
                                  std::uint32_t error) {
  std::string text = "Unable to start the setup program<P>File: " + program + "<P>";
  const std::string why = ReplaceAll(reason, "%1", FileNamePart(program));
  if (!why.empty()) text += why + " ";
  return text + "(error " + std::to_string(error) + ")";
}

std::string FormatMegabytes(double bytes) {
  double mb = bytes < 0 ? 0 : bytes;
  if (mb != 0) mb /= 1048576.0;
  // 12582912 bytes give 12.0, 1572864 give 1.50 and 524288 give 0.500; exactly 10 MB still gets
  // two decimals.
  const int decimals = mb > 10 ? 1 : (mb < 1 ? 3 : 2);
  return FormatFixed(mb, decimals);
}

std::string TempSpaceQuestion(const std::string& folder, double required, double free_bytes,
                              bool always_confirm, const TempSpaceTexts& texts) {
  const std::string drive = folder.empty() ? std::string() : std::string(1, UpperAscii(folder[0])) + ":";
  std::string text;
  if (always_confirm) text = texts.confirm;
  // Comes second so that the shortage text replaces the plain confirmation. Equal amounts count as
  // short, and so does free space of -1 for any requirement from 0 up.
  if (required >= free_bytes) text = texts.short_text;
  if (text.empty()) return "";
  text += texts.required + texts.available + texts.question;
  text = ReplaceAll(text, "<DRIVE>", drive);
  text = ReplaceAll(text, "<SPACE_REQ>", FormatMegabytes(required));
  text = ReplaceAll(text, "<SPACE_AVAIL>", FormatMegabytes(free_bytes));
  return text;
}

char ChooseTempDriveLetter(char temp_letter, const std::array<double, 3>& free_bytes) {
  temp_letter = UpperAscii(temp_letter);
  char current = temp_letter;
  // Starting at 0 with a strict comparison, an unmeasured drive cannot win and a tie keeps the
  // earlier letter: with the temporary folder on C, {5, 9, 9} gives D. If all are 0, the current
  // letter stays and the result is 0.
  double best = 0;
  for (std::size_t i = 0; i < kTempDriveLetters.size(); ++i) {
    if (free_bytes[i] > best) {
      best = free_bytes[i];
      current = kTempDriveLetters[i];
    }
  }
  return current == temp_letter ? 0 : current;
}

std::string AltTempBaseFor(char letter, bool temp_folder_exists) {
  std::string base = std::string(1, UpperAscii(letter)) + ":\\TEMP";
  if (temp_folder_exists) base += "\\TEMP";
  return base;
}

std::string AgentCopyFromOwnImage(std::string image, std::uint32_t end_offset_low) {
  // An end offset of 0 means "the package ends at the end of the file": nothing to cut. Taking
  // it literally would cut a small image down to nothing.
  if (end_offset_low > 0 && end_offset_low < image.size() && image.size() - end_offset_low < 10000)
    image.resize(end_offset_low);
  // The flag is the fifth byte from the end, so it is set after the cut. A 50000-byte image with
  // end offset 48000 is cut to 48000 and byte 47995 is set; with offset 40000, exactly 10000 bytes
  // follow and nothing is cut.
  if (image.size() > 5) image[image.size() - 5] = 1;
  return image;
}

}  // namespace velkor
