#pragma once
// The options of one velkor-pack sub-command, parsed with CLI11 under the rules every sub-command
// shares: `--help` prints the sub-command's options; a mistake on the command line gives one
// line, "velkor-pack: <what is wrong> (see velkor-pack CMD --help)", and the sub-command's usage
// exit code; every value option may be given more than once, the last one counting.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace velkor::pack {

class CommandLine {
 public:
  // `usage_code`: the exit code of a command-line mistake (2, or 1 where that command always
  // answered 1).
  CommandLine(std::string command, const std::string& summary, int usage_code = 2);
  ~CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // A value option such as "-o,--output"; `value_name` is shown in the help ("FILE").
  void Value(const std::string& names, std::string& value, const std::string& value_name,
             const std::string& help);
  // A value option that may be given many times, every value kept in order.
  void Values(const std::string& names, std::vector<std::string>& values,
              const std::string& value_name, const std::string& help);
  void Flag(const std::string& names, bool& on, const std::string& help);
  // A positional argument; `what` names it in "more than one <what> given".
  void Positional(const std::string& name, std::string& value, const std::string& what,
                  const std::string& help);
  // A mistake with this option's value answers `code` instead of the usage code.
  void ExitCodeFor(const std::string& option, int code);

  // Parses the arguments after the sub-command. nullopt: go on; otherwise the exit code to end
  // with (0 after --help, whose text went to stdout; the usage code after a mistake, reported).
  std::optional<int> Parse(const std::vector<std::string>& args);

  // Reports a command-line mistake found after parsing; returns the usage code.
  int Usage(const std::string& message) const { return Report(message, usage_code_); }

  // Whether the option (by any of its names) was given.
  bool Given(const std::string& name) const;

 private:
  int Report(const std::string& message, int code) const;
  std::optional<int> CheckLeftovers();

  std::string command_;
  int usage_code_;
  std::unique_ptr<CLI::App> app_;
  std::string positional_what_;
  std::map<std::string, int> option_codes_;
};

}  // namespace velkor::pack
