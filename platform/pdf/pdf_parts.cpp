// The writer's document parts (see pdf_document.h): bookmarks and GoTo
// actions, document information, the XMP packet and attachments.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <qpdf/QPDFNameTreeObjectHelper.hh>

#include <cmath>
#include <set>

#include "platform/files/file_io.h"
#include "platform/image/library_messages.h"
#include "platform/pdf/pdf_internal.h"
#include "platform/pdf/pdf_limits.h"
#include "platform/rtl/unique_fd.h"
#include "platform/text/text_convert.h"

namespace vx::pdf {

using namespace vx::image;

namespace {

// Returns the catalog's outline dictionary as an indirect object, which the items need because
// their /Parent refers back to it. An indirect one is used as it is, the entries of a direct one
// are copied into a new object, and anything else is replaced by an empty outline.
QPDFObjectHandle outline_root(QPDF& qpdf) {
  QPDFObjectHandle root = qpdf.getRoot();
  QPDFObjectHandle outlines = root.getKey("/Outlines");
  if (!outlines.isDictionary() || !outlines.isIndirect()) {
    QPDFObjectHandle made = QPDFObjectHandle::newDictionary();
    if (outlines.isDictionary())
      for (const std::string& key : outlines.getKeys()) made.replaceKey(key, outlines.getKey(key));
    made.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    outlines = qpdf.makeIndirectObject(made);
    root.replaceKey("/Outlines", outlines);
  }
  return outlines;
}

// The number of items shown below `node` (its open descendants), setting
// /Count on each item with children: positive for our items and open
// ones, negative for items that were closed.
int64_t outline_count(QPDFObjectHandle node, const std::set<QPDFObjGen>& ours, std::set<QPDFObjGen>& seen,
                      int depth) {
  // Bounds the recursion, so a very deep outline cannot exhaust the stack.
  if (depth > 200) return 0;
  int64_t shown = 0;
  for (QPDFObjectHandle child = node.getKey("/First"); child.isDictionary(); child = child.getKey("/Next")) {
    // The set is shared by the whole walk, so a /Next or /First that leads back to a visited item
    // ends that list of siblings instead of looping. Direct items have no object number to
    // remember and end it as well.
    if (!child.isIndirect() || !seen.insert(child.getObjGen()).second || seen.size() > 1'000'000) break;
    // Children are walked before it is known whether this item is open, so the items below a
    // closed one get their counts too.
    const int64_t below = outline_count(child, ours, seen, depth + 1);
    const bool has_children = child.getKey("/First").isDictionary();
    bool open = true;
    if (has_children) {
      QPDFObjectHandle count = child.getKey("/Count");
      // The sign of the old count is the only record that an item was closed. An item without a
      // count is taken as open, and so is one of our own.
      open = ours.count(child.getObjGen()) > 0 || !count.isInteger() || count.getIntValue() >= 0;
      // With three items shown below it, an open item gets 3 and adds 4 to its parent's total,
      // while a closed one gets -3 and adds only itself.
      const int64_t value = open ? below : -below;
      if (!count.isInteger() || count.getIntValue() != value)
        child.replaceKey("/Count", QPDFObjectHandle::newInteger(value));
    }
    shown += 1 + (open ? below : 0);
  }
  return shown;
}

// Gives the trailer's /Info as an indirect object, which the PDF format requires. A direct
// dictionary keeps its entries by being copied into a new object that takes its place.
QPDFObjectHandle info_dictionary(QPDF& qpdf) {
  QPDFObjectHandle trailer = qpdf.getTrailer();
  QPDFObjectHandle info = trailer.getKey("/Info");
  if (info.isDictionary() && info.isIndirect()) return info;
  QPDFObjectHandle made = QPDFObjectHandle::newDictionary();
  if (info.isDictionary())
    for (const std::string& key : info.getKeys()) made.replaceKey(key, info.getKey(key));
  info = qpdf.makeIndirectObject(made);
  trailer.replaceKey("/Info", info);
  return info;
}

// The three names under which invoices embed their XML.
bool invoice_file_name(std::u16string name) {
  while (!name.empty() && name.back() <= u' ') name.pop_back();
  while (!name.empty() && name.front() <= u' ') name.erase(0, 1);
  // Only ASCII letters are folded, which is enough for these names: " Factur-X.XML " matches once
  // it is trimmed.
  std::string lower = vx::utf16_to_utf8(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower == "zugferd-invoice.xml" || lower == "factur-x.xml" || lower == "xrechnung.xml";
}

}  // namespace

namespace detail {

// Works out the /Count values in one walk for however many bookmarks were added, instead of
// walking the tree at each addition. Exceptions from qpdf pass to the caller, and the flag is then
// still set, as it is cleared last.
void finish_outlines(Document::Impl& impl) {
  if (!impl.writer.outline_changed) return;
  QPDFObjectHandle root = outline_root(*impl.qpdf);
  std::set<QPDFObjGen> ours, seen;
  for (QPDFObjectHandle& item : impl.writer.bookmarks) ours.insert(item.getObjGen());
  root.replaceKey("/Count", QPDFObjectHandle::newInteger(outline_count(root, ours, seen, 0)));
  impl.writer.outline_changed = false;
}

}  // namespace detail

// ---- bookmarks -------------------------------------------------------------------------

GdPictureStatus Document::new_bookmark(int32_t parent, const std::u16string& title, int32_t& id) {
  id = 0;
  detail::WriterState& writer = impl_->writer;
  // Parent 0 stands for the outline itself. Other values are ids given out by this method, one
  // more than the position in writer.bookmarks.
  if (parent < 0 || static_cast<size_t>(parent) > writer.bookmarks.size()) return kStatusInvalidParameter;
  LibraryMessageScope scope;
  try {
    QPDFObjectHandle owner =
        parent == 0 ? outline_root(*impl_->qpdf) : writer.bookmarks[static_cast<size_t>(parent - 1)];
    QPDFObjectHandle item = QPDFObjectHandle::newDictionary();
    item.replaceKey("/Title", detail::text_string(title, true));
    item.replaceKey("/Parent", owner);
    // The item must be indirect before it is linked, since its parent and its neighbours all refer
    // to the same object.
    item = impl_->qpdf->makeIndirectObject(item);
    // A new item goes to the end of its siblings, found through /Last without a walk. Both
    // directions are linked; an owner without children gets the item as /First as well.
    QPDFObjectHandle last = owner.getKey("/Last");
    if (last.isDictionary()) {
      last.replaceKey("/Next", item);
      item.replaceKey("/Prev", last);
    } else {
      owner.replaceKey("/First", item);
    }
    owner.replaceKey("/Last", item);
    writer.bookmarks.push_back(item);
  } catch (const std::exception& e) {
    return detail::qpdf_failure(e);
  }
  // The /Count values are out of date from here until finish_outlines runs.
  writer.outline_changed = true;
  id = static_cast<int32_t>(writer.bookmarks.size());
  return kStatusOk;
}

GdPictureStatus Document::new_goto_action(const Destination& destination, int32_t& id) {
  id = 0;
  // The page counts from 0, unlike the ids of bookmarks and actions. The type is an index into
  // kTypes, so its range must match that table.
  if (destination.page < 0 || destination.page >= page_count() || destination.type < 0 || destination.type > 7)
    return kStatusInvalidParameter;
  LibraryMessageScope scope;
  const auto value = [](const std::optional<double>& v) {
    // In a destination, null tells the viewer to keep its current value. Infinity and NaN cannot
    // be written as PDF numbers, so they become null too.
    return v && std::isfinite(*v) ? QPDFObjectHandle::newReal(*v, 4, true) : QPDFObjectHandle::newNull();
  };
  static const char* const kTypes[8] = {"/XYZ", "/Fit", "/FitH", "/FitV", "/FitR", "/FitB", "/FitBH", "/FitBV"};
  try {
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    // The destination refers to the page object and not to a page number, so it still leads to the
    // same page when others are inserted before it.
    array.appendItem(impl_->pages[static_cast<size_t>(destination.page)]);
    array.appendItem(QPDFObjectHandle::newName(kTypes[destination.type]));
    // The format fixes the number and order of the operands. Type 2 with a top of 700 gives [page
    // /FitH 700], type 4 takes left, bottom, right and top, and types 1 and 5 take none.
    switch (destination.type) {
      case 0:
        array.appendItem(value(destination.left));
        array.appendItem(value(destination.top));
        array.appendItem(value(destination.zoom));
        break;
      case 2:
      case 6:
        array.appendItem(value(destination.top));
        break;
      case 3:
      case 7:
        array.appendItem(value(destination.left));
        break;
      case 4:
        for (const auto* v : {&destination.left, &destination.bottom, &destination.right, &destination.top})
          array.appendItem(value(*v));
        break;
      default:
        break;
    }
    QPDFObjectHandle action = QPDFObjectHandle::newDictionary();
    action.replaceKey("/Type", QPDFObjectHandle::newName("/Action"));
    action.replaceKey("/S", QPDFObjectHandle::newName("/GoTo"));
    action.replaceKey("/D", array);
    // Being indirect, one action can serve several bookmarks by reference.
    impl_->writer.actions.push_back(impl_->qpdf->makeIndirectObject(action));
  } catch (const std::exception& e) {
    return detail::qpdf_failure(e);
  }
  id = static_cast<int32_t>(impl_->writer.actions.size());
  return kStatusOk;
}

GdPictureStatus Document::set_bookmark_action(int32_t bookmark, int32_t action) {
  detail::WriterState& writer = impl_->writer;
  if (bookmark < 1 || static_cast<size_t>(bookmark) > writer.bookmarks.size() || action < 1 ||
      static_cast<size_t>(action) > writer.actions.size())
    return kStatusInvalidParameter;
  // Ids start at 1, hence the subtraction. An action set earlier on the same bookmark is replaced.
  writer.bookmarks[static_cast<size_t>(bookmark - 1)].replaceKey("/A", writer.actions[static_cast<size_t>(action - 1)]);
  return kStatusOk;
}

// ---- document information and XMP ----------------------------------------------------------

GdPictureStatus Document::set_info(const std::string& key, const std::u16string& value) {
  // The key comes without its slash, which is added below; an empty key would leave a bare slash
  // as the name.
  if (key.empty()) return kStatusInvalidParameter;
  LibraryMessageScope scope;
  try {
    info_dictionary(*impl_->qpdf).replaceKey("/" + key, detail::text_string(value));
  } catch (const std::exception& e) {
    return detail::qpdf_failure(e);
  }
  return kStatusOk;
}

GdPictureStatus Document::set_xmp(const std::string& packet) {
  if (packet.size() > pdf_limits().max_stream_bytes) return kStatusMaxDocumentSizeReached;
  LibraryMessageScope scope;
  try {
    QPDFObjectHandle stream = impl_->qpdf->newStream(packet);
    stream.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
    stream.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    // The catalog has one /Metadata entry, so a packet that was there before is replaced, not
    // merged.
    impl_->qpdf->getRoot().replaceKey("/Metadata", stream);
  } catch (const std::exception& e) {
    return detail::qpdf_failure(e);
  }
  return kStatusOk;
}

// ---- attachments -----------------------------------------------------------------------

GdPictureStatus Document::embed_file(const std::string& path, const std::u16string& description,
                                     const std::string& mime_type) {
  // Read once, before anything changes. PDF/A-1 forbids embedded files, so such a document is
  // refused before the file is opened.
  int32_t part = pdfa_part();
  if (part == 1) return kStatusPdfUnsupportedInPdfa;
  // The file: a regular file we may read, within the stream cap.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info;
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return kStatusFileNotFound;
  // Testing the size first avoids loading a file that is too large into memory.
  if (static_cast<uint64_t>(info.st_size) > pdf_limits().max_stream_bytes) return kStatusMaxDocumentSizeReached;
  std::string bytes;
  if (!vx::read_whole_file(path, bytes).ok()) return kStatusFileNotFound;
  // The file is read again by its path and may have grown since fstat, so the bytes actually held
  // are measured too.
  if (bytes.size() > pdf_limits().max_stream_bytes) return kStatusMaxDocumentSizeReached;
  // Only the last path component goes into the document: /in/jobs/factur-x.xml is embedded as
  // factur-x.xml.
  const size_t slash = path.rfind('/');
  const std::u16string name = vx::utf8_to_utf16(slash == std::string::npos ? path : path.substr(slash + 1));
  install_library_message_handlers();
  LibraryMessageScope scope;
  detail::WriterState& writer = impl_->writer;
  try {
    QPDF& qpdf = *impl_->qpdf;
    QPDFObjectHandle stream = detail::new_stream(qpdf, bytes, true);
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/EmbeddedFile"));
    // The whole type becomes a single PDF name; qpdf escapes the slash inside it when writing.
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/" + (mime_type.empty() ? "application/octet-stream"
                                                                                     : mime_type)));
    QPDFObjectHandle params = QPDFObjectHandle::newDictionary();
    params.replaceKey("/Size", QPDFObjectHandle::newInteger(static_cast<long long>(bytes.size())));
    params.replaceKey("/ModDate", QPDFObjectHandle::newString(detail::pdf_date(info.st_mtime)));
    dict.replaceKey("/Params", params);
    QPDFObjectHandle files = QPDFObjectHandle::newDictionary();
    // Both keys refer to the one stream, so the contents are stored once.
    files.replaceKey("/F", stream);
    files.replaceKey("/UF", stream);
    QPDFObjectHandle spec = QPDFObjectHandle::newDictionary();
    spec.replaceKey("/Type", QPDFObjectHandle::newName("/Filespec"));
    spec.replaceKey("/F", detail::text_string(name));
    spec.replaceKey("/UF", detail::text_string(name));
    if (!description.empty()) spec.replaceKey("/Desc", detail::text_string(description));
    spec.replaceKey("/EF", files);
    // PDF/A-2 takes PDF/A files only: the document becomes PDF/A-3 of its
    // level, where each attachment is named in /AF with its relationship.
    if (part == 2) {
      // A writer part of 0 means the writer has not set the level itself, so it is taken from the
      // document's claim before the part changes to 3.
      if (writer.pdfa_part == 0) writer.pdfa_level = pdfa_claim().conformance;
      writer.pdfa_part = 3;
      // The code of NewPDF_3 follows: 2a 3 -> 3a 6, 2u 4 -> 3u 7, 2b 5 -> 3b 8.
      if (writer.conformance >= 3 && writer.conformance <= 5) writer.conformance += 3;
      // The steps below test this local value, so the document just raised to part 3 gets its /AF
      // entry in the same call.
      part = 3;
    }
    if (part == 3) {
      spec.replaceKey("/AFRelationship",
                      QPDFObjectHandle::newName(invoice_file_name(name) ? "/Alternative" : "/Unspecified"));
    }
    // Made indirect because the name tree and, for PDF/A-3, the /AF array both refer to it.
    spec = qpdf.makeIndirectObject(spec);
    QPDFObjectHandle root = qpdf.getRoot();
    if (part == 3) {
      QPDFObjectHandle af = root.getKey("/AF");
      if (!af.isArray()) {
        root.replaceKey("/AF", QPDFObjectHandle::newArray());
        // Fetched again so that the append goes to the array held by the catalog.
        af = root.getKey("/AF");
      }
      af.appendItem(spec);
    }
    QPDFObjectHandle names = root.getKey("/Names");
    if (!names.isDictionary()) {
      root.replaceKey("/Names", QPDFObjectHandle::newDictionary());
      names = root.getKey("/Names");
    }
    QPDFObjectHandle tree = names.getKey("/EmbeddedFiles");
    if (!tree.isDictionary()) {
      // A name tree may start as a single node with an empty /Names array; the helper inserts into
      // it from there.
      names.replaceKey("/EmbeddedFiles", qpdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Names [] >>")));
      tree = names.getKey("/EmbeddedFiles");
    }
    QPDFNameTreeObjectHelper helper(tree, qpdf);
    // A second file of the same name keeps the first: its key gets a number.
    const std::string base = vx::utf16_to_utf8(name);
    std::string key = base;
    // Adding a.xml three times gives the keys "a.xml", "a.xml (2)" and "a.xml (3)". Only the key
    // changes: the file specification keeps the plain name.
    for (int n = 2; helper.hasName(key) && n < 1'000'000; ++n) key = base + " (" + std::to_string(n) + ")";
    helper.insert(key, spec);
  } catch (const std::exception& e) {
    return detail::qpdf_failure(e);
  }
  // The list of attachments read earlier lacks the new one, so it is dropped together with its
  // file specifications.
  impl_->files_read = false;
  impl_->files.clear();
  impl_->file_specs.clear();
  writer.generation++;
  return kStatusOk;
}

}  // namespace vx::pdf
