// The zone text in which the metadata buffers and the exchange formats
// carry a rectangle: four whole numbers "left,top,width,height" without
// blanks. Used by the metadata buffers and the document exchange formats.
// Stateless; safe on any thread.
#pragma once

#include <string>

#include "foundation/records_basic.h"

// Left, top, width and height rounded (ties to even); "0,0,0,0" when one of
// them is no finite number in the 64-bit range.
std::string RelRectToStr(const TRelRect& Zone);
// The four comma-separated numbers ("," or "." as decimal point, missing
// ones 0), right = left + width, bottom = top + height; all zero when one
// of them is no number.
TRelRect StrToRelRect(const std::string& Text);
