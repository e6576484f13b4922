// Device CMYK turned into DeviceRGB for the PDF/A conversion (see
// pdf_pdfa_colours.h). Each page is planned first (its content streams
// rewritten in memory, its images converted) and changed only when every
// use of DeviceCMYK on it could be turned.
#include "platform/pdf/pdf_pdfa_colours.h"

#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace vx::pdf::detail {

void cmyk_to_rgb(double c, double m, double y, double k, double rgb[3]) {
  // The renderer's DeviceCMYK: each of the 16 corners of the CMYK cube has
  // its RGB colour, mixed by the weights of the corners.
  struct Corner {
    bool c, m, y, k;
    double r, g, b;
  };
  static const Corner corners[16] = {
      {false, false, false, false, 1, 1, 1},           {false, false, false, true, 0.1373, 0.1216, 0.1255},
      {false, false, true, false, 1, 0.9490, 0},       {false, false, true, true, 0.1098, 0.1020, 0},
      {false, true, false, false, 0.9255, 0, 0.5490},  {false, true, false, true, 0.1412, 0, 0},
      {false, true, true, false, 0.9294, 0.1098, 0.1412}, {false, true, true, true, 0.1333, 0, 0},
      {true, false, false, false, 0, 0.6784, 0.9373},  {true, false, false, true, 0, 0.0588, 0.1412},
      {true, false, true, false, 0, 0.6510, 0.3137},   {true, false, true, true, 0, 0.0745, 0},
      {true, true, false, false, 0.1804, 0.1922, 0.5725}, {true, true, false, true, 0, 0, 0.0078},
      {true, true, true, false, 0.2118, 0.2119, 0.2235}, {true, true, true, true, 0, 0, 0},
  };
  auto clamp01 = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
  c = clamp01(c), m = clamp01(m), y = clamp01(y), k = clamp01(k);
  rgb[0] = rgb[1] = rgb[2] = 0;
  for (const Corner& corner : corners) {
    const double weight = (corner.c ? c : 1 - c) * (corner.m ? m : 1 - m) * (corner.y ? y : 1 - y) *
                          (corner.k ? k : 1 - k);
    rgb[0] += weight * corner.r;
    rgb[1] += weight * corner.g;
    rgb[2] += weight * corner.b;
  }
  for (int i = 0; i < 3; ++i) rgb[i] = clamp01(rgb[i]);
}

namespace {

constexpr int kCmykMaxDepth = 32;

bool cmyk_is_device_name(QPDFObjectHandle space) {
  return space.isNameAndEquals("/DeviceCMYK") || space.isNameAndEquals("/CMYK");
}

std::string cmyk_number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", v);
  std::string s = text;
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

class CmykMender {
 public:
  explicit CmykMender(QPDF& qpdf) : qpdf_(qpdf) {}

  // Plans the page; false when a use of DeviceCMYK on it cannot be turned.
  bool plan_page(QPDFObjectHandle page) {
    plan_ = Plan{};
    QPDFObjectHandle resources = inherited_attribute(page, "/Resources");
    if (!plan_content(page, page, resources, true, 0)) return false;
    QPDFObjectHandle annotations = page.getKey("/Annots");
    if (annotations.isArray())
      for (int i = 0; i < std::min(annotations.getArrayNItems(), 100'000); ++i) {
        QPDFObjectHandle ap = annotations.getArrayItem(i).isDictionary() ? annotations.getArrayItem(i).getKey("/AP")
                                                                          : QPDFObjectHandle();
        if (!ap.isDictionary()) continue;
        for (const std::string& which : ap.getKeys()) {
          QPDFObjectHandle appearance = ap.getKey(which);
          std::vector<QPDFObjectHandle> streams;
          if (appearance.isStream()) streams.push_back(appearance);
          if (appearance.isDictionary())
            for (const std::string& state : appearance.getKeys())
              if (appearance.getKey(state).isStream()) streams.push_back(appearance.getKey(state));
          for (QPDFObjectHandle& stream : streams)
            if (!plan_stream(stream, resources, 1)) return false;
        }
      }
    return true;
  }

  // Makes the planned changes.
  void apply() {
    for (auto& [owner, data] : plan_.contents) {
      if (owner.isStream()) {
        owner.replaceStreamData(flate_bytes(data), QPDFObjectHandle::newName("/FlateDecode"),
                                QPDFObjectHandle::newNull());
      } else {
        // A page: its content as one stream.
        owner.replaceKey("/Contents", new_stream(qpdf_, data, true));
      }
    }
    for (auto& [image, data] : plan_.images) {
      QPDFObjectHandle dict = image.getDict();
      image.replaceStreamData(flate_bytes(data), QPDFObjectHandle::newName("/FlateDecode"),
                              QPDFObjectHandle::newNull());
      dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
      dict.removeKey("/Decode");
    }
    for (auto& [indexed, table] : plan_.tables) {
      indexed.setArrayItem(1, QPDFObjectHandle::newName("/DeviceRGB"));
      indexed.setArrayItem(3, QPDFObjectHandle::newString(table));
    }
    // Each owner whose content was rewritten gets resources of its own with
    // the DeviceCMYK names turned; other owners of the same dictionary keep
    // theirs, which their own content still matches.
    for (auto& [holder, resources] : plan_.resources) {
      QPDFObjectHandle copy = resources.shallowCopy();
      QPDFObjectHandle spaces = copy.getKey("/ColorSpace").shallowCopy();
      for (const std::string& key : spaces.getKeys())
        if (cmyk_is_device_name(spaces.getKey(key))) spaces.replaceKey(key, QPDFObjectHandle::newName("/DeviceRGB"));
      copy.replaceKey("/ColorSpace", spaces);
      holder.replaceKey("/Resources", copy);
    }
    for (QPDFObjGen og : plan_.done) done_.insert(og);
  }

 private:
  struct Plan {
    std::vector<std::pair<QPDFObjectHandle, std::string>> contents;  // owner and its new content
    std::vector<std::pair<QPDFObjectHandle, std::string>> images;    // image and its RGB samples
    std::vector<std::pair<QPDFObjectHandle, std::string>> tables;    // Indexed array and its RGB table
    // A page, form, pattern, glyph or appearance dictionary and the
    // resources its content names DeviceCMYK through.
    std::vector<std::pair<QPDFObjectHandle, QPDFObjectHandle>> resources;
    std::set<QPDFObjGen> done;
  };

  bool seen(QPDFObjectHandle object) {
    if (!object.isIndirect()) return false;
    const QPDFObjGen og = object.getObjGen();
    return done_.count(og) || !plan_.done.insert(og).second;
  }

  // A form, pattern, glyph or appearance stream with its own resources
  // (else those of its caller).
  bool plan_stream(QPDFObjectHandle stream, QPDFObjectHandle caller_resources, int depth) {
    if (!stream.isStream() || seen(stream)) return true;
    QPDFObjectHandle resources = stream.getDict().getKey("/Resources");
    if (resources.isDictionary()) return plan_content(stream, stream.getDict(), resources, false, depth);
    return plan_content(stream, QPDFObjectHandle(), caller_resources, false, depth);
  }

  // `holder` is the dictionary whose /Resources the content uses; null when
  // it uses its caller's, whose names it then cannot have turned for it
  // alone.
  bool plan_content(QPDFObjectHandle owner, QPDFObjectHandle holder, QPDFObjectHandle resources, bool page,
                    int depth) {
    if (depth > kCmykMaxDepth) return false;
    if (!plan_resources(resources, depth)) return false;
    if (has_cmyk_names(resources)) {
      if (!holder.isDictionary()) return false;
      plan_.resources.emplace_back(holder, resources);
    }
    return plan_rewrite(owner, resources, page);
  }

  // The owner's content (a page's streams as one) rewritten in the plan.
  bool plan_rewrite(QPDFObjectHandle owner, QPDFObjectHandle resources, bool page) {
    std::string data;
    if (page) {
      QPDFObjectHandle contents = owner.getKey("/Contents");
      std::vector<QPDFObjectHandle> streams;
      if (contents.isStream()) streams.push_back(contents);
      if (contents.isArray())
        for (int i = 0; i < std::min(contents.getArrayNItems(), 10'000); ++i)
          if (contents.getArrayItem(i).isStream()) streams.push_back(contents.getArrayItem(i));
      for (QPDFObjectHandle& stream : streams) {
        std::string part;
        if (read_stream(stream, qpdf_dl_generalized, part) != StreamRead::ok) return false;
        data += part;
        data += "\n";
      }
    } else if (read_stream(owner, qpdf_dl_generalized, data) != StreamRead::ok) {
      return false;
    }
    std::string rewritten;
    bool changed = false;
    if (!rewrite(data, resources, rewritten, changed)) return false;
    if (changed) plan_.contents.emplace_back(owner, std::move(rewritten));
    return true;
  }

  // Whether `name` is DeviceCMYK, itself or in the resources' /ColorSpace.
  static bool names_cmyk(QPDFObjectHandle resources, const std::string& name) {
    if (name == "/DeviceCMYK" || name == "/CMYK") return true;
    QPDFObjectHandle spaces = resources.isDictionary() ? resources.getKey("/ColorSpace") : QPDFObjectHandle();
    return spaces.isDictionary() && cmyk_is_device_name(spaces.getKey(name));
  }

  static bool has_cmyk_names(QPDFObjectHandle resources) {
    QPDFObjectHandle spaces = resources.isDictionary() ? resources.getKey("/ColorSpace") : QPDFObjectHandle();
    if (!spaces.isDictionary()) return false;
    for (const std::string& key : spaces.getKeys())
      if (cmyk_is_device_name(spaces.getKey(key))) return true;
    return false;
  }

  // The content with its CMYK operators turned; false when an inline
  // image in CMYK or a token that does not read stops it.
  bool rewrite(const std::string& data, QPDFObjectHandle resources, std::string& out, bool& changed) {
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    tokenizer.includeIgnorable();
    auto input = std::make_shared<BufferInputSource>("content", data);
    // The operands since the last operator (spaces included, as read).
    std::vector<QPDFTokenizer::Token> operands;
    // Whether the fill and stroke colour spaces are DeviceCMYK, by q level.
    struct Spaces {
      bool fill = false, stroke = false;
    };
    std::vector<Spaces> stack(1);
    bool in_image_dictionary = false;
    bool image_cmyk = false;
    std::string last_image_key;
    auto flush = [&] {
      for (const auto& token : operands) out += token.getRawValue();
      operands.clear();
    };
    auto numbers = [&](std::vector<double>& values) {
      values.clear();
      for (const auto& token : operands) {
        const auto type = token.getType();
        if (type == QPDFTokenizer::tt_space || type == QPDFTokenizer::tt_comment) continue;
        if (type != QPDFTokenizer::tt_integer && type != QPDFTokenizer::tt_real) return false;
        values.push_back(std::strtod(token.getValue().c_str(), nullptr));
      }
      return true;
    };
    // The operands' leading space, then the RGB values and the operator.
    auto emit_rgb = [&](const std::vector<double>& cmyk, const std::string& op) {
      double rgb[3];
      cmyk_to_rgb(cmyk[0], cmyk[1], cmyk[2], cmyk[3], rgb);
      size_t lead = 0;
      while (lead < operands.size() && operands[lead].getType() == QPDFTokenizer::tt_space)
        out += operands[lead++].getRawValue();
      out += cmyk_number(rgb[0]) + " " + cmyk_number(rgb[1]) + " " + cmyk_number(rgb[2]) + " " + op;
      operands.clear();
      changed = true;
    };
    while (true) {
      QPDFTokenizer::Token token = tokenizer.readToken(input, "content", true);
      const auto type = token.getType();
      if (type == QPDFTokenizer::tt_eof) break;
      if (type == QPDFTokenizer::tt_bad) return false;
      if (in_image_dictionary) {
        // The inline image's entries up to ID: its colour space.
        if (type == QPDFTokenizer::tt_name && (last_image_key == "/CS" || last_image_key == "/ColorSpace"))
          image_cmyk = names_cmyk(resources, token.getValue());
        if (type == QPDFTokenizer::tt_name || type == QPDFTokenizer::tt_word || type == QPDFTokenizer::tt_integer)
          last_image_key = type == QPDFTokenizer::tt_name ? token.getValue() : "";
        out += token.getRawValue();
        if (type == QPDFTokenizer::tt_word && token.getValue() == "ID") {
          if (image_cmyk) return false;
          in_image_dictionary = false;
          // One space, then the data up to EI.
          char space = 0;
          if (input->read(&space, 1) == 1) out.push_back(space);
          tokenizer.expectInlineImage(input);
          QPDFTokenizer::Token image = tokenizer.readToken(input, "content", true);
          if (image.getType() != QPDFTokenizer::tt_inline_image) return false;
          out += image.getRawValue();
        }
        continue;
      }
      if (type != QPDFTokenizer::tt_word) {
        operands.push_back(token);
        continue;
      }
      const std::string& op = token.getValue();
      std::vector<double> values;
      Spaces& spaces = stack.back();
      if ((op == "k" || op == "K") && numbers(values) && values.size() == 4) {
        // The source's space is DeviceCMYK from here on: its later sc and
        // SC give four components too.
        (op == "k" ? spaces.fill : spaces.stroke) = true;
        emit_rgb(values, op == "k" ? "rg" : "RG");
        continue;
      }
      if ((op == "sc" || op == "scn") && spaces.fill && numbers(values) && values.size() == 4) {
        emit_rgb(values, op);
        continue;
      }
      if ((op == "SC" || op == "SCN") && spaces.stroke && numbers(values) && values.size() == 4) {
        emit_rgb(values, op);
        continue;
      }
      if (op == "cs" || op == "CS") {
        std::string name;
        for (const auto& operand : operands)
          if (operand.getType() == QPDFTokenizer::tt_name) name = operand.getValue();
        const bool cmyk = !name.empty() && names_cmyk(resources, name);
        (op == "cs" ? spaces.fill : spaces.stroke) = cmyk;
        if (cmyk && (name == "/DeviceCMYK" || name == "/CMYK")) {
          // The device name written in the content itself.
          for (auto& operand : operands)
            if (operand.getType() == QPDFTokenizer::tt_name) {
              out += "/DeviceRGB";
              changed = true;
            } else {
              out += operand.getRawValue();
            }
          operands.clear();
          out += op;
          continue;
        }
      }
      if (op == "q") stack.push_back(stack.back());
      if (op == "Q" && stack.size() > 1) stack.pop_back();
      if (op == "rg" || op == "g") spaces.fill = false;
      if (op == "RG" || op == "G") spaces.stroke = false;
      if (op == "BI") {
        in_image_dictionary = true;
        image_cmyk = false;
        last_image_key.clear();
      }
      flush();
      out += token.getRawValue();
    }
    flush();
    return true;
  }

  // The colour spaces, images, shadings, patterns, forms, Type 3 fonts and
  // soft masks of a resource dictionary.
  bool plan_resources(QPDFObjectHandle resources, int depth) {
    if (!resources.isDictionary() || seen(resources)) return true;
    if (depth > kCmykMaxDepth) return false;
    QPDFObjectHandle spaces = resources.getKey("/ColorSpace");
    if (spaces.isDictionary())
      for (const std::string& key : spaces.getKeys()) {
        QPDFObjectHandle space = spaces.getKey(key);
        if (!cmyk_is_device_name(space) && !plan_space(space)) return false;
      }
    QPDFObjectHandle shadings = resources.getKey("/Shading");
    if (shadings.isDictionary())
      for (const std::string& key : shadings.getKeys())
        if (!shading_fits(shadings.getKey(key))) return false;
    QPDFObjectHandle patterns = resources.getKey("/Pattern");
    if (patterns.isDictionary())
      for (const std::string& key : patterns.getKeys()) {
        QPDFObjectHandle pattern = patterns.getKey(key);
        if (pattern.isStream()) {
          if (!plan_stream(pattern, resources, depth + 1)) return false;
        } else if (pattern.isDictionary() && !shading_fits(pattern.getKey("/Shading"))) {
          return false;
        }
      }
    QPDFObjectHandle states = resources.getKey("/ExtGState");
    if (states.isDictionary())
      for (const std::string& key : states.getKeys()) {
        QPDFObjectHandle mask = states.getKey(key).isDictionary() ? states.getKey(key).getKey("/SMask")
                                                                   : QPDFObjectHandle();
        if (mask.isDictionary() && !plan_stream(mask.getKey("/G"), resources, depth + 1)) return false;
      }
    QPDFObjectHandle fonts = resources.getKey("/Font");
    if (fonts.isDictionary())
      for (const std::string& key : fonts.getKeys()) {
        QPDFObjectHandle font = fonts.getKey(key);
        if (!font.isDictionary() || !font.getKey("/Subtype").isNameAndEquals("/Type3") || seen(font)) continue;
        QPDFObjectHandle glyph_resources = font.getKey("/Resources").isDictionary() ? font.getKey("/Resources")
                                                                                     : resources;
        QPDFObjectHandle procs = font.getKey("/CharProcs");
        if (!procs.isDictionary()) continue;
        // The glyphs share the font's resources: turned once for all.
        if (!plan_resources(glyph_resources, depth + 1)) return false;
        if (has_cmyk_names(glyph_resources)) {
          if (!font.getKey("/Resources").isDictionary()) return false;
          plan_.resources.emplace_back(font, glyph_resources);
        }
        for (const std::string& glyph : procs.getKeys()) {
          QPDFObjectHandle proc = procs.getKey(glyph);
          if (proc.isStream() && !seen(proc) && !plan_rewrite(proc, glyph_resources, false)) return false;
        }
      }
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    if (xobjects.isDictionary())
      for (const std::string& key : xobjects.getKeys()) {
        QPDFObjectHandle xobject = xobjects.getKey(key);
        if (!xobject.isStream()) continue;
        QPDFObjectHandle subtype = xobject.getDict().getKey("/Subtype");
        if (subtype.isNameAndEquals("/Form")) {
          if (!plan_stream(xobject, resources, depth + 1)) return false;
        } else if (subtype.isNameAndEquals("/Image") && !plan_image(xobject)) {
          return false;
        }
      }
    return true;
  }

  // A colour space that is not DeviceCMYK itself: an Indexed table over
  // it is turned; a Separation or DeviceN whose alternate it is, and
  // anything else built on it, do not fit.
  bool plan_space(QPDFObjectHandle space) {
    if (!space.isArray() || space.getArrayNItems() < 2) return true;
    QPDFObjectHandle family = space.getArrayItem(0);
    if ((family.isNameAndEquals("/Indexed") || family.isNameAndEquals("/I")) && space.getArrayNItems() == 4 &&
        cmyk_is_device_name(space.getArrayItem(1))) {
      if (seen(space)) return true;
      std::string table;
      QPDFObjectHandle lookup = space.getArrayItem(3);
      if (lookup.isString()) {
        table = lookup.getStringValue();
      } else if (!lookup.isStream() || read_stream(lookup, qpdf_dl_generalized, table) != StreamRead::ok) {
        return false;
      }
      std::string rgb_table;
      for (size_t i = 0; i + 3 < table.size(); i += 4) {
        double rgb[3];
        cmyk_to_rgb(static_cast<unsigned char>(table[i]) / 255.0, static_cast<unsigned char>(table[i + 1]) / 255.0,
                    static_cast<unsigned char>(table[i + 2]) / 255.0, static_cast<unsigned char>(table[i + 3]) / 255.0,
                    rgb);
        for (double v : rgb) rgb_table.push_back(static_cast<char>(std::lround(v * 255)));
      }
      plan_.tables.emplace_back(space, std::move(rgb_table));
      return true;
    }
    for (int i = 1; i < std::min(space.getArrayNItems(), 8); ++i) {
      QPDFObjectHandle part = space.getArrayItem(i);
      if (cmyk_is_device_name(part)) return false;
      if (part.isArray() && !plan_space_free(part, 0)) return false;
    }
    return true;
  }

  // No DeviceCMYK anywhere in a space (the base of an Indexed space, the
  // alternate of a Separation).
  static bool plan_space_free(QPDFObjectHandle space, int depth) {
    if (depth > 8) return false;
    if (cmyk_is_device_name(space)) return false;
    if (!space.isArray()) return true;
    for (int i = 0; i < std::min(space.getArrayNItems(), 8); ++i)
      if (!plan_space_free(space.getArrayItem(i), depth + 1)) return false;
    return true;
  }

  static bool shading_fits(QPDFObjectHandle shading) {
    QPDFObjectHandle dict = shading.isStream() ? shading.getDict() : shading;
    return !dict.isDictionary() || plan_space_free(dict.getKey("/ColorSpace"), 0);
  }

  // An image in DeviceCMYK: 8-bit samples qpdf decodes (JPEG and run
  // length among them), turned into RGB; other colour spaces are checked
  // like a resource's.
  bool plan_image(QPDFObjectHandle image) {
    QPDFObjectHandle dict = image.getDict();
    QPDFObjectHandle space = dict.getKey("/ColorSpace");
    if (!cmyk_is_device_name(space)) return plan_space(space) && plan_image_mask(dict);
    if (seen(image)) return true;
    QPDFObjectHandle bits = dict.getKey("/BitsPerComponent");
    if (!bits.isInteger() || bits.getIntValue() != 8) return false;
    // The range of each ink: /Decode's pair (JPEGs of Adobe's inverted
    // CMYK come with [1 0 1 0 1 0 1 0]), else 0 to 1.
    double range[8] = {0, 1, 0, 1, 0, 1, 0, 1};
    QPDFObjectHandle decode = dict.getKey("/Decode");
    if (decode.isArray()) {
      if (decode.getArrayNItems() != 8) return false;
      for (int i = 0; i < 8; ++i) {
        QPDFObjectHandle value = decode.getArrayItem(i);
        if (!value.isNumber() || !std::isfinite(value.getNumericValue())) return false;
        range[i] = std::clamp(value.getNumericValue(), 0.0, 1.0);
      }
    }
    const int64_t width = dict.getKey("/Width").isInteger() ? dict.getKey("/Width").getIntValue() : 0;
    const int64_t height = dict.getKey("/Height").isInteger() ? dict.getKey("/Height").getIntValue() : 0;
    std::string samples;
    bool decoded = false;
    if (width <= 0 || height <= 0 || read_stream(image, qpdf_dl_all, samples, &decoded) != StreamRead::ok ||
        !decoded || samples.size() / 4 / static_cast<uint64_t>(width) < static_cast<uint64_t>(height))
      return false;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::string rgb_samples(pixels * 3, '\0');
    for (size_t i = 0; i < pixels; ++i) {
      double rgb[3];
      double inks[4];
      for (int c = 0; c < 4; ++c)
        inks[c] = range[2 * c] + static_cast<unsigned char>(samples[4 * i + c]) / 255.0 * (range[2 * c + 1] - range[2 * c]);
      cmyk_to_rgb(inks[0], inks[1], inks[2], inks[3], rgb);
      for (int c = 0; c < 3; ++c) rgb_samples[3 * i + c] = static_cast<char>(std::lround(rgb[c] * 255));
    }
    plan_.images.emplace_back(image, std::move(rgb_samples));
    return plan_image_mask(dict);
  }

  // A soft mask is grey; a colour key /Mask names CMYK values, which do
  // not fit the turned samples.
  static bool plan_image_mask(QPDFObjectHandle dict) {
    return !(dict.getKey("/Mask").isArray() && cmyk_is_device_name(dict.getKey("/ColorSpace")));
  }

  QPDF& qpdf_;
  Plan plan_;
  std::set<QPDFObjGen> done_;
};

}  // namespace

std::set<int32_t> convert_device_cmyk(QPDF& qpdf, const std::vector<QPDFObjectHandle>& all,
                                      const std::set<int32_t>& pages) {
  std::set<int32_t> changed;
  CmykMender mender(qpdf);
  for (int32_t index : pages) {
    if (index < 0 || static_cast<size_t>(index) >= all.size()) continue;
    if (!mender.plan_page(all[static_cast<size_t>(index)])) continue;
    mender.apply();
    changed.insert(index);
  }
  return changed;
}

}  // namespace vx::pdf::detail
