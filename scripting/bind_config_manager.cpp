// The class TvxConfigManager in the engine: the store operations one to
// one, and the library's own logic of RenameNode, DeleteNode,
// GetChildNodes, GetNodeProperties, Export, Import and Import2.
#include <array>
#include <utility>

#include "config/vx_config_manager.h"
#include "platform/script/engine.h"
#include "platform/text/case_fold.h"
#include "scripting/config_store_library.h"
#include "scripting/library_constructor.h"

using vx::script::CallContext;
using vx::script::ClassEntry;
using vx::script::ResultKind;

namespace {

// The paths a script may not delete (display form, upper case).
constexpr std::array<const char16_t*, 11> kProtectedPaths = {
    u"/",
    u"/VELMO",
    u"/VELMO/CLASSES",
    u"/VELMO/ENGINES",
    u"/VELMO/EXPRESSIONS",
    u"/VELMO/PERMISSIONS",
    u"/VELMO/RESOURCES",
    u"/VELMO/SCHEMES",
    u"/VELMO/SCRIPTS",
    u"/VELMO/SOFTWARE",
    u"/VELMO/STORAGE",
};

// The display form of "/" is empty, so an empty form counts as the root.
bool is_protected(const std::u16string& Key) {
  // Upper case matches the spelling of the list, so a display path "/velmo/Scripts" is caught as
  // well.
  std::u16string path = vx::upper_copy(TvxConfigManager::Convert2VisKey(Key));
  if (path.empty()) path = u"/";
  // Whole paths are compared, not prefixes: "/VELMO/SCRIPTS" matches, a node below it such as
  // "/VELMO/SCRIPTS/X" does not.
  for (const char16_t* protected_path : kProtectedPaths)
    if (path == protected_path) return true;
  return false;
}

// The full paths of the listed nodes in display form, as a one-dimensional
// array (bounds 0 to count-1).
Variant node_paths(const TConfigNodes& nodes) {
  std::vector<Variant> paths;
  paths.reserve(nodes.size());
  for (const TConfigNode& node : nodes) paths.emplace_back(TvxConfigManager::Convert2VisKey(node.Key));
  return Variant::FromArray(std::move(paths));
}

// Name, value and data-type text of each property, bounds [0..count-1, 0..2].
Variant property_table(const TProperties& properties) {
  // The bounds are inclusive: three properties give rows 0 to 2, and an empty list gives 0 to -1,
  // that is, no rows.
  const std::pair<int32_t, int32_t> bounds[] = {{0, static_cast<int32_t>(properties.size()) - 1}, {0, 2}};
  Variant table = Variant::FromArrayBounds(bounds);
  for (size_t i = 0; i < properties.size(); ++i) {
    const int32_t row = static_cast<int32_t>(i);
    table.array_element_mut(std::array<int32_t, 2>{row, 0}) = Variant(properties[i].Name);
    table.array_element_mut(std::array<int32_t, 2>{row, 1}) = properties[i].Value;
    table.array_element_mut(std::array<int32_t, 2>{row, 2}) = Variant(properties[i].DataType);
  }
  return table;
}

// Defines a script method whose body receives the call context and the C++ object behind the
// script's current object. The body's return value is wrapped in a Variant and becomes the result
// of the call. args must cover the indexes the body reads, which start at 0: with 4 the last one
// is 3. The entry is returned so that a caller can go on to SetVarArgs.
template <class Body>
vx::script::MethodEntry& method(ClassEntry& cls, const char16_t* name, int args, ResultKind kind, Body body) {
  return cls.DefineMethod(name, args, kind, nullptr, [body](CallContext& c) {
    c.ReturnOutputArg(Variant(body(c, *c.CurrentObject<TvxConfigManager>())));
  });
}

// Without a set function the setter handler stays empty, as for Version and Message. The "if
// constexpr" is needed because the lambda would not compile with a nullptr_t in place of a
// callable.
template <class Get, class Set = std::nullptr_t>
void property(ClassEntry& cls, const char16_t* name, ResultKind kind, Get get, Set set = nullptr) {
  vx::script::RoutineHandler setter;
  if constexpr (!std::is_same_v<Set, std::nullptr_t>)
    setter = [set](CallContext& c) { set(*c.CurrentObject<TvxConfigManager>(), c.GetInputArg(0)); };
  cls.DefineProp(
      name, kind, [get](CallContext& c) { c.ReturnOutputArg(Variant(get(*c.CurrentObject<TvxConfigManager>()))); },
      setter);
}

std::u16string text(CallContext& c, int i) { return c.GetInputArgAsWideString(i); }
bool flag(CallContext& c, int i) { return c.GetInputArgAsBoolean(i); }

}  // namespace

// The returned function holds a shared_ptr to the library, so the library lives at least as long
// as a handler keeps the function. shared_from_this requires that a shared_ptr already owns the
// library when this is called. OnStatus is looked up on every report, so it may be set or
// exchanged after Init; while it is empty, reports are dropped.
std::function<void(const std::u16string&)> Tv4ScriptLibrary::reporter(const std::u16string& Prefix) {
  return [self = shared_from_this(), Prefix](const std::u16string& node) {
    if (self->OnStatus) self->OnStatus(Prefix + node);
  };
}

void Tv4ScriptLibrary::Init(vx::script::Engine& engine) {
  ClassEntry& cls = engine.DefineClass(u"TvxConfigManager");
  engine.SetClassType(cls, typeid(TvxConfigManager));
  // A store object of its own on the installation's connection.
  vx::define_library_constructor<TvxConfigManager>(
      cls, [] { return std::make_unique<TvxConfigManager>(false, u"", u"vx_configuration"); });

  using M = TvxConfigManager;
  method(cls, u"Connected", 0, ResultKind::Boolean, [](CallContext&, M& m) { return m.IsConnected(); });
  // Convert2VisKey is a class method, so the object goes unused, though the script still calls
  // this through one.
  method(cls, u"ConvertToDisplayName", 1, ResultKind::String,
         [](CallContext& c, M&) { return M::Convert2VisKey(text(c, 0)); });
  method(cls, u"GetPropertyValue", 4, ResultKind::Variant, [](CallContext& c, M& m) {
    return m.GetConfigValue(text(c, 0), text(c, 1), c.GetInputArg(2), flag(c, 3));
  });
  method(cls, u"SetPropertyValue", 3, ResultKind::Boolean,
         [](CallContext& c, M& m) { return m.SetConfigValue(text(c, 0), text(c, 1), c.GetInputArg(2)); });
  method(cls, u"SetPropertyValue2", 4, ResultKind::Boolean, [](CallContext& c, M& m) {
    return m.SetConfigValue(text(c, 0), text(c, 1), c.GetInputArg(2), flag(c, 3));
  });
  // The extra text takes index 3 and moves the flag to index 4, while in SetPropertyValue2 the
  // flag is at index 3.
  method(cls, u"SetPropertyValue3", 5, ResultKind::Boolean, [](CallContext& c, M& m) {
    return m.SetConfigValue(text(c, 0), text(c, 1), c.GetInputArg(2), text(c, 3), flag(c, 4));
  });
  // A path that names no node gives false and leaves Message as it was.
  method(cls, u"RenameNode", 2, ResultKind::Boolean,
         [](CallContext& c, M& m) { return m.RenameKey(text(c, 0), text(c, 1)); });
  method(cls, u"DeleteProperty", 2, ResultKind::Boolean,
         [](CallContext& c, M& m) { return m.DeleteConfigValue(text(c, 0), text(c, 1), false); });
  // A protected path gives false before the store is asked to delete anything.
  method(cls, u"DeleteNode", 1, ResultKind::Boolean, [](CallContext& c, M& m) {
    const std::u16string key = text(c, 0);
    return !is_protected(key) && m.DeleteConfigTree(key);
  });
  method(cls, u"PropertyExists", 2, ResultKind::Boolean,
         [](CallContext& c, M& m) { return m.ConfigValueExists(text(c, 0), text(c, 1)); });
  method(cls, u"ChildNodesExists", 1, ResultKind::Boolean,
         [](CallContext& c, M& m) { return m.ChildNodesExists(text(c, 0)); });
  // With the flag at index 2 set, the recursive listing runs and the flag at index 1 is not read.
  // Argument 3 is an output: it is replaced by the array of paths even when the result is false,
  // so a script has to look at the result and not just at the array.
  method(cls, u"GetChildNodes", 4, ResultKind::Boolean, [](CallContext& c, M& m) {
    TConfigNodes nodes;
    const bool result = flag(c, 2) ? m.GetRecursiveChildNodes(text(c, 0), nodes, true, true, false)
                                   : m.GetChildNodes(text(c, 0), nodes, flag(c, 1));
    c.SetInputArg(3, node_paths(nodes));
    return result;
  }).SetVarArgs({3});
  // Argument 2 is the output and receives the table of property_table whatever the result is. The
  // script chooses only the key and the flag at index 1; the other options are fixed here.
  method(cls, u"GetNodeProperties", 3, ResultKind::Boolean, [](CallContext& c, M& m) {
    TProperties properties;
    const bool result =
        m.GetNodeProperties(text(c, 0), properties, flag(c, 1), false, true, u"", "", false, true, false);
    c.SetInputArg(2, property_table(properties));
    return result;
  }).SetVarArgs({2});
  method(cls, u"NodeExists", 2, ResultKind::Boolean,
         [](CallContext& c, M& m) { return m.NodeExists(text(c, 0), flag(c, 1)); });

  // Both reporters are made once, during Init, and copied into the handlers. For a node text "/a"
  // this one reports "Exporting /a".
  auto exporting = reporter(u"Exporting ");
  // The script supplies the first three arguments; the rest are fixed here, among them the
  // encoding vxCE_UTF8 and the format vxEFV_V1_5.
  method(cls, u"Export", 3, ResultKind::Boolean, [exporting](CallContext& c, M& m) {
    return m.Export(text(c, 0), text(c, 1), flag(c, 2), false, u"", u"", u"", false, vxCE_UTF8, exporting, nullptr,
                    vxPDT_PlainText, false, "", false, u"", vxEFV_V1_5);
  });
  auto importing = reporter(u"Importing ");
  // Shared by Import and Import2, which differ only in keep_user_content: false for Import, the
  // fourth script argument for Import2. What the store writes to info_text ends with the call; the
  // script gets just the Boolean.
  auto import = [importing](CallContext& c, M& m, bool keep_user_content) {
    std::u16string info_text;
    return m.Import(text(c, 0), text(c, 1), info_text, importing, flag(c, 2), false, false, keep_user_content, true);
  };
  method(cls, u"Import", 3, ResultKind::Boolean, [import](CallContext& c, M& m) { return import(c, m, false); });
  method(cls, u"Import2", 4, ResultKind::Boolean,
         [import](CallContext& c, M& m) { return import(c, m, flag(c, 3)); });

  property(cls, u"Version", ResultKind::String, [](M& m) { return m.Version; });
  property(cls, u"Message", ResultKind::String, [](M& m) { return m.Message; });
  // This property and the two after it pass a set function and so are writable; the script's value
  // goes through to_bool first.
  property(
      cls, u"CacheEnabled", ResultKind::Boolean, [](M& m) { return m.CacheEnabled; },
      [](M& m, const Variant& v) { m.CacheEnabled = v.to_bool(); });
  property(
      cls, u"BackupChanges", ResultKind::Boolean, [](M& m) { return m.BackupChanges; },
      [](M& m, const Variant& v) { m.BackupChanges = v.to_bool(); });
  property(
      cls, u"RaiseExceptions", ResultKind::Boolean, [](M& m) { return m.RaiseExceptions; },
      [](M& m, const Variant& v) { m.RaiseExceptions = v.to_bool(); });
}

void RegisterTv4ScriptLibrary(vx::script::Engine& engine) {
  // It has to be a shared_ptr because Init calls reporter. Only the Export, Import and Import2
  // handlers carry a reference to the library; the other handlers work without it.
  auto library = std::make_shared<Tv4ScriptLibrary>();
  engine.AddLibrary(*library);  // the handlers hold the library from here on
}
