// The writer's drawing (see pdf_document.h): image resources, images,
// fonts and text drawn on pages, and the content streams made from what
// was drawn.
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cmath>
#include <cstdio>

#include "platform/image/image_io.h"
#include "platform/image/image_samples.h"
#include "platform/image/library_messages.h"
#include "platform/pdf/pdf_internal.h"
#include "platform/pdf/pdf_limits.h"
#include "platform/text/text_convert.h"

namespace vx::pdf {

using namespace vx::image;

namespace {

// Courier: every glyph 600/1000 of the size wide, ascent 629 and descent 157.
constexpr double kCourierAdvance = 600;
// The sum, 786, is used as the text height in thousandths of the size, so Courier at size 10 is
// 7.86 high.
constexpr double kCourierHeight = 629 + 157;

// WinAnsiEncoding's bytes 0x80-0x9F; 0 where it has no character.
constexpr char16_t kDrawWinAnsiHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                           0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The WinAnsiEncoding byte of a character, or -1.
int win_ansi_byte(char32_t c) {
  // In these two ranges the byte equals the code point. 0x7F to 0x9F are left out because
  // WinAnsiEncoding puts other characters there, which only the table can give.
  if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  // The index gives the byte: U+2019 stands at index 18, so it becomes 0x92. The test against 0
  // keeps a NUL character from matching the first gap and coming out as 0x81.
  for (int i = 0; i < 32; ++i)
    if (kDrawWinAnsiHigh[i] != 0 && kDrawWinAnsiHigh[i] == c) return 0x80 + i;
  return -1;
}

// The characters of UTF-16 text (a lone surrogate stands for itself).
std::u32string code_points(const std::u16string& text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A high surrogate counts as half of a pair only when a low one follows, and the length is
    // tested before text[i + 1] is read. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      out.push_back(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Writes a number for a content stream, where PDF allows no exponent, hence the fixed four
// decimals: 12.5 becomes "12.5000" and then "12.5".
std::string draw_number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.4f", std::fabs(v) < 1e-9 ? 0.0 : v);
  std::string s = text;
  // Trailing zeros say nothing.
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The point stops the loop above, so the zeros of a whole number stay: "100.0000" is cut to
  // "100." and then to "100".
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A small negative such as -0.00001 prints as "-0.0000" and is cut to "-0", which is written as
  // plain 0.
  return s == "-0" ? "0" : s;
}

// The order a b c d e f is the operand order of both cm and Tm, the two operators this is used
// for.
std::string draw_matrix(const PdfMatrix& m) {
  return draw_number(m.a) + " " + draw_number(m.b) + " " + draw_number(m.c) + " " + draw_number(m.d) + " " +
         draw_number(m.e) + " " + draw_number(m.f);
}

// Hexadecimal strings need no escaping, whatever bytes the CIDs hold: the bytes 00 29 become
// <0029>, where a literal string would have to escape the parenthesis.
std::string hex_string(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out = "<";
  // The unsigned type matters: a signed char above 0x7F would shift to a negative index into the
  // digits.
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  out.push_back('>');
  return out;
}

// Returns a borrowed pointer, null for an unknown name. The fonts are held by pointer, so it stays
// good when a fallback font is later appended to the list, which draw_text and text_width rely on.
detail::DocumentFont* find_font(detail::WriterState& writer, const std::string& resource) {
  for (auto& font : writer.fonts)
    if (font->resource == resource) return font.get();
  return nullptr;
}

// The page's name for an object of a resource category: the name it has
// there already, else `preferred`, else a free variant of it.
std::string resource_key(QPDFObjectHandle resources, const char* category, QPDFObjectHandle object,
                         const std::string& preferred) {
  QPDFObjectHandle names = resources.getKey(category);
  // A category that is absent or not a dictionary is replaced by an empty one, so that the name
  // can be added below.
  if (!names.isDictionary()) {
    resources.replaceKey(category, QPDFObjectHandle::newDictionary());
    names = resources.getKey(category);
  }
  for (const std::string& key : names.getKeys()) {
    QPDFObjectHandle value = names.getKey(key);
    // Identity is the object number, so a direct value never matches. Finding the earlier name is
    // what lets a segment be written again without the page gaining new names.
    if (value.isIndirect() && value.getObjGen() == object.getObjGen()) return key;
  }
  std::string key = "/" + preferred;
  // Names already on the page belong to other objects and must not be overwritten: if /Im1 is
  // taken, /Im1_2 is tried, then /Im1_3.
  for (int n = 2; names.hasKey(key); ++n) key = "/" + preferred + "_" + std::to_string(n);
  names.replaceKey(key, object);
  return key;
}

// The operators of one item, with the page's names for its resources.
std::string item_operators(QPDFObjectHandle resources, const detail::DrawItem& item) {
  // Each item stands in its own q ... Q, so its matrix, colour and transparency do not reach the
  // next one.
  std::string out = "q\n";
  if (item.kind == detail::DrawKind::text) {
    // draw_text sets alpha only for a style below 255, so opaque text gets no gs operator.
    if (item.alpha.isIndirect())
      out += resource_key(resources, "/ExtGState", item.alpha, item.name + "GS") + " gs\n";
    // Colour components go from 0-255 to the 0-1 that rg expects: 128 is written as 0.502.
    out += draw_number(item.rgb[0] / 255.0) + " " + draw_number(item.rgb[1] / 255.0) + " " +
           draw_number(item.rgb[2] / 255.0) + " rg\n";
    // The runs of a text in more than one font follow the first, each
    // with its font.
    const auto font_operator = [&](const QPDFObjectHandle& object, const std::string& name) {
      return resource_key(resources, "/Font", object, name) + " " + draw_number(item.size) + " Tf\n";
    };
    // There are no runs for the standard font, whose bytes are in item.shown, nor for an empty
    // text. Both then use the item's own font.
    const bool runs = !item.runs.empty();
    out += "BT\n" +
           (runs ? font_operator(item.runs[0].object, item.runs[0].name) : font_operator(item.object, item.name)) +
           std::to_string(item.mode) + " Tr\n" + draw_matrix(item.matrix) + " Tm\n" +
           hex_string(runs ? item.runs[0].shown : item.shown) + " Tj\n";
    // A later run needs no Tm: Tj leaves the text position at the end of what it showed, so the
    // next font continues on the same line.
    for (size_t i = 1; i < item.runs.size(); ++i)
      out += font_operator(item.runs[i].object, item.runs[i].name) + hex_string(item.runs[i].shown) + " Tj\n";
    out += "ET\n";
  } else {
    // An XObject image fills the unit square, so the matrix alone gives its place and size on the
    // page.
    out += draw_matrix(item.matrix) + " cm\n" + resource_key(resources, "/XObject", item.object, item.name) + " Do\n";
  }
  out += "Q\n";
  return out;
}

// The content of a segment, its items marked for the structure in a
// tagged document (mcid counts on from `mcid`).
std::string segment_content(QPDFObjectHandle resources, detail::PageSegment& segment, bool tagged, int32_t& mcid) {
  std::string out;
  for (detail::DrawItem& item : segment.items) {
    if (!tagged) {
      out += item_operators(resources, item);
      continue;
    }
    // An artifact takes no number. The -1 also clears one it may have had from an earlier writing,
    // and flush_drawing skips it when it looks for the highest number in use.
    if (item.artifact) {
      item.mcid = -1;
      out += "/Artifact BMC\n" + item_operators(resources, item) + "EMC\n";
      continue;
    }
    // The number is stored in the item as well as written, because flush_drawing reads it back
    // once the segment is closed. While the segment is open, each rewriting numbers its items
    // afresh.
    item.mcid = mcid++;
    out += std::string(item.kind == detail::DrawKind::text ? "/P" : "/Figure") + " <</MCID " +
           std::to_string(item.mcid) + ">> BDC\n" + item_operators(resources, item) + "EMC\n";
  }
  return out;
}

// An image XObject of coded data.
QPDFObjectHandle image_stream(QPDF& qpdf, const std::string& data, int32_t width, int32_t height, const char* filter,
                              QPDFObjectHandle parameters) {
  QPDFObjectHandle stream = qpdf.newStream();
  // The data is stored as it comes: the filter only declares the coding it already has, so the
  // caller must have encoded it to match.
  stream.replaceStreamData(data, filter ? QPDFObjectHandle::newName(filter) : QPDFObjectHandle::newNull(), parameters);
  QPDFObjectHandle dict = stream.getDict();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
  dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
  dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
  return stream;
}

QPDFObjectHandle ccitt_stream(QPDF& qpdf, const std::string& data, int32_t width, int32_t height, bool black_is_1,
                              bool mask) {
  QPDFObjectHandle parameters = QPDFObjectHandle::newDictionary();
  // A negative K means pure two-dimensional coding, which is Group 4.
  parameters.replaceKey("/K", QPDFObjectHandle::newInteger(-1));
  parameters.replaceKey("/Columns", QPDFObjectHandle::newInteger(width));
  parameters.replaceKey("/Rows", QPDFObjectHandle::newInteger(height));
  // By default the filter decodes black pixels to 0, which is also black in DeviceGray, so the key
  // is written only for the opposite sense.
  if (black_is_1) parameters.replaceKey("/BlackIs1", QPDFObjectHandle::newBool(true));
  QPDFObjectHandle stream = image_stream(qpdf, data, width, height, "/CCITTFaxDecode", parameters);
  QPDFObjectHandle dict = stream.getDict();
  dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(1));
  // An image mask has no colour of its own and may not carry a ColorSpace; it is painted with the
  // current colour or serves as a stencil.
  if (mask)
    dict.replaceKey("/ImageMask", QPDFObjectHandle::newBool(true));
  else
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
  return stream;
}

// JPEG data written by Adobe software holds CMYK inverted (an APP14
// "Adobe" segment).
bool adobe_jpeg(const std::string& jpeg) {
  // Starts past the two bytes of the start-of-image marker and then goes from segment to segment.
  size_t at = 2;
  while (at + 4 <= jpeg.size() && static_cast<uint8_t>(jpeg[at]) == 0xFF) {
    const uint8_t marker = static_cast<uint8_t>(jpeg[at + 1]);
    const size_t length = (static_cast<uint8_t>(jpeg[at + 2]) << 8) | static_cast<uint8_t>(jpeg[at + 3]);
    // Compressed data follows the start of scan (0xDA), where the segment walk no longer works. A
    // length below 2 cannot be right, since the length counts its own two bytes.
    if (marker == 0xDA || length < 2) break;
    // The length of 7 is the two length bytes and the five letters. If the data ends early, the
    // comparison simply fails.
    if (marker == 0xEE && length >= 7 && jpeg.compare(at + 4, 5, "Adobe") == 0) return true;
    // The length leaves out the marker's two bytes: a segment at 2 with length 16 is followed by
    // one at 20.
    at += 2 + length;
  }
  return false;
}

QPDFObjectHandle dct_stream(QPDF& qpdf, const std::string& data, int32_t width, int32_t height, int32_t components) {
  QPDFObjectHandle stream = image_stream(qpdf, data, width, height, "/DCTDecode", QPDFObjectHandle::newNull());
  QPDFObjectHandle dict = stream.getDict();
  dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
  dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(components == 1   ? "/DeviceGray"
                                                           : components == 4 ? "/DeviceCMYK"
                                                                             : "/DeviceRGB"));
  // The Decode array turns each of the four components round, so that inverted ink values show as
  // meant.
  if (components == 4 && adobe_jpeg(data))
    dict.replaceKey("/Decode", QPDFObjectHandle::parse("[1 0 1 0 1 0 1 0]"));
  return stream;
}

// A Type0 font dictionary with Identity-H, its descendant made when the
// font is completed.
QPDFObjectHandle draw_type0_dict(QPDF& qpdf) {
  QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type0"));
  dict.replaceKey("/Encoding", QPDFObjectHandle::newName("/Identity-H"));
  // The dictionary is an indirect object from the start, so pages can refer to it before the font
  // is completed, and its object number tells fonts apart in resource_key and draw_text.
  return qpdf.makeIndirectObject(dict);
}

// fontconfig searches for fallback fonts one document makes at most (each
// takes milliseconds; the characters none has are remembered too).
constexpr int32_t kDrawFallbackSearches = 64;

// The fallback font of a character the chosen font lacks: a fallback font
// of the document that has it, else one fontconfig finds (it joins the
// document's fonts, subset); null when none has it. Remembered by
// character.
detail::DocumentFont* draw_fallback_font(Document::Impl& impl, char32_t c) {
  detail::WriterState& writer = impl.writer;
  // A stored null is an answer too: it says that no font was found, and it saves another search.
  const auto cached = writer.fallback_of.find(c);
  if (cached != writer.fallback_of.end()) return cached->second;
  detail::DocumentFont* found = nullptr;
  // Only fonts that came in as fallbacks are tried here, not others the caller added. Reusing one
  // costs no search and keeps the number of fonts down.
  for (auto& font : writer.fonts)
    if (font->fallback && detail::font_glyph(*font->program, c) != 0) {
      found = font.get();
      break;
    }
  if (!found && writer.fallback_searches < kDrawFallbackSearches) {
    // Counted before the search, so that one that finds nothing uses up the limit as well. After
    // the limit, only fallback fonts already in the document can serve a new character.
    ++writer.fallback_searches;
    detail::FontProgramPtr program;
    if (detail::find_fallback_font(c, program) == kStatusOk) {
      auto font = std::make_unique<detail::DocumentFont>();
      font->program = std::move(program);
      font->fallback = true;
      try {
        font->dict = draw_type0_dict(*impl.qpdf);
      } catch (const std::exception& e) {
        report_library_message("qpdf", e.what());
        // Returns without remembering the character, so a later use of it can try again.
        return nullptr;
      }
      font->resource = detail::next_resource_name(writer, "F");
      found = font.get();
      // Moving the owner into the list does not move the font itself, so `found` still points to
      // it.
      writer.fonts.push_back(std::move(font));
    }
  }
  writer.fallback_of[c] = found;
  return found;
}

// The CID that stands for a character neither the font nor a fallback
// font has: past the font's glyphs, showing its "?", so that the
// ToUnicode map keeps the character. "?" itself (standing for "?") when
// the CIDs run out.
uint32_t draw_stand_in(detail::DocumentFont& font, char32_t c, char32_t& stands_for) {
  const uint32_t question = detail::font_glyph(*font.program, U'?');
  const auto known = font.stand_ins.find(c);
  if (known != font.stand_ins.end()) return known->second;
  const uint64_t cid = uint64_t{detail::font_glyph_count(*font.program)} + font.stand_ins.size();
  // Codes are two bytes wide, so 0xFFFF is the last CID. Past it the real CID of "?" is used, and
  // stands_for changes with it so that this glyph is not recorded as standing for the missing
  // character.
  if (cid > 0xFFFF) {
    stands_for = U'?';
    return question;
  }
  font.stand_in_glyph = question;
  font.stand_ins.emplace(c, static_cast<uint32_t>(cid));
  return static_cast<uint32_t>(cid);
}

}  // namespace

namespace detail {

// Puts an item at the end of the page's open segment and starts a segment when there is none. The
// page index is not checked here: draw_image and draw_text do that first. The operators are
// written later, by flush_drawing.
GdPictureStatus add_draw_item(Document::Impl& impl, int32_t page, DrawItem item) {
  WriterState& writer = impl.writer;
  try {
    QPDFObjectHandle object = impl.pages[static_cast<size_t>(page)];
    // Drawings are kept by the page's object number, not by its index, and drawing_order records
    // when each page was first drawn on.
    auto [found, inserted] = writer.drawings.try_emplace(object.getObjGen());
    PageDrawing& drawing = found->second;
    if (inserted) {
      drawing.page = object;
      writer.drawing_order.push_back(object.getObjGen());
    }
    if (drawing.segments.empty() || drawing.segments.back().closed) {
      // A new segment after the page's content, which goes into q ... Q so
      // that no state it leaves reaches our drawing.
      QPDFPageObjectHelper helper(object);
      std::vector<QPDFObjectHandle> streams = helper.getPageContents();
      QPDFObjectHandle contents = QPDFObjectHandle::newArray();
      // The page's content is wrapped only once. When a later segment is started, the list of
      // streams already holds the q and Q from the first time.
      const bool wrap = !drawing.wrapped && !streams.empty();
      if (wrap) contents.appendItem(new_stream(*impl.qpdf, "q\n", false));
      for (QPDFObjectHandle& stream : streams) contents.appendItem(stream);
      if (wrap) contents.appendItem(new_stream(*impl.qpdf, "\nQ\n", false));
      drawing.wrapped = true;
      PageSegment segment;
      // The stream starts out empty but already has its place in /Contents; flush_drawing later
      // replaces only its data.
      segment.stream = new_stream(*impl.qpdf, "", false);
      contents.appendItem(segment.stream);
      object.replaceKey("/Contents", contents);
      drawing.segments.push_back(std::move(segment));
    }
    // For a drawn page, only the unbroken row of images at the segment's end becomes background:
    // after image, text, image, image, the last two are marked and the first is not.
    PageSegment& segment = drawing.segments.back();
    // An image that a drawn page covers is its background.
    if (item.kind == DrawKind::page)
      for (auto it = segment.items.rbegin(); it != segment.items.rend() && it->kind == DrawKind::image; ++it)
        it->artifact = true;
    segment.items.push_back(std::move(item));
    // Marks the whole segment for writing again, since its stream is made from all its items and
    // not extended.
    segment.written = false;
  } catch (const std::exception& e) {
    return detail::qpdf_failure(e);
  }
  writer.generation++;
  return kStatusOk;
}

// Writes the open segments that have changed and, if asked, completes the fonts. The contents come
// first. It can be called again after more drawing, as segments and fonts with nothing new are
// passed over.
GdPictureStatus flush_drawing(Document::Impl& impl, bool fonts) {
  WriterState& writer = impl.writer;
  const bool tagged = is_tagged(writer);
  try {
    for (const QPDFObjGen& key : writer.drawing_order) {
      auto found = writer.drawings.find(key);
      if (found == writer.drawings.end()) continue;
      PageDrawing& drawing = found->second;
      if (drawing.segments.empty() || drawing.segments.back().closed || drawing.segments.back().written) continue;
      // MCIDs must be unique within a page's content, so counting goes on after the closed
      // segments: if they used 0 to 2, the open one starts at 3.
      int32_t mcid = 0;
      for (PageSegment& segment : drawing.segments)
        if (segment.closed)
          for (const DrawItem& item : segment.items)
            if (item.mcid >= 0) mcid = std::max(mcid, item.mcid + 1);
      // A page gets its StructParents number once and keeps it for later segments and rewritings.
      if (tagged && drawing.struct_parents < 0) {
        drawing.struct_parents = writer.next_struct_parents++;
        drawing.page.replaceKey("/StructParents", QPDFObjectHandle::newInteger(drawing.struct_parents));
      }
      PageSegment& segment = drawing.segments.back();
      const std::string content = segment_content(page_resources(drawing.page), segment, tagged, mcid);
      segment.stream.replaceStreamData(flate_bytes(content), QPDFObjectHandle::newName("/FlateDecode"),
                                       QPDFObjectHandle::newNull());
      segment.written = true;
    }
    if (fonts) {
      const bool cid_set = writer.pdfa_part == 1;
      for (auto& font : writer.fonts) {
        // The standard font has nothing to complete. For the others the number of glyphs shows
        // whether there is work: draw_text only adds to the set, so an equal count means the same
        // glyphs.
        if (font->standard || font->completed_glyphs == font->glyphs.size()) continue;
        const GdPictureStatus status = complete_font(*impl.qpdf, *font, cid_set);
        if (status != kStatusOk) return status;
        // Set only after success, so a font that failed is tried again at the next call.
        font->completed_glyphs = font->glyphs.size();
      }
    }
  } catch (const std::exception& e) {
    return detail::qpdf_failure(e);
  }
  return kStatusOk;
}

}  // namespace detail

// ---- images -----------------------------------------------------------------------------

GdPictureStatus Document::add_image(const Image& image, bool image_mask, const ImageEncoding& encoding,
                                    std::string& resource) {
  // The name is emptied first, so after a failure the caller holds no name of an image that was
  // not added.
  resource.clear();
  if (image_mask && image.bit_depth() != 1) return kStatusUnsupportedPixelFormat;
  install_library_message_handlers();
  LibraryMessageScope scope;
  QPDF& qpdf = *impl_->qpdf;
  const bool part1 = pdfa_part() == 1;
  const int32_t width = image.width(), height = image.height();
  QPDFObjectHandle stream;
  try {
    const EncodedOrigin* origin = image.encoded_origin();
    // Data the image was read from is put in as it is, which spares a second lossy coding, but
    // only while the size still agrees. Kinds that do not fit, such as JPEG for a mask or JPEG
    // 2000 in PDF/A-1, leave the stream unset and are coded below.
    if (origin && origin->width == width && origin->height == height) {
      using Kind = EncodedOrigin::Kind;
      if (origin->kind == Kind::ccitt_g4)
        stream = ccitt_stream(qpdf, origin->bytes, width, height, !origin->black_is_1, image_mask);
      else if (origin->kind == Kind::jpeg && !image_mask &&
               (origin->components == 1 || origin->components == 3 || origin->components == 4))
        stream = dct_stream(qpdf, origin->bytes, width, height, origin->components);
      else if (origin->kind == Kind::jpeg2000 && !image_mask && !part1 &&
               (origin->components == 1 || origin->components == 3))
        stream = image_stream(qpdf, origin->bytes, width, height, "/JPXDecode", QPDFObjectHandle::newNull());
    }
    if (!stream.isInitialized()) {
      const SampleLayout layout = sample_layout(image);
      std::string data, palette;
      GdPictureStatus status = kStatusOk;
      if (layout == SampleLayout::bilevel) {
        status = encode_group4(image, data);
        if (status == kStatusOk) stream = ccitt_stream(qpdf, data, width, height, false, image_mask);
      } else if (layout == SampleLayout::indexed) {
        status = image_samples(image, layout, data, palette);
        if (status == kStatusOk) {
          stream = image_stream(qpdf, detail::flate_bytes(data), width, height, "/FlateDecode",
                                QPDFObjectHandle::newNull());
          QPDFObjectHandle space = QPDFObjectHandle::newArray();
          space.appendItem(QPDFObjectHandle::newName("/Indexed"));
          space.appendItem(QPDFObjectHandle::newName("/DeviceRGB"));
          // An Indexed space wants the highest index, not the count: 48 palette bytes are 16
          // colours, so 15 is written.
          space.appendItem(QPDFObjectHandle::newInteger(static_cast<long long>(palette.size() / 3) - 1));
          space.appendItem(QPDFObjectHandle::newString(palette));
          stream.getDict().replaceKey("/ColorSpace", space);
          stream.getDict().replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        }
      } else if (encoding.colour_as_jpx && !part1) {
        status = encode_jp2_over_white(image, encoding.jpx_rate, data);
        if (status == kStatusOk)
          stream = image_stream(qpdf, data, width, height, "/JPXDecode", QPDFObjectHandle::newNull());
      } else {
        EncodeOptions options;
        options.quality = encoding.jpeg_quality;
        status = encode_image(image, FileKind::jpeg, options, data);
        if (status == kStatusOk) stream = dct_stream(qpdf, data, width, height, layout == SampleLayout::grey ? 1 : 3);
      }
      if (status != kStatusOk) return status;
    }
  } catch (const std::exception& e) {
    return detail::qpdf_failure(e);
  }
  // A name is taken only once the stream exists. The image then waits in the writer's list and
  // belongs to no page until draw_image uses it.
  resource = detail::next_resource_name(impl_->writer, "Im");
  impl_->writer.images[resource] = stream;
  return kStatusOk;
}

GdPictureStatus Document::add_masked_image(const Image& image, const Image& mask, const ImageEncoding& encoding,
                                           std::string& resource) {
  resource.clear();
  if (mask.bit_depth() != 1) return kStatusUnsupportedPixelFormat;
  std::string data;
  // The mask is coded before the image is added, so a mask that cannot be coded leaves no image
  // behind.
  GdPictureStatus status = encode_group4(mask, data);
  if (status != kStatusOk) return status;
  std::string name;
  status = add_image(image, false, encoding, name);
  if (status != kStatusOk) return status;
  LibraryMessageScope scope;
  try {
    // Group 4 data decodes its 1 bits (black) as 0, the samples an image
    // mask paints through.
    QPDFObjectHandle stencil = ccitt_stream(*impl_->qpdf, data, mask.width(), mask.height(), false, true);
    impl_->writer.images[name].getDict().replaceKey("/Mask", stencil);
  } catch (const std::exception& e) {
    // Takes the image out again, as it would otherwise stay listed without its mask and under a
    // name the caller never got.
    impl_->writer.images.erase(name);
    return detail::qpdf_failure(e);
  }
  resource = name;
  return kStatusOk;
}

GdPictureStatus Document::draw_image(int32_t page, const std::string& resource, const PdfRect& target) {
  if (page < 0 || page >= page_count()) return kStatusInvalidParameter;
  auto found = impl_->writer.images.find(resource);
  if (found == impl_->writer.images.end()) return kStatusInvalidParameter;
  if (!std::isfinite(target.width()) || !std::isfinite(target.height())) return kStatusInvalidParameter;
  LibraryMessageScope scope;
  detail::DrawItem item;
  item.kind = detail::DrawKind::image;
  // Stretches the unit square over the target: 200 wide and 100 high at (50, 60) gives 200 0 0 100
  // 50 60.
  item.matrix = PdfMatrix{target.width(), 0, 0, target.height(), target.llx, target.lly};
  // Each drawing refers to the same stream, so an image used on many pages is stored once.
  item.object = found->second;
  item.name = resource;
  return detail::add_draw_item(*impl_, page, std::move(item));
}

// ---- fonts and text ---------------------------------------------------------------------

GdPictureStatus Document::add_truetype_font(const std::u16string& family, bool bold, bool italic, bool subset,
                                            std::string& resource) {
  resource.clear();
  install_library_message_handlers();
  LibraryMessageScope scope;
  detail::FontProgramPtr program;
  const GdPictureStatus status = detail::find_truetype_font(family, bold, italic, program);
  if (status != kStatusOk) return status;
  auto font = std::make_unique<detail::DocumentFont>();
  font->program = std::move(program);
  // Kept for the font's completion; at this point no glyphs are chosen yet, as draw_text collects
  // them.
  font->subset = subset;
  try {
    font->dict = draw_type0_dict(*impl_->qpdf);
  } catch (const std::exception& e) {
    return detail::qpdf_failure(e);
  }
  font->resource = detail::next_resource_name(impl_->writer, "F");
  resource = font->resource;
  impl_->writer.fonts.push_back(std::move(font));
  return kStatusOk;
}

GdPictureStatus Document::add_standard_font(int32_t code, std::string& resource) {
  resource.clear();
  if (code != 1) return kStatusInvalidParameter;
  // Courier is only named here, not embedded, and PDF/A and PDF/UA require embedded fonts.
  if (pdfa_part() > 0 || impl_->writer.ua) return kStatusPdfUnsupportedInPdfa;
  // One Courier serves the whole document, so repeated calls give the same name.
  for (auto& font : impl_->writer.fonts)
    if (font->standard) {
      resource = font->resource;
      return kStatusOk;
    }
  auto font = std::make_unique<detail::DocumentFont>();
  font->standard = true;
  try {
    QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
    dict.replaceKey("/BaseFont", QPDFObjectHandle::newName("/Courier"));
    // This encoding must agree with win_ansi_byte, which makes the bytes draw_text shows in this
    // font.
    dict.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
    font->dict = impl_->qpdf->makeIndirectObject(dict);
  } catch (const std::exception& e) {
    return detail::qpdf_failure(e);
  }
  font->resource = detail::next_resource_name(impl_->writer, "F");
  resource = font->resource;
  impl_->writer.fonts.push_back(std::move(font));
  return kStatusOk;
}

// Adds up the advances with the same choice of glyphs as draw_text, so that measured and drawn
// widths agree. Measuring is not without effect: a missing character may use up a font search and
// add a fallback font to the document.
GdPictureStatus Document::text_width(const std::string& font_name, double size, const std::u16string& text,
                                     double& width) {
  width = 0;
  detail::DocumentFont* font = find_font(impl_->writer, font_name);
  if (!font) return kStatusInvalidParameter;
  double thousandths = 0;
  for (char32_t c : code_points(text)) {
    if (font->standard) {
      thousandths += kCourierAdvance;
      continue;
    }
    uint32_t glyph = detail::font_glyph(*font->program, c);
    if (glyph == 0) {
      // A fallback font's glyph, else the font's "?".
      if (detail::DocumentFont* fallback = draw_fallback_font(*impl_, c)) {
        thousandths += detail::font_advance(*fallback->program, detail::font_glyph(*fallback->program, c));
        continue;
      }
      glyph = detail::font_glyph(*font->program, U'?');
    }
    thousandths += detail::font_advance(*font->program, glyph);
  }
  // Advances are in thousandths of the size: five Courier characters at size 10 give 3000 * 10 /
  // 1000 = 30.
  width = thousandths * size / 1000;
  return kStatusOk;
}

GdPictureStatus Document::text_height(const std::string& font_name, double size, double& height) {
  height = 0;
  detail::DocumentFont* font = find_font(impl_->writer, font_name);
  if (!font) return kStatusInvalidParameter;
  height = (font->standard ? kCourierHeight : detail::font_height(*font->program)) * size / 1000;
  return kStatusOk;
}

GdPictureStatus Document::draw_text(int32_t page, const std::string& font_name, double x, double y, double angle,
                                    const TextStyle& style, const std::u16string& text) {
  if (page < 0 || page >= page_count()) return kStatusInvalidParameter;
  detail::DocumentFont* font = find_font(impl_->writer, font_name);
  // The modes 0 to 7 are the text rendering modes of the Tr operator.
  if (!font || style.mode < 0 || style.mode > 7 || !std::isfinite(x) || !std::isfinite(y) ||
      !std::isfinite(angle) || !std::isfinite(style.size))
    return kStatusInvalidParameter;
  LibraryMessageScope scope;
  detail::DrawItem item;
  item.kind = detail::DrawKind::text;
  for (char32_t c : code_points(text)) {
    if (font->standard) {
      int byte = win_ansi_byte(c);
      // A character without a byte is shown as "?" and counted as a warning, once for each time it
      // occurs.
      if (byte < 0) {
        byte = '?';
        impl_->writer.warnings++;
      }
      item.shown.push_back(static_cast<char>(byte));
      continue;
    }
    // The font's glyph, else a fallback font's, else the font's "?" (no
    // .notdef in a text layer) under a CID that keeps the character.
    detail::DocumentFont* used = font;
    char32_t stands_for = c;
    uint32_t cid = detail::font_glyph(*font->program, c);
    if (cid == 0) {
      used = draw_fallback_font(*impl_, c);
      if (used) {
        cid = detail::font_glyph(*used->program, c);
      } else {
        used = font;
        cid = draw_stand_in(*font, c, stands_for);
        impl_->writer.warnings++;
      }
    }
    // Records the glyph for the font's completion. If two characters share a glyph, emplace keeps
    // the first one.
    used->glyphs.emplace(cid, stands_for);
    // A run lasts as long as the font does: two characters of the chosen font, one of a fallback
    // and another of the chosen font make three runs.
    if (item.runs.empty() || item.runs.back().object.getObjGen() != used->dict.getObjGen())
      item.runs.push_back({used->dict, used->resource, std::string()});
    // Identity-H reads each code as two bytes, the high one first: CID 0x0123 is stored as 01 23.
    item.runs.back().shown.push_back(static_cast<char>(cid >> 8));
    item.runs.back().shown.push_back(static_cast<char>(cid & 0xFF));
  }
  const double radians = angle * M_PI / 180;
  const double c = std::cos(radians), s = std::sin(radians);
  // Turns the text counterclockwise about (x, y), the start of its baseline. At 90 degrees the
  // matrix is 0 1 -1 0 x y and the text runs upwards.
  item.matrix = PdfMatrix{c, s, -s, c, x, y};
  item.object = font->dict;
  item.name = font->resource;
  item.size = style.size;
  item.mode = style.mode;
  item.rgb[0] = style.red;
  item.rgb[1] = style.green;
  item.rgb[2] = style.blue;
  item.text = text;
  if (style.alpha < 255) {
    // One graphics state is shared by all text of the same alpha. The lookup creates an empty
    // entry, which is filled on first use and, if that fails, stays empty for the next call to
    // fill.
    QPDFObjectHandle& state = impl_->writer.alpha_states[style.alpha];
    try {
      if (!state.isInitialized()) {
        QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/ExtGState"));
        dict.replaceKey("/ca", QPDFObjectHandle::newReal(style.alpha / 255.0, 4, true));
        state = impl_->qpdf->makeIndirectObject(dict);
      }
    } catch (const std::exception& e) {
      return detail::qpdf_failure(e);
    }
    item.alpha = state;
  }
  return detail::add_draw_item(*impl_, page, std::move(item));
}

}  // namespace vx::pdf
