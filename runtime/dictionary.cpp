/*
 * Holds the explicit instantiations that the header's extern template lines rely on at link time.
 */
#include "runtime/dictionary.h"

template class TDictionary<std::u16string, std::u16string>;
template class TvxDictionary<std::u16string, std::u16string>;
