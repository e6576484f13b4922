// The PDF read-back of the writer's tests (see pdf_inspect_test_util.h),
// on qpdf.
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <functional>
#include <map>
#include <set>

#include "imaging/testing/pdf_inspect_test_util.h"

namespace vx::test {

namespace {

// The returned QPDF reads from the caller's buffer and does not copy it, so the string must
// outlive the document. The functions below keep the document in a local for their whole run,
// because object handles are of no use once it is gone, and they return plain strings and numbers.
std::unique_ptr<QPDF> open_pdf(const std::string& pdf) {
  auto qpdf = std::make_unique<QPDF>();
  qpdf->setSuppressWarnings(true);
  qpdf->processMemoryFile("test", pdf.data(), pdf.size());
  return qpdf;
}

// The data is taken before any filter is undone, so a JPEG comes back as the file that was
// embedded. It is copied out of qpdf's buffer.
std::string raw_bytes(QPDFObjectHandle stream) {
  std::shared_ptr<Buffer> raw = stream.getRawStreamData();
  return std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
}

// Filters are listed in the order of decoding, so the last one names the innermost coding:
// [/FlateDecode /DCTDecode] gives "/DCTDecode". A missing filter or an empty array gives an empty
// string.
std::string last_filter(QPDFObjectHandle dict) {
  QPDFObjectHandle filter = dict.getKey("/Filter");
  if (filter.isName()) return filter.getName();
  if (filter.isArray() && filter.getArrayNItems() > 0) return filter.getArrayItem(filter.getArrayNItems() - 1).getName();
  return {};
}

// A missing key arrives here as null and becomes an empty string. A stream is shown by its
// dictionary, without its data.
std::string resolved_text(QPDFObjectHandle value) {
  if (value.isNull()) return {};
  return value.isStream() ? value.getDict().unparseResolved() : value.unparseResolved();
}

}  // namespace

std::vector<StoredImage> stored_images(const std::string& pdf) {
  std::vector<StoredImage> images;
  auto qpdf = open_pdf(pdf);
  std::vector<QPDFObjectHandle> pages = qpdf->getAllPages();
  for (size_t i = 0; i < pages.size(); ++i) {
    // The set is new for each page: an image shared by two pages is listed under both, but once
    // per page even when several names or forms lead to it.
    std::set<QPDFObjGen> seen;
    std::function<void(QPDFObjectHandle, int)> walk = [&](QPDFObjectHandle resources, int depth) {
      if (!resources.isDictionary() || depth > 8) return;
      QPDFObjectHandle xobjects = resources.getKey("/XObject");
      if (!xobjects.isDictionary()) return;
      for (const std::string& key : xobjects.getKeys()) {
        QPDFObjectHandle object = xobjects.getKey(key);
        // A form is entered in the set before its own resources are walked, so forms that contain
        // one another end here; the depth limit is a second stop.
        if (!object.isStream() || !seen.insert(object.getObjGen()).second) continue;
        QPDFObjectHandle dict = object.getDict();
        // Images inside a form are credited to the page that the walk started from, since i does
        // not change on the way down.
        if (dict.getKey("/Subtype").isNameAndEquals("/Form")) {
          walk(dict.getKey("/Resources"), depth + 1);
          continue;
        }
        images.push_back({static_cast<int32_t>(i + 1), last_filter(dict), raw_bytes(object), dict.unparseResolved()});
      }
    };
    walk(pages[i].getKey("/Resources"), 0);
  }
  return images;
}

std::vector<OutlineItem> outline_items(const std::string& pdf) {
  std::vector<OutlineItem> items;
  auto qpdf = open_pdf(pdf);
  std::map<QPDFObjGen, int32_t> page_numbers;
  std::vector<QPDFObjectHandle> pages = qpdf->getAllPages();
  // Destinations refer to pages by object, so this map from object number to position turns a
  // reference back into a page number.
  for (size_t i = 0; i < pages.size(); ++i) page_numbers[pages[i].getObjGen()] = static_cast<int32_t>(i + 1);
  QPDFOutlineDocumentHelper outlines(*qpdf);
  std::function<void(std::vector<QPDFOutlineObjectHelper>, int)> walk = [&](std::vector<QPDFOutlineObjectHelper> list,
                                                                               int depth) {
    // An item is stored before its kids are walked, so the list follows the reading order of the
    // outline and the depth alone tells the nesting.
    for (QPDFOutlineObjectHelper& item : list) {
      OutlineItem out;
      out.depth = depth;
      out.title = item.getTitle();
      QPDFObjectHandle action = item.getObjectHandle().getKey("/A");
      out.goto_action = action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo");
      QPDFObjectHandle dest = item.getDest();
      // Element 0 of the array is the page, reported as a number instead, so the text starts at
      // element 1: [5 0 R /XYZ null null 1] gives "/XYZ null null 1".
      if (dest.isArray())
        for (int i = 1; i < dest.getArrayNItems(); ++i)
          out.destination += (i > 1 ? " " : "") + dest.getArrayItem(i).unparse();
      QPDFObjectHandle page = item.getDestPage();
      // A destination outside the page tree leaves the page at 0.
      if (page.isIndirect() && page_numbers.count(page.getObjGen())) out.page = page_numbers[page.getObjGen()];
      items.push_back(out);
      walk(item.getKids(), depth + 1);
    }
  };
  walk(outlines.getTopLevelOutlines(), 0);
  return items;
}

std::vector<StructureElement> structure_elements(const std::string& pdf) {
  std::vector<StructureElement> elements;
  auto qpdf = open_pdf(pdf);
  std::map<QPDFObjGen, int32_t> page_numbers;
  std::vector<QPDFObjectHandle> pages = qpdf->getAllPages();
  for (size_t i = 0; i < pages.size(); ++i) page_numbers[pages[i].getObjGen()] = static_cast<int32_t>(i + 1);
  std::function<void(QPDFObjectHandle, int)> walk = [&](QPDFObjectHandle node, int depth) {
    // Arrays count as a level too, so an element whose kids stand in an array uses two levels per
    // generation. The limit also ends a tree that loops.
    if (depth > 50) return;
    if (node.isArray()) {
      for (int i = 0; i < node.getArrayNItems(); ++i) walk(node.getArrayItem(i), depth + 1);
      return;
    }
    // /K may also hold marked-content numbers and reference dictionaries; these have no /S and are
    // left out of the list.
    if (!node.isDictionary() || !node.getKey("/S").isName()) return;
    StructureElement element;
    element.type = node.getKey("/S").getName();
    QPDFObjectHandle page = node.getKey("/Pg");
    if (page.isIndirect() && page_numbers.count(page.getObjGen())) element.page = page_numbers[page.getObjGen()];
    QPDFObjectHandle alt = node.getKey("/Alt");
    // The flag keeps an empty /Alt apart from a missing one, as both leave the text empty.
    element.has_alt = alt.isString();
    if (element.has_alt) element.alt = alt.getUTF8Value();
    elements.push_back(element);
    walk(node.getKey("/K"), depth + 1);
  };
  QPDFObjectHandle root = qpdf->getRoot().getKey("/StructTreeRoot");
  if (root.isDictionary()) walk(root.getKey("/K"), 0);
  return elements;
}

std::string catalog_entry(const std::string& pdf, const std::string& key) {
  auto qpdf = open_pdf(pdf);
  return resolved_text(qpdf->getRoot().getKey(key));
}

std::string page_entry(const std::string& pdf, int32_t page, const std::string& key) {
  auto qpdf = open_pdf(pdf);
  std::vector<QPDFObjectHandle> pages = qpdf->getAllPages();
  // A page number out of range gives the same empty string as a missing key. The check for less
  // than 1 must come before the cast to an unsigned type.
  if (page < 1 || static_cast<size_t>(page) > pages.size()) return {};
  return resolved_text(pages[static_cast<size_t>(page - 1)].getKey(key));
}

std::string info_entry(const std::string& pdf, const std::string& key) {
  auto qpdf = open_pdf(pdf);
  QPDFObjectHandle value = qpdf->getTrailer().getKey("/Info").getKey(key);
  // Unparsing a string would show its PDF syntax and encoding, so strings are converted to UTF-8
  // and other values are unparsed.
  return value.isString() ? value.getUTF8Value() : resolved_text(value);
}

std::vector<StoredAttachment> stored_attachments(const std::string& pdf) {
  std::vector<StoredAttachment> files;
  auto qpdf = open_pdf(pdf);
  QPDFObjectHandle names = qpdf->getRoot().getKey("/Names");
  if (!names.isDictionary() || !names.getKey("/EmbeddedFiles").isDictionary()) return files;
  QPDFNameTreeObjectHelper tree(names.getKey("/EmbeddedFiles"), *qpdf);
  for (auto entry : tree) {
    StoredAttachment file;
    file.filespec = entry.second.unparseResolved();
    QPDFObjectHandle stream = entry.second.getKey("/EF").getKey("/F");
    // An entry without an embedded stream is still listed, with its dictionary and bytes empty, so
    // a test can see the broken entry.
    if (stream.isStream()) {
      file.stream_dictionary = stream.getDict().unparseResolved();
      // This level undoes general filters such as Flate; a stream in an image coding would make
      // qpdf throw.
      std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
      file.bytes.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    files.push_back(file);
  }
  return files;
}

std::string pdfa_failures_text(const std::vector<vx::pdf::PdfaFailure>& failures) {
  std::string text;
  for (const auto& f : failures) {
    // Rule 7 with the text "x" on pages 2 and 3 gives "7 (x) p2 p3; ".
    text += std::to_string(f.rule) + " (" + f.text + ")";
    for (int32_t page : f.pages) text += " p" + std::to_string(page);
    text += "; ";
  }
  return text.empty() ? "none" : text;
}

}  // namespace vx::test
