// The template binder: publishes a C++ class's members to scripts with one
// line each, deducing parameter and result types from the member pointer.
// Include it only in the .cpp files that hold bindings. Bindings are made
// before a run, on the engine's thread. A class table (MakeClassTable) is
// built once per process and then defined in any number of engines; it is
// read-only after building, so engines on any threads define from it at once.
// Higher layers add conversions for their own types by specialising
// ScriptConversion (see below).
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/script/engine.h"
#include "platform/script/record_value.h"
#include "platform/script/script_class.h"
#include "platform/sysutils/currency.h"

namespace vx::script {

// ---- conversions ---------------------------------------------------------------

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
template <class T>
struct is_real_vector : std::false_type {};
template <class T>
  requires std::is_floating_point_v<T>
struct is_real_vector<std::vector<T>> : std::true_type {};
template <class T>
struct is_shared_ptr : std::false_type {};
template <class T>
struct is_shared_ptr<std::shared_ptr<T>> : std::true_type {};

// How an argument scores against a parameter of a type with its own conversion.
enum class ScriptConversionKind { Text, Number, Integer, Boolean, Other };

// The conversion of a type the binder does not know (a class of a higher
// layer). A layer that publishes members using such a type specialises it:
//   template <> struct vx::script::ScriptConversion<TMyId> {
//     static constexpr ScriptConversionKind kind = ScriptConversionKind::Text;
//     static TMyId FromVariant(const Variant& value);
//     static Variant ToVariant(const TMyId& value);
//   };
// The specialisation must be visible in every file that binds members with
// the type (keep it in one header beside the bindings).
template <class T>
struct ScriptConversion;

template <class T>
concept has_script_conversion = requires(const Variant& v, const T& t) {
  { ScriptConversion<T>::FromVariant(v) } -> std::same_as<T>;
  { ScriptConversion<T>::ToVariant(t) } -> std::same_as<Variant>;
  ScriptConversion<T>::kind;
};

template <class T>
constexpr bool is_char_type = std::is_same_v<T, char16_t> || std::is_same_v<T, char>;

// A character parameter takes the first character of a text (0 for an
// empty one) or a character code; results are texts of one character.
char16_t char_from_variant(const Variant& value);
char ansi_char_from_variant(const Variant& value);
// The C++ class of an object parameter has no script class in the engine:
// the object cannot be checked, so it is refused.
[[noreturn]] void raise_unchecked_object();

template <class T>
T FromVariant(const Variant& v, CallContext& ctx);
template <class T>
Variant ToVariant(const T& value, CallContext& ctx);

// An integer parameter: a rounded value (a real, a date, ...) must fit T
// (EVariantOverflowError otherwise); integers narrow by keeping their low
// bits, as the platform's integer conversion does.
template <class T>
T integer_from(const Variant& v) {
  constexpr uint16_t code = Variant::integer_code<T>();
  const auto [lo, hi] = vx::integer_code_range(code);
  return static_cast<T>(v.to_integer_in(lo, hi, code));
}

template <class T>
T FromVariant(const Variant& value, CallContext& ctx) {
  const Variant& v = value.deref();
  if constexpr (has_script_conversion<T>) {
    return ScriptConversion<T>::FromVariant(v);
  } else if constexpr (std::is_same_v<T, Variant>) {
    return v;
  } else if constexpr (std::is_same_v<T, bool>) {
    return v.to_bool();
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<T>(v.to_int64());
  } else if constexpr (std::is_same_v<T, char16_t>) {
    return char_from_variant(v);
  } else if constexpr (std::is_same_v<T, char>) {
    return ansi_char_from_variant(v);
  } else if constexpr (std::is_integral_v<T>) {
    return integer_from<T>(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(v.to_double());
  } else if constexpr (std::is_same_v<T, Currency>) {
    return Currency::FromScaled(v.to_currency_scaled());
  } else if constexpr (std::is_same_v<T, std::u16string>) {
    return v.to_string();
  } else if constexpr (std::is_same_v<T, std::string>) {
    return v.to_ansi_string();
  } else if constexpr (std::is_pointer_v<T>) {
    using U = std::remove_cv_t<std::remove_pointer_t<T>>;
    U* object = ctx.template GetInputArgAsObjectOf<U>(v);
    if (object && !ctx.ClassOf(typeid(U))) raise_unchecked_object();
    return object;
  } else if constexpr (is_vector<T>::value) {
    T out;
    if (v.is_empty()) return out;
    for (const Variant& item : v.array_items()) out.push_back(FromVariant<typename T::value_type>(item, ctx));
    return out;
  } else if constexpr (std::is_class_v<T> && std::is_copy_constructible_v<T>) {
    return *static_cast<const T*>(ctx.RecordData(v, typeid(T)));  // a record type
  } else {
    static_assert(sizeof(T) == 0, "no script conversion for this type");
  }
}

template <class T>
Variant ToVariant(const T& value, CallContext& ctx) {
  if constexpr (has_script_conversion<T>) {
    return ScriptConversion<T>::ToVariant(value);
  } else if constexpr (std::is_same_v<T, Variant>) {
    return value;
  } else if constexpr (std::is_same_v<T, bool>) {
    return Variant(value);
  } else if constexpr (std::is_enum_v<T>) {
    return Variant(static_cast<int32_t>(value));
  } else if constexpr (std::is_same_v<T, char16_t>) {
    return Variant(std::u16string(1, value));
  } else if constexpr (std::is_same_v<T, char>) {
    return Variant(std::string(1, value));
  } else if constexpr (std::is_integral_v<T> || std::is_floating_point_v<T>) {
    return Variant(value);
  } else if constexpr (std::is_same_v<T, Currency>) {
    return Variant::FromCurrencyScaled(value.Scaled);
  } else if constexpr (std::is_same_v<T, std::u16string> || std::is_same_v<T, std::string>) {
    return Variant(value);
  } else if constexpr (std::is_pointer_v<T>) {
    using U = std::remove_cv_t<std::remove_pointer_t<T>>;
    ClassEntry* cls = ctx.ClassOf(typeid(U));
    if (!cls) return Variant::FromObject(const_cast<U*>(value), varDispatch);
    const Trackable* tracked = nullptr;
    if constexpr (std::is_base_of_v<Trackable, U>) tracked = value;
    return ctx.ObjectValue(const_cast<U*>(value), *cls, false, {}, tracked);
  } else if constexpr (is_shared_ptr<T>::value) {
    // A shared object (a part of a dictionary that shares its objects): the
    // script's value holds a share of it, so the object lives while the
    // script keeps it; Free lets go of that share.
    using U = std::remove_cv_t<typename T::element_type>;
    if (!value) return Variant::FromObject(nullptr, varDispatch);
    ClassEntry* cls = ctx.ClassOf(typeid(U));
    if (!cls) return Variant::FromObject(const_cast<U*>(value.get()), varDispatch);
    const Trackable* tracked = nullptr;
    if constexpr (std::is_base_of_v<Trackable, U>) tracked = value.get();
    return ctx.ObjectValue(const_cast<U*>(value.get()), *cls, true, [share = value](void*) mutable { share.reset(); },
                           tracked);
  } else if constexpr (is_vector<T>::value) {
    std::vector<Variant> items;
    for (const auto& item : value) items.push_back(ToVariant(item, ctx));
    return Variant::FromArray(std::move(items));
  } else if constexpr (std::is_class_v<T> && std::is_copy_constructible_v<T>) {
    return ctx.RecordValue(typeid(T), &value);  // a record type
  } else {
    static_assert(sizeof(T) == 0, "no script conversion for this type");
  }
}

// The conversions of record fields: plain values only.
template <class T>
T field_from(const Variant& value) {
  const Variant& v = value.deref();
  if constexpr (std::is_same_v<T, Variant>) return v;
  else if constexpr (std::is_same_v<T, bool>) return v.to_bool();
  else if constexpr (std::is_enum_v<T>) return static_cast<T>(v.to_int64());
  else if constexpr (std::is_integral_v<T>) return integer_from<T>(v);
  else if constexpr (std::is_floating_point_v<T>) return static_cast<T>(v.to_double());
  else if constexpr (std::is_same_v<T, Currency>) return Currency::FromScaled(v.to_currency_scaled());
  else if constexpr (std::is_same_v<T, std::u16string>) return v.to_string();
  else if constexpr (std::is_same_v<T, std::string>) return v.to_ansi_string();
  else static_assert(sizeof(T) == 0, "no field conversion for this type");
}
template <class T>
Variant field_to(const T& value) {
  if constexpr (std::is_enum_v<T>) return Variant(static_cast<int32_t>(value));
  else if constexpr (std::is_same_v<T, Currency>) return Variant::FromCurrencyScaled(value.Scaled);
  else return Variant(value);
}

// How well an argument fits a parameter type: 3 same kind, 2 lossless,
// 1 lossy, 0 a text read as a number, -1 no fit.
int conversion_score(const Variant& value, const std::type_info& type, bool number, bool integer, bool text,
                     bool boolean);

template <class T>
int score_for(const Variant& v) {
  using U = std::remove_cvref_t<T>;
  if constexpr (has_script_conversion<U>) {
    constexpr ScriptConversionKind k = ScriptConversion<U>::kind;
    return conversion_score(v, typeid(U), k == ScriptConversionKind::Number || k == ScriptConversionKind::Integer,
                            k == ScriptConversionKind::Integer, k == ScriptConversionKind::Text,
                            k == ScriptConversionKind::Boolean);
  } else {
    // Enumerations take their ordinals, so they score as integers.
    constexpr bool character = is_char_type<U>;
    constexpr bool integer = (std::is_integral_v<U> && !std::is_same_v<U, bool> && !character) || std::is_enum_v<U>;
    return conversion_score(v, typeid(U), integer || std::is_floating_point_v<U> || std::is_same_v<U, Currency>,
                            integer,
                            std::is_same_v<U, std::u16string> || std::is_same_v<U, std::string> || character,
                            std::is_same_v<U, bool>);
  }
}

// ---- callable traits --------------------------------------------------------------

template <class F>
struct callable;
template <class C, class R, class... A>
struct callable<R (C::*)(A...)> {
  using object = C;
  using result = R;
  using args = std::tuple<A...>;
  static constexpr bool is_member = true;
};
template <class C, class R, class... A>
struct callable<R (C::*)(A...) const> : callable<R (C::*)(A...)> {};
template <class R, class... A>
struct callable<R (*)(A...)> {
  using object = void;
  using result = R;
  using args = std::tuple<A...>;
  static constexpr bool is_member = false;
};

// A reference to a polymorphic class (TStrings&) is an object parameter: the
// script passes the object, the host works on it in place.
template <class P>
constexpr bool object_ref_param = std::is_lvalue_reference_v<P> && std::is_polymorphic_v<std::remove_cvref_t<P>>;
// Any other non-const reference is a by-reference (var/out) parameter.
template <class P>
constexpr bool by_ref_param =
    std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>> && !object_ref_param<P>;
// What the binder keeps of an argument while the call runs: object
// references as pointers, everything else by value.
template <class P>
using stored_param = std::conditional_t<object_ref_param<P>, std::remove_cvref_t<P>*, std::remove_cvref_t<P>>;

template <class P>
stored_param<P> param_from(const Variant& v, CallContext& ctx) {
  if constexpr (object_ref_param<P>) {
    auto* object = FromVariant<stored_param<P>>(v, ctx);
    if (!object) throw EScriptError("object expected, not nil");
    return object;
  } else {
    return FromVariant<stored_param<P>>(v, ctx);
  }
}
template <class P>
decltype(auto) param_pass(stored_param<P>& stored) {
  if constexpr (object_ref_param<P>) return (*stored);
  else return (stored);
}

// What a parameter or result of a bound function is, deduced from its C++
// type: enumerations cross as integers, characters and 8-bit strings as
// texts, string lists and other objects as objects, dynamic arrays as arrays.
enum class ParamKind : uint8_t { None, Variant, Boolean, Integer, Float, String, Object, Record, Array };

template <class P>
constexpr ParamKind param_kind() {
  using U = std::remove_cvref_t<P>;
  if constexpr (std::is_void_v<P>) {
    return ParamKind::None;
  } else if constexpr (object_ref_param<P> || std::is_pointer_v<U> || is_shared_ptr<U>::value) {
    return ParamKind::Object;
  } else if constexpr (has_script_conversion<U>) {
    constexpr ScriptConversionKind k = ScriptConversion<U>::kind;
    if constexpr (k == ScriptConversionKind::Text)
      return ParamKind::String;
    else if constexpr (k == ScriptConversionKind::Number)
      return ParamKind::Float;
    else if constexpr (k == ScriptConversionKind::Integer)
      return ParamKind::Integer;
    else if constexpr (k == ScriptConversionKind::Boolean)
      return ParamKind::Boolean;
    else
      return ParamKind::Variant;
  } else if constexpr (std::is_same_v<U, Variant>) {
    return ParamKind::Variant;
  } else if constexpr (std::is_same_v<U, bool>) {
    return ParamKind::Boolean;
  } else if constexpr (is_char_type<U> || std::is_same_v<U, std::u16string> || std::is_same_v<U, std::string>) {
    return ParamKind::String;
  } else if constexpr (std::is_enum_v<U> || std::is_integral_v<U>) {
    return ParamKind::Integer;
  } else if constexpr (std::is_floating_point_v<U> || std::is_same_v<U, Currency>) {
    return ParamKind::Float;
  } else if constexpr (is_vector<U>::value) {
    return ParamKind::Array;
  } else {
    return ParamKind::Record;
  }
}

// One bound C++ function.
struct BoundOverload {
  int params = 0;
  std::vector<bool> by_ref;
  std::vector<ParamKind> kinds;  // per parameter
  ParamKind result = ParamKind::None;
  std::vector<Variant> defaults;  // for the trailing parameters
  std::vector<int> owned_params;  // TakesOwnership
  bool returns_owned = false;
  bool result_date = false;  // a TDateTime (double) result, or an array of them, becomes dates
  std::function<int(CallContext&)> score;
  std::function<void(CallContext&, const BoundOverload&)> invoke;
  int required() const { return params - static_cast<int>(defaults.size()); }
};

// Calls `fn` with the context's arguments converted, the defaults filled
// in, by-reference arguments written back; hands back the result.
template <class F, class Self, size_t... I>
void invoke_bound(F fn, Self* self, CallContext& ctx, const BoundOverload& o, std::index_sequence<I...>) {
  using traits = callable<F>;
  using Args = typename traits::args;
  [[maybe_unused]] auto arg = [&](int i) -> const Variant& {
    if (i < ctx.InputArgCount()) return ctx.GetInputArg(i);
    size_t d = static_cast<size_t>(i - o.required());
    return d < o.defaults.size() ? o.defaults[d] : ctx.GetInputArg(i);  // Null
  };
  std::tuple<stored_param<std::tuple_element_t<I, Args>>...> values{
      param_from<std::tuple_element_t<I, Args>>(arg(static_cast<int>(I)), ctx)...};
  auto call = [&]() -> decltype(auto) {
    if constexpr (traits::is_member) return (self->*fn)(param_pass<std::tuple_element_t<I, Args>>(std::get<I>(values))...);
    else return fn(param_pass<std::tuple_element_t<I, Args>>(std::get<I>(values))...);
  };
  // The host owns a taken-over object from the moment it is called, also
  // when the call fails: it may have stored the object before failing.
  for (int p : o.owned_params) ctx.TransferObject(p);
  using R = typename traits::result;
  if constexpr (std::is_void_v<R>) {
    call();
  } else {
    R r = call();
    if constexpr (std::is_pointer_v<R>) {
      if (o.returns_owned && r) {
        using U = std::remove_cv_t<std::remove_pointer_t<R>>;
        ClassEntry* cls = ctx.ClassOf(typeid(U));
        const Trackable* tracked = nullptr;
        if constexpr (std::is_base_of_v<Trackable, U>) tracked = r;
        if (cls) ctx.ReturnOutputArg(ctx.ObjectValue(r, *cls, true, [](void* p) { delete static_cast<U*>(p); }, tracked));
        else ctx.ReturnOutputArg(ToVariant(r, ctx));
      } else {
        ctx.ReturnOutputArg(ToVariant(r, ctx));
      }
    } else if constexpr (object_ref_param<R>) {
      // A reference to an object the host keeps (a request's credentials):
      // borrowed, as a pointer result is. An object that is not Trackable
      // itself lives as long as the object it came from when that one is
      // Trackable (a member list of a request), so the script cannot reach
      // it after its owner went.
      using U = std::remove_cvref_t<R>;
      ClassEntry* cls = ctx.ClassOf(typeid(U));
      const Trackable* tracked = nullptr;
      if constexpr (std::is_base_of_v<Trackable, U>) tracked = &r;
      else if constexpr (!std::is_void_v<Self> && std::is_base_of_v<Trackable, Self>) tracked = self;
      if (cls) ctx.ReturnOutputArg(ctx.ObjectValue(const_cast<U*>(&r), *cls, false, {}, tracked));
      else ctx.ReturnOutputArg(ToVariant(&r, ctx));
    } else if constexpr (std::is_floating_point_v<R>) {
      ctx.ReturnOutputArg(o.result_date ? Variant::FromDate(static_cast<double>(r)) : ToVariant(r, ctx));
    } else if constexpr (is_real_vector<std::remove_cvref_t<R>>::value) {
      if (o.result_date) {
        std::vector<Variant> items;
        for (double d : r) items.push_back(Variant::FromDate(d));
        ctx.ReturnOutputArg(Variant::FromArray(std::move(items)));
      } else {
        ctx.ReturnOutputArg(ToVariant(r, ctx));
      }
    } else {
      ctx.ReturnOutputArg(ToVariant(r, ctx));
    }
  }
  (
      [&] {
        if constexpr (by_ref_param<std::tuple_element_t<I, Args>>)
          ctx.SetInputArg(static_cast<int>(I), ToVariant(std::get<I>(values), ctx));
      }(),
      ...);
}

template <class F, size_t... I>
int score_bound(CallContext& ctx, std::index_sequence<I...>) {
  using Args = typename callable<F>::args;
  int total = 0;
  bool fits = true;
  (
      [&] {
        if (static_cast<int>(I) >= ctx.InputArgCount()) return;
        int s = score_for<std::tuple_element_t<I, Args>>(ctx.GetInputArg(static_cast<int>(I)));
        if (s < 0) fits = false;
        total += s;
      }(),
      ...);
  return fits ? total : -1;
}

// Makes an overload of `fn`; members get their object from the context.
template <class T, class F>
BoundOverload make_overload(F fn) {
  using traits = callable<F>;
  using Args = typename traits::args;
  constexpr size_t n = std::tuple_size_v<Args>;
  BoundOverload o;
  o.params = static_cast<int>(n);
  o.result = param_kind<typename traits::result>();
  [&]<size_t... I>(std::index_sequence<I...>) {
    o.by_ref = {by_ref_param<std::tuple_element_t<I, Args>>...};
    o.kinds = {param_kind<std::tuple_element_t<I, Args>>()...};
  }(std::make_index_sequence<n>{});
  o.score = [](CallContext& ctx) { return score_bound<F>(ctx, std::make_index_sequence<n>{}); };
  o.invoke = [fn](CallContext& ctx, const BoundOverload& self) {
    if constexpr (traits::is_member) {
      T* obj = ctx.CurrentObject<T>();
      invoke_bound(fn, obj, ctx, self, std::make_index_sequence<n>{});
    } else {
      invoke_bound<F, void>(fn, nullptr, ctx, self, std::make_index_sequence<n>{});
    }
  };
  return o;
}

// Defines (again) the method entry of a name from its overloads.
void define_overloads(ClassEntry& cls, const std::u16string& name, std::shared_ptr<std::vector<BoundOverload>> list,
                      bool class_method);

// One class's bindings as its binder lines made them, with the records bound
// beside it: built once (MakeClassTable), then defined in any number of
// engines. Read-only after building.
class ClassTable {
 public:
  using Step = std::function<void(Engine&, ClassEntry&)>;

  ClassTable(std::u16string name, std::u16string parent, const std::type_info* type)
      : name_(std::move(name)), parent_(std::move(parent)), type_(type) {}
  const std::u16string& Name() const { return name_; }

  // Defines the records, then the class with every member, in `engine`. A
  // record or class whose name the engine knows already stays as it is
  // (no redefinition); classes of parameter types are not defined with it.
  // An unpublished class (ClassBinder::Unpublished) is defined with
  // Engine::DefineUnpublishedClass. The members are built from the binding
  // lines once, on the first definition, and the engine's new class entry
  // shares them (ClassEntry::adopt); what the engine defines on the class
  // later stays its own.
  void DefineIn(Engine& engine) const;

  // How many tables MakeClassTable has built in this process.
  static uint64_t BuiltCount();

 private:
  template <class T>
  friend class ClassBinder;
  template <class T>
  friend class RecordBinder;
  template <class T, class Fill>
  friend std::shared_ptr<const ClassTable> MakeClassTable(const std::u16string&, const std::u16string&, Fill);
  static void count_built();

  // The members the steps define, built on the first call (the steps do
  // not use the engine they are given).
  const std::shared_ptr<const ClassMembers>& members(Engine& engine) const;

  std::u16string name_, parent_;
  const std::type_info* type_;
  bool published_ = true;
  std::vector<std::shared_ptr<RecordType>> records_;
  std::vector<Step> steps_;  // in binding order
  mutable std::once_flag members_built_;
  mutable std::shared_ptr<const ClassMembers> members_;
};

// The raising handler of a member the binder cannot carry:
// "<Class>.<Member> is not supported on this platform".
RoutineHandler not_supported_handler(const std::u16string& class_name, const std::u16string& member);

template <class T>
class RecordBinder;

// The binder of one class. Made by BindClass it defines each line in that
// engine at once (and `entry()` is the engine's class entry); made for a
// table it only records the lines.
template <class T>
class ClassBinder {
 public:
  ClassBinder(Engine& engine, ClassEntry& cls)
      : table_(std::make_shared<ClassTable>(cls.Name(), std::u16string(), nullptr)), engine_(&engine), class_(&cls) {
    if constexpr (!std::is_void_v<T>) engine.SetClassType(cls, typeid(T));
  }
  explicit ClassBinder(std::shared_ptr<ClassTable> table) : table_(std::move(table)) {}
  ClassEntry& entry() { return *class_; }

  // The class is defined for the members of its objects that host members
  // hand out, without publishing its name (tables only; see
  // Engine::DefineUnpublishedClass).
  ClassBinder& Unpublished() {
    table_->published_ = false;
    return *this;
  }

  // A class-method constructor: makes a T owned by the script, of the class
  // the script named (the engine's class of T when it named none).
  ClassBinder& Constructor(const std::u16string& name = u"Create") {
    if constexpr (std::is_default_constructible_v<T>) {
      add_step([name](Engine&, ClassEntry& entry) {
        entry.DefineMethod(name, 0, ResultKind::Object, &entry, [](CallContext& ctx) {
          ClassEntry* target = ctx.CurrentClass() ? ctx.CurrentClass() : ctx.ClassOf(typeid(T));
          if (!target) raise_unchecked_object();
          T* object = new T();
          const Trackable* tracked = nullptr;
          if constexpr (std::is_base_of_v<Trackable, T>) tracked = object;
          ctx.ReturnOutputArg(ctx.ObjectValue(object, *target, true, [](void* p) { delete static_cast<T*>(p); }, tracked));
        }, true);
      });
    }
    return *this;
  }

  // A member function, a static member function (class method) or a free
  // function (on the global entry: a global routine). Lines with one name
  // are overloads.
  template <class F>
  ClassBinder& Method(const std::u16string& name, F fn) {
    auto& list = overloads_[name];
    bool first = !list;
    if (first) list = std::make_shared<std::vector<BoundOverload>>();
    list->push_back(make_overload<T>(fn));
    last_ = list;
    last_name_ = name;
    last_class_method_ = !callable<F>::is_member;
    mark_date_ = [list, at = list->size() - 1] { (*list)[at].result_date = true; };
    if (first) {
      // The table defines the name once, with the overloads as building left them.
      table_->steps_.push_back([name, list, class_method = last_class_method_](Engine&, ClassEntry& entry) {
        define_overloads(entry, name, list, class_method);
      });
    }
    if (class_) define_overloads(*class_, name, list, last_class_method_);
    return *this;
  }

  // A member defined by hand on the class entry, for what a binding line
  // cannot say (a setter that compares before it takes an object over).
  // `define` runs once per table; what it defines is shared by every engine,
  // so its handlers must not keep the entry they were defined on.
  ClassBinder& Custom(std::function<void(ClassEntry&)> define) {
    add_step([define = std::move(define)](Engine&, ClassEntry& entry) { define(entry); });
    return *this;
  }

  // A member whose types the binder cannot carry: it takes any arguments and
  // raises "<Class>.<Member> is not supported on this platform".
  ClassBinder& NotSupported(const std::u16string& name, bool class_method = true) {
    RoutineHandler handler = not_supported_handler(table_->name_, name);
    add_step([name, handler, class_method](Engine&, ClassEntry& entry) {
      entry.DefineMethod(name, -1, ResultKind::None, nullptr, handler, class_method);
    });
    return *this;
  }

  // Default values of the last method's trailing parameters.
  template <class... V>
  ClassBinder& Defaults(V... values) {
    if (last_) {
      last_->back().defaults = {Variant(values)...};
      if (class_) define_overloads(*class_, last_name_, last_, last_class_method_);
    }
    return *this;
  }
  ClassBinder& ReturnsOwned() {
    if (last_) last_->back().returns_owned = true;
    return *this;
  }
  // The date-time marker: the TDateTime result (or array of them) of the
  // last Method, Property or Field line goes back as date-time values
  // (VarType 7), not as reals. Date-time parameters and values written need
  // no marker: a date converts to its real.
  ClassBinder& ResultIsDate() {
    if (mark_date_) mark_date_();
    return *this;
  }
  ClassBinder& TakesOwnership(int position) {
    if (last_) last_->back().owned_params.push_back(position);
    return *this;
  }

  template <class G, class S = std::nullptr_t>
  ClassBinder& Property(const std::u16string& name, G getter, S setter = nullptr) {
    define_property(name, getter, setter, false);
    return *this;
  }
  template <class G, class S = std::nullptr_t>
  ClassBinder& Default(const std::u16string& name, G getter, S setter = nullptr) {
    define_property(name, getter, setter, true);
    return *this;
  }
  // A public data member as a read-write property.
  template <class V, class C>
  ClassBinder& Field(const std::u16string& name, V C::*member) {
    static_assert(std::is_base_of_v<C, T>, "a field of another class");
    auto date = std::make_shared<bool>(false);  // ResultIsDate
    RoutineHandler get = [member, date](CallContext& ctx) {
      const V& value = ctx.CurrentObject<T>()->*member;
      if constexpr (std::is_floating_point_v<V>) {
        if (*date) {
          ctx.ReturnOutputArg(Variant::FromDate(static_cast<double>(value)));
          return;
        }
      }
      ctx.ReturnOutputArg(ToVariant(value, ctx));
    };
    RoutineHandler set = [member](CallContext& ctx) {
      ctx.CurrentObject<T>()->*member = FromVariant<V>(ctx.GetInputArg(0), ctx);
    };
    add_step([name, get, set](Engine&, ClassEntry& entry) { entry.DefineProp(name, ResultKind::Variant, get, set, 0); });
    mark_date_ = [date] { *date = true; };
    return *this;
  }

  // A record type used by the class's members, defined with the class.
  template <class R>
  RecordBinder<R> Record(const std::u16string& name) {
    return RecordBinder<R>(table_, engine_, name);
  }

 private:
  void add_step(ClassTable::Step step) {
    mark_date_ = nullptr;
    if (class_) step(*engine_, *class_);
    table_->steps_.push_back(std::move(step));
  }

  template <class G, class S>
  void define_property(const std::u16string& name, G getter, S setter, bool is_default) {
    using GT = callable<G>;
    constexpr int indexes = static_cast<int>(std::tuple_size_v<typename GT::args>);
    auto get_overload = std::make_shared<BoundOverload>(make_overload<T>(getter));
    RoutineHandler get = [get_overload](CallContext& ctx) { get_overload->invoke(ctx, *get_overload); };
    RoutineHandler set;
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      auto set_overload = std::make_shared<BoundOverload>(make_overload<T>(setter));
      set = [set_overload](CallContext& ctx) { set_overload->invoke(ctx, *set_overload); };
    }
    const std::type_info* result_type = object_type<typename GT::result>();
    add_step([name, get, set, is_default, result_type](Engine&, ClassEntry& entry) {
      entry.DefineProp(name, ResultKind::Variant, get, set, indexes).ResultType = result_type;
      if (is_default) entry.SetDefaultProperty(name);
    });
    mark_date_ = [get_overload] { get_overload->result_date = true; };
  }

  // The class of an object result (pointer, reference or shared pointer);
  // null for any other result.
  template <class R>
  static const std::type_info* object_type() {
    using U = std::remove_cvref_t<R>;
    if constexpr (std::is_pointer_v<U> && std::is_class_v<std::remove_cv_t<std::remove_pointer_t<U>>>)
      return &typeid(std::remove_cv_t<std::remove_pointer_t<U>>);
    else if constexpr (is_shared_ptr<U>::value)
      return &typeid(std::remove_cv_t<typename U::element_type>);
    else if constexpr (object_ref_param<R>)
      return &typeid(U);
    else
      return nullptr;
  }

  std::shared_ptr<ClassTable> table_;
  Engine* engine_ = nullptr;
  ClassEntry* class_ = nullptr;
  std::map<std::u16string, std::shared_ptr<std::vector<BoundOverload>>> overloads_;
  std::shared_ptr<std::vector<BoundOverload>> last_;
  std::u16string last_name_;
  bool last_class_method_ = false;
  std::function<void()> mark_date_;  // marks the last line's result as dates
};

// The binder of a record type: one Field line per published field. The
// type is defined in the engine when the binder goes out of scope (or kept
// in the class table it was made for).
template <class T>
class RecordBinder {
 public:
  RecordBinder(Engine& engine, const std::u16string& name) : RecordBinder(nullptr, &engine, name) {}
  RecordBinder(std::shared_ptr<ClassTable> table, Engine* engine, const std::u16string& name)
      : table_(std::move(table)), engine_(engine), type_(std::make_shared<RecordType>()) {
    type_->info.name = name;
    for (char16_t c : name) type_->info.key += (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    type_->type = &typeid(T);
    type_->make = [] { return std::static_pointer_cast<void>(std::make_shared<T>()); };
    type_->copy = [](const void* p) { return std::static_pointer_cast<void>(std::make_shared<T>(*static_cast<const T*>(p))); };
  }
  ~RecordBinder() {
    if (table_) table_->records_.push_back(type_);
    if (engine_) engine_->DefineRecord(type_);
  }
  RecordBinder(const RecordBinder&) = delete;
  RecordBinder& operator=(const RecordBinder&) = delete;

  // The record type being bound, for a field of another record that holds
  // an array of these records (its values are made from it).
  std::shared_ptr<const RecordType> Type() const { return type_; }

  template <class F>
  RecordBinder& Field(const std::u16string& name, F T::*member) {
    return add(name, [member](const void* p) { return field_to<F>(static_cast<const T*>(p)->*member); },
               [member](void* p, const Variant& v) { static_cast<T*>(p)->*member = field_from<F>(v); });
  }
  // A field the struct keeps in a form of its own (a fixed character
  // array), read and written through `get` and `set`.
  RecordBinder& Field(const std::u16string& name, std::function<Variant(const T&)> get,
                      std::function<void(T&, const Variant&)> set) {
    return add(name, [get = std::move(get)](const void* p) { return get(*static_cast<const T*>(p)); },
               [set = std::move(set)](void* p, const Variant& v) { set(*static_cast<T*>(p), v.deref()); });
  }

 private:
  RecordBinder& add(const std::u16string& name, std::function<Variant(const void*)> get,
                    std::function<void(void*, const Variant&)> set) {
    RecordType::Field f;
    f.name = name;
    for (char16_t c : name) f.key += (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    f.get = std::move(get);
    f.set = std::move(set);
    type_->fields.push_back(std::move(f));
    return *this;
  }

  std::shared_ptr<ClassTable> table_;
  Engine* engine_;
  std::shared_ptr<RecordType> type_;
};

template <class T>
RecordBinder<T> BindRecord(Engine& engine, const std::u16string& name) {
  return RecordBinder<T>(engine, name);
}

// The binder of class `name` in `engine` (the class entry is made or found).
template <class T>
ClassBinder<T> BindClass(Engine& engine, const std::u16string& name, const std::u16string& parent = {}) {
  return ClassBinder<T>(engine, engine.DefineClass(name, parent));
}

// Builds the table of class `name` (under `parent`, else TObject) for the
// C++ type T: `fill(binder)` writes its binding lines. Keep the result in a
// function-local static so it is built once per process:
//   static const auto table = MakeClassTable<TvxFiles>(u"TvxFiles", {}, bind_files);
//   table->DefineIn(engine);
template <class T, class Fill>
std::shared_ptr<const ClassTable> MakeClassTable(const std::u16string& name, const std::u16string& parent, Fill fill) {
  const std::type_info* type = nullptr;
  if constexpr (!std::is_void_v<T>) type = &typeid(T);
  auto table = std::make_shared<ClassTable>(name, parent, type);
  {
    ClassBinder<T> binder(table);
    fill(binder);
  }
  ClassTable::count_built();
  return table;
}

// Free functions as global routines.
inline ClassBinder<void> BindGlobals(Engine& engine) { return ClassBinder<void>(engine, engine.DefineClass()); }

}  // namespace vx::script
