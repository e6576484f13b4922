// The content scanner of the PDF layer (see pdf_internal.h): a small
// interpreter of the operators that place images, show text and paint
// paths, over qpdf's content parser. Content streams are decoded within the
// stream cap and the document's content budget first, charged, and parsed
// from one scratch stream whose data is released once qpdf holds its own.
#include <algorithm>
#include <bitset>
#include <cmath>
#include <deque>
#include <map>
#include <new>

#include "platform/image/library_messages.h"
#include "platform/pdf/pdf_cmap.h"
#include "platform/pdf/pdf_internal.h"
#include "platform/pdf/pdf_limits.h"

namespace vx::pdf::detail {

namespace {

constexpr int kMaxFormDepth = 32;
constexpr size_t kMaxStateDepth = 4096;
constexpr size_t kMaxOperands = 4096;
// Images recorded per scan: a page that draws one image a million times
// must not hold a million records.
constexpr size_t kMaxImages = 100'000;
// Bytes of an image stream only copied (read for its JPEG 2000 header) per
// unit of the content budget.
constexpr uint64_t kCopiedBytesPerUnit = 256;

// Full names of the abbreviations of inline images.
std::string scan_full_key(const std::string& key) {
  static const std::pair<const char*, const char*> keys[] = {{"/BPC", "/BitsPerComponent"},
                                                             {"/CS", "/ColorSpace"},
                                                             {"/D", "/Decode"},
                                                             {"/DP", "/DecodeParms"},
                                                             {"/F", "/Filter"},
                                                             {"/H", "/Height"},
                                                             {"/IM", "/ImageMask"},
                                                             {"/I", "/Interpolate"},
                                                             {"/W", "/Width"},
                                                             {"/L", "/Length"}};
  for (const auto& [abbreviated, full] : keys)
    if (key == abbreviated) return full;
  return key;
}

std::string scan_full_filter(const std::string& name) {
  static const std::pair<const char*, const char*> filters[] = {
      {"AHx", "ASCIIHexDecode"}, {"A85", "ASCII85Decode"},  {"LZW", "LZWDecode"}, {"Fl", "FlateDecode"},
      {"RL", "RunLengthDecode"}, {"CCF", "CCITTFaxDecode"}, {"DCT", "DCTDecode"}};
  for (const auto& [abbreviated, full] : filters)
    if (name == abbreviated) return full;
  return name;
}

std::string scan_full_space(const std::string& name) {
  if (name == "/G") return "/DeviceGray";
  if (name == "/RGB") return "/DeviceRGB";
  if (name == "/CMYK") return "/DeviceCMYK";
  if (name == "/I") return "/Indexed";
  return name;
}

int32_t scan_int(QPDFObjectHandle value, int32_t fallback) {
  if (!value.isNumber()) return fallback;
  const double v = value.getNumericValue();
  if (!std::isfinite(v)) return fallback;
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

std::vector<std::string> scan_filters(QPDFObjectHandle filter) {
  std::vector<std::string> names;
  if (filter.isName()) names.push_back(scan_full_filter(filter.getName().substr(1)));
  if (filter.isArray()) {
    const int n = std::min(filter.getArrayNItems(), 32);
    for (int i = 0; i < n; ++i) {
      QPDFObjectHandle item = filter.getArrayItem(i);
      if (item.isName()) names.push_back(scan_full_filter(item.getName().substr(1)));
    }
  }
  return names;
}

// The components and bits of a JPEG 2000 codestream's SIZ segment (in a
// JP2 file or bare).
void scan_jpx_header(const std::string& data, int32_t& components, int32_t& bits) {
  const size_t siz = data.find(std::string("\xFF\x4F\xFF\x51", 4));
  if (siz == std::string::npos || siz + 4 + 38 + 3 > data.size()) return;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data()) + siz + 4;
  const int32_t count = (p[36] << 8) | p[37];
  if (count <= 0 || count > 16384 || siz + 4 + 38 + 3 * static_cast<size_t>(count) > data.size()) return;
  components = count;
  bits = (p[38] & 0x7F) + 1;
}

struct GraphicsState {
  PdfMatrix ctm;
  int text_mode = 0;
  QPDFObjectHandle font;  // of the last Tf
};

class Scanner : public QPDFObjectHandle::ParserCallbacks {
 public:
  // Without `forms`, the form XObjects the content draws are not entered
  // (the checker scans each form of the resources on its own).
  Scanner(QPDF& scratch, ScanFacts& facts, ContentBudget& budget, bool forms = true)
      : scratch_(scratch), facts_(facts), budget_(budget), forms_(forms) {}

  // Scans the content of `owner` (a page or form) with its resources; a
  // quiet scan adds nothing to the page content (what a pattern, a glyph,
  // a soft mask or an annotation draws). An allocation failure spends the
  // budget and refuses the content, as content beyond it is.
  void scan(QPDFObjectHandle owner, QPDFObjectHandle resources, const GraphicsState& state, int depth,
            bool quiet = false) {
    if (budget_.exceeded()) {
      refuse();
      return;
    }
    try {
      std::string content;
      const ContentRead read = read_content(owner, content);
      if (read == ContentRead::refused) {
        refuse();
        return;
      }
      if (read == ContentRead::incomplete) facts_.content.complete = false;
      if (content.empty()) return;
      Frame frame;
      frame.resources = resources;
      frame.state = state;
      frame.quiet = quiet;
      frames_.push_back(std::move(frame));
      const FramePop pop{frames_};
      depth_ = depth;
      parse(content);
    } catch (const std::bad_alloc&) {
      out_of_memory();
    }
  }

  // A stream drawn for the caps and the facts only (see scan_content): its
  // first use is scanned, a later one costs what the first did.
  void follow(QPDFObjectHandle stream, QPDFObjectHandle resources, const GraphicsState& state) {
    if (!stream.isStream() || depth_ >= kMaxFormDepth || budget_.exceeded()) return;
    const QPDFObjGen id = stream.getObjGen();
    const auto cached = followed_.find(id);
    if (cached != followed_.end()) {
      if (!budget_.charge(cached->second)) refuse();
      return;
    }
    if (std::find(open_forms_.begin(), open_forms_.end(), id) != open_forms_.end()) return;
    if (!resources.isDictionary()) resources = frames_.empty() ? QPDFObjectHandle() : frames_.back().resources;
    const uint64_t before = budget_.spent();
    const int depth = depth_;
    open_forms_.push_back(id);
    scan(stream, resources, state, depth + 1, true);
    open_forms_.pop_back();
    depth_ = depth;
    followed_[id] = budget_.spent() - before;
    note_form(id);
  }

  void handleObject(QPDFObjectHandle object) override {
    // Content refused on the way (a form beyond the budget) ends the parse.
    if (budget_.exceeded()) terminateParsing();
    Frame& f = frames_.back();
    if (object.isInlineImage()) {
      inline_image(f, object.getInlineImageValue());
      return;
    }
    if (!object.isOperator()) {
      if (f.operands.size() < kMaxOperands) f.operands.push_back(object);
      return;
    }
    const std::string op = object.getOperatorValue();
    if (op == "BI") {
      f.operands.clear();
      return;
    }
    if (op == "ID") {
      f.inline_dictionary = f.operands;  // the key-value pairs before ID
      f.operands.clear();
      return;
    }
    operate(f, op);
    f.operands.clear();
  }

  void handleEOF() override {}

  // qpdf has its own copy of the content now: the scratch stream's goes.
  void contentSize(size_t) override { release_scratch(); }

 private:
  struct Frame {
    QPDFObjectHandle resources;
    GraphicsState state;
    std::vector<GraphicsState> saved;
    std::vector<QPDFObjectHandle> operands;
    std::vector<QPDFObjectHandle> inline_dictionary;
    bool quiet = false;
  };
  // Pops the frame a scan pushed, also when an allocation failed.
  struct FramePop {
    std::deque<Frame>& frames;
    ~FramePop() { frames.pop_back(); }
  };

  enum class ContentRead { complete, incomplete, refused };

  void refuse() {
    if (!facts_.over_limits)
      vx::image::report_library_message("qpdf", "content beyond the nesting cap or the content budget, not parsed");
    facts_.content.complete = false;
    facts_.over_limits = true;
  }

  void out_of_memory() {
    budget_.exhaust();
    facts_.content.complete = false;
    facts_.over_limits = true;
  }

  void note_form(const QPDFObjGen& id) {
    if (facts_.forms.size() < kMaxImages) facts_.forms.insert(id);
  }

  // Parses decoded content (released here) from the scratch stream.
  void parse(std::string& content) {
    if (!scratch_stream_.isInitialized()) scratch_stream_ = QPDFObjectHandle::newStream(&scratch_);
    scratch_stream_.replaceStreamData(content, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    std::string().swap(content);
    try {
      QPDFObjectHandle::parseContentStream(scratch_stream_, this);
    } catch (const std::bad_alloc&) {
      release_scratch();
      throw;
    } catch (const std::exception& e) {
      vx::image::report_library_message("qpdf", e.what());
      facts_.content.complete = false;
    }
    release_scratch();
  }

  void release_scratch() {
    if (scratch_stream_.isInitialized())
      scratch_stream_.replaceStreamData(std::string(), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  }

  // The decoded content of a page (its stream or array of streams) or
  // form, each stream charged to the budget before it is parsed: refused
  // beyond the nesting cap or the budget, incomplete when a stream did
  // not read (or the stream cap cut it).
  ContentRead read_content(QPDFObjectHandle owner, std::string& content) {
    std::vector<QPDFObjectHandle> streams;
    if (owner.isStream()) {
      streams.push_back(owner);
    } else if (owner.isDictionary()) {
      QPDFObjectHandle contents = owner.getKey("/Contents");
      if (contents.isStream()) streams.push_back(contents);
      if (contents.isArray()) {
        const int n = std::min(contents.getArrayNItems(), 100'000);
        for (int i = 0; i < n; ++i) streams.push_back(contents.getArrayItem(i));
      }
    }
    const PdfLimits limits = pdf_limits();
    bool complete = true;
    uint32_t nesting = 0;
    for (QPDFObjectHandle& stream : streams) {
      if (!stream.isStream()) continue;
      if (content.size() >= limits.max_stream_bytes) return ContentRead::incomplete;
      // The stream is decoded only as far as the budget could pay for it.
      const uint64_t room = budget_.room(stream);
      if (room <= kContentReadWork) {
        budget_.exhaust();
        return ContentRead::refused;
      }
      const uint64_t within_stream_cap = limits.max_stream_bytes - content.size();
      const uint64_t units = room - kContentReadWork;
      const uint64_t within_budget =
          units > UINT64_MAX / kContentBytesPerUnit ? UINT64_MAX : (units + 1) * kContentBytesPerUnit - 1;
      std::string part;
      const StreamRead read =
          read_stream(stream, qpdf_dl_specialized, part, nullptr, std::min(within_stream_cap, within_budget));
      if (read == StreamRead::out_of_memory) throw std::bad_alloc();
      if (read == StreamRead::over_cap) {
        if (within_stream_cap <= within_budget) return ContentRead::incomplete;
        budget_.exhaust();
        return ContentRead::refused;
      }
      if (read != StreamRead::ok) complete = false;
      ContentWork work;
      if (!content_parse_work(part, limits.max_content_nesting, room, nesting, work)) {
        if (work.units > room) budget_.exhaust();
        return ContentRead::refused;
      }
      if (!budget_.charge_parse(stream, work)) return ContentRead::refused;
      // Streams of one page join with a line break, as the operators may
      // not run across them.
      content += part;
      content += '\n';
    }
    return complete ? ContentRead::complete : ContentRead::incomplete;
  }

  bool number(Frame& f, size_t i, double& value) const {
    if (i >= f.operands.size() || !f.operands[i].isNumber()) return false;
    value = f.operands[i].getNumericValue();
    return std::isfinite(value);
  }

  void operate(Frame& f, const std::string& op) {
    // What a quiet scan draws is no page content.
    PdfPageContent& content = f.quiet ? quiet_content_ : facts_.content;
    if (op == "q") {
      if (f.saved.size() < kMaxStateDepth) f.saved.push_back(f.state);
    } else if (op == "Q") {
      if (!f.saved.empty()) {
        f.state = f.saved.back();
        f.saved.pop_back();
      }
    } else if (op == "cm") {
      double m[6];
      for (size_t i = 0; i < 6; ++i)
        if (!number(f, i, m[i])) return;
      f.state.ctm = PdfMatrix{m[0], m[1], m[2], m[3], m[4], m[5]}.then(f.state.ctm);
    } else if (op == "Tr") {
      double mode;
      if (number(f, 0, mode)) f.state.text_mode = static_cast<int>(mode);
    } else if (op == "Tj" || op == "TJ" || op == "'" || op == "\"") {
      if (f.state.text_mode == 3 || f.state.text_mode == 7)
        ++content.invisible_text_shows;
      else
        ++content.visible_text_shows;
      const size_t operand = op == "\"" ? 2 : 0;
      if (operand < f.operands.size()) show(f, f.operands[operand]);
    } else if (op == "S" || op == "s" || op == "f" || op == "F" || op == "f*" || op == "B" || op == "B*" || op == "b" ||
               op == "b*" || op == "sh") {
      ++content.path_paints;
    } else if (op == "g" || op == "G") {
      facts_.device_gray = true;
    } else if (op == "rg" || op == "RG") {
      facts_.device_rgb = true;
    } else if (op == "k" || op == "K") {
      facts_.device_cmyk = true;
    } else if (op == "cs" || op == "CS") {
      if (!f.operands.empty() && f.operands[0].isName()) note_device(f.operands[0].getName());
    } else if (op == "scn" || op == "SCN") {
      // A pattern: its name is the last operand.
      if (!f.operands.empty() && f.operands.back().isName()) {
        QPDFObjectHandle pattern = resource(f, "/Pattern", f.operands.back().getName());
        if (pattern.isStream()) follow(pattern, pattern.getDict().getKey("/Resources"), f.state);
      }
    } else if (op == "gs") {
      if (!f.operands.empty() && f.operands[0].isName()) {
        QPDFObjectHandle state = resource(f, "/ExtGState", f.operands[0].getName());
        QPDFObjectHandle mask = state.isDictionary() ? state.getKey("/SMask") : QPDFObjectHandle();
        QPDFObjectHandle group = mask.isDictionary() ? mask.getKey("/G") : QPDFObjectHandle();
        if (group.isStream()) follow(group, group.getDict().getKey("/Resources"), f.state);
      }
    } else if (op == "Tf") {
      if (!f.operands.empty() && f.operands[0].isName()) {
        QPDFObjectHandle font = resource(f, "/Font", f.operands[0].getName());
        f.state.font = font.isDictionary() ? font : QPDFObjectHandle();
        if (font.isDictionary() && !f.quiet && facts_.fonts.size() < 10'000) facts_.fonts.push_back(font);
      }
    } else if (op == "Do") {
      if (!f.operands.empty() && f.operands[0].isName()) draw_xobject(f, f.operands[0].getName());
    }
  }

  static QPDFObjectHandle resource(Frame& f, const char* category, const std::string& name) {
    QPDFObjectHandle all = f.resources.isDictionary() ? f.resources.getKey(category) : QPDFObjectHandle();
    return all.isDictionary() ? all.getKey(name) : QPDFObjectHandle();
  }

  // The codes of a text-showing operator's string (or TJ's array) with the
  // current font, and the glyphs of a Type 3 font.
  void show(Frame& f, QPDFObjectHandle shown) {
    QPDFObjectHandle font = f.state.font;
    if (!font.isDictionary()) return;
    std::vector<std::string> strings;
    if (shown.isString()) {
      strings.push_back(shown.getStringValue());
    } else if (shown.isArray()) {
      const int n = std::min(shown.getArrayNItems(), static_cast<int>(kMaxOperands));
      for (int i = 0; i < n; ++i)
        if (shown.getArrayItem(i).isString()) strings.push_back(shown.getArrayItem(i).getStringValue());
    }
    std::bitset<256> codes;
    for (const std::string& s : strings)
      for (unsigned char c : s) codes.set(c);
    if (codes.none()) return;
    ScanFacts::ShownCodes* entry = nullptr;
    for (ScanFacts::ShownCodes& s : facts_.shown)
      if (s.font.isSameObjectAs(font)) entry = &s;
    if (!entry && facts_.shown.size() < 10'000) {
      ScanFacts::ShownCodes made;
      made.font = font;
      facts_.shown.push_back(std::move(made));
      entry = &facts_.shown.back();
    }
    if (entry) {
      entry->codes |= codes;
      if (font.getKey("/Subtype").isNameAndEquals("/Type0")) {
        const CidCMap& cmap = cmap_of(font);
        if (!cmap.known()) entry->cids_known = false;
        for (const std::string& s : strings) cmap.decode(s, entry->cids);
      }
    }
    if (font.getKey("/Subtype").isNameAndEquals("/Type3")) show_type3(f, font, codes);
  }

  // The CMap of a Type 0 font, read once per scan and charged as content
  // parsed.
  const CidCMap& cmap_of(QPDFObjectHandle font) {
    for (const auto& [known, cmap] : cmaps_)
      if (known.isSameObjectAs(font)) return *cmap;
    QPDFObjectHandle encoding = font.getKey("/Encoding");
    auto cmap = std::make_unique<CidCMap>(encoding);
    if (cmap->bytes_read() > 0) {
      ContentWork work;
      work.units = kContentReadWork + cmap->bytes_read() / kContentBytesPerUnit;
      work.bytes = work.object_bytes = cmap->bytes_read();
      if (!budget_.charge_parse(encoding, work)) refuse();
    }
    const CidCMap& made = *cmap;
    cmaps_.emplace_back(font, std::move(cmap));
    return made;
  }

  // A Type 3 font's glyphs are content streams, named through its
  // /Differences.
  void show_type3(Frame& f, QPDFObjectHandle font, const std::bitset<256>& codes) {
    QPDFObjectHandle procs = font.getKey("/CharProcs");
    QPDFObjectHandle encoding = font.getKey("/Encoding");
    QPDFObjectHandle differences = encoding.isDictionary() ? encoding.getKey("/Differences") : QPDFObjectHandle();
    if (!procs.isDictionary() || !differences.isArray()) return;
    QPDFObjectHandle resources = font.getKey("/Resources");
    GraphicsState state = f.state;
    state.font = QPDFObjectHandle();
    uint32_t code = 0;
    const int n = std::min(differences.getArrayNItems(), 1024);
    for (int i = 0; i < n && !budget_.exceeded(); ++i) {
      QPDFObjectHandle item = differences.getArrayItem(i);
      if (item.isInteger()) code = static_cast<uint32_t>(std::clamp<long long>(item.getIntValue(), 0, 256));
      if (!item.isName()) continue;
      if (code < 256 && codes.test(code)) follow(procs.getKey(item.getName()), resources, state);
      ++code;
    }
  }

  void note_device(const std::string& name) {
    if (name == "/DeviceGray" || name == "/G") facts_.device_gray = true;
    if (name == "/DeviceRGB" || name == "/RGB") facts_.device_rgb = true;
    if (name == "/DeviceCMYK" || name == "/CMYK") facts_.device_cmyk = true;
  }

  void draw_xobject(Frame& f, const std::string& name) {
    QPDFObjectHandle xobjects = f.resources.isDictionary() ? f.resources.getKey("/XObject") : QPDFObjectHandle();
    if (!xobjects.isDictionary()) return;
    QPDFObjectHandle xobject = xobjects.getKey(name);
    if (!xobject.isStream()) return;
    QPDFObjectHandle dict = xobject.getDict();
    QPDFObjectHandle subtype = dict.getKey("/Subtype");
    if (subtype.isNameAndEquals("/Image")) {
      if (f.quiet) return;
      ImageSource source;
      source.stream = xobject;
      source.resources = f.resources;
      add_image(f, dict, std::move(source), false);
      return;
    }
    if (!forms_ || !subtype.isNameAndEquals("/Form") || depth_ >= kMaxFormDepth) return;
    const QPDFObjGen id = xobject.getObjGen();
    if (std::find(open_forms_.begin(), open_forms_.end(), id) != open_forms_.end()) return;
    PdfMatrix matrix;
    QPDFObjectHandle m = dict.getKey("/Matrix");
    if (m.isArray() && m.getArrayNItems() == 6) {
      double v[6];
      bool ok = true;
      for (int i = 0; i < 6 && ok; ++i) {
        QPDFObjectHandle item = m.getArrayItem(i);
        ok = item.isNumber() && std::isfinite(v[i] = item.getNumericValue());
      }
      if (ok) matrix = PdfMatrix{v[0], v[1], v[2], v[3], v[4], v[5]};
    }
    QPDFObjectHandle resources = dict.getKey("/Resources");
    if (!resources.isDictionary()) resources = f.resources;
    // The form starts with the caller's state (its text mode among it).
    GraphicsState state = f.state;
    state.ctm = matrix.then(f.state.ctm);
    const int depth = depth_;
    open_forms_.push_back(id);
    scan(xobject, resources, state, depth + 1, f.quiet);
    open_forms_.pop_back();
    depth_ = depth;
    note_form(id);
  }

  void inline_image(Frame& f, const std::string& data) {
    if (f.quiet) {
      f.inline_dictionary.clear();
      return;
    }
    ImageSource source;
    source.resources = f.resources;
    source.dictionary = QPDFObjectHandle::newDictionary();
    std::vector<QPDFObjectHandle>& pairs = f.inline_dictionary;
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
      if (!pairs[i].isName()) continue;
      const std::string key = scan_full_key(pairs[i].getName());
      // A copy of the value that does not belong to the scratch document,
      // which goes with this call.
      QPDFObjectHandle value;
      try {
        value = QPDFObjectHandle::parse(pairs[i + 1].unparse());
      } catch (const std::exception&) {
        continue;  // a reference, which an inline image may not hold
      }
      if (key == "/ColorSpace" && value.isName()) value = QPDFObjectHandle::newName(scan_full_space(value.getName()));
      if (key == "/Filter") {
        const std::vector<std::string> names = scan_filters(value);
        QPDFObjectHandle list = QPDFObjectHandle::newArray();
        for (const std::string& n : names) list.appendItem(QPDFObjectHandle::newName("/" + n));
        value = list;
      }
      source.dictionary.replaceKey(key, value);
    }
    source.inline_data = data;
    QPDFObjectHandle dict = source.dictionary;
    add_image(f, dict, std::move(source), true);
    f.inline_dictionary.clear();
  }

  void add_image(Frame& f, QPDFObjectHandle dict, ImageSource source, bool inline_image) {
    if (facts_.content.images.size() >= kMaxImages) {
      facts_.content.complete = false;
      return;
    }
    PdfImageUse use;
    use.placement = f.state.ctm;
    use.inline_image = inline_image;
    use.width = std::max(0, scan_int(dict.getKey("/Width"), 0));
    use.height = std::max(0, scan_int(dict.getKey("/Height"), 0));
    QPDFObjectHandle mask = dict.getKey("/ImageMask");
    use.image_mask = mask.isBool() && mask.getBoolValue();
    use.filters = scan_filters(dict.getKey("/Filter"));
    if (use.image_mask) {
      use.bits_per_component = 1;
      use.components = 1;
    } else {
      use.bits_per_component = std::max(0, scan_int(dict.getKey("/BitsPerComponent"), 0));
      const ColourSpaceInfo space = describe_colour_space(dict.getKey("/ColorSpace"), f.resources);
      use.colour_space = space.family;
      use.components = space.components;
      if (space.family == "DeviceGray") facts_.device_gray = true;
      if (space.family == "DeviceRGB") facts_.device_rgb = true;
      if (space.family == "DeviceCMYK") facts_.device_cmyk = true;
      if (space.family == "Indexed") note_device("/" + space.base_family);
      const bool jpx = !use.filters.empty() && use.filters.back() == "JPXDecode";
      if (jpx && (use.bits_per_component == 0 || use.components == 0) && source.stream.isStream()) {
        const JpxHeader header = jpx_header(source.stream);
        if (use.components == 0) use.components = header.components;
        if (use.bits_per_component == 0) use.bits_per_component = header.bits;
      }
    }
    facts_.content.images.push_back(use);
    facts_.sources.push_back(std::move(source));
  }

  struct JpxHeader {
    int32_t components = 0;
    int32_t bits = 0;
  };

  // The components and bits of a JPEG 2000 image's codestream, read once
  // per scan and charged as bytes copied.
  JpxHeader jpx_header(QPDFObjectHandle stream) {
    const QPDFObjGen id = stream.getObjGen();
    const auto known = jpx_headers_.find(id);
    if (known != jpx_headers_.end()) return known->second;
    JpxHeader header;
    std::string raw;
    const StreamRead read = read_stream(stream, qpdf_dl_none, raw);
    if (read == StreamRead::out_of_memory) throw std::bad_alloc();
    if (read == StreamRead::ok) scan_jpx_header(raw, header.components, header.bits);
    ContentWork work;
    work.units = work.idle_units = kContentReadWork + raw.size() / kCopiedBytesPerUnit;
    work.bytes = raw.size();
    if (!budget_.charge_parse(stream, work)) refuse();
    jpx_headers_.emplace(id, header);
    return header;
  }

  QPDF& scratch_;
  ScanFacts& facts_;
  ContentBudget& budget_;
  const bool forms_;
  // Every content is parsed from this stream, its data released after.
  QPDFObjectHandle scratch_stream_;
  std::map<QPDFObjGen, JpxHeader> jpx_headers_;
  std::vector<std::pair<QPDFObjectHandle, std::unique_ptr<CidCMap>>> cmaps_;
  // A deque: a form's frame is pushed while the caller's frame is in use.
  std::deque<Frame> frames_;
  std::vector<QPDFObjGen> open_forms_;
  // The objects each followed stream cost when it was scanned.
  std::map<QPDFObjGen, uint64_t> followed_;
  PdfPageContent quiet_content_;  // the counts of quiet scans, dropped
  int depth_ = 0;
};

}  // namespace

void ScanFacts::ShownCodes::merge(const ShownCodes& other) {
  codes |= other.codes;
  cids_known = cids_known && other.cids_known;
  if (other.cids.empty()) return;
  if (cids.size() < other.cids.size()) cids.resize(other.cids.size());
  for (size_t i = 0; i < other.cids.size(); ++i)
    if (other.cids[i]) cids[i] = true;
}

ColourSpaceInfo describe_colour_space(QPDFObjectHandle space, QPDFObjectHandle resources, int depth) {
  ColourSpaceInfo info;
  if (depth > 8) return info;
  if (space.isName()) {
    const std::string name = scan_full_space(space.getName());
    if (name == "/DeviceGray" || name == "/CalGray") info.components = 1;
    if (name == "/DeviceRGB" || name == "/CalRGB") info.components = 3;
    if (name == "/DeviceCMYK") info.components = 4;
    if (info.components > 0 || name == "/Pattern") {
      info.family = name.substr(1);
      return info;
    }
    // A space named in the resources.
    QPDFObjectHandle spaces = resources.isDictionary() ? resources.getKey("/ColorSpace") : QPDFObjectHandle();
    if (spaces.isDictionary() && spaces.hasKey(space.getName()))
      return describe_colour_space(spaces.getKey(space.getName()), resources, depth + 1);
    return info;
  }
  if (!space.isArray() || space.getArrayNItems() < 1 || !space.getArrayItem(0).isName()) return info;
  const std::string family = scan_full_space(space.getArrayItem(0).getName());
  info.family = family.substr(1);
  if (family == "/DeviceGray" || family == "/CalGray" || family == "/Separation") info.components = 1;
  if (family == "/DeviceRGB" || family == "/CalRGB" || family == "/Lab") info.components = 3;
  if (family == "/DeviceCMYK") info.components = 4;
  if (family == "/DeviceN" && space.getArrayNItems() > 1 && space.getArrayItem(1).isArray())
    info.components = space.getArrayItem(1).getArrayNItems();
  if (family == "/ICCBased" && space.getArrayNItems() > 1 && space.getArrayItem(1).isStream())
    info.components = std::clamp(scan_int(space.getArrayItem(1).getDict().getKey("/N"), 0), 0, 32);
  if (family == "/Indexed" && space.getArrayNItems() >= 4) {
    const ColourSpaceInfo base = describe_colour_space(space.getArrayItem(1), resources, depth + 1);
    info.components = 1;
    info.base_family = base.family;
    info.base_components = base.components;
    info.hival = std::clamp(scan_int(space.getArrayItem(2), 0), 0, 255);
    info.lookup = space.getArrayItem(3);
  }
  return info;
}

void scan_content(QPDF&, QPDFObjectHandle owner, QPDFObjectHandle resources, const PdfMatrix& ctm, ScanFacts& facts,
                  ContentBudget& budget, bool forms) {
  try {
    // The decoded content lives in a document of this call only.
    const std::unique_ptr<QPDF> scratch = make_scratch();
    Scanner scanner(*scratch, facts, budget, forms);
    GraphicsState state;
    state.ctm = ctm;
    scanner.scan(owner, resources, state, 0);
    forward_warnings(*scratch);
  } catch (const std::bad_alloc&) {
    budget.exhaust();
    facts.content.complete = false;
    facts.over_limits = true;
  }
}

namespace {

// The normal appearance an annotation shows: its /N stream, or the one of
// its /AS state.
QPDFObjectHandle scan_normal_appearance(QPDFObjectHandle annotation) {
  QPDFObjectHandle appearances = annotation.getKey("/AP");
  QPDFObjectHandle normal = appearances.isDictionary() ? appearances.getKey("/N") : QPDFObjectHandle();
  if (normal.isDictionary() && !normal.isStream()) {
    QPDFObjectHandle state = annotation.getKey("/AS");
    normal = state.isName() ? normal.getKey(state.getName()) : QPDFObjectHandle();
  }
  return normal;
}

}  // namespace

void scan_annotation_appearances(QPDF&, QPDFObjectHandle page, ScanFacts& facts, ContentBudget& budget) {
  try {
    QPDFObjectHandle annotations = page.getKey("/Annots");
    if (!annotations.isArray()) return;
    const std::unique_ptr<QPDF> scratch = make_scratch();
    Scanner scanner(*scratch, facts, budget);
    const int n = std::min(annotations.getArrayNItems(), 100'000);
    for (int i = 0; i < n && !budget.exceeded(); ++i) {
      QPDFObjectHandle annotation = annotations.getArrayItem(i);
      if (!annotation.isDictionary()) continue;
      QPDFObjectHandle normal = scan_normal_appearance(annotation);
      if (normal.isStream()) scanner.follow(normal, normal.getDict().getKey("/Resources"), GraphicsState{});
    }
    forward_warnings(*scratch);
  } catch (const std::bad_alloc&) {
    budget.exhaust();
    facts.content.complete = false;
    facts.over_limits = true;
  }
}

bool annotation_paints(QPDF& qpdf, QPDFObjectHandle annotation, ContentBudget& budget) {
  if (!annotation.isDictionary() || annotation.getKey("/Subtype").isNameAndEquals("/Popup")) return false;
  QPDFObjectHandle flags = annotation.getKey("/F");
  const long long value = flags.isInteger() ? flags.getIntValue() : 0;
  if (value & (2 | 32)) return false;  // Hidden, NoView
  QPDFObjectHandle normal = scan_normal_appearance(annotation);
  if (!normal.isStream()) return false;
  ScanFacts facts;
  QPDFObjectHandle resources = normal.getDict().getKey("/Resources");
  scan_content(qpdf, normal, resources, PdfMatrix{}, facts, budget);
  return facts.content.path_paints > 0 || facts.content.visible_text_shows > 0 || !facts.content.images.empty();
}

}  // namespace vx::pdf::detail
