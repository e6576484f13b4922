// TvxConsoleTools: command-line operations (see vx_console_tools.h).
#include <vector>

#include "foundation/command_line_args.h"
#include "foundation/vx_tools.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_console_tools.h"

namespace {

// Cuts only U+0020 at both ends; tabs and inner blanks stay. A text of blanks alone gives an empty
// string, because b then stops at e.
std::u16string trimmed_blanks(const std::u16string& text) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] == u' ') ++b;
  while (e > b && text[e - 1] == u' ') --e;
  return text.substr(b, e - b);
}

}  // namespace

// Index 0 is the module's path, cut to 4096 units, and not the first argument as typed. An index
// below 0 or past the last argument gives an empty string.
std::u16string TvxConsoleTools::ParamStrW(int32_t Index) {
  if (Index == 0) return TvxTools::GetModuleFileName().substr(0, 4096);
  const std::vector<std::u16string> args = vx::command_line_arguments();
  if (Index < 0 || static_cast<size_t>(Index) >= args.size()) return {};
  // The system has split the arguments already; the quotes that kept a
  // part with blanks together on a Windows command line are dropped.
  std::u16string out;
  for (char16_t c : args[static_cast<size_t>(Index)])
    if (c != u'"') out += c;
  return out;
}

// Joins the program and its arguments with one blank between them and, unlike ParamStrW, keeps the
// quotes.
std::u16string TvxConsoleTools::GetOwnCommandLine() {
  std::u16string line;
  for (const std::u16string& arg : vx::command_line_arguments()) {
    if (!line.empty()) line += u' ';
    line += arg;
  }
  return trimmed_blanks(line);
}

Variant TvxConsoleTools::GetStartParam(const std::u16string& Name, const Variant& Default, const std::string& Prefix) {
  return TvxTools::GetStartParam(Name, Default, Prefix, varUString);
}

Variant TvxConsoleTools::GetStartParamEx(const std::u16string& Name, const Variant& Default,
                                         const std::string& Prefix, uint16_t ResultType) {
  return TvxTools::GetStartParam(Name, Default, Prefix, ResultType);
}

// Collects the value of each matching argument in command-line order. A list passed in is emptied
// first, and the result is true even when nothing matched.
bool TvxConsoleTools::GetStartParams(const std::u16string& Name, TStringList*& Values, const std::string& Prefix) {
  if (!Values) Values = new TStringList();  // handed to the caller, who frees it
  Values->Clear();
  const std::u16string wanted = vx::start_param_key(Name, Prefix);
  const std::vector<std::u16string> args = vx::command_line_arguments();
  std::u16string value;
  // Starts at 1, as entry 0 is the program itself.
  for (size_t i = 1; i < args.size(); ++i)
    if (vx::match_start_param(args[i], wanted, value)) Values->Add(value);
  return true;
}

bool TvxConsoleTools::GetHelpStartParamState() {
  const std::vector<std::u16string> args = vx::command_line_arguments();
  // Size 2 means the program and one argument, so "/?" beside another argument is no help request.
  return args.size() == 2 && (args[1] == u"/?" || args[1] == u"-?" || args[1] == u"--?");
}

std::u16string TvxConsoleTools::BuildParamString(const std::vector<std::u16string>& Params,
                                                 const std::string& Prefix) {
  const std::u16string prefix = vx::ansi_to_utf16(Prefix);
  std::u16string out;
  // The prefix goes inside the quotes, so a parameter with blanks stays together; the blank after
  // the last one is trimmed below.
  for (const std::u16string& param : Params) out += u"\"" + prefix + param + u"\" ";
  return trimmed_blanks(out);
}
