#include "testing/pdf_preflight_test_util.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/process/child_process.h"
#include "testing/temp_dir_test_util.h"

namespace vx::test {
namespace {

// The jar has no main class of its own: the validator's class on a class
// path of preflight and what it needs (javax.activation and JAXB are no
// longer part of the Java runtime).
constexpr char kPreflightClass[] = "org.apache.pdfbox.preflight.Validator_A1b";
constexpr const char* kPreflightJars[] = {
    "/usr/share/java/preflight.jar",       "/usr/share/java/pdfbox2.jar",         "/usr/share/java/fontbox2.jar",
    "/usr/share/java/xmpbox.jar",          "/usr/share/java/commons-logging.jar", "/usr/share/java/javax.activation.jar",
    "/usr/share/java/jaxb-api.jar",
};
// Files per Java start: one start costs about a second, a file a few
// hundred milliseconds; a batch stays well within the wait below.
constexpr size_t kPreflightBatch = 200;
constexpr std::chrono::minutes kPreflightWait{20};

std::string preflight_java() {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':'))
    if (!folder.empty() && access((folder + "/java").c_str(), X_OK) == 0) return folder + "/java";
  return {};
}

std::string preflight_read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string xml_text(xmlNodePtr node) {
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return text;
}

std::string xml_attribute(xmlNodePtr node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

bool xml_named(xmlNodePtr node, const char* name) {
  return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// <preflights><preflight name=..><isValid>..</isValid><errors><error count=..>
// <code/><details/><page/></error>...; one <preflight> per file, in the
// list's order.
std::vector<PreflightResult> preflight_report(const std::string& report, const std::vector<std::string>& paths) {
  std::vector<PreflightResult> results;
  xmlDocPtr document = xmlReadMemory(report.data(), static_cast<int>(report.size()), "preflight.xml", nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!document) return results;
  xmlNodePtr root = xmlDocGetRootElement(document);
  for (xmlNodePtr file = root ? root->children : nullptr; file; file = file->next) {
    if (!xml_named(file, "preflight")) continue;
    PreflightResult result;
    const size_t index = results.size();
    if (index < paths.size()) result.path = paths[index];
    if (std::filesystem::path(result.path).filename() != xml_attribute(file, "name")) break;
    for (xmlNodePtr part = file->children; part; part = part->next) {
      if (xml_named(part, "isValid")) result.valid = xml_text(part) == "true";
      if (!xml_named(part, "errors")) continue;
      for (xmlNodePtr error = part->children; error; error = error->next) {
        if (!xml_named(error, "error")) continue;
        PreflightFinding finding;
        finding.count = std::atoi(xml_attribute(error, "count").c_str());
        for (xmlNodePtr item = error->children; item; item = item->next) {
          if (xml_named(item, "code")) finding.code = xml_text(item);
          if (xml_named(item, "details")) finding.details = xml_text(item);
          // The report counts pages from 0.
          if (xml_named(item, "page")) finding.page = std::atoi(xml_text(item).c_str()) + 1;
        }
        result.findings.push_back(std::move(finding));
      }
    }
    results.push_back(std::move(result));
  }
  xmlFreeDoc(document);
  return results;
}

std::vector<PreflightResult> preflight_batch(const std::string& java, const std::vector<std::string>& paths) {
  TempDir dir("vxpreflight-");
  const std::string list = dir / "files.txt";
  {
    std::ofstream out(list);
    for (const std::string& path : paths) out << std::filesystem::absolute(path).string() << "\n";
  }
  std::string class_path;
  for (const char* jar : kPreflightJars) class_path += (class_path.empty() ? "" : ":") + std::string(jar);
  // The font cache of PDFBox in the temp folder, not in the home folder.
  const std::vector<std::string> argv = {java,
                                         "-Djava.awt.headless=true",
                                         "-Dpdfbox.fontcache=" + dir.path(),
                                         "-cp",
                                         class_path,
                                         kPreflightClass,
                                         "xml",
                                         "group",
                                         list};
  SpawnOptions options;
  options.working_folder = dir.path();
  options.std_handles = StdHandles::file;
  options.output_file = dir / "output.txt";
  ChildProcess child;
  if (!start_process(argv, options, child)) throw std::runtime_error("java does not start");
  uint32_t code = 0;
  if (!child.wait(kPreflightWait, code)) {
    terminate_process(child.release_handle(), std::chrono::seconds(2));
    throw std::runtime_error("preflight did not end within 20 minutes");
  }
  // The group report goes beside the list.
  std::vector<PreflightResult> results = preflight_report(preflight_read(list + ".preflight.xml"), paths);
  if (results.size() != paths.size())
    throw std::runtime_error("preflight gave " + std::to_string(results.size()) + " reports for " +
                             std::to_string(paths.size()) + " files (exit code " + std::to_string(code) +
                             "): " + preflight_read(dir / "output.txt").substr(0, 4000));
  return results;
}

}  // namespace

std::string preflight_missing() {
  if (preflight_java().empty()) return "no Java runtime (java) on the PATH";
  for (const char* jar : kPreflightJars)
    if (access(jar, R_OK) != 0) return std::string(jar) + " is not installed";
  return {};
}

std::vector<PreflightResult> preflight_files(const std::vector<std::string>& paths) {
  const std::string java = preflight_java();
  if (java.empty()) throw std::runtime_error("no Java runtime (java) on the PATH");
  std::vector<PreflightResult> results;
  for (size_t from = 0; from < paths.size(); from += kPreflightBatch) {
    const std::vector<std::string> batch(paths.begin() + static_cast<std::ptrdiff_t>(from),
                                         paths.begin() + static_cast<std::ptrdiff_t>(
                                                             std::min(paths.size(), from + kPreflightBatch)));
    for (PreflightResult& result : preflight_batch(java, batch)) results.push_back(std::move(result));
  }
  return results;
}

const std::set<std::string>& preflight_shared_codes() {
  static const std::set<std::string> codes = {"1.2.2", "1.2.4", "1.2.5", "3.1.6", "3.3.1"};
  return codes;
}

std::vector<PreflightFinding> preflight_findings_of(const PreflightResult& result, const std::set<std::string>& codes) {
  std::vector<PreflightFinding> found;
  for (const PreflightFinding& finding : result.findings)
    if (codes.count(finding.code)) found.push_back(finding);
  return found;
}

bool preflight_stopped_at_opentype(const PreflightResult& result) {
  for (const PreflightFinding& finding : result.findings)
    if (finding.details.find("/OpenType") != std::string::npos) return true;
  return false;
}

std::string preflight_text(const std::vector<PreflightFinding>& findings) {
  std::string text;
  for (const PreflightFinding& finding : findings) {
    text += finding.code;
    if (finding.page > 0) text += " page " + std::to_string(finding.page);
    text += ": " + finding.details;
    if (finding.count > 1) text += " (" + std::to_string(finding.count) + ")";
    text += "\n";
  }
  return text;
}

}  // namespace vx::test
