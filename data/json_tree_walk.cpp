#include "data/json_tree_walk.h"

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "data/json_containers.h"
#include "data/json_scalars.h"
#include "data/json_tree_access.h"
#include "foundation/vx_strings.h"

namespace vx::json {
namespace {

using A = TreeAccess;

const TJSONString& as_string(const TJSONAncestor& n) { return static_cast<const TJSONString&>(n); }
const TJSONObject& as_object(const TJSONAncestor& n) { return static_cast<const TJSONObject&>(n); }
const TJSONArray& as_array(const TJSONAncestor& n) { return static_cast<const TJSONArray&>(n); }
TJSONPair& as_pair(const TJSONAncestor& n) { return const_cast<TJSONPair&>(static_cast<const TJSONPair&>(n)); }

bool pair_complete(const TJSONAncestor& n) { return A::name(as_pair(n)) && A::value(as_pair(n)); }

// The escape letter of each ASCII code: 0 for a code written as it is, 'u'
// for the "\u" form, else the letter or character that follows "\".
struct EscapeTable {
  uint8_t letter[128] = {};
  constexpr EscapeTable() {
    for (int c = 0; c < 32; ++c) letter[c] = 'u';
    letter[8] = 'b';
    letter[9] = 't';
    letter[10] = 'n';
    letter[12] = 'f';
    letter[13] = 'r';
    letter['"'] = '"';
    letter['/'] = '/';
    letter['\\'] = '\\';
  }
};
constexpr EscapeTable kEscape;

uint8_t* put(uint8_t* out, const char* text) {
  while (*text) *out++ = static_cast<uint8_t>(*text++);
  return out;
}

uint8_t* put_string_bytes(const TJSONString& s, uint8_t* out) {
  if (!A::has_buffer(s)) return put(out, "null");
  *out++ = '"';
  for (char16_t c : A::text(s)) {
    const uint8_t letter = c < 128 ? kEscape.letter[c] : 'u';
    if (letter == 0) {
      *out++ = static_cast<uint8_t>(c);
    } else if (letter != 'u') {
      *out++ = '\\';
      *out++ = letter;
    } else {
      *out++ = '\\';
      *out++ = 'u';
      for (int shift = 12; shift >= 0; shift -= 4) *out++ = TJSONString::Hex(static_cast<uint8_t>(c >> shift));
    }
  }
  *out++ = '"';
  return out;
}

// Writes leaves as bytes.
struct ByteSink {
  uint8_t* out;
  void put_char(char c) { *out++ = static_cast<uint8_t>(c); }
  void leaf(const TJSONAncestor& n) {
    switch (A::kind(n)) {
      case Kind::String: out = put_string_bytes(as_string(n), out); break;
      case Kind::Number:
        for (char16_t c : A::text(as_string(n))) *out++ = static_cast<uint8_t>(c);
        break;
      case Kind::True: out = put(out, "true"); break;
      case Kind::False: out = put(out, "false"); break;
      case Kind::Null: out = put(out, "null"); break;
      default: break;
    }
  }
};

// The model's estimate of a leaf: six bytes per character of a string.
int64_t leaf_estimate(const TJSONAncestor& n) {
  switch (A::kind(n)) {
    case Kind::String: {
      const TJSONString& s = as_string(n);
      return A::has_buffer(s) ? 6 * static_cast<int64_t>(A::text(s).size()) + 2 : 4;
    }
    case Kind::Number: return static_cast<int64_t>(A::text(as_string(n)).size());
    case Kind::True: return 4;
    case Kind::False: return 5;
    case Kind::Null: return 4;
    default: return 0;
  }
}

// Counts what the byte writer writes, with the model's estimate for the
// leaves (six bytes per character of a string).
struct EstimateSink {
  int64_t total = 0;
  void put_char(char) { ++total; }
  void leaf(const TJSONAncestor& n) { total += leaf_estimate(n); }
};

// Writes leaves as text.
struct TextSink {
  std::u16string out;
  void put_char(char c) { out += static_cast<char16_t>(c); }
  void leaf(const TJSONAncestor& n) {
    switch (A::kind(n)) {
      case Kind::String:
        if (A::has_buffer(as_string(n))) {
          out += u'"';
          out += TvxStrings::StringToJScriptString(A::text(as_string(n)));
          out += u'"';
        }
        break;
      case Kind::Number: out += A::text(as_string(n)); break;
      case Kind::True: out += u"true"; break;
      case Kind::False: out += u"false"; break;
      case Kind::Null: out += u"null"; break;
      default: break;
    }
  }
};

// The compact JSON of the tree into a sink: objects and arrays are frames
// on an explicit stack, each remembering its next child; a pair is written
// where it is met (its value is never a pair). A pair without a name or a
// value writes nothing. A container writes its children one after the
// other until one of them opens a container of its own.
template <class Sink>
void write_tree(const TJSONAncestor& root, Sink& sink) {
  struct Frame {
    const TJSONAncestor* node;
    size_t next;
  };
  std::vector<Frame> stack;
  // Writes a leaf, or opens a container and gives true.
  auto open = [&](const TJSONAncestor& n) {
    switch (A::kind(n)) {
      case Kind::Object: sink.put_char('{'); stack.push_back({&n, 0}); return true;
      case Kind::Array: sink.put_char('['); stack.push_back({&n, 0}); return true;
      default: sink.leaf(n); return false;
    }
  };
  auto enter = [&](const TJSONAncestor& n) {
    if (A::kind(n) != Kind::Pair) return open(n);
    if (!pair_complete(n)) return false;
    sink.leaf(*A::name(as_pair(n)));
    sink.put_char(':');
    return open(*A::value(as_pair(n)));
  };
  // The children of the top frame from its next one on, until one opens a
  // container or the list ends.
  auto continue_children = [&](const auto& children, char close) {
    const size_t top = stack.size() - 1;
    for (size_t i = stack[top].next; i < children.size(); ++i) {
      if (i > 0) sink.put_char(',');
      stack[top].next = i + 1;
      if (enter(*children[i])) return;
    }
    sink.put_char(close);
    stack.pop_back();
  };
  enter(root);
  while (!stack.empty()) {
    const TJSONAncestor& n = *stack.back().node;
    if (A::kind(n) == Kind::Object)
      continue_children(A::members(as_object(n)), '}');
    else
      continue_children(A::elements(as_array(n)), ']');
  }
}

// A copy of the node alone: leaves with their content, containers empty,
// a pair with a copy of its name (made with it, not named later).
TJSONAncestor* copy_node(const TJSONAncestor& n) {
  switch (A::kind(n)) {
    case Kind::String: return A::new_string_copy(as_string(n));
    case Kind::Number: return A::new_number(A::text(as_string(n)));
    case Kind::True: return new TJSONTrue();
    case Kind::False: return new TJSONFalse();
    case Kind::Null: return new TJSONNull();
    case Kind::Object: return new TJSONObject();
    case Kind::Array: return new TJSONArray();
    case Kind::Pair: {
      const TJSONString* name = A::name(as_pair(n));
      std::unique_ptr<TJSONAncestor> name_copy(name ? copy_node(*name) : nullptr);
      auto* pair = new TJSONPair(static_cast<TJSONString*>(name_copy.get()), nullptr);
      name_copy.release();
      return pair;
    }
  }
  return nullptr;
}

}  // namespace

int64_t estimated_byte_size(const TJSONAncestor& root) {
  EstimateSink sink;
  write_tree(root, sink);
  return sink.total;
}

uint8_t* write_bytes(const TJSONAncestor& root, uint8_t* out) {
  ByteSink sink{out};
  write_tree(root, sink);
  return sink.out;
}

std::u16string write_text(const TJSONAncestor& root) {
  TextSink sink;
  write_tree(root, sink);
  return std::move(sink.out);
}

TJSONAncestor* clone_tree(const TJSONAncestor& root) {
  std::unique_ptr<TJSONAncestor> top(copy_node(root));
  // Pairs of (original, copy) whose children are still to be copied. Each
  // copy is attached to its parent before anything else can fail, so the
  // partial tree is freed with top on an exception.
  std::vector<std::pair<const TJSONAncestor*, TJSONAncestor*>> pending;
  if (A::is_container(root)) pending.emplace_back(&root, top.get());
  // The lists are reserved before, so the push_back cannot fail.
  auto copy_child = [&](const TJSONAncestor& child, auto& list) {
    using Item = typename std::remove_reference_t<decltype(list)>::value_type;
    std::unique_ptr<TJSONAncestor> copy(copy_node(child));
    list.push_back(static_cast<Item>(copy.get()));
    TJSONAncestor* attached = copy.release();
    if (A::is_container(child)) pending.emplace_back(&child, attached);
  };
  while (!pending.empty()) {
    auto [from, to] = pending.back();
    pending.pop_back();
    switch (A::kind(*from)) {
      case Kind::Object: {
        auto& list = A::members(static_cast<TJSONObject&>(*to));
        list.reserve(A::members(as_object(*from)).size());
        for (const TJSONPair* p : A::members(as_object(*from))) copy_child(*p, list);
        break;
      }
      case Kind::Array: {
        auto& list = A::elements(static_cast<TJSONArray&>(*to));
        list.reserve(A::elements(as_array(*from)).size());
        for (const TJSONValue* v : A::elements(as_array(*from))) copy_child(*v, list);
        break;
      }
      default: {  // a pair
        TJSONPair& source = as_pair(*from);
        TJSONPair& target = static_cast<TJSONPair&>(*to);
        if (A::value(source)) {
          A::value(target) = static_cast<TJSONValue*>(copy_node(*A::value(source)));
          if (A::is_container(*A::value(source))) pending.emplace_back(A::value(source), A::value(target));
        }
        break;
      }
    }
  }
  return top.release();
}

void free_children(TJSONAncestor& node) {
  // The owned children of a node go onto the stack and leave its lists, so
  // each node is deleted with empty lists and its destructor frees nothing.
  std::vector<TJSONAncestor*> stack;
  auto take_children = [&stack](TJSONAncestor& n) {
    switch (A::kind(n)) {
      case Kind::Object: {
        auto& members = A::members(static_cast<TJSONObject&>(n));
        for (TJSONPair* p : members)
          if (p->GetOwned()) stack.push_back(p);
        members.clear();
        break;
      }
      case Kind::Array: {
        auto& elements = A::elements(static_cast<TJSONArray&>(n));
        for (TJSONValue* v : elements)
          if (v->GetOwned()) stack.push_back(v);
        elements.clear();
        break;
      }
      case Kind::Pair: {
        TJSONPair& p = static_cast<TJSONPair&>(n);
        if (A::name(p)) stack.push_back(A::name(p));
        if (A::value(p) && A::value(p)->GetOwned()) stack.push_back(A::value(p));
        A::release_name(p);
        A::value(p) = nullptr;
        break;
      }
      default: break;
    }
  };
  take_children(node);
  while (!stack.empty()) {
    TJSONAncestor* n = stack.back();
    stack.pop_back();
    take_children(*n);
    delete n;
  }
}

}  // namespace vx::json
