// TvxTools: start parameters, key-value parameters and the hosts file.
#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/case_copy.h"
#include "foundation/command_line_args.h"
#include "foundation/tools_files.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_types.h"
#include "platform/text/trim.h"
#include "platform/process/system_paths.h"
#include "platform/rtl/exception.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "platform/files/file_io.h"

namespace {

// One "key=value" entry of a key-value text: the value is the text after
// the first "=" (the whole entry without one), the key the text before it
// (empty without one).
struct KeyValueEntry {
  // Not trimmed on its own: "a = 1" gives the key "a " and the value " 1".
  std::string key;
  std::string value;
};

// Splits an 8-bit key-value text at ";" into trimmed entries.
std::vector<KeyValueEntry> key_value_entries(const std::u16string& text) {
  std::vector<KeyValueEntry> entries;
  // The added ";" lets the loop close the last entry like the others. An empty text stays empty
  // and so gives no entries.
  std::string rest = AppendIfMissing(vx::utf16_to_ansi(text), ";");
  size_t start = 0;
  for (;;) {
    size_t semicolon = rest.find(';', start);
    if (semicolon == std::string::npos) break;
    // Trimming covers the entry as a whole, not the parts around "=". An empty entry, as in
    // "a=1;;b=2", is kept with an empty key and value.
    std::string entry = vx::trim_copy(rest.substr(start, semicolon - start));
    size_t equals = entry.find('=');
    if (equals == std::string::npos)
      entries.push_back({std::string(), entry});
    else
      entries.push_back({entry.substr(0, equals), entry.substr(equals + 1)});
    start = semicolon + 1;
  }
  return entries;
}

bool is_ip_literal(const std::string& address) {
  unsigned char buffer[sizeof(in6_addr)];
  return inet_pton(AF_INET, address.c_str(), buffer) == 1 || inet_pton(AF_INET6, address.c_str(), buffer) == 1;
}

}  // namespace

// --- Command line -----------------------------------------------------------------

std::vector<std::u16string> vx::command_line_arguments() {
  // The kernel lists the arguments one after the other, each ended by a NUL. Empty arguments are
  // kept: "a", NUL, NUL, "b", NUL gives "a", "" and "b", so positions stay as they were given.
  std::string bytes;
  std::vector<std::u16string> args;
  if (!vx::read_whole_file("/proc/self/cmdline", bytes)) return args;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    args.push_back(vx::utf8_to_utf16(std::string_view(bytes).substr(start, end - start)));
    start = end + 1;
  }
  return args;
}

// Only the name is upper-cased. match_start_param upper-cases the argument's whole key, prefix
// included, so a prefix holding lower-case letters matches nothing.
std::u16string vx::start_param_key(const std::u16string& name, const std::string& prefix) {
  return vx::ansi_to_utf16(prefix) + UpperCaseCopy(name);
}

bool vx::match_start_param(const std::u16string& argument, const std::u16string& wanted_key, std::u16string& value) {
  size_t equals = argument.find(u'=');
  if (equals == std::u16string::npos) return false;  // an empty key never equals the wanted one
  if (UpperCaseCopy(argument.substr(0, equals)) != wanted_key) return false;
  // Everything after the first "=" is the value, so "--a=b=c" gives "b=c". On a false return the
  // caller's value is left as it was.
  value = argument.substr(equals + 1);
  return true;
}

// --- Start parameters -------------------------------------------------------------

Variant TvxTools::GetStartParam(const std::u16string& Name, const Variant& Default, const std::string& Prefix,
                                uint16_t ResultType) {
  const std::u16string wanted = vx::start_param_key(Name, Prefix);
  const std::vector<std::u16string> args = vx::command_line_arguments();
  std::u16string value;
  // Index 0 is the program itself. The first match wins, so "--x=first --x=second" gives "first".
  for (size_t i = 1; i < args.size(); ++i) {
    if (!vx::match_start_param(args[i], wanted, value)) continue;
    // varNull as ResultType means that the value takes the type of Default.
    uint16_t type = ResultType == varNull ? Default.VarType() : ResultType;
    return TvxTypes::StrToVarExt(value, type);
  }
  // Default comes back unconverted, even when ResultType asks for another type.
  return Default;
}

// --- Key-value parameters ---------------------------------------------------------

std::string AppendIfMissing(const std::string& Text, const std::string& Suffix) {
  if (Text.empty()) return Text;
  // The size is compared first because the subtraction would wrap around for a text shorter than
  // the suffix.
  if (Text.size() >= Suffix.size() && Text.compare(Text.size() - Suffix.size(), Suffix.size(), Suffix) == 0)
    return Text;
  return Text + Suffix;
}

std::u16string GetKeyValueParameter(const std::u16string& Text, const std::u16string& Key,
                                    const std::u16string& Default) {
  // Keys are compared as 8-bit text, upper-cased on both sides. An empty Key equals the key of
  // entries without "=", so "plain;a=1" with "" returns "plain". The first match wins.
  const std::string wanted = vx::ascii_upper_copy(vx::utf16_to_ansi(Key));
  for (const KeyValueEntry& entry : key_value_entries(Text))
    if (vx::ascii_upper_copy(entry.key) == wanted) return vx::ansi_to_utf16(entry.value);
  return Default;
}

// Appends the values to List in text order and keeps what it already holds. An empty Key takes the
// value of each entry here, unlike in GetKeyValueParameter. The result is true even when nothing
// matched, so callers must look at the list.
bool GetKeyValueParameters(const std::u16string& Text, const std::u16string& Key, TStringList*& List) {
  const std::string wanted = vx::ascii_upper_copy(vx::utf16_to_ansi(Key));
  if (!List) List = new TStringList();  // handed to the caller, who frees it
  for (const KeyValueEntry& entry : key_value_entries(Text))
    if (wanted.empty() || vx::ascii_upper_copy(entry.key) == wanted) List->Add(vx::ansi_to_utf16(entry.value));
  return true;
}

std::u16string TvxTools::GetConfigStringParameter(const std::u16string& ConfigString, const std::u16string& Parameter,
                                                  const std::u16string& Default) {
  return GetKeyValueParameter(ConfigString, Parameter, Default);
}

bool TvxTools::GetConfigStringParameters(const std::u16string& ConfigString, const std::u16string& Parameter,
                                         TStringList*& Values) {
  return GetKeyValueParameters(ConfigString, Parameter, Values);
}

// --- Hosts file -------------------------------------------------------------------

bool TvxTools::SetHostSettings(const std::u16string& Address, const std::u16string& Host) {
  // One entry, one line, and the address a real one.
  if (Host.empty() || vx::has_blank_or_control(Host) || vx::has_blank_or_control(Address)) return false;
  const std::string address = vx::utf16_to_utf8(Address);
  // Checked before the file is touched, so a refused address leaves it unchanged.
  if (!is_ip_literal(address)) return false;
  try {
    const std::string path = vx::system_paths().hosts_file;
    std::string bytes;
    if (!vx::read_whole_file(path, bytes)) return false;  // appending needs the file
    if (!bytes.empty() && bytes.back() != '\n') bytes += '\n';  // never glue onto the last entry
    // The whole new content is built in memory and then swapped in by replace_keeping_mode, so the
    // mode of the hosts file survives.
    bytes += address + "  " + vx::utf16_to_utf8(Host) + "\n";
    return vx::replace_keeping_mode(path, bytes);
  } catch (const std::exception&) {
    return false;
  }
}

bool TvxTools::GetHostSettings(const std::u16string& Host, std::u16string& Address) {
  const std::string path = vx::system_paths().hosts_file;
  std::string bytes;
  // Unlike SetHostSettings, which returns false, reading raises when the file can't be read.
  if (!vx::read_whole_file(path, bytes)) throw EInOutError(std::strerror(errno), errno);
  const std::u16string wanted = UpperCaseCopy(Host);
  if (wanted.empty()) return false;  // an empty text is never found
  for (const std::string& raw : vx::split_lines(bytes)) {
    // Only lines with "#" in the first column count as comments.
    if (raw.empty() || raw[0] == '#') continue;
    std::u16string line = vx::utf8_to_utf16(raw);
    // The whole line is searched for a substring, so an address finds its own line too, and
    // "server" also hits "fileserver". Address is written only once a line has matched.
    if (UpperCaseCopy(line).find(wanted) == std::u16string::npos) continue;
    // Address and names are separated by blanks or tabs.
    size_t separator = line.find_first_of(u" \t");
    // A matching line without a blank or tab yields an empty address and still counts as found.
    std::u16string address = separator == std::u16string::npos ? std::u16string() : line.substr(0, separator);
    size_t b = 0, e = address.size();
    while (b < e && address[b] <= 0x20) ++b;
    while (e > b && address[e - 1] <= 0x20) --e;
    Address = address.substr(b, e - b);
    return true;
  }
  return false;
}
