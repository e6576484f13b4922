// Device CMYK colour that a PDF/A output intent of another colour space
// does not cover, turned into DeviceRGB by the PDF/A conversion
// (pdf_pdfa_convert.cpp) where the page allows it: the colour operators
// of its content and of what it draws (forms, tiling patterns, Type 3
// glyphs, soft masks, annotation appearances), the colour spaces its
// resources name, Indexed colour tables and 8-bit images whose samples
// qpdf decodes. The values are those the renderer shows for DeviceCMYK, so
// the page looks as before. A page that uses CMYK any other way (a shading,
// a Separation or DeviceN alternate, a JPEG, an inline image) is left as
// it is. Inside platform/pdf only; one call per document, on its thread.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "platform/pdf/pdf_internal.h"

namespace vx::pdf::detail {

// RGB (0 to 1) of a DeviceCMYK colour (0 to 1), as the renderer draws it.
void cmyk_to_rgb(double c, double m, double y, double k, double rgb[3]);

// Turns the DeviceCMYK colour of the `pages` (indices from 0 into `all`)
// into DeviceRGB where every use on the page can be turned; the pages
// changed. Decoded streams keep to the stream cap; an image or content
// stream that does not read leaves its page as it was.
std::set<int32_t> convert_device_cmyk(QPDF& qpdf, const std::vector<QPDFObjectHandle>& all,
                                      const std::set<int32_t>& pages);

}  // namespace vx::pdf::detail
