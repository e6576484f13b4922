#include "platform/html/html_text.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/text/text_convert.h"

namespace vx {
namespace {

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

std::string_view name_of(const xmlNode* node) {
  return node->name ? std::string_view(reinterpret_cast<const char*>(node->name)) : std::string_view();
}

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_element(const xmlNode* node) { return node->type == XML_ELEMENT_NODE; }

// Elements whose content a browser does not show.
bool is_hidden(const xmlNode* node) {
  if (!is_element(node)) return false;
  if (is_one_of(name_of(node), {"head", "script", "style", "title", "noscript", "template",
                                "iframe", "object", "embed", "meta", "link", "select", "datalist"}))
    return true;
  return xmlHasProp(node, reinterpret_cast<const xmlChar*>("hidden")) != nullptr;
}

// How many line breaks an element needs before and after its content.
int required_breaks(std::string_view name) {
  if (name == "p") return 2;
  if (is_one_of(name, {"address", "article", "aside", "blockquote", "caption", "center", "dd",
                       "details", "dialog", "dir", "div", "dl", "dt", "fieldset", "figcaption",
                       "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header",
                       "hgroup", "hr", "legend", "li", "listing", "main", "menu", "nav", "ol",
                       "plaintext", "pre", "section", "summary", "table", "tbody", "tfoot",
                       "thead", "tr", "ul", "xmp", "textarea"}))
    return 1;
  return 0;
}

bool keeps_whitespace(std::string_view name) {
  return is_one_of(name, {"pre", "textarea", "listing", "xmp", "plaintext"});
}

bool is_cell(const xmlNode* node) {
  return is_element(node) && is_one_of(name_of(node), {"td", "th"});
}

bool is_blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

// Collects rendered text; line breaks that blocks ask for are held back
// until more text follows, so that they merge and vanish at both ends.
class TextWriter {
 public:
  void require_breaks(int count) {
    pending_breaks_ = std::max(pending_breaks_, count);
    pending_space_ = false;
  }

  void line_break() {
    flush_breaks();
    out_ += u"\r\n";
    at_line_start_ = true;
    pending_space_ = false;
  }

  void tab() {
    flush_breaks();
    out_ += u'\t';
    at_line_start_ = true;  // blanks right after a cell separator are not shown
    pending_space_ = false;
  }

  void text(std::u16string_view chunk) {
    for (char16_t c : chunk) {
      if (is_blank(c)) {
        pending_space_ = true;
        continue;
      }
      put(c);
    }
  }

  // One visible character, after the breaks and the blank waiting before it.
  void put(char16_t c) {
    flush_breaks();
    if (pending_space_ && !at_line_start_) out_ += u' ';
    pending_space_ = false;
    out_ += c;
    at_line_start_ = false;
  }

  void preformatted(std::u16string_view chunk) {
    for (size_t i = 0; i < chunk.size(); ++i) {
      char16_t c = chunk[i];
      if (c == u'\r' || c == u'\n') {
        if (c == u'\r' && i + 1 < chunk.size() && chunk[i + 1] == u'\n') ++i;
        line_break();
        continue;
      }
      put(c);
    }
  }

  std::u16string take() { return std::move(out_); }

 private:
  void flush_breaks() {
    if (pending_breaks_ > 0 && !out_.empty()) {
      for (int i = 0; i < pending_breaks_; ++i) out_ += u"\r\n";
      at_line_start_ = true;
    }
    pending_breaks_ = 0;
  }

  std::u16string out_;
  int pending_breaks_ = 0;
  bool pending_space_ = false;
  bool at_line_start_ = true;
};

// The parser puts the body right below the root element.
const xmlNode* find_body(const xmlNode* root) {
  if (root == nullptr) return nullptr;
  if (is_element(root) && name_of(root) == "body") return root;
  for (const xmlNode* node = root->children; node != nullptr; node = node->next)
    if (is_element(node) && name_of(node) == "body") return node;
  return nullptr;
}

void enter(const xmlNode* node, TextWriter& w, int& keep_whitespace) {
  std::string_view name = name_of(node);
  if (name == "br") {
    w.line_break();
    return;
  }
  if (int n = required_breaks(name)) w.require_breaks(n);
  if (keeps_whitespace(name)) ++keep_whitespace;
}

void leave(const xmlNode* node, TextWriter& w, int& keep_whitespace) {
  std::string_view name = name_of(node);
  if (keeps_whitespace(name)) --keep_whitespace;
  if (int n = required_breaks(name)) w.require_breaks(n);
  if (is_cell(node)) {
    for (const xmlNode* next = node->next; next != nullptr; next = next->next) {
      if (is_cell(next)) {
        w.tab();
        break;
      }
    }
  }
}

// Walks the body's subtree without recursion: HTML nests as deep as its
// author likes.
std::u16string render(const xmlNode* body) {
  TextWriter w;
  int keep_whitespace = 0;
  const xmlNode* node = body->children;
  while (node != nullptr) {
    bool descend = false;
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      if (node->content != nullptr) {
        std::u16string chunk = utf8_to_utf16(reinterpret_cast<const char*>(node->content));
        if (keep_whitespace > 0)
          w.preformatted(chunk);
        else
          w.text(chunk);
      }
    } else if (is_element(node) && !is_hidden(node)) {
      enter(node, w, keep_whitespace);
      descend = true;
    }
    if (descend && node->children != nullptr) {
      node = node->children;
      continue;
    }
    // Leave this node and every ancestor whose last child it closes.
    while (node != nullptr) {
      if (is_element(node) && !is_hidden(node)) leave(node, w, keep_whitespace);
      if (node->next != nullptr) {
        node = node->next;
        break;
      }
      node = node->parent;
      if (node == body) node = nullptr;
    }
  }
  return w.take();
}

}  // namespace

std::u16string html_to_text(std::u16string_view html) {
  static std::once_flag init;
  std::call_once(init, [] { xmlInitParser(); });
  std::string bytes = utf16_to_utf8(html);
  if (bytes.empty()) return {};
  // The text is already decoded: a charset named inside it must not
  // re-decode it. Without XML_PARSE_HUGE the parser stops silently below
  // 256 open elements, as generated mail with unclosed tags reaches; the
  // callers' input size caps bound the tree instead, and render walks it
  // without recursion.
  const int options = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                      HTML_PARSE_RECOVER | HTML_PARSE_IGNORE_ENC | XML_PARSE_HUGE;
  std::unique_ptr<xmlDoc, DocFree> doc(
      htmlReadMemory(bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), INT32_MAX)), nullptr,
                     "UTF-8", options));
  if (!doc) return {};
  const xmlNode* body = find_body(xmlDocGetRootElement(doc.get()));
  if (body == nullptr) return {};
  return render(body);
}

}  // namespace vx
