/*
 * Parses a schema with libxml2, then validates a document held in memory against it, gathering the
 * complaints of both steps as text lines. Meanwhile the process-wide entity loader is swapped for
 * one that passes a file on to the previous loader only when it resolves below the schema's
 * folder. That folder and the previous loader sit in globals because the loader callback has no
 * user-data argument, so two runs must not overlap.
 */
#include "testing/xsd_test_util.h"

#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>

namespace vx::test {
namespace {

std::string g_schema_folder;  // with a trailing "/"; read while a validation runs
xmlExternalEntityLoader g_previous_loader = nullptr;

// Serves only files below the schema folder.
xmlParserInputPtr folder_only_loader(const char* url, const char* id, xmlParserCtxtPtr context) {
  if (url == nullptr) return nullptr;
  std::string path = url;
  if (path.rfind("file://", 0) == 0) path.erase(0, 7);
  if (path.find("://") != std::string::npos) return nullptr;
  std::error_code error;
  // Resolving ".." and symbolic links before the prefix test stops a path that merely begins with
  // the folder's name; the trailing "/" in g_schema_folder keeps /a/xsd2/x.xsd from matching
  // /a/xsd/.
  const std::string resolved = std::filesystem::weakly_canonical(path, error).string();
  if (error || resolved.rfind(g_schema_folder, 0) != 0) return nullptr;
  return g_previous_loader(resolved.c_str(), id, context);
}

void collect(void* messages, xmlErrorPtr error) {
  if (error == nullptr) return;
  std::string text = error->message != nullptr ? error->message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  static_cast<std::vector<std::string>*>(messages)->push_back("line " + std::to_string(error->line) + ": " + text);
}

}  // namespace

std::vector<std::string> validate_against_xsd(std::string_view document, const std::string& schema_path) {
  std::vector<std::string> messages;
  std::error_code error;
  const std::filesystem::path schema = std::filesystem::weakly_canonical(schema_path, error);
  g_schema_folder = schema.parent_path().string() + "/";
  g_previous_loader = xmlGetExternalEntityLoader();
  xmlSetExternalEntityLoader(folder_only_loader);

  xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(schema.string().c_str());
  xmlSchemaSetParserStructuredErrors(parser, collect, &messages);
  xmlSchemaPtr parsed = xmlSchemaParse(parser);
  xmlSchemaFreeParserCtxt(parser);
  if (parsed == nullptr) {
    // An empty list means valid to the caller, so a failure that libxml2 left unexplained still
    // needs an entry; the validation step below does the same.
    if (messages.empty()) messages.push_back("line 0: the schema did not load");
  } else {
    xmlDocPtr instance = xmlReadMemory(document.data(), static_cast<int>(document.size()), "document.xml", nullptr,
                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (instance == nullptr) {
      messages.push_back("line 0: the document is not well-formed XML");
    } else {
      xmlSchemaValidCtxtPtr validator = xmlSchemaNewValidCtxt(parsed);
      xmlSchemaSetValidStructuredErrors(validator, collect, &messages);
      if (xmlSchemaValidateDoc(validator, instance) != 0 && messages.empty())
        messages.push_back("line 0: the document is not valid");
      xmlSchemaFreeValidCtxt(validator);
      xmlFreeDoc(instance);
    }
    xmlSchemaFree(parsed);
  }
  // Every path after the swap passes here, a schema that failed to load included.
  xmlSetExternalEntityLoader(g_previous_loader);
  return messages;
}

}  // namespace vx::test
