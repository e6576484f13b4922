/*
 * Publishes TvxFastXML to the script engine as a class with a constructor, methods and properties.
 * Init creates the class entry, ties it to the C++ type and then attaches small handlers. A
 * handler fetches the document the script is calling on, converts the arguments, calls the
 * document and passes any result back through the call context. Where a node is expected, the kind
 * of variant decides: an array is a list of path parts, a number is a slot index in the calls that
 * read by slot, and other values become path text. The handlers hold no state between calls; what
 * lasts is in the document.
 */
#include "scripting/bind_fast_xml.h"

#include <string>

#include "foundation/vx_types.h"
#include "platform/classes/string_list.h"
#include "platform/script/engine.h"
#include "platform/script/script_error.h"
#include "scripting/fast_xml.h"
#include "scripting/library_constructor.h"

using namespace vx::script;

namespace {

using X = TvxFastXML;
using Ctx = CallContext;

// Dereferences the current object without a null check, so it belongs only in handlers that run on
// an instance.
X& this_xml(Ctx& c) { return *c.CurrentObject<X>(); }

// A node argument given as an array of path parts (any other value is a
// path text or a slot index); "invalid array dimension" for an array of
// several dimensions.
bool is_parts(const Variant& node) { return node.is_array(); }
TWideStringArray parts_of(const Variant& node) { return TvxTypes::VarArrayAsStringArray(node); }

// The variant's type decides, not its content: the integer 0 is slot 0, while the text '0' is a
// path.
bool is_slot(const Variant& node) { return TvxTypes::IsNumericVariant(node); }

// Any other value taken as text (Null and Empty as the empty text).
std::u16string as_text(const Variant& value) { return TvxTypes::VarToStr(value); }

// The slot of an index argument when it exists and is active.
const TvxConfigPart* active_slot(X& x, const Variant& index) {
  // Kept at 64 bits so that a huge index stays out of range: 4294967296 cut to 32 bits would
  // become slot 0.
  const int64_t i = index.to_int64();
  // The sign is tested before the cast, since a negative value cast to size_t would turn into a
  // huge one.
  if (i < 0 || i >= static_cast<int64_t>(x.ConfigList.size())) return nullptr;
  const TvxConfigPart& part = x.ConfigList[static_cast<size_t>(i)];
  // The pointer leads into ConfigList, so use it before anything changes the list.
  return part.Active ? &part : nullptr;
}

}  // namespace

void TvxFastXMLScriptLibrary::Init(Engine& engine) {
  ClassEntry& cls = engine.DefineClass(u"TvxFastXML");
  engine.SetClassType(cls, typeid(X));
  vx::define_library_constructor<X>(cls);

  // Returns the entry so that a registration can adjust it. The argument count includes optional
  // ones: AddNode declares 3 and sets DefArgCount to 2, so X.AddNode('p') is accepted.
  auto method = [&](const char16_t* name, int args, ResultKind kind, RoutineHandler handler) -> MethodEntry& {
    return cls.DefineMethod(name, args, kind, nullptr, std::move(handler));
  };
  method(u"Clear", 0, ResultKind::None, [](Ctx& c) { this_xml(c).ClearConfig(); });
  method(u"LoadFromFile", 1, ResultKind::Boolean,
         [](Ctx& c) { c.ReturnOutputArg(Variant(this_xml(c).LoadConfig(c.GetInputArgAsString(0)))); });
  method(u"SaveToFile", 1, ResultKind::Boolean, [](Ctx& c) {
    X& x = this_xml(c);
    // The root element's name and the enhanced form come from the document's current settings, so
    // a script sets RootNode and Enhanced before saving.
    c.ReturnOutputArg(Variant(x.SaveConfig(c.GetInputArgAsString(0), x.RootNodeName, false, x.Enhanced)));
  });
  // A left-out value is read as Null, so the node holds Null.
  method(u"AddNode", 3, ResultKind::Integer, [](Ctx& c) {
    // The third argument is read only when it was passed; otherwise an existing node is replaced.
    const bool replace = c.InputArgCount() == 3 ? c.GetInputArgAsBoolean(2) : true;
    const Variant& node = c.GetInputArg(0);
    const Variant& value = c.GetInputArg(1);
    X& x = this_xml(c);
    // The result is the node's slot index, or -1 for an empty path. A number is not treated as a
    // slot here: 5 becomes the path "5".
    c.ReturnOutputArg(Variant(is_parts(node) ? x.AddConfigParam(parts_of(node), value, false, replace)
                                             : x.AddConfigParam(as_text(node), value, false, replace)));
  }).DefArgCount = 2;
  method(u"DeleteNode", 1, ResultKind::Boolean, [](Ctx& c) {
    const Variant& node = c.GetInputArg(0);
    X& x = this_xml(c);
    // As in AddNode, a number is turned into path text, so a script cannot delete by slot index.
    c.ReturnOutputArg(
        Variant(is_parts(node) ? x.DeleteConfigParam(parts_of(node)) : x.DeleteConfigParam(as_text(node))));
  });
  method(u"AddAttribute", 3, ResultKind::Boolean, [](Ctx& c) {
    // Takes only a slot index, typically the one AddNode returned; there is no path form.
    c.ReturnOutputArg(
        Variant(this_xml(c).AddAttribute(c.GetInputArgAsInteger(0), c.GetInputArgAsString(1), c.GetInputArg(2))));
  });
  method(u"GetNodeValue", 2, ResultKind::Variant, [](Ctx& c) {
    const Variant& node = c.GetInputArg(0);
    const Variant& fallback = c.GetInputArg(1);
    X& x = this_xml(c);
    if (is_slot(node)) {
      const TvxConfigPart* part = active_slot(x, node);
      // The fallback stands in only for a slot that is out of range or inactive. An active slot
      // holding Null gives Null.
      c.ReturnOutputArg(part ? part->Value : fallback);
    } else if (is_parts(node)) {
      c.ReturnOutputArg(x.GetConfigParam(parts_of(node), fallback));
    } else {
      c.ReturnOutputArg(x.GetConfigParam(as_text(node), fallback));
    }
  });
  // An array is no path of parts here: it is taken as text.
  method(u"GetAttributeValue", 3, ResultKind::Variant, [](Ctx& c) {
    const Variant& node = c.GetInputArg(0);
    const std::u16string attribute = c.GetInputArgAsString(1);
    const Variant& fallback = c.GetInputArg(2);
    X& x = this_xml(c);
    // The integer overload gets the slot index directly, without active_slot; text selects the
    // path overload.
    c.ReturnOutputArg(is_slot(node) ? x.GetAttribute(static_cast<int32_t>(node.to_int64()), attribute, fallback, true)
                                    : x.GetAttribute(as_text(node), attribute, fallback, true));
  });
  method(u"NodeExists", 1, ResultKind::Boolean, [](Ctx& c) {
    const Variant& node = c.GetInputArg(0);
    X& x = this_xml(c);
    c.ReturnOutputArg(
        Variant(is_parts(node) ? x.ConfigParamExists(parts_of(node)) : x.ConfigParamExists(as_text(node))));
  });
  method(u"GetNodeName", 1, ResultKind::String, [](Ctx& c) {
    // The index is wrapped in a Variant again to share active_slot's range and activity checks.
    const TvxConfigPart* part = active_slot(this_xml(c), Variant(c.GetInputArgAsInt64(0)));
    c.ReturnOutputArg(Variant(part ? part->Param : std::u16string()));
  });
  // Fills the string list the script made: sorted, duplicates ignored, not emptied.
  method(u"GetNodeElements", 2, ResultKind::Boolean, [](Ctx& c) {
    const Variant& node = c.GetInputArg(0);
    TStrings* strings = c.GetInputArgAsObject<TStrings>(1);
    auto* list = dynamic_cast<TStringList*>(strings);
    // dynamic_cast gives null for a null pointer as well as for another TStrings class, so both
    // end here, before the document is asked.
    if (!list) throw EScriptError("TvxFastXML.GetNodeElements needs a TStringList");
    X& x = this_xml(c);
    c.ReturnOutputArg(Variant(is_parts(node) ? x.GetNodeElements(parts_of(node), *list)
                                             : x.GetNodeElements(as_text(node), *list, false)));
  });

  // An empty setter, written {}, is what the read-only properties NodeCount and Message pass.
  auto prop = [&](const char16_t* name, ResultKind kind, RoutineHandler get, RoutineHandler set) {
    cls.DefineProp(name, kind, std::move(get), std::move(set));
  };
  // Builds getter and setter from one member pointer. The handlers run long after Init has
  // returned, so they capture the pointer by value; a reference to this parameter would dangle.
  auto flag = [&](const char16_t* name, bool X::*field) {
    prop(
        name, ResultKind::Boolean, [field](Ctx& c) { c.ReturnOutputArg(Variant(this_xml(c).*field)); },
        [field](Ctx& c) { this_xml(c).*field = c.GetInputArgAsBoolean(0); });
  };
  prop(u"NodeCount", ResultKind::Integer, [](Ctx& c) { c.ReturnOutputArg(Variant(this_xml(c).GetListSize())); }, {});
  // The config string as 8-bit text (UTF-8 XML); writing parses the text's
  // bytes and takes the root element's name.
  prop(
      u"XML", ResultKind::String,
      [](Ctx& c) {
        // The text is built anew on each read, so it follows the current nodes, RootNode and
        // Enhanced.
        X& x = this_xml(c);
        c.ReturnOutputArg(Variant(x.BuiltConfigString(x.RootNodeName, false, x.Enhanced, false)));
      },
      [](Ctx& c) {
        std::string text = c.GetInputArgAsAnsiString(0);
        std::u16string root;
        // The local root is not used afterwards. A property write has no result to return, so a
        // script learns of unusable text by reading Message.
        this_xml(c).ParseConfigString(text, root, false);
      });
  flag(u"AllowMultiNodes", &X::AllowMultiParams);
  flag(u"Enhanced", &X::Enhanced);
  flag(u"ChangeProtection", &X::ChangeProtection);
  prop(
      u"RootNode", ResultKind::String, [](Ctx& c) { c.ReturnOutputArg(Variant(this_xml(c).RootNodeName)); },
      [](Ctx& c) { this_xml(c).RootNodeName = as_text(c.GetInputArg(0)); });
  prop(u"Message", ResultKind::String, [](Ctx& c) { c.ReturnOutputArg(Variant(this_xml(c).Message)); }, {});
}

void AddFastXMLScriptLibrary(Engine& engine) {
  // The library object ends with this call. It has no fields and its handlers do not capture it,
  // so nothing registered depends on it; a handler that used a member of it would break that.
  TvxFastXMLScriptLibrary library;
  engine.AddLibrary(library);
}
