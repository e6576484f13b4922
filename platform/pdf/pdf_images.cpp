// Page images of the PDF layer (see pdf_document.h): decoding an image the
// content scan found, and a one-page document that draws one image alone
// for the renderer.
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/image/image_build.h"
#include "platform/image/image_io.h"
#include "platform/image/image_limits.h"
#include "platform/image/library_messages.h"
#include "platform/pdf/pdf_internal.h"
#include "platform/pdf/pdf_limits.h"

namespace vx::pdf {

namespace {

using vx::image::BufferLayout;
using vx::image::Image;

// Turns an image of a PDF page into a bitmap, or wraps it in a PDF of one page so that a renderer
// can draw it. decode_image sends fax, JPEG and JPEG 2000 data to their codecs and other data,
// once unfiltered, to samples_to_image. What these paths do not cover is reported with
// `render_alone` set, which tells the caller to use image_alone instead. Both methods find the
// image through the index in PdfImageUse, so that value must come from the same Document.
QPDFObjectHandle image_dictionary(detail::ImageSource& source) {
  return source.stream.isStream() ? source.stream.getDict() : source.dictionary;
}

// The image's data undone of its general filters (`decode`), or as stored.
// An inline image's data is decoded through a stream of the scratch
// document, since qpdf decodes streams only.
detail::StreamRead image_data(detail::ImageSource& source, bool decode, std::string& data, bool& decoded) {
  // Stays false for inline data returned as stored; otherwise read_stream sets it. decode_image
  // uses it to tell samples from data that is still filtered.
  decoded = false;
  if (source.stream.isStream())
    return detail::read_stream(source.stream, decode ? qpdf_dl_specialized : qpdf_dl_none, data, &decoded);
  // Inline data has already been read, so its size is compared with the cap here, before it is
  // copied or expanded.
  if (source.inline_data.size() > pdf_limits().max_stream_bytes) return detail::StreamRead::over_cap;
  if (!decode) {
    data = source.inline_data;
    return detail::StreamRead::ok;
  }
  const std::unique_ptr<QPDF> scratch = detail::make_scratch();
  QPDFObjectHandle stream = scratch->newStream(source.inline_data);
  // The stream starts with a bare dictionary, so without these two entries qpdf would take the
  // filtered bytes for plain data.
  for (const char* key : {"/Filter", "/DecodeParms"})
    if (source.dictionary.hasKey(key)) stream.getDict().replaceKey(key, source.dictionary.getKey(key));
  const detail::StreamRead read = detail::read_stream(stream, qpdf_dl_specialized, data, &decoded);
  // The scratch document gathers its own warnings, and they would be lost when it is destroyed on
  // return.
  detail::forward_warnings(*scratch);
  return read;
}

// The decode parameters of the last filter.
QPDFObjectHandle last_parameters(QPDFObjectHandle dict) {
  QPDFObjectHandle parms = dict.getKey("/DecodeParms");
  // An array has one entry per filter, in the order of the filters, so the last entry belongs to
  // the codec that produced the image. A single dictionary or a null is returned as it is.
  if (parms.isArray()) {
    const int n = parms.getArrayNItems();
    return n > 0 ? parms.getArrayItem(n - 1) : QPDFObjectHandle::newNull();
  }
  return parms;
}

int32_t image_parameter(QPDFObjectHandle parms, const char* key, int32_t fallback) {
  if (!parms.isDictionary()) return fallback;
  QPDFObjectHandle v = parms.getKey(key);
  if (!v.isNumber() || !std::isfinite(v.getNumericValue())) return fallback;
  // Clamped before the cast, because converting a double outside the range of int32_t is undefined
  // in C++. A fraction is cut off: 1728.9 becomes 1728.
  return static_cast<int32_t>(std::clamp(v.getNumericValue(), -2147483648.0, 2147483647.0));
}

bool image_flag(QPDFObjectHandle dict, const char* key) {
  if (!dict.isDictionary()) return false;
  QPDFObjectHandle v = dict.getKey(key);
  // A missing entry or one of another type counts as false.
  return v.isBool() && v.getBoolValue();
}

// The /Decode array's pairs (empty when missing or of another length).
std::vector<double> decode_ranges(QPDFObjectHandle dict, int32_t components) {
  std::vector<double> ranges;
  QPDFObjectHandle d = dict.getKey("/Decode");
  // Each component needs a lower and an upper bound, so an RGB image needs six numbers. One entry
  // that is no number discards the whole array, and callers then use the default range.
  if (!d.isArray() || d.getArrayNItems() != 2 * components) return ranges;
  for (int i = 0; i < d.getArrayNItems(); ++i) {
    QPDFObjectHandle v = d.getArrayItem(i);
    if (!v.isNumber()) return {};
    ranges.push_back(v.getNumericValue());
  }
  return ranges;
}

// Sample i of a row of packed samples.
inline uint32_t sample_at(const uint8_t* row, size_t i, int32_t bits) {
  // Samples are packed from the high bit down. At 2 bits, sample 5 lies in byte 1 and is shifted
  // right by 4; at 4 bits, sample 3 is the low half of byte 1. `i` counts samples, not pixels, so
  // callers multiply by the component count first.
  switch (bits) {
    case 1:
      return (row[i >> 3] >> (7 - (i & 7))) & 1;
    case 2:
      return (row[i >> 2] >> (6 - 2 * (i & 3))) & 3;
    case 4:
      return (row[i >> 1] >> (4 - 4 * (i & 1))) & 15;
    case 8:
      return row[i];
    default:  // 16: the high byte stands for the sample
      return row[2 * i];
  }
}

// Clamping comes first, so decoded values outside 0 to 1 cannot wrap around in the byte: 1.2 gives
// 255 and 0.5 gives 128.
inline uint8_t to_byte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// Raw samples of a gray, RGB, CMYK or indexed image (or a mask) as an
// image. `space` describes the colour space; false for what is not decoded
// here.
vx::image::GdPictureStatus samples_to_image(const PdfImageUse& use, QPDFObjectHandle dict,
                                            detail::ColourSpaceInfo space, std::string& data, double xres, double yres,
                                            std::unique_ptr<Image>& image, bool& render_alone) {
  using namespace vx::image;
  // A stencil mask has one bit per sample by definition, so its declared depth is not consulted.
  const int32_t bits = use.image_mask ? 1 : use.bits_per_component;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) {
    render_alone = true;
    return kStatusUnsupportedImageFormat;
  }
  const bool indexed = space.family == "Indexed";
  // For an indexed image the number of channels comes from the base space, as the colours lie in
  // its table; the samples themselves are single indices.
  const int32_t base = indexed ? space.base_components : space.components;
  const std::string& family = indexed ? space.base_family : space.family;
  const bool known = use.image_mask || ((base == 1 || base == 3 || base == 4) && family != "Lab" &&
                                        family != "Separation" && family != "DeviceN" && family != "Pattern");
  // Lab, Separation, DeviceN and patterns need a conversion that the arithmetic below does not
  // have, so they are left to the renderer.
  if (!known) {
    render_alone = true;
    return kStatusUnsupportedImageFormat;
  }
  const int32_t components = use.image_mask || indexed ? 1 : base;
  const size_t width = static_cast<size_t>(use.width);
  // Each row starts on a byte boundary: 3 RGB pixels at 4 bits are 36 bits and take 5 bytes. The
  // sizes are computed as size_t to keep the products from overflowing 32 bits.
  const size_t row_bytes = (width * static_cast<size_t>(components) * static_cast<size_t>(bits) + 7) / 8;
  const size_t need = row_bytes * static_cast<size_t>(use.height);
  // Short data reads as zeros, as viewers show it.
  if (data.size() < need) data.resize(need, '\0');
  const auto* rows = reinterpret_cast<const uint8_t*>(data.data());
  // The largest value sample_at returns. At 16 bits it gives the high byte alone, so the divisor
  // is 255 there as well.
  const double max_sample = static_cast<double>((1u << std::min(bits, 8)) - 1);

  // A mask or a 1-bit grey image stays 1 bit.
  const std::vector<double> ranges = decode_ranges(dict, components);
  if (use.image_mask || (!indexed && components == 1 && bits == 1)) {
    // Painted (mask) or dark (grey) samples become black: a 0 sample unless
    // /Decode is [1 0].
    const bool dark_is_one = ranges.size() == 2 && ranges[0] > ranges[1];
    std::vector<uint8_t> packed((width + 7) / 8 * static_cast<size_t>(use.height));
    const size_t out_row = (width + 7) / 8;
    for (int32_t y = 0; y < use.height; ++y) {
      const uint8_t* row = rows + static_cast<size_t>(y) * row_bytes;
      uint8_t* out = packed.data() + static_cast<size_t>(y) * out_row;
      // The output has a 1 bit for black, so samples are inverted unless 1 already means dark.
      // Whole bytes can be copied because at one bit per pixel both rows have the same length.
      for (size_t i = 0; i < out_row; ++i) out[i] = dark_is_one ? row[i] : static_cast<uint8_t>(~row[i]);
      // Clears the padding bits, which the inversion would have turned to 1. A width of 10 uses
      // two bits of the last byte, so the mask is 0xC0.
      if (width % 8) out[out_row - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
    }
    return image_from_buffer(packed.data(), out_row, use.width, use.height, BufferLayout::bilevel, kFormat1bppIndexed,
                             xres, yres, image);
  }

  // The colour table of an indexed image as RGB or grey bytes.
  std::vector<uint8_t> table;
  if (indexed) {
    std::string lookup;
    if (space.lookup.isString()) {
      lookup = space.lookup.getStringValue();
    } else if (space.lookup.isStream()) {
      // The cap leaves room for 256 entries of four components and a little more. A longer table
      // is cut rather than refused, since an index cannot use what lies beyond.
      if (detail::read_stream(space.lookup, qpdf_dl_specialized, lookup, nullptr, 256 * 4 + 16) ==
          detail::StreamRead::over_cap)
        lookup.resize(256 * 4);
    }
    // Brings the table to exactly hival + 1 entries, so an index up to hival stays inside it. A
    // short table is filled with zeros: a hival of 15 in RGB needs 48 bytes.
    lookup.resize(static_cast<size_t>(space.hival + 1) * static_cast<size_t>(base), '\0');
    table.assign(lookup.begin(), lookup.end());
  }
  const bool grey_out = base == 1;
  const int32_t out_channels = grey_out ? 1 : 3;
  std::vector<uint8_t> pixels(width * static_cast<size_t>(out_channels) * static_cast<size_t>(use.height));
  std::vector<double> value(static_cast<size_t>(base));
  for (int32_t y = 0; y < use.height; ++y) {
    const uint8_t* row = rows + static_cast<size_t>(y) * row_bytes;
    uint8_t* out = pixels.data() + static_cast<size_t>(y) * width * static_cast<size_t>(out_channels);
    for (size_t x = 0; x < width; ++x) {
      if (indexed) {
        uint32_t index = sample_at(row, x, bits);
        // /Decode of an indexed image yields an index and not a colour. With [15 0] at 4 bits,
        // sample 3 becomes 15 - 3 = 12.
        if (ranges.size() == 2)
          index = static_cast<uint32_t>(
              std::lround(std::clamp(ranges[0] + index * (ranges[1] - ranges[0]) / max_sample, 0.0, 255.0)));
        // A sample may exceed the table, for example 15 at 4 bits with a hival of 9; it then takes
        // the last colour.
        index = std::min<uint32_t>(index, static_cast<uint32_t>(space.hival));
        for (int32_t c = 0; c < base; ++c) value[static_cast<size_t>(c)] = table[index * base + c] / 255.0;
      } else {
        for (int32_t c = 0; c < base; ++c) {
          const double s = sample_at(row, x * static_cast<size_t>(base) + static_cast<size_t>(c), bits) / max_sample;
          // Maps 0 to 1 linearly onto the component's range, so with [1 0] a value of 0.25 becomes
          // 0.75.
          value[static_cast<size_t>(c)] = ranges.empty() ? s : ranges[2 * c] + s * (ranges[2 * c + 1] - ranges[2 * c]);
        }
      }
      if (base == 1) {
        out[x] = to_byte(value[0]);
      } else if (base == 3) {
        out[3 * x] = to_byte(value[0]);
        out[3 * x + 1] = to_byte(value[1]);
        out[3 * x + 2] = to_byte(value[2]);
      } else {
        // CMYK without a colour profile: the plain complement.
        const double k = 1 - std::clamp(value[3], 0.0, 1.0);
        out[3 * x] = to_byte((1 - value[0]) * k);
        out[3 * x + 1] = to_byte((1 - value[1]) * k);
        out[3 * x + 2] = to_byte((1 - value[2]) * k);
      }
    }
  }
  return image_from_buffer(pixels.data(), width * static_cast<size_t>(out_channels), use.width, use.height,
                           grey_out ? BufferLayout::grey8 : BufferLayout::rgb8,
                           grey_out ? kFormat8bppIndexed : kFormat24bppRgb, xres, yres, image);
}

}  // namespace

GdPictureStatus Document::decode_image(const PdfImageUse& use, double xres, double yres,
                                       std::unique_ptr<vx::image::Image>& image, bool& render_alone) {
  using namespace vx::image;
  // Cleared first, so an early return leaves neither an old image nor an old flag. `render_alone`
  // is set only together with kStatusUnsupportedImageFormat; other failures are final for the
  // caller.
  image.reset();
  render_alone = false;
  if (use.source < 0 || static_cast<size_t>(use.source) >= impl_->sources.size()) return kStatusInvalidParameter;
  if (use.width <= 0 || use.height <= 0) return kStatusGenericError;
  const ImageLimits limits = image_limits();
  // Multiplied in 64 bits, as two large 32-bit sides would overflow, and checked before buffers of
  // this size are made.
  if (static_cast<uint64_t>(use.width) * static_cast<uint64_t>(use.height) > limits.max_pixels)
    return kStatusMaxDocumentSizeReached;
  install_library_message_handlers();
  LibraryMessageScope scope;
  detail::ImageSource& source = impl_->sources[static_cast<size_t>(use.source)];
  QPDFObjectHandle dict = image_dictionary(source);
  const std::string last = use.filters.empty() ? std::string() : use.filters.back();
  // Only the last filter decides, since it is the one whose output is the image itself.
  const bool coded = last == "DCTDecode" || last == "JPXDecode" || last == "CCITTFaxDecode" || last == "JBIG2Decode";
  GdPictureStatus status = kStatusOk;
  std::string data;
  bool decoded = false;
  if (coded) {
    // Coded data with other filters before it, and JBIG2, go to the renderer.
    if (use.filters.size() > 1 || last == "JBIG2Decode") {
      render_alone = true;
      return kStatusUnsupportedImageFormat;
    }
    // Read without decoding, because the codecs below want the data in its coded form.
    const detail::StreamRead read = image_data(source, false, data, decoded);
    detail::forward_warnings(*impl_->qpdf);
    if (read == detail::StreamRead::over_cap) return kStatusMaxDocumentSizeReached;
    if (read != detail::StreamRead::ok) {
      render_alone = true;
      return kStatusUnsupportedImageFormat;
    }
    if (last == "CCITTFaxDecode") {
      QPDFObjectHandle parms = last_parameters(dict);
      CcittFaxParams params;
      // The fallbacks are the defaults of the fax filter's parameters. A row count of 0 or less,
      // which leaves the number open, is replaced with the image's height.
      params.k = image_parameter(parms, "/K", 0);
      params.columns = image_parameter(parms, "/Columns", 1728);
      params.rows = image_parameter(parms, "/Rows", use.height);
      if (params.rows <= 0) params.rows = use.height;
      params.encoded_byte_align = image_flag(parms, "/EncodedByteAlign");
      // Black runs decode to 0 samples (1 with BlackIs1); a 0 sample shows
      // black (a mask paints it) unless /Decode is [1 0].
      const std::vector<double> ranges = decode_ranges(dict, 1);
      const bool inverted = ranges.size() == 2 && ranges[0] > ranges[1];
      // Black runs come out black when both flags agree. With neither set they decode to 0, which
      // shows black; with BlackIs1 alone they decode to 1, which shows white; with both, the
      // reversed /Decode makes 1 black again.
      params.black_runs_black = image_flag(parms, "/BlackIs1") == inverted;
      params.xres = xres;
      params.yres = yres;
      status = read_ccitt_fax(data, params, image);
    } else {
      // A JPEG in CMYK or with a /Decode array has the renderer's colours.
      const detail::ColourSpaceInfo space = detail::describe_colour_space(dict.getKey("/ColorSpace"), source.resources);
      if (last == "DCTDecode" &&
          (space.components == 4 || !dict.getKey("/Decode").isNull() ||
           (space.family != "" && space.family != "DeviceGray" && space.family != "DeviceRGB" &&
            space.family != "CalGray" && space.family != "CalRGB" && space.family != "ICCBased"))) {
        render_alone = true;
        return kStatusUnsupportedImageFormat;
      }
      status = read_image_bytes(data, image);
      if (status == kStatusOk) {
        // The codec takes the resolution from the file's own data if at all; the caller's value
        // reflects how the page places the image, so it is set last.
        image->set_xres(xres);
        image->set_yres(yres);
      }
    }
    // Hitting a limit or running out of memory is passed on as it is. Other codec failures leave
    // the image to the renderer, with a partly built one dropped first.
    if (status == kStatusMaxDocumentSizeReached || status == kStatusOutOfMemory) return status;
    if (status != kStatusOk) {
      image.reset();
      render_alone = true;
      return kStatusUnsupportedImageFormat;
    }
    return kStatusOk;
  }
  const detail::StreamRead read = image_data(source, true, data, decoded);
  detail::forward_warnings(*impl_->qpdf);
  if (read == detail::StreamRead::over_cap) return kStatusMaxDocumentSizeReached;
  // If filters are listed but the data was not decoded, the bytes are still in a coded form, and
  // reading them as samples would give noise.
  if (read != detail::StreamRead::ok || (!use.filters.empty() && !decoded)) {
    render_alone = true;
    return kStatusUnsupportedImageFormat;
  }
  const detail::ColourSpaceInfo space =
      use.image_mask ? detail::ColourSpaceInfo{}
                     : detail::describe_colour_space(dict.getKey("/ColorSpace"), source.resources);
  status = samples_to_image(use, dict, space, data, xres, yres, image, render_alone);
  detail::forward_warnings(*impl_->qpdf);
  return status;
}

GdPictureStatus Document::image_alone(const PdfImageUse& use, std::string& bytes) {
  using namespace vx::image;
  bytes.clear();
  if (use.source < 0 || static_cast<size_t>(use.source) >= impl_->sources.size()) return kStatusInvalidParameter;
  if (use.width <= 0 || use.height <= 0) return kStatusGenericError;
  install_library_message_handlers();
  LibraryMessageScope scope;
  detail::ImageSource& source = impl_->sources[static_cast<size_t>(use.source)];
  // qpdf reports errors by throwing. They are turned into a status here, and `bytes` is emptied
  // for a qpdf error, so the caller does not see a partial file.
  try {
    QPDF out;
    out.setSuppressWarnings(true);
    out.emptyPDF();
    QPDFObjectHandle xobject;
    if (source.stream.isStream()) {
      xobject = out.copyForeignObject(source.stream);
    } else {
      // An inline image becomes an image XObject; a colour space named in
      // the resources is copied with it.
      QPDFObjectHandle dict = source.dictionary.shallowCopy();
      QPDFObjectHandle space = dict.getKey("/ColorSpace");
      // An inline image may name its space, such as /Cs1, through the page's resources. The new
      // document has no such resource, so the name is replaced with the definition. Names without
      // an entry there, such as /DeviceRGB, stay as they are.
      if (space.isName() && source.resources.isDictionary()) {
        QPDFObjectHandle spaces = source.resources.getKey("/ColorSpace");
        if (spaces.isDictionary() && spaces.hasKey(space.getName())) {
          // qpdf copies indirect objects only: a direct space is made one
          // in the source first.
          QPDFObjectHandle named = spaces.getKey(space.getName());
          if (!named.isIndirect()) named = impl_->qpdf->makeIndirectObject(named);
          dict.replaceKey("/ColorSpace", out.copyForeignObject(named));
        }
      }
      xobject = out.newStream(source.inline_data);
      QPDFObjectHandle target = xobject.getDict();
      for (const std::string& key : dict.getKeys())
        if (key != "/Length") target.replaceKey(key, dict.getKey(key));
      target.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
      target.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    }
    char content[128];
    // An image fills the unit square, so the matrix scales it to one unit per pixel: a 640 by 480
    // image is drawn with "640 0 0 480 0 0 cm". The page box below has the same size, so the image
    // covers the page exactly.
    std::snprintf(content, sizeof content, "q %d 0 0 %d 0 0 cm /Im0 Do Q", use.width, use.height);
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    QPDFObjectHandle box = QPDFObjectHandle::newArray();
    for (int v : {0, 0, use.width, use.height}) box.appendItem(QPDFObjectHandle::newInteger(v));
    page.replaceKey("/MediaBox", box);
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im0", xobject);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", out.newStream(std::string(content)));
    QPDFPageDocumentHelper(out).addPage(QPDFPageObjectHelper(out.makeIndirectObject(page)), false);
    QPDFWriter writer(out);
    // The image keeps its filters and stored bytes, so the renderer decodes the same data as the
    // source holds and no time goes into packing it again.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    bytes = detail::written_bytes(writer);
    detail::forward_warnings(out);
  } catch (const std::bad_alloc&) {
    return kStatusOutOfMemory;
  } catch (const std::exception& e) {
    report_library_message("qpdf", e.what());
    bytes.clear();
    return kStatusGenericError;
  }
  // Copying and writing may have read objects of the source document, so its warnings are passed
  // on too.
  detail::forward_warnings(*impl_->qpdf);
  return kStatusOk;
}

}  // namespace vx::pdf
