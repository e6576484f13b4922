// XML Schema validation for tests: a document's bytes checked against a
// main schema file with libxml2. The instance is parsed without network
// access; while the schema and the instance are read, only files below the
// schema's folder are served (a URL or any other path is refused). Used by
// the e-invoice writer tests. Test-only; call from one thread at a time
// (libxml2's entity loader is process-wide while a validation runs).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vx::test {

// The messages of the schema parse and of the validation, each as
// "line <n>: <text>"; empty when the document is valid. A schema that does
// not load gives its own messages and at least one.
std::vector<std::string> validate_against_xsd(std::string_view document, const std::string& schema_path);

}  // namespace vx::test
