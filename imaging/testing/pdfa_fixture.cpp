// The PDF/A-2b fixture and its variants, one per rule of the structural
// checker (see pdf_fixtures_test_util.h), made with qpdf; the font's
// widths come from FreeType.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/qpdf_write_internal.h"

namespace vx::test {

namespace {

// Both files must be installed at these paths; when one cannot be opened, pdfa_read_file throws
// and no fixture is made.
constexpr char kPdfaFont[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
constexpr char kPdfaProfile[] = "/usr/share/color/icc/sRGB.icc";

// Binary mode keeps the bytes unchanged. A file that does not open throws, so a missing font or
// profile shows up here and not as a damaged PDF.
std::string pdfa_read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read ") + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The advances of codes 32 to 126 in thousandths of the em.
std::string pdfa_widths(const std::string& font) {
  // Returns the text of a PDF array with 95 numbers, one for each code from /FirstChar 32 to
  // /LastChar 126 of the font dictionaries below.
  FT_Library library;
  if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("FreeType does not start");
  FT_Face face;
  // FreeType reads from the caller's buffer without copying it, so `font` must live until
  // FT_Done_Face.
  if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(font.data()), static_cast<FT_Long>(font.size()), 0,
                         &face) != 0)
    throw std::runtime_error("Liberation Sans does not load");
  std::string widths = "[";
  // In this range WinAnsiEncoding and Unicode agree, so the code can be looked up directly as a
  // character.
  for (uint32_t code = 32; code <= 126; ++code) {
    // Unscaled loading gives metrics in font units, so no character size has to be set first.
    FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
    // With an em of 2048 units, an advance of 569 gives 277.8 and is written as 278.
    widths += " " + std::to_string(std::lround(face->glyph->metrics.horiAdvance * 1000.0 / face->units_per_EM));
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  // Rule 12 reads this text back: it drops the first character and then expects integers separated
  // by spaces up to the closing bracket.
  return widths + " ]";
}

// `part` becomes the claimed PDF/A part, and `header_extra` goes into the opening xpacket
// instruction. Title, producer and both dates repeat the values of the /Info dictionary in
// pdfa_fixture_bytes; change the two together, or the fixture meant to conform will disagree with
// itself.
std::string pdfa_xmp(const std::string& part, const std::string& header_extra) {
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"" + header_extra +
         "?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" "
         "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
         "<pdfaid:part>" +
         part +
         "</pdfaid:part>\n"
         "<pdfaid:conformance>B</pdfaid:conformance>\n"
         "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">PDF/A fixture</rdf:li></rdf:Alt></dc:title>\n"
         "<pdf:Producer>vx test fixtures</pdf:Producer>\n"
         "<xmp:CreateDate>2024-03-15T12:00:00+01:00</xmp:CreateDate>\n"
         "<xmp:ModifyDate>2024-03-15T12:00:00+01:00</xmp:ModifyDate>\n"
         "</rdf:Description>\n"
         "</rdf:RDF>\n"
         "</x:xmpmeta>\n"
         "<?xpacket end=\"w\"?>";
}

// Encodes for /ASCIIHexDecode: '<' (0x3C) becomes "3C", and the final '>' marks the end of the
// data. The loop variable is unsigned because a negative char, shifted right, would index before
// the table.
std::string pdfa_hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out + ">";
}

}  // namespace

// Returns an indirect font object owned by `pdf`, with the same descriptor values and measured
// widths as the font of the unbroken fixture. Throws when the font file cannot be read or loaded.
QPDFObjectHandle pdfa_sans_font(QPDF& pdf) {
  const std::string font = pdfa_read_file(kPdfaFont);
  QPDFObjectHandle program = pdf.newStream(font);
  // /Length1 is the size of the TrueType program after decoding; the stream is added without a
  // filter, so it equals the byte count.
  program.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(static_cast<long long>(font.size())));
  // Flag 32 marks the font as nonsymbolic, which goes with the /WinAnsiEncoding used below.
  QPDFObjectHandle descriptor = QPDFObjectHandle::parse(
      "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-544 -303 1302 980] /ItalicAngle 0 "
      "/Ascent 905 /Descent -212 /CapHeight 729 /StemV 80 >>");
  descriptor.replaceKey("/FontFile2", program);
  QPDFObjectHandle dict = QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 32 /LastChar 126 /Encoding "
      "/WinAnsiEncoding /Widths " +
      pdfa_widths(font) + " >>");
  dict.replaceKey("/FontDescriptor", pdf.makeIndirectObject(descriptor));
  return pdf.makeIndirectObject(dict);
}

// Builds one conforming page and breaks it at the point that `broken_rule` selects. Numbers 1 to
// 25 each take a branch; another number, such as 0, takes none and gives the unbroken fixture.
// Most variants change the objects before writing, 3 and 25 change the writer's settings, and 1, 2
// and 4 patch the finished bytes.
std::string pdfa_fixture_bytes(int32_t broken_rule) {
  const int32_t rule = broken_rule;
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle root = pdf.getRoot();

  // Metadata (rules 5 to 8, 22).
  std::string xmp = pdfa_xmp(rule == 6 ? "4" : rule == 22 || rule == 24 ? "1" : "2", rule == 7 ? " bytes=\"1234\"" : "");
  // Rule 6 claims part 4. Rules 22 and 24 claim part 1 because what they add later, transparency
  // and JPEG 2000, is allowed in part 2 and would break nothing there.
  QPDFObjectHandle metadata = pdf.newStream();
  // replaceStreamData takes data that is already encoded and merely records the filter name, so
  // the packet is turned into hex first.
  if (rule == 5)
    metadata.replaceStreamData(pdfa_hex(xmp), QPDFObjectHandle::newName("/ASCIIHexDecode"),
                               QPDFObjectHandle::newNull());
  else
    metadata.replaceStreamData(xmp, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  // qpdf writes a stream typed /Metadata unfiltered: the filtered variant
  // leaves the type out.
  if (rule != 5) metadata.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
  metadata.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
  root.replaceKey("/Metadata", metadata);
  // These are the same instants as the XMP dates, in PDF notation: 2024-03-15T12:00:00+01:00 is
  // D:20240315120000+01'00'.
  QPDFObjectHandle info = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Producer (vx test fixtures) /CreationDate (D:20240315120000+01'00') /ModDate (D:20240315120000+01'00') >>"));
  // The unbroken title equals dc:title in the XMP packet; rule 8 makes the two differ.
  info.replaceKey("/Title", QPDFObjectHandle::newString(rule == 8 ? "Another title" : "PDF/A fixture"));
  pdf.getTrailer().replaceKey("/Info", info);

  // The output intent (rule 9).
  QPDFObjectHandle profile = pdf.newStream(pdfa_read_file(kPdfaProfile));
  // /N must match the profile's number of components: 3 for sRGB. Rule 9 declares 1 over the same
  // profile bytes.
  profile.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(rule == 9 ? 1 : 3));
  QPDFObjectHandle intent = QPDFObjectHandle::parse(
      "<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB IEC61966-2.1) /Info (sRGB) >>");
  intent.replaceKey("/DestOutputProfile", profile);
  QPDFObjectHandle intents = QPDFObjectHandle::newArray();
  intents.appendItem(intent);
  root.replaceKey("/OutputIntents", intents);

  // The font (rules 11 to 13).
  const std::string font = pdfa_read_file(kPdfaFont);
  std::string widths = pdfa_widths(font);
  if (rule == 12) {
    // 'A' (code 65, the 34th width) is made wider.
    std::istringstream in(widths.substr(1));
    // Extraction stops at the closing bracket, which is no integer, and so ends the loop after the
    // last width. The index counts from zero, so 'A' is 65 - 32 = 33; a width of 667 there would
    // become 767 while the glyph keeps its advance.
    std::string changed = "[";
    int value, index = 0;
    while (in >> value) changed += " " + std::to_string(index++ == 65 - 32 ? value + 100 : value);
    widths = changed + " ]";
  }
  QPDFObjectHandle descriptor = QPDFObjectHandle::parse(
      "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-544 -303 1302 980] /ItalicAngle 0 "
      "/Ascent 905 /Descent -212 /CapHeight 729 /StemV 80 >>");
  // Rule 11 leaves the program out and so gives a font that is not embedded. Rule 13 keeps the
  // stream but fills it with text that no font reader can load.
  if (rule != 11) {
    QPDFObjectHandle program = pdf.newStream(rule == 13 ? std::string("this is no font program") : font);
    program.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(static_cast<long long>(font.size())));
    descriptor.replaceKey("/FontFile2", program);
  }
  QPDFObjectHandle font_dict = QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 32 /LastChar 126 /Encoding "
      "/WinAnsiEncoding /Widths " +
      widths + " >>");
  font_dict.replaceKey("/FontDescriptor", pdf.makeIndirectObject(descriptor));

  // An RGB image (rules 10, 14, 15, 21).
  std::string pixels;
  // Makes 16 * 8 pixels of three bytes, 384 in all. Red rises from 0 to 254 and green falls from
  // 255 to 128, so both stay within a byte.
  for (int i = 0; i < 16 * 8; ++i) pixels += {static_cast<char>(i * 2), static_cast<char>(255 - i), '\x40'};
  QPDFObjectHandle image = pdf.newStream(pixels);
  image.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  for (const auto& [key, value] : std::initializer_list<std::pair<const char*, QPDFObjectHandle>>{
           {"/Subtype", QPDFObjectHandle::newName("/Image")},
           {"/Width", QPDFObjectHandle::newInteger(16)},
           {"/Height", QPDFObjectHandle::newInteger(8)},
           {"/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB")},
           {"/BitsPerComponent", QPDFObjectHandle::newInteger(8)}})
    image.getDict().replaceKey(key, value);
  // PDF/A forbids interpolated images, so the key is left out unless rule 21 asks for it.
  if (rule == 21) image.getDict().replaceKey("/Interpolate", QPDFObjectHandle::newBool(true));
  // /F in a stream dictionary says that the data lies in an external file.
  if (rule == 14) image.getDict().replaceKey("/F", QPDFObjectHandle::newString("external.dat"));
  // Part 1 takes no JPEG 2000 (the checker reads no image data).
  if (rule == 24) image.getDict().replaceKey("/Filter", QPDFObjectHandle::newName("/JPXDecode"));
  if (rule == 15) {
    // The sample LZW data of the PDF reference ("-----A---B").
    image.replaceStreamData(std::string("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9),
                            QPDFObjectHandle::newName("/LZWDecode"), QPDFObjectHandle::newNull());
  }

  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
  fonts.replaceKey("/F1", pdf.makeIndirectObject(font_dict));
  resources.replaceKey("/Font", fonts);
  QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
  xobjects.replaceKey("/Im0", image);
  resources.replaceKey("/XObject", xobjects);
  // Rule 10 sets the text colour with k, which is DeviceCMYK, while the output intent is an RGB
  // profile. The image's 16 by 8 pixels are drawn at 96 by 48 points, 6 points to a pixel.
  std::string content = std::string(rule == 10 ? "0 0 0 1 k" : "0 0 0 rg") +
                        " BT /F1 12 Tf 72 760 Td (PDF/A fixture ABC) Tj ET q 96 0 0 48 72 600 cm /Im0 Do Q\n";
  // The constant opacity of 0.5 makes the fill transparent. This has to come before the content
  // stream is created below, as that takes the finished string.
  if (rule == 22) {
    resources.replaceKey("/ExtGState", QPDFObjectHandle::parse("<< /GS0 << /Type /ExtGState /ca 0.5 >> >>"));
    content += "q /GS0 gs 0 0 1 rg 72 500 100 50 re f Q\n";
  }

  // A printed square annotation (rules 19, 20).
  QPDFObjectHandle appearance = pdf.newStream(std::string("0 0 1 RG 1 1 48 48 re S\n"));
  appearance.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  appearance.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
  appearance.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 50 50]"));
  // 4 is the Print flag, which PDF/A requires on annotations; rule 19 clears it.
  QPDFObjectHandle annotation = QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Square /Rect [300 600 350 650] /F " +
                                                        std::string(rule == 19 ? "0" : "4") + " >>");
  QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
  ap.replaceKey("/N", appearance);
  // PDF/A allows just the normal appearance /N here, so a /D entry breaks the rule even though it
  // names the same stream.
  if (rule == 20) ap.replaceKey("/D", appearance);
  annotation.replaceKey("/AP", ap);
  QPDFObjectHandle annotations = QPDFObjectHandle::newArray();
  annotations.appendItem(pdf.makeIndirectObject(annotation));

  QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
  page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
  page.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 595 842]"));
  page.replaceKey("/Resources", resources);
  page.replaceKey("/Contents", pdf.newStream(content));
  page.replaceKey("/Annots", annotations);
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);

  // Actions, forms, attachments (rules 16 to 18, 23).
  if (rule == 16)
    root.replaceKey("/OpenAction", QPDFObjectHandle::parse("<< /S /JavaScript /JS (app.alert\\(1\\)) >>"));
  // Rules 16 and 17 set the same catalog key; since one number is chosen per call, they never
  // overwrite each other.
  if (rule == 17) root.replaceKey("/OpenAction", QPDFObjectHandle::parse("<< /S /Launch /F (calc) >>"));
  if (rule == 18) root.replaceKey("/AcroForm", QPDFObjectHandle::parse("<< /Fields [] /NeedAppearances true >>"));
  // The attachment is reached from the catalog through /Names, /EmbeddedFiles, the file
  // specification and its /EF. Its payload is XML, whereas PDF/A-2 admits embedded files only when
  // they are PDF/A themselves.
  if (rule == 23) {
    QPDFObjectHandle file = pdf.newStream(std::string("<invoice/>"));
    file.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/EmbeddedFile"));
    // The name is the MIME type text/xml; qpdf writes its inner slash as #2f.
    file.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/text/xml"));
    QPDFObjectHandle spec = QPDFObjectHandle::parse("<< /Type /Filespec /F (invoice.xml) /UF (invoice.xml) >>");
    QPDFObjectHandle ef = QPDFObjectHandle::newDictionary();
    ef.replaceKey("/F", file);
    spec.replaceKey("/EF", ef);
    // A name tree leaf lists keys and values in turn, so the string has to come directly before
    // its file specification.
    QPDFObjectHandle names = QPDFObjectHandle::newArray();
    names.appendItem(QPDFObjectHandle::newString("invoice.xml"));
    names.appendItem(pdf.makeIndirectObject(spec));
    QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
    tree.replaceKey("/Names", names);
    QPDFObjectHandle name_dict = QPDFObjectHandle::newDictionary();
    name_dict.replaceKey("/EmbeddedFiles", tree);
    root.replaceKey("/Names", name_dict);
  }

  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  // A fixed /ID replaces the one qpdf would otherwise derive from the time, among other things.
  writer.setStaticID(true);
  writer.setMinimumPDFVersion("1.7");
  // Streams as made: no filter added or removed.
  writer.setCompressStreams(false);
  // Without this qpdf could decode the LZW and hex streams while writing, and rules 5 and 15 would
  // lose the filters they are about.
  writer.setDecodeLevel(qpdf_dl_none);
  // With object streams off, qpdf writes a plain cross-reference table and trailer, where the
  // edits below find /ID and startxref as text.
  writer.setObjectStreamMode(qpdf_o_disable);
  // An end-of-line before each endstream, as PDF/A wants.
  if (rule != 25) writer.setNewlineBeforeEndstream(true);
  // Encryption has to be set before write(). The user password is empty, so a reader can open the
  // file without being asked; the last argument encrypts the metadata too.
  if (rule == 3) writer.setR6EncryptionParameters("", "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
  writer.write();
  std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
  // Copies the output into a string of its own, which the edits below may change.
  std::string bytes(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());

  // Rules 1, 2 and 4 change the written bytes in place (offsets kept).
  if (rule == 1) {
    // The second line is the comment whose high bytes mark the file as binary. The loop starts one
    // byte in, so the '%' stays and the line is still a comment, now in plain ASCII.
    const size_t line = bytes.find('\n') + 1;
    for (size_t i = line + 1; i < bytes.size() && bytes[i] != '\n'; ++i) bytes[i] = 'x';
  }
  if (rule == 2) {
    // Searches from the end to reach the trailer. The identifiers are hex strings, so the first
    // ']' closes the array. Blanking with spaces keeps the file's length.
    const size_t id = bytes.rfind("/ID [");
    const size_t end = bytes.find(']', id);
    for (size_t i = id; i <= end; ++i) bytes[i] = ' ';
  }
  if (rule == 4) {
    const size_t startxref = bytes.rfind("startxref");
    // Replaces the leading digit of the offset with a different one: 412345 becomes 912345, and
    // 912345 becomes 112345. The number of digits stays the same, but the offset no longer points
    // at the cross-reference table.
    const size_t digit = bytes.find_first_of("0123456789", startxref);
    bytes[digit] = bytes[digit] == '9' ? '1' : '9';
  }
  return bytes;
}

}  // namespace vx::test
