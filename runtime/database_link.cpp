// Opening the system database: see database_link.h.
#include "runtime/database_link.h"

#include <utility>

#include "foundation/vx_files.h"
#include "foundation/vx_tools.h"
#include "platform/db/db_error.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_cipher.h"
#include "runtime/vx_velmo.h"

namespace vx {
namespace {

std::u16string trimmed(const std::u16string& text) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] <= u' ') ++b;
  while (e > b && text[e - 1] <= u' ') --e;
  return text.substr(b, e - b);
}

bool starts_with_ascii_case_ignored(const std::u16string& text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t a = text[i], b = prefix[i];
    if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - 32);
    if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - 32);
    if (a != b) return false;
  }
  return true;
}

// The settings of `text`, a relative SQLite file taken below the install
// root. The root (a registry read) is looked up only for a text whose
// settings depend on it: PostgreSQL and an absolute SQLite file give the
// same settings whatever the root, and the audit log resolves its
// connection string at every call.
ConnectionSettings parse_with_install_root(const std::u16string& text) {
  try {
    ConnectionSettings settings = parse_connection_string(text, "");
    if (settings.engine != DbEngine::sqlite || (!settings.file.empty() && settings.file[0] == '/')) return settings;
  } catch (const std::exception&) {
    // Parsed again below with the root, which raises what applies.
  }
  return parse_connection_string(text, utf16_to_utf8(TvxVelmo::GetSysPath()));
}

}  // namespace

ConnectionSettings system_connection_settings(const std::u16string& connection_string) {
  std::u16string text = trimmed(connection_string);
  constexpr std::u16string_view kFileName = u"FILE NAME=";
  if (starts_with_ascii_case_ignored(text, kFileName)) {
    const std::u16string file = trimmed(text.substr(kFileName.size()));
    // A missing link file is named: before the first start it is the usual cause.
    if (!TvxFiles::FileExists(file)) throw EDatabaseError("no database link (" + utf16_to_utf8(file) + " not found)");
    text = TvxTools::GetConnectionstringFromUdlFile(file);
  }
  ConnectionSettings settings = parse_with_install_root(text);
  if (settings.password.rfind("$$$", 0) == 0) {
    // A logon string: deciphered with the key ring; a text that does not
    // decipher is refused rather than sent to the server as it stands.
    const std::string logon = settings.password.substr(3);
    std::string plain = TvxCipher::DecodeLogon(logon);
    if (plain.empty() || plain == logon) throw EDatabaseError("logon password cannot be deciphered");
    settings.password = std::move(plain);
  }
  return settings;
}

void open_system_database(Connection& connection, const std::u16string& connection_string,
                          const OpenOptions& options) {
  OpenOptions own = options;
  if (!own.create_missing && own.journal_mode_table.empty()) {
    own.journal_mode_table = kSystemTable;
    own.journal_mode_columns = kSystemTableColumns;
  }
  connection.open(system_connection_settings(connection_string), own);
}

}  // namespace vx
