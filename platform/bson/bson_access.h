// Inside the bson component only: direct read access to the members of a
// document value and the items of an array value, so that the writers walk
// a tree without copying handles. Same thread-safety as the values.
#pragma once

#include <vector>

#include "platform/bson/bson_value.h"

namespace vx {

struct bson_access {
  // The value must be a document (elements) or an array (values).
  static const std::vector<TgoBsonElement>& elements(const TgoBsonValue& document) {
    static const std::vector<TgoBsonElement> none;
    const auto* data = static_cast<const bson_document_data*>(document.ref_.get());
    return data ? data->elements : none;
  }
  static const std::vector<TgoBsonValue>& values(const TgoBsonValue& array) {
    static const std::vector<TgoBsonValue> none;
    const auto* data = static_cast<const bson_array_data*>(array.ref_.get());
    return data ? data->values : none;
  }
};

}  // namespace vx
