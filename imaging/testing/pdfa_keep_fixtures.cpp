// The sources of the PDF/A conversion tests whose pages keep their text
// (see pdf_fixtures_test_util.h): an annotated page, a form and a page in
// process colours, made with qpdf, their text in the embedded Liberation
// Sans of the PDF/A fixture; and the same kinds of page in the standard
// fonts, not embedded; and a form in TrueType fonts installed on the
// system, not embedded.
#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_DCT.hh>
#include <qpdf/Pl_RunLength.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <memory>

#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/pdf_width_fixtures_test_util.h"
#include "imaging/testing/qpdf_write_internal.h"

namespace vx::test {

namespace {

// A form XObject of `content` over a box of that size, with the font as /F1.
QPDFObjectHandle keep_form(QPDF& pdf, QPDFObjectHandle font, double width, double height,
                           const std::string& content) {
  // The stream is an indirect object of `pdf`, so the returned handle can be used as an
  // annotation's appearance. The dictionary fetched from it is shared with the stream, so the keys
  // set below land in the form itself.
  QPDFObjectHandle form = pdf.newStream(content);
  QPDFObjectHandle dict = form.getDict();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
  // The box starts at the origin, and a reader fits it to the annotation's /Rect. The callers give
  // it the size of that rectangle, so nothing is scaled: for /Rect [72 600 372 640] the box is 300
  // by 40, and text at 4 14 lands at 76 614 on the page. std::to_string writes a double with six
  // decimals, which is still a valid PDF number.
  dict.replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 " + std::to_string(width) + " " + std::to_string(height) +
                                                   "]"));
  // The form gets its own resources, so /F1 in `content` means the font passed here, whatever /F1
  // is on the page. Callers use this to draw an annotation in another font than the page under the
  // same name.
  QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
  fonts.replaceKey("/F1", font);
  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/Font", fonts);
  dict.replaceKey("/Resources", resources);
  return form;
}

// An A4 page drawing `content` with the font as /F1, added to the document.
QPDFObjectHandle keep_page(QPDF& pdf, QPDFObjectHandle font, const std::string& content) {
  // The page is indirect because the page tree and the /P entries of annotations both have to
  // refer to it. The empty /Font dictionary gives the next line, and callers that need more fonts,
  // a place to add to.
  QPDFObjectHandle page = pdf.makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] /Resources << /Font << >> >> >>"));
  // getKey hands back a handle to the same dictionary and not a copy, so the font ends up in the
  // page's own resources.
  page.getKey("/Resources").getKey("/Font").replaceKey("/F1", font);
  page.replaceKey("/Contents", pdf.newStream(content));
  // The false means "not first", so the page goes to the end of the document. Callers go on
  // changing the returned page afterwards, adding /Annots or further resources before the document
  // is written.
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
  return page;
}

// An annotation of that kind, rectangle and flags with a normal appearance
// (a stream, or a dictionary of states when `state` is given).
QPDFObjectHandle keep_annotation(QPDF& pdf, const std::string& entries, QPDFObjectHandle appearance,
                                 const std::string& state = "") {
  // `entries` is pasted in as raw PDF syntax and has to parse as key and value pairs, with its
  // strings already escaped. The annotation is indirect so that the page's /Annots, a form's
  // /Fields and a popup's /Parent can all point to one object.
  QPDFObjectHandle annotation = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Annot " + entries + " >>"));
  QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
  // An empty `state` puts the stream straight under /N. Otherwise /N is a dictionary with that one
  // state, and /AS names it as the current one; without /AS a reader could not tell which state to
  // draw. `state` carries its leading slash, as in "/Yes", because it is used both as a key and as
  // a name.
  if (state.empty()) {
    ap.replaceKey("/N", appearance);
  } else {
    QPDFObjectHandle states = QPDFObjectHandle::newDictionary();
    states.replaceKey(state, appearance);
    ap.replaceKey("/N", states);
    annotation.replaceKey("/AS", QPDFObjectHandle::newName(state));
  }
  annotation.replaceKey("/AP", ap);
  return annotation;
}

// A standard font, not embedded, with its extra entries ("/Encoding
// /WinAnsiEncoding").
QPDFObjectHandle keep_standard_font(QPDF& pdf, const std::string& name, const std::string& entries) {
  // `name` comes without a slash, which is added here. Unless `entries` brings them, the font has
  // no /Widths and no descriptor, so a reader has to know the metrics of the standard font by its
  // name.
  return pdf.makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /" + name + " " + entries + " >>"));
}

// A TrueType font of an installed program, not embedded, in
// WinAnsiEncoding; with the program's widths cut to whole units from 32 to
// 255 (as office programs write them) unless `widths` is false.
QPDFObjectHandle keep_installed_font(QPDF& pdf, const std::string& name, const std::string& program, bool widths,
                                     const std::string& entries) {
  // No /FontFile2 is written, so `program` serves only to measure the widths and never enters the
  // document. A descriptor, if wanted, comes through `entries`.
  QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /TrueType /BaseFont /" + name + " /Encoding /WinAnsiEncoding " + entries + " >>"));
  if (!widths) return font;
  QPDFObjectHandle array = QPDFObjectHandle::newArray();
  for (char32_t code = 32; code <= 255; ++code) {
    // Between 127 and 159 a WinAnsi code is not the Unicode value of its character (128 is the
    // euro sign, U+20AC), so the code cannot be used to look up a glyph. These codes get width 0,
    // and text drawn in such a font should keep out of that range; the umlauts used below, 246 and
    // 252, lie above it.
    const bool named = code < 127 || code >= 160;
    const double advance = named ? width_font_advance(program, width_font_glyph(program, code)) : 0;
    // The cast drops the fraction, so 556.9 becomes 556, and a negative advance is written as 0.
    array.appendItem(QPDFObjectHandle::newInteger(static_cast<long long>(advance > 0 ? advance : 0)));
  }
  // These two must agree with the loop above: entry 0 of /Widths belongs to code 32 and the last
  // of the 224 entries to code 255.
  font.replaceKey("/FirstChar", QPDFObjectHandle::newInteger(32));
  font.replaceKey("/LastChar", QPDFObjectHandle::newInteger(255));
  font.replaceKey("/Widths", array);
  return font;
}

// The bytes a pipeline's encoder makes of `data`.
std::string keep_encoded(const std::string& data, bool dct, uint32_t width, uint32_t height) {
  // The buffer is the end of the chain, and the encoder keeps a pointer to it. It is declared
  // first so that it is destroyed after the encoder.
  Pl_Buffer buffer("encoded");
  std::unique_ptr<Pipeline> encoder;
  if (dct)
    encoder = std::make_unique<Pl_DCT>("dct", &buffer, width, height, 4, JCS_CMYK);
  else
    encoder = std::make_unique<Pl_RunLength>("run length", &buffer, Pl_RunLength::a_encode);
  // For DCT the data must be exactly width * height * 4 bytes, one byte for each ink of each
  // pixel. Run length coding takes any length and ignores the two sizes.
  encoder->write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  // The encoder must be finished before the buffer is read: finish writes out what is still held
  // back and passes the end on to the buffer, which does not give up its contents earlier.
  encoder->finish();
  std::shared_ptr<Buffer> bytes = buffer.getBufferSharedPointer();
  // The length is given because encoded data may hold zero bytes.
  return std::string(reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize());
}

}  // namespace

// Builds one page of text and hangs annotations on it that differ in kind, flags and shape of
// appearance. Text inside the appearances uses the same embedded font object as the page.
std::string pdfa_keep_annotated_bytes() {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle font = pdfa_sans_font(pdf);
  QPDFObjectHandle page = keep_page(pdf, font, "BT /F1 14 Tf 72 760 Td (Quarterly report with reviewer notes) Tj ET\n");
  // The /F values below are sums of the PDF annotation flags: 4 is Print, 256 is ToggleNoView
  // without Print, and 5 is Invisible (1) plus Print (4).
  QPDFObjectHandle annotations = QPDFObjectHandle::newArray();
  // A remark in free text.
  annotations.appendItem(keep_annotation(
      pdf, "/Subtype /FreeText /Rect [72 600 372 640] /F 4 /Contents (Reviewer remark approved) /DA (/F1 12 Tf 0 g)",
      keep_form(pdf, font, 300, 40, "BT /F1 12 Tf 4 14 Td (Reviewer remark approved) Tj ET\n")));
  // A square that is not printed and toggles its view.
  annotations.appendItem(keep_annotation(pdf, "/Subtype /Square /Rect [400 600 450 650] /F 256",
                                         keep_form(pdf, font, 50, 50, "0 0 1 RG 3 w 2 2 46 46 re S\n")));
  // A square with the flag that hides only kinds a reader does not know.
  annotations.appendItem(keep_annotation(pdf, "/Subtype /Square /Rect [460 600 510 650] /F 5",
                                         keep_form(pdf, font, 50, 50, "1 0 0 RG 3 w 2 2 46 46 re S\n")));
  // A note with its popup.
  QPDFObjectHandle note =
      keep_annotation(pdf, "/Subtype /Text /Rect [72 500 92 520] /F 4 /Contents (Check the figures)",
                      keep_form(pdf, font, 20, 20, "1 0.8 0 rg 0 0 20 20 re f\n"));
  // The popup is made by hand because it has no appearance, which keep_annotation would always
  // write.
  QPDFObjectHandle popup = pdf.makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Popup /Rect [100 420 300 520] /Open false >>"));
  // Note and popup point at each other. This works because both are indirect, so each holds a
  // reference; direct objects could not form such a loop.
  popup.replaceKey("/Parent", note);
  note.replaceKey("/Popup", popup);
  annotations.appendItem(note);
  annotations.appendItem(popup);
  // A media player's poster, a kind PDF/A does not allow.
  annotations.appendItem(keep_annotation(
      pdf, "/Subtype /Screen /Rect [72 300 372 400] /F 4",
      keep_form(pdf, font, 300, 100, "0.85 g 0 0 300 100 re f BT 0 g /F1 12 Tf 10 45 Td (Poster caption stays) Tj ET\n")));
  // A stamp whose appearance is a dictionary of one state.
  annotations.appendItem(keep_annotation(pdf, "/Subtype /Stamp /Rect [400 300 500 350] /F 4",
                                         keep_form(pdf, font, 100, 50, "0 0.5 0 rg 0 0 100 50 re f\n"), "/Approved"));
  page.replaceKey("/Annots", annotations);
  // The items are references to the annotations, so setting /P here changes the objects
  // themselves. Doing it in one pass at the end also covers the popup.
  for (int i = 0; i < annotations.getArrayNItems(); ++i) annotations.getArrayItem(i).replaceKey("/P", page);
  return written_pdf(pdf);
}

// Builds a form whose fields have their appearances already drawn, in both shapes a check box can
// have. Page, appearances and the form's default resources share one embedded font.
std::string pdfa_keep_form_bytes() {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle font = pdfa_sans_font(pdf);
  QPDFObjectHandle page = keep_page(pdf, font,
                                    "BT /F1 16 Tf 72 760 Td (Membership application) Tj ET\n"
                                    "BT /F1 12 Tf 72 697 Td (Name) Tj ET BT /F1 12 Tf 72 657 Td (City) Tj ET\n"
                                    "BT /F1 12 Tf 72 612 Td (Member) Tj ET BT /F1 12 Tf 72 582 Td (Newsletter) Tj ET\n");
  QPDFObjectHandle annotations = QPDFObjectHandle::newArray();
  QPDFObjectHandle fields = QPDFObjectHandle::newArray();
  // Each widget is field and annotation in one object, so the same reference goes into /Annots,
  // where it is drawn, and into /Fields, where it belongs to the form.
  auto add = [&](QPDFObjectHandle widget) {
    widget.replaceKey("/P", page);
    annotations.appendItem(widget);
    fields.appendItem(widget);
  };
  // Two text fields with their values drawn.
  const std::pair<const char*, const char*> texts[] = {{"name", "Ada Lovelace"}, {"city", "London"}};
  // The bottom edge of the field. The first rectangle is [150 690 400 715] and the second, 40
  // lower, [150 650 400 675], each 250 by 25 like its form and level with the labels at 697 and
  // 657.
  double y = 690;
  for (const auto& [name, value] : texts) {
    // Name and value go unescaped into PDF strings, the value both into /V and into the drawn
    // text, so a new entry must not hold a backslash or an unbalanced parenthesis.
    add(keep_annotation(pdf,
                        std::string("/Subtype /Widget /FT /Tx /T (") + name + ") /V (" + value + ") /Rect [150 " +
                            std::to_string(static_cast<int>(y)) + " 400 " + std::to_string(static_cast<int>(y) + 25) +
                            "] /F 4 /DA (/F1 12 Tf 0 g)",
                        keep_form(pdf, font, 250, 25,
                                  std::string("/Tx BMC q 0.95 g 0 0 250 25 re f BT 0 g /F1 12 Tf 2 8 Td (") + value +
                                      ") Tj ET Q EMC\n")));
    y -= 40;
  }
  // A check box that is on, with its two states.
  QPDFObjectHandle member = keep_annotation(pdf, "/Subtype /Widget /FT /Btn /T (member) /V /Yes /Rect [150 608 165 623] /F 4",
                                            keep_form(pdf, font, 15, 15, "0 g 1 w 0.5 0.5 14 14 re S 3 3 9 9 re f\n"),
                                            "/Yes");
  // keep_annotation makes one state only, so /Off is added to the same /N dictionary afterwards.
  // /AS stays at /Yes, which matches /V; the two states differ in the filled inner square.
  member.getKey("/AP").getKey("/N").replaceKey("/Off", keep_form(pdf, font, 15, 15, "0 g 1 w 0.5 0.5 14 14 re S\n"));
  add(member);
  // A check box whose appearance is one stream.
  add(keep_annotation(pdf, "/Subtype /Widget /FT /Btn /T (newsletter) /Rect [150 578 165 593] /F 4",
                      keep_form(pdf, font, 15, 15, "0 g 1 w 0.5 0.5 14 14 re S\n")));
  page.replaceKey("/Annots", annotations);
  // The size 0 in /DA means that a reader chooses the size to fit the field. The font is an
  // indirect object and is put into the empty /DR dictionary by its handle.
  QPDFObjectHandle form = QPDFObjectHandle::parse("<< /DA (/F1 0 Tf 0 g) /DR << /Font << >> >> >>");
  form.getKey("/DR").getKey("/Font").replaceKey("/F1", font);
  form.replaceKey("/Fields", fields);
  // The catalog's /AcroForm entry is what makes the widgets fields of a form; without it they
  // would be mere annotations on the page.
  pdf.getRoot().replaceKey("/AcroForm", form);
  return written_pdf(pdf);
}

// Uses CMYK in each way the page content can reach it here: the k and K operators, a colour space
// named in the resources, /DeviceCMYK named directly, an Indexed image and an image of plain
// samples.
std::string pdfa_keep_cmyk_bytes() {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle font = pdfa_sans_font(pdf);
  QPDFObjectHandle page = keep_page(pdf, font,
                                    "BT 0.2 0.6 0 0.1 k /F1 16 Tf 72 760 Td (Colour proof in process colours) Tj ET\n"
                                    "q 0 0 1 0 K 3 w 72 600 200 100 re S Q\n"
                                    "q /CS0 cs 1 0 0 0 sc 300 600 200 100 re f Q\n"
                                    "q /DeviceCMYK cs 0 1 1 0 scn 72 450 100 100 re f Q\n"
                                    "q 100 0 0 100 200 450 cm /Im1 Do Q q 100 0 0 100 320 450 cm /Im2 Do Q\n");
  QPDFObjectHandle resources = page.getKey("/Resources");
  // /CS0 in the content is looked up here, while /DeviceCMYK is a built-in name and needs no
  // entry.
  resources.replaceKey("/ColorSpace", QPDFObjectHandle::parse("<< /CS0 /DeviceCMYK >>"));
  // A 2 x 2 image of an Indexed table over CMYK, and one of CMYK samples.
  QPDFObjectHandle indexed = pdf.newStream(std::string("\x00\x01\x01\x00", 4));
  // The 1 is the highest index, so the table has two entries of four inks, 8 bytes in all. The
  // image data is one index byte for each of the 4 pixels.
  indexed.getDict().replaceKey(
      "/ColorSpace", QPDFObjectHandle::parse("[/Indexed /DeviceCMYK 1 <00FF00001A00E61A>]"));
  // The length 16 is 2 x 2 pixels of 4 inks. It must be given, since the string would otherwise
  // end at its first zero byte.
  QPDFObjectHandle direct = pdf.newStream(std::string("\xFF\x00\x00\x00\x00\xFF\x00\x00\x00\x00\xFF\x00\x00\x00\x00\xFF", 16));
  direct.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceCMYK"));
  QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
  const std::vector<std::pair<std::string, QPDFObjectHandle>> images = {{"/Im1", indexed}, {"/Im2", direct}};
  // Copying the pair copies only handles, so the keys still reach the streams. 8 bits suit both
  // images: a sample is an index in one and an ink in the other, a byte each time.
  for (auto [name, image] : images) {
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(2));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(2));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    xobjects.replaceKey(name, image);
  }
  resources.replaceKey("/XObject", xobjects);
  return written_pdf(pdf);
}

// Draws the same 16 x 16 picture three times from differently stored data: as DCT, as run lengths,
// and as DCT of inverted inks with a /Decode array. The three should look alike, apart from the
// loss of DCT.
std::string pdfa_keep_cmyk_filtered_bytes() {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle font = pdfa_sans_font(pdf);
  QPDFObjectHandle page = keep_page(pdf, font,
                                    "BT 0 g /F1 16 Tf 72 760 Td (Proof images in process colours) Tj ET\n"
                                    "q 140 0 0 140 40 450 cm /Im1 Do Q q 140 0 0 140 220 450 cm /Im2 Do Q\n"
                                    "q 140 0 0 140 400 450 cm /Im3 Do Q\n");
  // 16 x 16 samples in four blocks of flat colour: cyan, magenta, yellow
  // and a dark grey of all four inks.
  constexpr uint32_t kSide = 16;
  std::string samples;
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) {
      // Blocks count left to right, then top to bottom: x = 9, y = 3 gives 0 + 1, magenta, and x =
      // 9, y = 12 gives 2 + 1, the grey. Each is 8 x 8, the size of a JPEG block, so no JPEG block
      // mixes two colours.
      const int block = (y < kSide / 2 ? 0 : 2) + (x < kSide / 2 ? 0 : 1);
      const unsigned char inks[4][4] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {90, 90, 90, 120}};
      samples.append(reinterpret_cast<const char*>(inks[block]), 4);
    }
  QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
  std::string inverted = samples;
  // The cast to unsigned char keeps values above 127 from counting as negative where char is
  // signed. Ink 90 is stored as 165, and 0 as 255.
  for (char& sample : inverted) sample = static_cast<char>(255 - static_cast<unsigned char>(sample));
  struct Image {
    const char* name;
    bool dct;
    bool inverted;  // the inks stored inverted, with a /Decode that turns them back
  };
  const Image images[] = {{"/Im1", true, false}, {"/Im2", false, false}, {"/Im3", true, true}};
  for (const auto& [name, dct, invert] : images) {
    QPDFObjectHandle image = pdf.newStream();
    // The bytes are already encoded, so they are set together with the filter that decodes them;
    // the null stands for no decode parameters. Data and filter both hang on `dct` and must not
    // drift apart.
    image.replaceStreamData(keep_encoded(invert ? inverted : samples, dct, kSide, kSide),
                            QPDFObjectHandle::newName(dct ? "/DCTDecode" : "/RunLengthDecode"),
                            QPDFObjectHandle::newNull());
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(kSide));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(kSide));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceCMYK"));
    // Maps 0 to full ink and 255 to none, so the stored 165 reads as 1 - 165/255 = 90/255, the ink
    // of the other images. Without it the picture would show the complement.
    if (invert) dict.replaceKey("/Decode", QPDFObjectHandle::parse("[1 0 1 0 1 0 1 0]"));
    xobjects.replaceKey(name, image);
  }
  page.getKey("/Resources").replaceKey("/XObject", xobjects);
  return written_pdf(pdf);
}

// Sets a line or a few characters in each of seven standard fonts, with and without /Encoding.
// Only Courier carries /Widths, so text in the others can be measured only by the known metrics of
// the fonts.
std::string pdfa_standard_fonts_bytes() {
  QPDF pdf;
  pdf.emptyPDF();
  // Courier is fixed pitch, so each of the 95 codes from 32 to 126 gets 600. The count must match
  // /FirstChar and /LastChar.
  std::string courier_widths = "/FirstChar 32 /LastChar 126 /Widths [";
  for (int code = 32; code <= 126; ++code) courier_widths += " 600";
  courier_widths += " ]";
  const std::pair<const char*, QPDFObjectHandle> fonts[] = {
      {"/F1", keep_standard_font(pdf, "Helvetica", "/Encoding /WinAnsiEncoding")},
      {"/F2", keep_standard_font(pdf, "Helvetica-Bold", "/Encoding /WinAnsiEncoding")},
      {"/F3", keep_standard_font(pdf, "Times-Roman", "")},
      {"/F4", keep_standard_font(pdf, "Times-Italic", "/Encoding /WinAnsiEncoding")},
      {"/F5", keep_standard_font(pdf, "Courier", "/Encoding /WinAnsiEncoding " + courier_widths)},
      {"/F6", keep_standard_font(pdf, "Symbol", "")},
      {"/F7", keep_standard_font(pdf, "ZapfDingbats", "")},
  };
  // The doubled backslashes leave octal escapes for the PDF to read, such as \374 for u umlaut and
  // \200 for the euro sign in WinAnsi. Times-Roman has no /Encoding, so its \047 follows the
  // font's own encoding and is a curly quote, not a straight one. Symbol turns abgd into Greek
  // letters, and 4 in ZapfDingbats is a check mark.
  QPDFObjectHandle page = keep_page(pdf, fonts[0].second,
                                    "BT /F2 16 Tf 72 760 Td (Quarterly statement) Tj ET\n"
                                    "BT /F1 12 Tf 72 730 Td (Gr\\374\\337e aus K\\366ln \\226 Preis 12 \\200 netto) Tj ET\n"
                                    "BT /F3 12 Tf 72 700 Td (The reader\\047s copy, Times without widths) Tj ET\n"
                                    "BT /F4 12 Tf 72 670 Td (An italic remark) Tj ET\n"
                                    "BT /F5 11 Tf 72 640 Td (Courier 10 pitch code) Tj ET\n"
                                    "BT /F6 14 Tf 72 610 Td (abgd) Tj ET BT /F7 14 Tf 150 610 Td (4) Tj ET\n");
  // This is the page's /Font dictionary, not the whole resources. The loop sets /F1 again to the
  // font it already has and adds the other six.
  QPDFObjectHandle resources = page.getKey("/Resources").getKey("/Font");
  for (const auto& [name, font] : fonts) resources.replaceKey(name, font);
  return written_pdf(pdf);
}

// Builds the form in fonts that are not embedded. The field's /DA names its font through the
// form's /DR (/Helv, /ZaDb), while the appearance streams use /F1 from their own resources; both
// lead to the same font objects.
std::string pdfa_standard_form_bytes() {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle helvetica = keep_standard_font(pdf, "Helvetica", "/Encoding /WinAnsiEncoding");
  QPDFObjectHandle dingbats = keep_standard_font(pdf, "ZapfDingbats", "");
  QPDFObjectHandle page = keep_page(pdf, helvetica,
                                    "BT /F1 16 Tf 72 760 Td (Membership application) Tj ET\n"
                                    "BT /F1 12 Tf 72 697 Td (Name) Tj ET BT /F1 12 Tf 72 657 Td (City) Tj ET\n"
                                    "BT /F1 12 Tf 72 612 Td (Member) Tj ET\n");
  QPDFObjectHandle annotations = QPDFObjectHandle::newArray();
  QPDFObjectHandle fields = QPDFObjectHandle::newArray();
  auto add = [&](QPDFObjectHandle widget) {
    widget.replaceKey("/P", page);
    annotations.appendItem(widget);
    fields.appendItem(widget);
  };
  // A text field with its value drawn in the form's Helvetica, and one
  // without appearance.
  QPDFObjectHandle name_field = keep_annotation(
      pdf, "/Subtype /Widget /FT /Tx /T (name) /V (J\\374rgen M\\374ller) /Rect [150 690 400 715] /F 4 /DA (/Helv 12 Tf 0 g)",
      keep_form(pdf, helvetica, 250, 25, "/Tx BMC q BT 0 g /F1 12 Tf 2 8 Td (J\\374rgen M\\374ller) Tj ET Q EMC\n"));
  add(name_field);
  // Written out by hand, since keep_annotation would add an /AP. The value stands only in /V, so
  // it shows on the page only once someone draws an appearance from /V and /DA.
  add(pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (city) /V (Stadtmitte) /Rect [150 650 400 675] /F 4 "
      "/DA (/Helv 12 Tf 0 g) >>")));
  // A check box that is on, its mark a dingbat.
  QPDFObjectHandle on = keep_form(pdf, dingbats, 15, 15, "0 g 1 w 0.5 0.5 14 14 re S BT /F1 12 Tf 2 3 Td (4) Tj ET\n");
  QPDFObjectHandle member = keep_annotation(
      pdf, "/Subtype /Widget /FT /Btn /T (member) /V /Yes /Rect [150 608 165 623] /F 4 /DA (/ZaDb 0 Tf 0 g) /MK << /CA (4) >>",
      on, "/Yes");
  // The off state draws the frame alone. It has the dingbat font in its resources but no text that
  // uses it.
  member.getKey("/AP").getKey("/N").replaceKey("/Off", keep_form(pdf, dingbats, 15, 15, "0 g 1 w 0.5 0.5 14 14 re S\n"));
  add(member);
  page.replaceKey("/Annots", annotations);
  // /NeedAppearances asks the reader to build the field appearances itself, which the city field
  // depends on.
  QPDFObjectHandle form = QPDFObjectHandle::parse("<< /DA (/Helv 0 Tf 0 g) /NeedAppearances true /DR << /Font << >> >> >>");
  form.getKey("/DR").getKey("/Font").replaceKey("/Helv", helvetica);
  form.getKey("/DR").getKey("/Font").replaceKey("/ZaDb", dingbats);
  form.replaceKey("/Fields", fields);
  pdf.getRoot().replaceKey("/AcroForm", form);
  return written_pdf(pdf);
}

// Page and annotations each use a different standard font. All are called /F1, Times on the page
// and Helvetica, Helvetica-Bold and Courier in the three appearances, so each must be resolved in
// the resources of its own stream.
std::string pdfa_standard_annotated_bytes() {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle times = keep_standard_font(pdf, "Times-Roman", "/Encoding /WinAnsiEncoding");
  QPDFObjectHandle helvetica = keep_standard_font(pdf, "Helvetica", "/Encoding /WinAnsiEncoding");
  QPDFObjectHandle bold = keep_standard_font(pdf, "Helvetica-Bold", "/Encoding /WinAnsiEncoding");
  QPDFObjectHandle courier = keep_standard_font(pdf, "Courier", "/Encoding /WinAnsiEncoding");
  QPDFObjectHandle page =
      keep_page(pdf, times, "BT /F1 14 Tf 72 760 Td (Quarterly report with reviewer notes) Tj ET\n");
  QPDFObjectHandle annotations = QPDFObjectHandle::newArray();
  annotations.appendItem(keep_annotation(
      pdf, "/Subtype /FreeText /Rect [72 600 372 640] /F 4 /Contents (Reviewer remark approved) /DA (/Helv 12 Tf 0 g)",
      keep_form(pdf, helvetica, 300, 40, "BT /F1 12 Tf 4 14 Td (Reviewer remark approved) Tj ET\n")));
  annotations.appendItem(keep_annotation(
      pdf, "/Subtype /Stamp /Rect [400 600 520 640] /F 4",
      keep_form(pdf, bold, 120, 40, "0 0.5 0 RG 2 w 1 1 118 38 re S BT 0 0.5 0 rg /F1 16 Tf 10 13 Td (CHECKED) Tj ET\n")));
  annotations.appendItem(keep_annotation(
      pdf, "/Subtype /Screen /Rect [72 300 372 400] /F 4",
      keep_form(pdf, courier, 300, 100, "0.85 g 0 0 300 100 re f BT 0 g /F1 12 Tf 10 45 Td (Poster caption stays) Tj ET\n")));
  page.replaceKey("/Annots", annotations);
  for (int i = 0; i < annotations.getArrayNItems(); ++i) annotations.getArrayItem(i).replaceKey("/P", page);
  return written_pdf(pdf);
}

// Builds the form in fonts measured from files on the system. If one of the three font programs
// comes back empty, the result is an empty string and no document, so a caller has to check for
// that before using the bytes.
std::string pdfa_installed_form_bytes() {
  const std::string sans = width_font_file("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
  const std::string mono = width_font_file("/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf");
  const std::string serif = width_font_file("/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf");
  if (sans.empty() || mono.empty() || serif.empty()) return {};
  QPDF pdf;
  pdf.emptyPDF();
  // Symbolic by its flags though it names an encoding, as office programs
  // write it.
  QPDFObjectHandle liberation = keep_installed_font(
      pdf, "LiberationSans", sans, true,
      "/FontDescriptor << /Type /FontDescriptor /FontName /LiberationSans /Flags 4 /FontBBox [-543 -303 1300 979] "
      "/ItalicAngle 0 /Ascent 905 /Descent -211 /CapHeight 979 /StemV 80 >>");
  // This font and the bold one below have widths but no descriptor, unlike the first. The comma in
  // the bold one's name sets off the style and is a legal character in a PDF name.
  QPDFObjectHandle monospaced = keep_installed_font(pdf, "LiberationMono", mono, true, "");
  QPDFObjectHandle bold = keep_installed_font(pdf, "LiberationSerif,Bold", serif, true, "");
  QPDFObjectHandle page = keep_page(pdf, liberation,
                                    "BT /F1 16 Tf 72 760 Td (Membership application) Tj ET\n"
                                    "BT /F1 12 Tf 72 697 Td (Name) Tj ET BT /F1 12 Tf 72 657 Td (City) Tj ET\n"
                                    "BT /F2 10 Tf 72 612 Td (Reference K\\366ln-0042) Tj ET\n");
  // keep_page sets only /F1, so the second font of the page content is added here. Its text holds
  // \366, code 246, which lies in the range that has measured widths.
  page.getKey("/Resources").getKey("/Font").replaceKey("/F2", monospaced);
  QPDFObjectHandle annotations = QPDFObjectHandle::newArray();
  QPDFObjectHandle fields = QPDFObjectHandle::newArray();
  auto add = [&](QPDFObjectHandle widget) {
    widget.replaceKey("/P", page);
    annotations.appendItem(widget);
    fields.appendItem(widget);
  };
  add(keep_annotation(
      pdf, "/Subtype /Widget /FT /Tx /T (name) /V (J\\374rgen M\\374ller) /Rect [150 690 400 715] /F 4 /DA (/LiSa 12 Tf 0 g)",
      keep_form(pdf, liberation, 250, 25,
                "/Tx BMC q BT 0 g /F1 12 Tf 2 8 Td (J\\374rgen M\\374ller) Tj ET Q EMC\n")));
  add(keep_annotation(
      pdf, "/Subtype /Widget /FT /Tx /T (city) /V (Stadtmitte) /Rect [150 650 400 675] /F 4 /DA (/LiSB 12 Tf 0 g)",
      keep_form(pdf, bold, 250, 25, "/Tx BMC q BT 0 g /F1 12 Tf 2 8 Td (Stadtmitte) Tj ET Q EMC\n")));
  page.replaceKey("/Annots", annotations);
  QPDFObjectHandle form = QPDFObjectHandle::parse("<< /DA (/LiSa 0 Tf 0 g) /DR << /Font << >> >> >>");
  // The names must be those used in the fields' /DA strings. The monospaced font is left out
  // because only the page text uses it.
  form.getKey("/DR").getKey("/Font").replaceKey("/LiSa", liberation);
  form.getKey("/DR").getKey("/Font").replaceKey("/LiSB", bold);
  form.replaceKey("/Fields", fields);
  pdf.getRoot().replaceKey("/AcroForm", form);
  return written_pdf(pdf);
}

}  // namespace vx::test
