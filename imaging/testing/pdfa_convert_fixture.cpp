// The source of the PDF/A conversion tests (see pdf_fixtures_test_util.h):
// the text PDF of cairo changed with qpdf.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/qpdf_write_internal.h"

namespace vx::test {

namespace {

// The standard Helvetica, not embedded.
QPDFObjectHandle convert_standard_font() {
  // There is no /FontDescriptor and so no embedded program. The result is a direct object, which
  // the caller makes indirect before naming it in a resource dictionary.
  return QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
}

// A font not embedded that no installed font stands in for.
QPDFObjectHandle convert_unmatched_font() {
  // Called once for page 2 and once for the scan page, so the two pages refer to separate font
  // objects.
  return QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Verdana /Encoding /WinAnsiEncoding >>");
}

// The false appends the stream after the page's own content, so it paints on top. It also starts
// in whatever graphics state that content leaves behind; callers wrap their operators in q and Q
// so that nothing leaks further.
void convert_add_content(QPDF& pdf, QPDFObjectHandle page, const std::string& content) {
  QPDFPageObjectHelper(page).addPageContents(pdf.newStream(content), false);
}

}  // namespace

// The page number is cut to its last digit to fit one character: page 3 gives "Page 3 keeps its
// text", page 12 would give "Page 2 keeps its text". The second line carries characters outside
// ASCII. The source PDF is built from these same lines, so a caller can take the expected text
// from here.
std::vector<std::u16string> pdfa_conversion_text_lines(int32_t page) {
  const std::u16string number(1, static_cast<char16_t>(u'0' + page % 10));
  return {u"Page " + number + u" keeps its text", u"Zweite Zeile mit \u00e4\u00f6\u00fc\u00df " + number};
}

// Builds four text pages, then edits them through qpdf: pages 1 and 4 keep their content, page 2
// gains a font, page 3 a colour space, a fifth scanned page is appended and the catalog gets an
// action.
std::string pdfa_conversion_source_bytes() {
  TextPdfSpec spec;
  for (int32_t page = 1; page <= 4; ++page) {
    TextPdfPage text_page;
    text_page.lines = pdfa_conversion_text_lines(page);
    spec.pages.push_back(text_page);
  }
  // qpdf does not copy this buffer and reads objects from it on demand, so it must outlive `pdf`;
  // declaring it first ensures that.
  const std::string text = text_pdf_bytes(spec);
  QPDF pdf;
  pdf.processMemoryFile("text", text.data(), text.size());
  // Indices count from zero, so pages[1] is page 2. The handles refer to the document's own
  // objects, and changes through them reach the output.
  std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
  // Page 2: a line in a font not embedded.
  // The page's own copies of its resources, so that no other page names
  // the font.
  QPDFObjectHandle own = pages[1].getKey("/Resources").shallowCopy();
  // The copy above covers the top level only. Without a second copy here, the new font name could
  // appear in a /Font dictionary that other pages share.
  QPDFObjectHandle fonts =
      own.getKey("/Font").isDictionary() ? own.getKey("/Font").shallowCopy() : QPDFObjectHandle::newDictionary();
  fonts.replaceKey("/VxStd", pdf.makeIndirectObject(convert_unmatched_font()));
  own.replaceKey("/Font", fonts);
  pages[1].replaceKey("/Resources", own);
  convert_add_content(pdf, pages[1], "q BT /VxStd 12 Tf 72 100 Td (Standard font line) Tj ET Q\n");
  // Page 3: a rectangle filled in DeviceCMYK.
  convert_add_content(pdf, pages[2], "q 0 0 0 1 k 72 72 200 50 re f Q\n");
  // Page 5: a Group 4 scan over the whole page with an invisible text layer
  // in that font.
  const int32_t width = 1240, height = 1754;
  // 1240 by 1754 pixels is A4 at 150 dpi: 595.276 / 72 * 150 is about 1240. The bytes are already
  // Group 4 data; qpdf stores them as given, and the keys set below tell a reader how to decode
  // them.
  QPDFObjectHandle image = pdf.newStream(group4_page_bytes(width, height, 7));
  // /K -1 selects pure two-dimensional coding, which is Group 4. /Columns has to be given because
  // its default is 1728, not the width used here.
  image.getDict().replaceKey(
      "/DecodeParms", QPDFObjectHandle::parse("<< /K -1 /Columns " + std::to_string(width) + " /Rows " +
                                              std::to_string(height) + " >>"));
  // Values are kept as PDF source text and parsed, so "1240" becomes an integer and "/Image" a
  // name.
  for (const auto& [key, value] : std::initializer_list<std::pair<const char*, std::string>>{
           {"/Type", "/XObject"},
           {"/Subtype", "/Image"},
           {"/Width", std::to_string(width)},
           {"/Height", std::to_string(height)},
           {"/ColorSpace", "/DeviceGray"},
           {"/BitsPerComponent", "1"},
           {"/Filter", "/CCITTFaxDecode"}})
    image.getDict().replaceKey(key, QPDFObjectHandle::parse(value));
  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
  // getKey returns a handle to the same dictionary, so this changes `resources` itself.
  resources.getKey("/XObject").replaceKey("/Scan", image);
  resources.replaceKey("/Font", QPDFObjectHandle::newDictionary());
  resources.getKey("/Font").replaceKey("/VxStd", pdf.makeIndirectObject(convert_unmatched_font()));
  QPDFObjectHandle scan = QPDFObjectHandle::newDictionary();
  scan.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
  scan.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 595.276 841.89]"));
  scan.replaceKey("/Resources", resources);
  // The matrix stretches the unit square of the image over the page. Q undoes it before the text,
  // which would otherwise be scaled as well. Text mode 3 neither fills nor strokes, so the words
  // can be extracted but not seen.
  scan.replaceKey("/Contents",
                  pdf.newStream(std::string("q 595.276 0 0 841.89 0 0 cm /Scan Do Q BT 3 Tr /VxStd 12 Tf 72 700 Td "
                                            "(Scanned words) Tj ET\n")));
  // The false appends the page at the end, which makes it page 5.
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(scan)), false);
  // A JavaScript open action.
  pdf.getRoot().replaceKey("/OpenAction", QPDFObjectHandle::parse("<< /S /JavaScript /JS (app.alert\\(1\\)) >>"));

  return written_pdf(pdf);
}

// Builds two pages from nothing: one with a form field, one with annotations and actions. The
// field is tied in twice, through the page's /Annots and the form's /Fields.
std::string pdfa_conversion_form_bytes() {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle helvetica = pdf.makeIndirectObject(convert_standard_font());
  // Page 1: the text field without appearance.
  QPDFObjectHandle first = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Page /MediaBox [0 0 595 842] /Resources << >> >>"));
  first.replaceKey("/Contents", pdf.newStream(std::string()));
  // Field and widget are merged in one dictionary. It has a value but no /AP, so a converter has
  // to draw "Filled in" from /DA. It is indirect because page and form both refer to it, and
  // because /P and /Annots make a cycle with the page.
  QPDFObjectHandle field = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Filled in) /Rect [100 600 400 650] /F 4 "
      "/DA (/Helv 24 Tf 0 g) >>"));
  field.replaceKey("/P", first);
  QPDFObjectHandle first_annotations = QPDFObjectHandle::newArray();
  first_annotations.appendItem(field);
  first.replaceKey("/Annots", first_annotations);
  // Page 2: a hidden square, a square that is not printed, a link that
  // runs JavaScript; the page's own additional actions.
  QPDFObjectHandle second = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Page /MediaBox [0 0 595 842] /Resources << >> "
      "/AA << /O << /S /JavaScript /JS (app.alert\\(2\\)) >> >> >>"));
  second.replaceKey("/Contents", pdf.newStream(std::string("0 0 1 rg 72 72 100 100 re f\n")));
  QPDFObjectHandle second_annotations = QPDFObjectHandle::newArray();
  // Annotation flags: 2 is the Hidden bit; 0 leaves out the Print bit, whose value is 4.
  for (const char* flags : {"2", "0"}) {
    // With the default line width of 1 the stroke covers 0.5 to 49.5, so the /BBox of 50 by 50
    // does not clip it.
    QPDFObjectHandle appearance = pdf.newStream(std::string("1 0 0 RG 1 1 48 48 re S\n"));
    appearance.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    appearance.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    appearance.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 50 50]"));
    // The /Rect is 50 by 50 like the /BBox, so the appearance is drawn unscaled.
    QPDFObjectHandle square = QPDFObjectHandle::parse(std::string("<< /Type /Annot /Subtype /Square ") +
                                                      "/Rect [300 600 350 650] /F " + flags + " >>");
    QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
    ap.replaceKey("/N", appearance);
    square.replaceKey("/AP", ap);
    second_annotations.appendItem(pdf.makeIndirectObject(square));
  }
  // The Print bit is set here, so the link differs from the squares in its action, not in its
  // flags.
  second_annotations.appendItem(pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Annot /Subtype /Link /Rect [72 400 200 420] /F 4 /Border [0 0 0] "
      "/A << /S /JavaScript /JS (app.alert\\(3\\)) >> >>")));
  second.replaceKey("/Annots", second_annotations);
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(first), false);
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(second), false);
  // Size 0 in this default /DA means automatic sizing; the field's own /DA, with 24, takes
  // precedence. Both name /Helv, which is resolved through the /DR set below.
  QPDFObjectHandle form = QPDFObjectHandle::parse("<< /NeedAppearances true /XFA (<xdp/>) /DA (/Helv 0 Tf 0 g) >>");
  QPDFObjectHandle fields = QPDFObjectHandle::newArray();
  fields.appendItem(field);
  form.replaceKey("/Fields", fields);
  QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
  fonts.replaceKey("/Helv", helvetica);
  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/Font", fonts);
  form.replaceKey("/DR", resources);
  pdf.getRoot().replaceKey("/AcroForm", form);

  return written_pdf(pdf);
}

}  // namespace vx::test
