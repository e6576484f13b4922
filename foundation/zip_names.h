// The check of stored zip entry names that every extraction makes before it
// writes anything: TvxFiles' zip extraction and the configuration import's
// archive reader. Stateless; safe on any thread.
#pragma once

#include <string>
#include <vector>

namespace vx {

// The stored name of an entry split into its folders and file name, "\"
// taken as "/"; empty for a name that would leave the target folder
// (absolute, drive or UNC prefix, a ".." component) or names nothing. A
// folder entry (trailing "/") ends with an empty part.
std::vector<std::string> safe_zip_components(std::string name);

}  // namespace vx
