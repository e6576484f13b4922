// The template binder: publishes a C++ class's members to scripts with one
// line each, deducing parameter and result types from the member pointer.
// Include it only in the .cpp files that hold bindings. Bindings are made
// before a run, on the engine's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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
T FromVariant(const Variant& v, CallContext& ctx);
template <class T>
Variant ToVariant(const T& value, CallContext& ctx);

template <class T>
T FromVariant(const Variant& value, CallContext& ctx) {
  const Variant& v = value.deref();
  if constexpr (std::is_same_v<T, Variant>) {
    return v;
  } else if constexpr (std::is_same_v<T, bool>) {
    return v.to_bool();
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<T>(v.to_int64());
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<T>(v.to_int64());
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
    return ctx.template GetInputArgAsObjectOf<U>(v);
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
  if constexpr (std::is_same_v<T, Variant>) {
    return value;
  } else if constexpr (std::is_same_v<T, bool>) {
    return Variant(value);
  } else if constexpr (std::is_enum_v<T>) {
    return Variant(static_cast<int32_t>(value));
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
  else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) return static_cast<T>(v.to_int64());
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
  return conversion_score(v, typeid(U), (std::is_arithmetic_v<U> && !std::is_same_v<U, bool>) || std::is_same_v<U, Currency>,
                          std::is_integral_v<U> && !std::is_same_v<U, bool>,
                          std::is_same_v<U, std::u16string> || std::is_same_v<U, std::string>, std::is_same_v<U, bool>);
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

// One bound C++ function.
struct BoundOverload {
  int params = 0;
  std::vector<bool> by_ref;
  std::vector<Variant> defaults;  // for the trailing parameters
  std::vector<int> owned_params;  // TakesOwnership
  bool returns_owned = false;
  bool result_date = false;  // a TDateTime (double) result becomes a date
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
        if (cls) ctx.ReturnOutputArg(ctx.ObjectValue(r, *cls, true, [](void* p) { delete static_cast<U*>(p); }));
        else ctx.ReturnOutputArg(ToVariant(r, ctx));
      } else {
        ctx.ReturnOutputArg(ToVariant(r, ctx));
      }
    } else if constexpr (std::is_floating_point_v<R>) {
      ctx.ReturnOutputArg(o.result_date ? Variant::FromDate(static_cast<double>(r)) : ToVariant(r, ctx));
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
  [&]<size_t... I>(std::index_sequence<I...>) {
    o.by_ref = {by_ref_param<std::tuple_element_t<I, Args>>...};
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

template <class T>
class ClassBinder {
 public:
  ClassBinder(Engine& engine, ClassEntry& cls) : engine_(engine), class_(cls) {
    if constexpr (!std::is_void_v<T>) engine.SetClassType(cls, typeid(T));
  }
  ClassEntry& entry() { return class_; }

  // A class-method constructor: makes a T owned by the script.
  ClassBinder& Constructor(const std::u16string& name = u"Create") {
    if constexpr (std::is_default_constructible_v<T>) {
      ClassEntry* cls = &class_;
      class_.DefineMethod(name, 0, ResultKind::Object, cls, [cls](CallContext& ctx) {
        ClassEntry* target = ctx.CurrentClass() ? ctx.CurrentClass() : cls;
        T* object = new T();
        const Trackable* tracked = nullptr;
        if constexpr (std::is_base_of_v<Trackable, T>) tracked = object;
        ctx.ReturnOutputArg(ctx.ObjectValue(object, *target, true, [](void* p) { delete static_cast<T*>(p); }, tracked));
      }, true);
    }
    return *this;
  }

  // A member function, a static member function (class method) or a free
  // function (on the global entry: a global routine). Lines with one name
  // are overloads.
  template <class F>
  ClassBinder& Method(const std::u16string& name, F fn) {
    auto& list = overloads_[name];
    if (!list) list = std::make_shared<std::vector<BoundOverload>>();
    list->push_back(make_overload<T>(fn));
    last_ = list;
    last_name_ = name;
    last_class_method_ = !callable<F>::is_member;
    define_overloads(class_, name, list, last_class_method_);
    return *this;
  }

  // Default values of the last method's trailing parameters.
  template <class... V>
  ClassBinder& Defaults(V... values) {
    if (last_) {
      last_->back().defaults = {Variant(values)...};
      define_overloads(class_, last_name_, last_, last_class_method_);
    }
    return *this;
  }
  ClassBinder& ReturnsOwned() {
    if (last_) last_->back().returns_owned = true;
    return *this;
  }
  // The last method's TDateTime result is a date-time value, not a real.
  ClassBinder& ResultIsDate() {
    if (last_) last_->back().result_date = true;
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

 private:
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
    class_.DefineProp(name, ResultKind::Variant, std::move(get), std::move(set), indexes);
    if (is_default) class_.SetDefaultProperty(name);
  }

  Engine& engine_;
  ClassEntry& class_;
  std::map<std::u16string, std::shared_ptr<std::vector<BoundOverload>>> overloads_;
  std::shared_ptr<std::vector<BoundOverload>> last_;
  std::u16string last_name_;
  bool last_class_method_ = false;
};

// The binder of a record type: one Field line per published field. The
// type is defined in the engine when the binder goes out of scope.
template <class T>
class RecordBinder {
 public:
  RecordBinder(Engine& engine, const std::u16string& name) : engine_(engine), type_(std::make_shared<RecordType>()) {
    type_->info.name = name;
    for (char16_t c : name) type_->info.key += (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    type_->type = &typeid(T);
    type_->make = [] { return std::static_pointer_cast<void>(std::make_shared<T>()); };
    type_->copy = [](const void* p) { return std::static_pointer_cast<void>(std::make_shared<T>(*static_cast<const T*>(p))); };
  }
  ~RecordBinder() { engine_.DefineRecord(type_); }
  RecordBinder(const RecordBinder&) = delete;
  RecordBinder& operator=(const RecordBinder&) = delete;

  template <class F>
  RecordBinder& Field(const std::u16string& name, F T::*member) {
    RecordType::Field f;
    f.name = name;
    for (char16_t c : name) f.key += (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    f.get = [member](const void* p) { return field_to<F>(static_cast<const T*>(p)->*member); };
    f.set = [member](void* p, const Variant& v) { static_cast<T*>(p)->*member = field_from<F>(v); };
    type_->fields.push_back(std::move(f));
    return *this;
  }

 private:
  Engine& engine_;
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

// Free functions as global routines.
inline ClassBinder<void> BindGlobals(Engine& engine) { return ClassBinder<void>(engine, engine.DefineClass()); }

}  // namespace vx::script
