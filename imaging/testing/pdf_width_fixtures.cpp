// Fonts and PDFs for the tests of the width rule and repair (see
// pdf_width_fixtures_test_util.h).
#include "imaging/testing/pdf_width_fixtures_test_util.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <map>

#include "imaging/testing/pdf_fixtures_test_util.h"
#include "platform/files/file_io.h"

namespace vx::test {

namespace {

// FreeType over a program for one question.
class WidthFace {
 public:
  // FreeType reads a memory font in place, so the object keeps its own copy of the program for as
  // long as the face is open. When anything fails, get() gives null, and the callers test for
  // that.
  explicit WidthFace(const std::string& program) : program_(program) {
    if (FT_Init_FreeType(&library_) != 0) return;
    if (FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(program_.data()),
                           static_cast<FT_Long>(program_.size()), 0, &face_) != 0)
      face_ = nullptr;
  }
  ~WidthFace() {
    // The face goes first, because closing the library would free its faces as well.
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  FT_Face get() const { return face_; }

 private:
  std::string program_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// A CFF DICT integer in its five-byte form, so offsets have a fixed size.
std::string cff_int(int32_t v) {
  // The byte 29 announces four bytes, highest first: 391 becomes 29 0 0 1 135. Shorter forms
  // exist, but then a changed offset could change the size of the DICT and move what follows it.
  const uint32_t u = static_cast<uint32_t>(v);
  return {static_cast<char>(29), static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
          static_cast<char>(u)};
}

// The result is a two-byte count, the offset size, one offset more than there are items, and then
// the data. For "Adobe" and "Identity" the offsets are 1, 6 and 14, and the whole takes 2 + 1 + 12
// + 13 = 28 bytes.
std::string cff_index(const std::vector<std::string>& items) {
  std::string out;
  out.push_back(static_cast<char>(items.size() >> 8));
  out.push_back(static_cast<char>(items.size() & 0xFF));
  // An empty INDEX is the count alone, without offset size or offsets.
  if (items.empty()) return out;
  out.push_back(4);
  // Offsets count from the byte before the data, so the first is 1.
  uint32_t offset = 1;
  auto put = [&](uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  put(offset);
  // The end of one item is also the start of the next, so one running sum gives all the offsets
  // that follow the first.
  for (const std::string& item : items) put(offset += static_cast<uint32_t>(item.size()));
  for (const std::string& item : items) out += item;
  return out;
}

// "width endchar" in Type 2 charstring numbers.
std::string cff_charstring(int32_t width) {
  // Small numbers take one byte and middle ones two: 0 becomes 139, and 500 becomes 248 136, as
  // 392 is 1 * 256 + 136.
  std::string out;
  if (width >= -107 && width <= 107) {
    out.push_back(static_cast<char>(width + 139));
  } else if (width >= 108 && width <= 1131) {
    out.push_back(static_cast<char>((width - 108) / 256 + 247));
    out.push_back(static_cast<char>((width - 108) % 256));
  } else {
    // Other values take 28 and two bytes in two's complement, -200 becoming 28 255 56, so the
    // width must fit in 16 bits.
    out.push_back(28);
    out.push_back(static_cast<char>((width >> 8) & 0xFF));
    out.push_back(static_cast<char>(width & 0xFF));
  }
  // The endchar operator needs no operand here, so a number before it is read as the glyph's
  // width.
  out.push_back(14);
  return out;
}

// Reads a number with the highest byte first, 01 87 giving 391. At the end of the data it stops
// with the bytes it has, so the callers check their bounds themselves.
size_t fixture_number(const std::string& b, size_t at, size_t count) {
  size_t v = 0;
  for (size_t i = 0; i < count && at + i < b.size(); ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// A CFF INDEX's items and where it ends; false when it does not fit.
bool fixture_index(const std::string& b, size_t at, std::vector<std::string>& items, size_t& end) {
  // Items are appended to the caller's vector, and those read before a failure stay in it, so pass
  // an empty one and ignore it when the result is false.
  if (at + 2 > b.size()) return false;
  const size_t count = fixture_number(b, at, 2);
  if (count == 0) {
    end = at + 2;
    return true;
  }
  const size_t size = fixture_number(b, at + 2, 1);
  // This is the byte before the data, to suit offsets that start at 1. With two items and
  // four-byte offsets at position 0 it is 3 + 12 - 1 = 14, and an item with the offsets 1 and 6
  // takes bytes 15 to 19.
  const size_t data = at + 3 + (count + 1) * size - 1;
  if (size < 1 || size > 4 || data >= b.size()) return false;
  for (size_t i = 0; i < count; ++i) {
    const size_t from = fixture_number(b, at + 3 + i * size, size);
    const size_t to = fixture_number(b, at + 3 + (i + 1) * size, size);
    // The offsets must not run backwards or past the end; otherwise the length below would wrap
    // around.
    if (from < 1 || to < from || data + to > b.size()) return false;
    items.push_back(b.substr(data + from, to - from));
  }
  // The last offset leads to the first byte after the INDEX, where the next structure of the font
  // begins.
  end = data + fixture_number(b, at + 3 + count * size, size);
  return true;
}

// A CFF DICT's integer operands by operator (two-byte operators as
// 1200 + second byte); real operands count as 0.
std::map<int, std::vector<int32_t>> fixture_dict(const std::string& d) {
  // In a DICT the operands come before their operator, so numbers are collected until an operator
  // takes them all. An operator that appears twice keeps its last operands.
  std::map<int, std::vector<int32_t>> entries;
  std::vector<int32_t> operands;
  for (size_t p = 0; p < d.size();) {
    const int v = static_cast<unsigned char>(d[p]);
    if (v <= 21) {
      // The byte 12 opens a two-byte operator: 12 30 is stored under 1230.
      const int op = v == 12 && p + 1 < d.size() ? 1200 + static_cast<unsigned char>(d[p + 1]) : v;
      p += v == 12 ? 2 : 1;
      entries[op] = operands;
      operands.clear();
    } else if (v == 28) {
      // The cast restores the sign: FF 38 is read as 65336 and becomes -200.
      operands.push_back(static_cast<int16_t>(fixture_number(d, p + 1, 2)));
      p += 3;
    } else if (v == 29) {
      operands.push_back(static_cast<int32_t>(fixture_number(d, p + 1, 4)));
      p += 5;
    } else if (v == 30) {
      // A real number is packed as half bytes and ends at the first half byte of value 15, in
      // either half. The 0 pushed for it keeps the positions of the other operands right.
      ++p;
      while (p < d.size() && (static_cast<unsigned char>(d[p]) & 0x0F) != 0x0F &&
             (static_cast<unsigned char>(d[p]) & 0xF0) != 0xF0)
        ++p;
      ++p;
      operands.push_back(0);
    } else if (v >= 32 && v <= 246) {
      operands.push_back(v - 139);
      ++p;
    } else if (v >= 247 && v <= 254) {
      // 248 136 gives 256 + 136 + 108 = 500, and 252 136 gives -500.
      const int magnitude = (v < 251 ? v - 247 : v - 251) * 256 + static_cast<unsigned char>(d[p + 1]) + 108;
      operands.push_back(v < 251 ? magnitude : -magnitude);
      p += 2;
    } else {
      // The bytes 22 to 27, 31 and 255 start no number or operator here, so reading stops and the
      // entries found so far are returned.
      break;
    }
  }
  return entries;
}

// The mask keeps the low 16 bits so that the result has four digits, as a two-byte code needs:
// 0x41 gives "0041".
std::string hex4(uint32_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v & 0xFFFF);
  return text;
}

std::string widths_text(const std::vector<double>& widths) {
  std::string out;
  for (double w : widths) {
    char text[32];
    // Three decimals keep the fractions that scaling to 1000 units brings, so rounding adds at
    // most 0.0005 to a difference between a PDF width and the program's.
    std::snprintf(text, sizeof text, "%.3f", w);
    out += (out.empty() ? "" : " ") + std::string(text);
  }
  return out;
}

}  // namespace

std::string width_font_file(const std::string& path) {
  std::string bytes;
  // A failed read gives an empty string, which callers take as a font that is not installed.
  if (!vx::read_whole_file(path, bytes).ok()) bytes.clear();
  return bytes;
}

uint32_t width_font_glyph(const std::string& program, char32_t c) {
  WidthFace face(program);
  // The result 0 is also the number of the missing glyph, so a character the font lacks and a
  // program that does not open look the same.
  return face.get() ? FT_Get_Char_Index(face.get(), c) : 0;
}

double width_font_advance(const std::string& program, uint32_t glyph) {
  WidthFace face(program);
  // The units per em are checked before they are used as the divisor below.
  if (!face.get() || face.get()->units_per_EM == 0 ||
      FT_Load_Glyph(face.get(), glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
    return -1;
  // The glyph is loaded unscaled, so the advance is in font units without rounding, and is then
  // brought to the 1000 units per em of PDF widths: 1139 of 2048 gives about 556.15. A failure
  // gives -1.
  return face.get()->glyph->metrics.horiAdvance * 1000.0 / face.get()->units_per_EM;
}

uint32_t width_font_glyph_count(const std::string& program) {
  WidthFace face(program);
  return face.get() ? static_cast<uint32_t>(face.get()->num_glyphs) : 0;
}

std::string width_font_outline(const std::string& program, uint32_t glyph) {
  WidthFace face(program);
  if (!face.get() || FT_Load_Glyph(face.get(), glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return {};
  // The points come as "x,y:tag" and the contours as the index of their last point, so two glyphs
  // can be compared as strings. The two tag bits kept tell points on the curve from control
  // points. A glyph without an outline gives an empty string, as a failure does.
  const FT_Outline& outline = face.get()->glyph->outline;
  std::string text;
  for (int i = 0; i < outline.n_points; ++i)
    text += std::to_string(outline.points[i].x) + "," + std::to_string(outline.points[i].y) + ":" +
            std::to_string(outline.tags[i] & 3) + " ";
  for (int i = 0; i < outline.n_contours; ++i) text += "|" + std::to_string(outline.contours[i]);
  return text;
}

// Builds a CID-keyed font in which glyph g has the CID g and the width widths[g], and draws
// nothing. The first width belongs to .notdef.
std::string cid_cff_program(const std::vector<int32_t>& widths) {
  const int32_t glyphs = static_cast<int32_t>(widths.size());
  // The length is given because the header contains a zero byte, at which a plain literal would
  // end.
  const std::string header("\x01\x00\x04\x04", 4);
  const std::string names = cff_index({"VxCidFixture"});
  const std::string strings = cff_index({"Adobe", "Identity"});
  const std::string global_subrs = cff_index({});
  std::string charset(1, '\0');  // format 0: the CID of each glyph after .notdef
  for (int32_t g = 1; g < glyphs; ++g) {
    charset.push_back(static_cast<char>(g >> 8));
    charset.push_back(static_cast<char>(g & 0xFF));
  }
  std::string fd_select(1, '\0');  // format 0: every glyph in font DICT 0
  fd_select.append(static_cast<size_t>(glyphs), '\0');
  std::vector<std::string> charstrings;
  for (int32_t w : widths) charstrings.push_back(cff_charstring(w));
  const std::string charstring_index = cff_index(charstrings);
  // With a nominal width of 0, the number in a charstring is the glyph's width itself.
  const std::string private_dict = cff_int(0) + "\x14" + cff_int(0) + "\x15";  // defaultWidthX, nominalWidthX
  // The top DICT has one size whatever its offsets: lay out with zeros, then fill.
  auto top = [&](int32_t charset_at, int32_t charstrings_at, int32_t fd_array_at, int32_t fd_select_at) {
    // The numbers below 391 stand for CFF's standard strings, so 391 and 392 are the two strings
    // stored above. Registry, ordering and supplement must be the first entry, as they mark the
    // font as CID-keyed.
    return cff_int(391) + cff_int(392) + cff_int(0) + "\x0c\x1e" + cff_int(glyphs) + "\x0c\x22" +
           cff_int(charset_at) + "\x0f" + cff_int(charstrings_at) + "\x11" + cff_int(fd_array_at) + "\x0c\x24" +
           cff_int(fd_select_at) + "\x0c\x25";
  };
  // Eight numbers of five bytes and ten operator bytes make 50, and the INDEX around them adds 11,
  // so this is 61 for any offsets.
  const size_t top_size = cff_index({top(0, 0, 0, 0)}).size();
  // The offsets add up the parts in the order in which they are joined at the end; a part that
  // moves must move in both places.
  const int32_t charset_at = static_cast<int32_t>(header.size() + names.size() + top_size + strings.size() +
                                                  global_subrs.size());
  const int32_t fd_select_at = charset_at + static_cast<int32_t>(charset.size());
  const int32_t charstrings_at = fd_select_at + static_cast<int32_t>(fd_select.size());
  const int32_t private_at = charstrings_at + static_cast<int32_t>(charstring_index.size());
  const int32_t fd_array_at = private_at + static_cast<int32_t>(private_dict.size());
  // The font DICT needs the place of the Private DICT, which is known by now, so it can come last.
  const std::string fd_array =
      cff_index({cff_int(static_cast<int32_t>(private_dict.size())) + cff_int(private_at) + "\x12"});
  return header + names + cff_index({top(charset_at, charstrings_at, fd_array_at, fd_select_at)}) + strings +
         global_subrs + charset + fd_select + charstring_index + private_dict + fd_array;
}

// Makes a small font that is costly to run: subroutines 0 to 8 call the next one twice, and number
// 9 just returns. One call of subroutine 0 thus runs 1 + 2 + 4 up to 512, or 1023 subroutines, and
// the 21 calls in a glyph run 21,483.
std::string subroutine_heavy_cff_program(size_t glyphs) {
  std::vector<std::string> subrs;
  for (int k = 0; k < 9; ++k) {
    // With fewer than 1240 subroutines the operand is the number less 107, and 139 is added to
    // code it as one byte: subroutine 1 is -106, stored as 33.
    const char next = static_cast<char>(k + 1 - 107 + 139);  // biased by 107
    subrs.push_back({next, 29, next, 29, 11});                 // callgsubr twice, return
  }
  // With this last one the calls nest ten deep, the most that Type 2 charstrings allow.
  subrs.push_back({11});
  std::string charstring;
  for (int i = 0; i < 21; ++i) charstring += {static_cast<char>(-107 + 139), 29};
  // The hmoveto operator takes one operand, so the 500 before the 0 is read as the width.
  charstring += {static_cast<char>(248), static_cast<char>(136), static_cast<char>(139), 22, 14};  // 500 0 hmoveto endchar
  const std::string charstrings = cff_index(std::vector<std::string>(glyphs, charstring));
  // CharStrings, and an empty Private DICT after them.
  auto top = [&](int32_t charstrings_at) {
    // The Private DICT has the size 0, so the nominal width keeps its default of 0 and the 500
    // stands unchanged.
    return cff_index({cff_int(charstrings_at) + "\x11" + cff_int(0) +
                      cff_int(charstrings_at + static_cast<int32_t>(charstrings.size())) + "\x12"});
  };
  const std::string head = std::string("\x01\x00\x04\x04", 4) + cff_index({"VxSubroutines"});
  const std::string tail = cff_index({}) + cff_index(subrs);
  // The offset has five bytes whatever its value, so the top DICT measured with 0 already has its
  // final size.
  const auto at = static_cast<int32_t>(head.size() + top(0).size() + tail.size());
  return head + top(at) + tail + charstrings;
}

std::string opentype_cff_program(const std::string& path) {
  const std::string font = width_font_file(path);
  // A font file with CFF outlines starts with "OTTO"; for other files, and for one that could not
  // be read, the result is empty.
  if (font.size() < 12 || font.compare(0, 4, "OTTO") != 0) return {};
  const size_t tables = fixture_number(font, 4, 2);
  // The directory begins after 12 bytes and has 16 bytes per table; a record is looked at when it
  // lies wholly inside the file.
  for (size_t i = 0; i < tables && 12 + 16 * (i + 1) <= font.size(); ++i) {
    const size_t record = 12 + 16 * i;
    if (font.compare(record, 4, "CFF ") != 0) continue;
    const size_t at = fixture_number(font, record + 8, 4), length = fixture_number(font, record + 12, 4);
    // The length is compared with what remains after the offset, because their sum is not needed
    // then and cannot overflow.
    return at <= font.size() && length <= font.size() - at ? font.substr(at, length) : std::string();
  }
  return {};
}

// Turns a name-keyed CFF font into a CID-keyed one with the same glyphs in the same order.
// Charstrings and Private DICT are copied byte for byte, and the tables around them are built
// anew.
std::string cid_keyed_cff_program(const std::string& cff, uint32_t cid_shift) {
  if (cff.size() < 4) return {};
  const size_t names_at = static_cast<unsigned char>(cff[2]);
  std::vector<std::string> names, tops, strings, global_subrs, charstrings;
  size_t top_at = 0, strings_at = 0, global_at = 0, after = 0;
  // The four INDEXes follow one another without gaps, so the end of each is the start of the next.
  // A file with more than one font is refused.
  if (!fixture_index(cff, names_at, names, top_at) || !fixture_index(cff, top_at, tops, strings_at) ||
      tops.size() != 1 || !fixture_index(cff, strings_at, strings, global_at) ||
      !fixture_index(cff, global_at, global_subrs, after))
    return {};
  // The Top DICT's CharStrings offset and Private size and offset.
  const std::map<int, std::vector<int32_t>> top = fixture_dict(tops[0]);
  // Operator 17 gives the place of the charstrings, and 18 the size and then the place of the
  // Private DICT.
  if (!top.count(17) || !top.count(18) || top.at(18).size() != 2) return {};
  size_t charstrings_end = 0;
  if (!fixture_index(cff, static_cast<size_t>(top.at(17)[0]), charstrings, charstrings_end)) return {};
  const int32_t glyphs = static_cast<int32_t>(charstrings.size());
  const size_t charstrings_at = static_cast<size_t>(top.at(17)[0]), private_at = static_cast<size_t>(top.at(18)[1]);
  // The Private DICT and what follows it (its subroutines) as they are, so
  // that its Subrs offset still holds.
  if (private_at > cff.size()) return {};
  // The Subrs offset counts from the start of the Private DICT, so the two may move together but
  // not apart. The copy runs to the end of the old file.
  const std::string private_and_subrs = cff.substr(private_at);
  const int32_t private_size = top.at(18)[0];
  const std::string charstring_index = cff.substr(charstrings_at, charstrings_end - charstrings_at);
  // The new strings go behind the font's own, whose numbers therefore stay valid: with three
  // strings present, they become 394 and 395.
  const int32_t registry = 391 + static_cast<int32_t>(strings.size());
  strings.push_back("Adobe");
  strings.push_back("Identity");
  std::string charset = std::string(1, '\2');  // format 2: one range of CIDs after .notdef
  // The second number counts the glyphs after the first of the range. With 100 glyphs and a shift
  // of 10, glyph 1 has CID 11 and 98 more follow, up to CID 109; the CID count written below is
  // then 110.
  charset += {static_cast<char>((1 + cid_shift) >> 8), static_cast<char>((1 + cid_shift) & 0xFF),
              static_cast<char>((glyphs - 2) >> 8), static_cast<char>((glyphs - 2) & 0xFF)};
  std::string fd_select = std::string("\3\0\1\0\0\0", 6);  // format 3: one range, font DICT 0
  // The range ends with the glyph count, which is the first glyph number no longer covered.
  fd_select += {static_cast<char>(glyphs >> 8), static_cast<char>(glyphs & 0xFF)};
  auto top_dict = [&](int32_t charset_at, int32_t fd_select_at, int32_t charstrings_at_new, int32_t fd_array_at) {
    // The new top DICT has just these entries; others of the old one, such as a font matrix, are
    // not carried over.
    return cff_int(registry) + cff_int(registry + 1) + cff_int(0) + "\x0c\x1e" +
           cff_int(glyphs + static_cast<int32_t>(cid_shift)) + "\x0c\x22" + cff_int(charset_at) + "\x0f" +
           cff_int(charstrings_at_new) + "\x11" + cff_int(fd_array_at) + "\x0c\x24" + cff_int(fd_select_at) +
           "\x0c\x25";
  };
  const std::string head = cff.substr(0, names_at) + cff_index(names);
  const std::string tail = cff_index(strings) + cff_index(global_subrs);
  const int32_t charset_at =
      static_cast<int32_t>(head.size() + cff_index({top_dict(0, 0, 0, 0)}).size() + tail.size());
  const int32_t fd_select_at = charset_at + static_cast<int32_t>(charset.size());
  const int32_t charstrings_at_new = fd_select_at + static_cast<int32_t>(fd_select.size());
  const int32_t fd_array_at = charstrings_at_new + static_cast<int32_t>(charstring_index.size());
  // The font DICT names the place of the Private DICT, which lies right behind it, so its own size
  // must be known first. Measuring it with 0 works because the numbers have a fixed size.
  const int32_t fd_array_size =
      static_cast<int32_t>(cff_index({cff_int(private_size) + cff_int(0) + "\x12"}).size());
  const std::string fd_array =
      cff_index({cff_int(private_size) + cff_int(fd_array_at + fd_array_size) + "\x12"});
  // This order is the one the offsets above were added up in.
  return head + cff_index({top_dict(charset_at, fd_select_at, charstrings_at_new, fd_array_at)}) + tail + charset +
         fd_select + charstring_index + fd_array + private_and_subrs;
}

// Objects refer to one another by their place in the list: 5 is the font, 6 its descriptor, 7 the
// program and 8 the soft mask's form. The form is written even when the page does not use it, so
// the numbers stay the same.
std::string simple_font_pdf_bytes(const SimpleFontPdf& spec) {
  const std::string text = "BT /F1 12 Tf 72 720 Td " + spec.shown + " Tj ET";
  // With a soft mask the page's resources do not name the font; it is reached through the graphics
  // state and the mask's form, which tests a search that goes deeper than the page.
  const std::string page_resources =
      spec.in_soft_mask ? "<< /ExtGState << /GS1 << /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 8 0 R "
                          ">> >> >> >>"
                        : "<< /Font << /F1 5 0 R >> >>";
  // The mask's text is white on black, so the blue rectangle shows where the letters are.
  const std::string page_content = spec.in_soft_mask ? "/GS1 gs 0 0 1 rg 72 700 200 40 re f" : text;
  // The last character follows from the number of widths: 95 widths from character 32 on end at
  // 126.
  return raw_pdf_bytes({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources " + page_resources + " >>",
      raw_pdf_stream("", page_content),
      "<< /Type /Font /Subtype " + spec.subtype + " /BaseFont /VxWidths /FirstChar " + std::to_string(spec.first_char) +
          " /LastChar " + std::to_string(spec.first_char + static_cast<int32_t>(spec.widths.size()) - 1) +
          " /Widths [" + widths_text(spec.widths) + "] /FontDescriptor 6 0 R" +
          (spec.encoding.empty() ? "" : " /Encoding " + spec.encoding) + " >>",
      "<< /Type /FontDescriptor /FontName /VxWidths /Flags " + std::to_string(spec.flags) +
          " /FontBBox [0 -250 1000 1000] /ItalicAngle 0 /Ascent 900 /Descent -250 /CapHeight 700 /StemV 80 " +
          spec.file_key + " 7 0 R " + spec.descriptor_entries + " >>",
      raw_pdf_stream(spec.file_key == "/FontFile2" ? "/Length1 " + std::to_string(spec.program.size())
                                                   : spec.file_entries,
                     spec.program),
      raw_pdf_stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Group << /S /Transparency /CS /DeviceGray "
                     ">> /Resources << /Font << /F1 5 0 R >> >>",
                     "1 g " + text),
  });
}

std::string cid_font_pdf_bytes(const CidFontPdf& spec) {
  std::string shown;
  // Codes are written as four hex digits, two bytes per character, as the content stream shows
  // them between angle brackets.
  for (uint16_t code : spec.shown) shown += hex4(code);
  std::string to_unicode;
  // Without a Unicode map the font gets no /ToUnicode key, and object 10 stays as a stream that
  // nothing names.
  if (!spec.unicode.empty()) {
    std::string chars;
    for (const auto& [code, c] : spec.unicode) chars += "<" + hex4(code) + "> <" + hex4(c) + ">\n";
    to_unicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                 "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
                 "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
                 std::to_string(spec.unicode.size()) + " beginbfchar\n" + chars +
                 "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
  }
  // Object 9 holds the code map and is used when the given encoding refers to it. Where a map is
  // missing, "%", an empty comment, fills the stream and the numbering holds. An empty /W or /DW
  // is left out, so that the defaults of PDF apply.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
      ">> >>",
      raw_pdf_stream("", "BT /F1 12 Tf 72 720 Td <" + shown + "> Tj ET"),
      "<< /Type /Font /Subtype /Type0 /BaseFont /VxCidWidths /Encoding " + spec.encoding +
          " /DescendantFonts [6 0 R]" + (to_unicode.empty() ? "" : " /ToUnicode 10 0 R") + " >>",
      "<< /Type /Font /Subtype " + spec.cid_subtype +
          " /BaseFont /VxCidWidths /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
          "/FontDescriptor 7 0 R" +
          (spec.w.empty() ? "" : " /W " + spec.w) + (spec.dw.empty() ? "" : " /DW " + spec.dw) +
          (spec.cid_subtype == "/CIDFontType2" ? " /CIDToGIDMap /Identity" : "") + " >>",
      "<< /Type /FontDescriptor /FontName /VxCidWidths /Flags 4 /FontBBox [0 -250 1000 1000] /ItalicAngle 0 "
      "/Ascent 900 /Descent -250 /CapHeight 700 /StemV 80 " +
          spec.file_key + " 8 0 R >>",
      raw_pdf_stream(spec.file_entries, spec.program),
      raw_pdf_stream("/Type /CMap /CMapName /VxCodes /WMode 0 /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                     "/Supplement 0 >>",
                     spec.cmap.empty() ? std::string("%") : spec.cmap),
      raw_pdf_stream("", to_unicode.empty() ? std::string("%") : to_unicode),
  };
  return raw_pdf_bytes(objects);
}

std::string width_repair_pdf_bytes() {
  const std::string sans = width_font_file("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
  const std::string dejavu = width_font_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  // Both fonts must be installed; otherwise the result is empty, and a caller has to test for
  // that.
  if (sans.empty() || dejavu.empty()) return {};
  std::vector<double> widths;
  for (char32_t c = 32; c <= 126; ++c) widths.push_back(width_font_advance(sans, width_font_glyph(sans, c)));
  // The list starts at character 32, so the character less 32 is its index. These two widths are
  // now larger than the program's advances, while the other 93 agree with it.
  widths['e' - 32] += 40;
  widths['r' - 32] += 25;
  const std::u16string line = u"Composite glyphs stay";
  std::string shown, chars;
  for (char16_t c : line) {
    const uint32_t glyph = width_font_glyph(dejavu, c);
    // Identity-H and the identity glyph map make the code, the CID and the glyph number the same,
    // so glyph numbers are shown directly.
    shown += hex4(glyph);
    // A letter that occurs again is mapped again in the same way, so the number of entries equals
    // the length of the line, which is the count written below.
    chars += "<" + hex4(glyph) + "> <" + hex4(c) + ">\n";
  }
  // The C is the one glyph with an entry in /W, 30 units wider than its advance in the program;
  // glyphs without an entry take the default width of 1000.
  const uint32_t capital_c = width_font_glyph(dejavu, U'C');
  const std::string to_unicode =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
      std::to_string(line.size()) + " beginbfchar\n" + chars +
      "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
  // Objects 5 to 7 are the simple font with its descriptor and program, and 8 to 12 the composite
  // font with its Unicode map. A new object belongs at the end, or the references must be
  // renumbered.
  return raw_pdf_bytes({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
      "/F2 8 0 R >> >> >>",
      raw_pdf_stream("", "BT /F1 14 Tf 72 760 Td (Widths repaired; every word remains) Tj ET\n"
                         "BT /F2 14 Tf 72 720 Td <" + shown + "> Tj ET"),
      "<< /Type /Font /Subtype /TrueType /BaseFont /VxSans /FirstChar 32 /LastChar 126 /Widths [" +
          widths_text(widths) + "] /FontDescriptor 6 0 R /Encoding /WinAnsiEncoding >>",
      "<< /Type /FontDescriptor /FontName /VxSans /Flags 32 /FontBBox [-200 -300 1200 1000] /ItalicAngle 0 "
      "/Ascent 900 /Descent -210 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
      raw_pdf_stream("/Length1 " + std::to_string(sans.size()), sans),
      "<< /Type /Font /Subtype /Type0 /BaseFont /VxDejaVu /Encoding /Identity-H /DescendantFonts [9 0 R] "
      "/ToUnicode 12 0 R >>",
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /VxDejaVu /CIDSystemInfo << /Registry (Adobe) /Ordering "
      "(Identity) /Supplement 0 >> /FontDescriptor 10 0 R /CIDToGIDMap /Identity /W [" +
          std::to_string(capital_c) + " [" + std::to_string(width_font_advance(dejavu, capital_c) + 30) + "]] >>",
      "<< /Type /FontDescriptor /FontName /VxDejaVu /Flags 4 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 "
      "/Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 /FontFile2 11 0 R >>",
      raw_pdf_stream("/Length1 " + std::to_string(dejavu.size()), dejavu),
      raw_pdf_stream("", to_unicode),
  });
}

}  // namespace vx::test
