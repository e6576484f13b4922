// TvxPageItemFont: the font of a page item (name, style, size group and a
// size kept as a real number of points). Owned by its page item (part of
// the page-compiler model, dreva/page_item.h). One thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "dreva/page_compiler_types.h"
#include "foundation/enumerations.h"
#include "platform/classes/object.h"

class TvxPageItem;

class TvxPageItemFont : public TObject {
 public:
  // The size in points: the stored real rounded half to even; setting it
  // stores the whole number.
  int32_t Size() const;
  void SetSize(int32_t Value) { FSize = Value; }
  // The stored real size, unrounded.
  double StoredSize() const { return FSize; }

  // Copies Name, the stored size, Style and SizeGroup into Font.
  void Assign(TvxPageItemFont& Font) const;

  std::u16string Name;
  TFontStyles Style;
  TvxSizeGroup SizeGroup = vxSG_None;

 private:
  friend class TvxPageItem;  // sets the real size from a height
  double FSize = 0;
};
