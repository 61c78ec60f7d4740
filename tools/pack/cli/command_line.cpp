/*
 * Wraps a CLI11 parser so that mistakes come out in the tool's own wording and as exit codes.
 * Options are registered first, each bound to a variable of the caller; Parse then fills those
 * variables. Parse turns the library's exceptions into a report, and hands arguments the library
 * did not place to CheckLeftovers. Given is meaningful only after Parse.
 */
#include "command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>

namespace velkor::pack {

// command_ is declared before app_, so it already holds the moved text when the parser's name is
// built from it; the parameter is empty-handed by then.
CommandLine::CommandLine(std::string command, const std::string& summary, int usage_code)
    : command_(std::move(command)),
      usage_code_(usage_code),
      app_(std::make_unique<CLI::App>(summary, "velkor-pack " + command_)) {
  // Unknown options and extra arguments are reported here, in the tool's own words.
  app_->allow_extras(true);
  // A path such as "/tmp/x" is an argument on every system, never an option.
  app_->allow_windows_style_options(false);
  // Options copy these defaults when they are added, so this has to precede every registration.
  app_->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// Defined here because the header only forward-declares CLI::App, and unique_ptr needs the
// complete type to delete it.
CommandLine::~CommandLine() = default;

// The parser keeps a reference to `value`, which must outlive Parse.
void CommandLine::Value(const std::string& names, std::string& value, const std::string& value_name,
                        const std::string& help) {
  app_->add_option(names, value, help)->type_name(value_name)->expected(1);
}

void CommandLine::Values(const std::string& names, std::vector<std::string>& values,
                         const std::string& value_name, const std::string& help) {
  app_->add_option(names, values, help)
      ->type_name(value_name)
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

void CommandLine::Flag(const std::string& names, bool& on, const std::string& help) {
  app_->add_flag(names, on, help);
}

void CommandLine::Positional(const std::string& name, std::string& value, const std::string& what,
                             const std::string& help) {
  app_->add_option(name, value, help)
      ->type_name("")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  positional_what_ = what;
}

void CommandLine::ExitCodeFor(const std::string& option, int code) { option_codes_[option] = code; }

bool CommandLine::Given(const std::string& name) const {
  const CLI::Option* option = app_->get_option_no_throw(name);
  return option && option->count() > 0;
}

int CommandLine::Report(const std::string& message, int code) const {
  std::fprintf(stderr, "velkor-pack: %s (see velkor-pack %s --help)\n", message.c_str(),
               command_.c_str());
  return code;
}

// An unknown option is reported ahead of stray arguments, wherever it stands: "a b --bogus"
// complains about --bogus. A lone "-" counts as an argument.
std::optional<int> CommandLine::CheckLeftovers() {
  const std::vector<std::string> rest = app_->remaining();
  if (rest.empty()) return std::nullopt;
  const auto option = std::find_if(
      rest.begin(), rest.end(), [](const std::string& a) { return a.size() > 1 && a[0] == '-'; });
  if (option != rest.end()) return Report("unknown option " + *option, usage_code_);
  if (positional_what_.empty()) return Report("unexpected argument " + rest.front(), usage_code_);
  return Report("more than one " + positional_what_ + " given", usage_code_);
}

std::optional<int> CommandLine::Parse(const std::vector<std::string>& args) {
  // CLI11 takes a vector in reverse order and consumes it; `args` stays intact for finding the
  // user's spelling below.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app_->parse(reversed);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app_->help().c_str(), stdout);
    return 0;
  } catch (const CLI::ArgumentMismatch& e) {
    // "<option>: 1 required <TYPE> missing": the option's value is missing.
    const std::string what = e.what();
    const std::string name = what.substr(0, what.find(':'));
    const CLI::Option* option = app_->get_option_no_throw(name);
    int code = usage_code_;
    // check_name matches any of the option's names, so a code registered for "--output" also
    // applies to "-o".
    for (const auto& [spelling, c] : option_codes_)
      if (option && option->check_name(spelling)) code = c;
    // Named as the user spelt it ("-o", not "--output").
    std::string given = name;
    for (const std::string& arg : args)
      if (option && arg.size() > 1 && arg[0] == '-' && option->check_name(arg)) given = arg;
    return Report(given + " needs a value", code);
  } catch (const CLI::ParseError& e) {
    return Report(e.what(), usage_code_);
  }
  return CheckLeftovers();
}

}  // namespace velkor::pack
