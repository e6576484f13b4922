// The variant stream: variants written one after the other into a byte
// stream in a compact form (the 16-bit type code, then a payload of that
// type) and read back. TvxVariantStreamTools works on any stream;
// TvxVariantStream is a memory stream that applies them to itself. The
// column table (fast_array.h) stores itself in this form. Stateless tools;
// a stream belongs to one thread at a time.
#pragma once

#include <string>

#include "platform/classes/stream.h"
#include "platform/variant/variant.h"

class TvxVariantStreamTools {
 public:
  TvxVariantStreamTools() = delete;

  // Writes the stream form of AVariant at the stream's position. Empty,
  // null, error (10) and interface (13) values are written as their type
  // code alone. Any type code outside the stream form (9, 12, 14, 21,
  // arrays, references ...) raises Exception "unsupported variant type"
  // after the type code was written.
  static void Add(TStream& Stream, Variant& AVariant);
  // Reads one stream form at the stream's position. A UTF-16 text of type
  // 8 or 258 comes back as type 8 (an empty one keeps its stored type); an
  // error value as the code 0, an interface as a reference to no object.
  // Raises "unsupported variant type" for other type codes and EReadError
  // "stream read error" for bytes that end too early.
  static Variant Get(TStream& Stream);
};

class TvxVariantStream : public TMemoryStream {
 public:
  void Add(const Variant& AVariant);
  void AddByRef(Variant& AVariant);
  Variant Get();
  // The property AsRawByteString. Reading gives the whole content and
  // leaves the position at the end; writing replaces the content and sets
  // the position to 0.
  std::string AsRawByteString();
  void SetAsRawByteString(const std::string& Value);
};
