// The metadata buffer: the metadata fields of a queued document as a config
// string with the root "vxMetaData" (one element per field in field order,
// its alternatives as elements A0, A1, ... below "Alternatives"), written
// into the queue table's column METADATA and read back by the queue
// manager, the exchange formats, the TULM server and the pipeline.
// Buffers in the writer's form are read from their XML directly; every
// other buffer goes through the config-string parameter list (the general
// path below), with the same results. Stateless; safe on any thread.
#pragma once

#include <string>

#include "foundation/records_document.h"

// The UTF-8 config string of the fields. Confidences are written with the
// decimal separator of DefaultFormatSettings(); "ExternalId" only when it
// differs from the internal name, "Page" above 0, "Zone" when not all zero,
// "Alternatives" when there are any. No fields: the root alone.
std::string MetaDataToXML(const TvxMetaData& MetaData);

// The fields of a metadata buffer, one per element below the root in
// document order (the n-th element of a name reads the n-th parameter of
// that name, so fields sharing a name come back as they were written).
// An empty or blank buffer gives no fields without parsing. Raises
// Exception "metadata xml parser exception (<reason>)" when the buffer
// does not parse. The alternatives of all fields together are at most as
// many as the buffer has parameters; a larger "Alternatives" count is cut.
TvxMetaData MetaDataFromXML(const std::string& Buffer);

namespace vx {
// The general path through the config-string parameter list: the
// reference the direct forms above are held to, and the reader of the
// buffers the direct reader leaves to it. Same texts, results and errors.
std::string metadata_to_config_string(const TvxMetaData& MetaData);
TvxMetaData metadata_from_config_string(const std::string& Buffer);
}  // namespace vx
