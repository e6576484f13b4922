// The common part of the formats' class-level detection tests: a file whose
// name ends in ".xml" (case ignored) and that loads as e-invoice XML with a
// root element of one of the given local names. Used by the UBL and
// FatturaPA marshallers. Stateless; safe on any thread.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

class TvxDevLog;

namespace vx {

// False for another extension or an empty root; a file that does not load
// adds load_failed_trace to log (when given) and gives false.
bool xml_file_root_is(const std::u16string& path, TvxDevLog* log, const std::u16string& load_failed_trace,
                      std::initializer_list<std::u16string_view> local_names);

}  // namespace vx
