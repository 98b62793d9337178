/*
 * Turns the command line into a ServiceToolOptions record and decides whether the usage text is
 * due. ParseServiceArguments goes through the arguments once, setting flags or cleaned text
 * values, and stops at the first fault, which it records with its position. The query methods then
 * work only on that record.
 */
#include "Twl-ServiceTool/service_arguments.h"

#include <algorithm>
#include <cctype>

namespace twl::svc {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The value behind '=': trailing blanks go, then one pair of enclosing quotes.
std::string CleanValue(std::string_view value) {
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  // The size test keeps a lone quote from counting as both ends. Blanks were trimmed before, so "a
  // b" in quotes with blanks behind it gives a b, while blanks inside the quotes stay.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return std::string(value);
}

}  // namespace

bool ServiceToolOptions::HasAction() const {
  return reset || !upload.empty() || !image.empty() || !getdrvcfg.empty() || !setdrvcfg.empty() ||
         !getprtcfg.empty() || !setprtcfg.empty();
}

// `cmd` needs the channel but is missing from HasAction, so a command line with nothing else shows
// the usage. The two driver configuration options work without the channel.
bool ServiceToolOptions::HasChannelAction() const {
  return reset || !upload.empty() || !image.empty() || !getprtcfg.empty() || !setprtcfg.empty() || !cmd.empty();
}

bool ParsedArguments::ShowsUsage() const {
  return options.help || fault != ArgumentFault::kNone || no_argument || !options.HasAction();
}

ParsedArguments ParseServiceArguments(std::span<const std::string> arguments) {
  ParsedArguments parsed;
  parsed.no_argument = arguments.empty();
  ServiceToolOptions& o = parsed.options;
  int position = 0;
  for (const std::string& argument : arguments) {
    // Counts from 1 and includes the arguments skipped below, so a reported position matches the
    // command line.
    ++position;
    if (argument.empty() || (argument[0] != '-' && argument[0] != '/')) continue;
    const std::string_view body = std::string_view(argument).substr(1);
    // The name ends at the first blank or '=', whereas the value starts behind the first '=':
    // "-upload=a=b" gives the name upload and the value a=b.
    const size_t name_end = std::min(body.find_first_of(" ="), body.size());
    std::string_view name = body.substr(0, std::min(name_end, kMaxOptionName));
    const size_t equals = body.find('=');
    const std::string_view raw_value = equals == std::string_view::npos ? std::string_view() : body.substr(equals + 1);

    auto refuse = [&](ArgumentFault fault) {
      parsed.fault = fault;
      parsed.fault_position = position;
      parsed.fault_argument = argument;
    };
    std::string* text_option = nullptr;
    // The one-letter options are matched by exact case: "-S" falls through to the table and is
    // refused as invalid.
    if (name == "s") {
      o.silent = true;
    } else if (name == "h") {
      o.help = true;
    } else if (name == "v") {
      o.verbose = true;
    } else if (EqualsIgnoringCase(name, "reset")) {
      o.reset = true;
    } else if (EqualsIgnoringCase(name, "secure")) {
      o.secure = true;
    } else {
      const struct {
        std::string_view name;
        std::string* value;
      } texts[] = {{"printer", &o.printer},     {"upload", &o.upload},       {"image", &o.image},
                   {"getdrvcfg", &o.getdrvcfg}, {"setdrvcfg", &o.setdrvcfg}, {"getprtcfg", &o.getprtcfg},
                   {"setprtcfg", &o.setprtcfg}, {"cmd", &o.cmd}};
      for (const auto& t : texts)
        if (EqualsIgnoringCase(name, t.name)) text_option = t.value;
      if (text_option == nullptr) {
        refuse(ArgumentFault::kInvalidOption);
        break;
      }
    }
    // A repeated option overwrites the earlier value, and one without '=' sets it to empty.
    if (text_option != nullptr) {
      // A path or printer name cut short would act on something else.
      if (raw_value.size() > kMaxOptionValue) {
        refuse(ArgumentFault::kValueTooLong);
        break;
      }
      *text_option = CleanValue(raw_value);
    }
  }
  return parsed;
}

}  // namespace twl::svc
