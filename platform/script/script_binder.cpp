/*
 * Turns script values into characters, ranks arguments against parameter types, picks an overload
 * at call time, and puts a recorded class table into an engine. Defining a table normally replays
 * its steps once on a temporary entry and shares the resulting members between engines; an entry
 * that already has members gets the steps run on it directly. Method steps go through
 * define_overloads, whose handler scores the arguments with conversion_score when there are
 * several overloads and invokes the best one.
 */
#include "platform/script/script_binder.h"

#include <atomic>
#include <climits>

#include "platform/text/text_convert.h"

namespace vx::script {

namespace {
std::atomic<uint64_t> tables_built{0};
}

char16_t char_from_variant(const Variant& value) {
  const Variant& v = value.deref();
  if (v.is_empty() || v.is_null()) return 0;
  uint16_t t = v.VarType();
  // A text gives its first character, a number is taken as a code: the text "7" gives code 55, the
  // integer 7 gives code 7.
  if (t == varUString || t == varOleStr || t == varString) {
    std::u16string text = v.to_string();
    return text.empty() ? char16_t(0) : text[0];
  }
  return static_cast<char16_t>(v.to_int64());
}

char ansi_char_from_variant(const Variant& value) {
  const Variant& v = value.deref();
  if (v.is_empty() || v.is_null()) return 0;
  uint16_t t = v.VarType();
  if (t == varUString || t == varOleStr || t == varString) {
    std::string text = v.to_ansi_string();
    return text.empty() ? char(0) : text[0];
  }
  // The cast keeps the low 8 bits: 321 is 256 + 65, so it gives 'A'.
  return static_cast<char>(v.to_int64());
}

void raise_unchecked_object() {
  throw EScriptError("an object of this class cannot be passed here: its class is not published to scripts");
}

RoutineHandler not_supported_handler(const std::u16string& class_name, const std::u16string& member) {
  std::string text = vx::utf16_to_utf8(class_name) + "." + vx::utf16_to_utf8(member) + " is not supported on this platform";
  // The handler outlives this call, so it holds its own copy of the message.
  return [text](CallContext&) { throw EScriptError(text); };
}

void ClassTable::DefineIn(Engine& engine) const {
  for (const std::shared_ptr<RecordType>& record : records_)
    if (!engine.FindClass(record->info.name)) engine.DefineRecord(record);
  // A known class ends the call here, after its missing records have been added.
  if (published_ ? engine.FindClass(name_) : engine.FindUnpublishedClass(name_)) return;
  ClassEntry& entry = published_ ? engine.DefineClass(name_, parent_) : engine.DefineUnpublishedClass(name_, parent_);
  if (type_) engine.SetClassType(entry, *type_);
  if (!entry.empty()) {
    // An entry with members of its own (the global entry): defined step by step.
    for (const Step& step : steps_) step(engine, entry);
    return;
  }
  entry.adopt(members(engine));
}

const std::shared_ptr<const ClassMembers>& ClassTable::members(Engine& engine) const {
  // Other threads wait here until the first build finishes. If a step throws, the flag stays unset
  // and the next call builds again.
  std::call_once(members_built_, [&] {
    // This entry dies with the lambda, so no pointer to it may stay in the members taken from it.
    ClassEntry scratch(name_, nullptr);
    for (const Step& step : steps_) step(engine, scratch);
    auto members = std::make_shared<ClassMembers>(scratch.take_members());
    // A constructor's result class is the entry it was defined on: the
    // scratch entry, which no engine knows.
    for (auto& [key, list] : members->methods)
      for (MethodEntry& m : list)
        if (m.ResultClass == &scratch) m.ResultClass = nullptr;
    members_ = std::move(members);
  });
  return members_;
}

uint64_t ClassTable::BuiltCount() { return tables_built.load(); }
void ClassTable::count_built() { tables_built.fetch_add(1); }

int conversion_score(const Variant& value, const std::type_info& type, bool number, bool integer, bool text,
                     bool boolean) {
  const Variant& v = value.deref();
  uint16_t t = v.VarType();
  bool v_text = t == varUString || t == varOleStr || t == varString;
  bool v_int = vx::is_integer_var_code(t) || t == varUInt64;
  bool v_real = t == varDouble || t == varSingle || t == varCurrency || t == varDate;
  bool v_bool = t == varBoolean;
  if (type == typeid(Variant)) return 2;
  if (v.is_null() || v.is_empty()) return 1;
  if (boolean) return v_bool ? 3 : v_int ? 1 : -1;
  // Must precede the number test, because integer parameters set both flags: the integer 5 scores
  // 3 here but 2 against a double.
  if (integer) {
    if (v_int) return 3;
    if (v_bool || v_real) return 1;
    if (v_text) {
      try {
        // Called only to learn whether the text converts; the value is dropped.
        v.to_double();
        return 0;
      } catch (const std::exception&) {
        return -1;
      }
    }
    return -1;
  }
  if (number) {
    if (v_real) return 3;
    if (v_int) return 2;
    if (v_bool) return 1;
    if (v_text) {
      try {
        v.to_double();
        return 0;
      } catch (const std::exception&) {
        return -1;
      }
    }
    return -1;
  }
  if (text) return v_text ? 3 : (v_int || v_real || v_bool) ? 1 : -1;
  // Object classes are not compared, so overloads that differ only in class tie.
  if (v.is_array()) return 3;
  if (t == varDispatch || t == varUnknown) return 3;
  return -1;
}

void define_overloads(ClassEntry& cls, const std::u16string& name, std::shared_ptr<std::vector<BoundOverload>> list,
                      bool class_method) {
  int max_params = 0, min_required = INT_MAX;
  std::vector<bool> by_ref;
  for (const BoundOverload& o : *list) {
    max_params = std::max(max_params, o.params);
    min_required = std::min(min_required, o.required());
    if (by_ref.size() < o.by_ref.size()) by_ref.resize(o.by_ref.size());
    // A position counts as by-reference if any overload takes it so.
    for (size_t i = 0; i < o.by_ref.size(); ++i) by_ref[i] = by_ref[i] || o.by_ref[i];
  }
  bool single = list->size() == 1;
  // The handler shares the list, so ownership marks added later still apply at the call. Counts
  // and by-reference flags are copied into the entry, so new defaults need another definition.
  RoutineHandler handler = [list, name](CallContext& ctx) {
    int n = ctx.InputArgCount();
    const BoundOverload* best = nullptr;
    int best_score = -1;
    bool any_count = false;
    for (const BoundOverload& o : *list) {
      if (n < o.required() || n > o.params) continue;
      any_count = true;
      // A lone overload is not scored; a bad argument is left to its conversion.
      int s = list->size() == 1 ? 0 : o.score(ctx);
      // On a tie the overload bound first wins, and a misfit at -1 is never picked.
      if (s > best_score) {
        best = &o;
        best_score = s;
      }
    }
    if (!any_count)
      throw EScriptError("no overload of " + vx::utf16_to_utf8(name) + " takes " + std::to_string(n) + " arguments");
    if (!best) throw EScriptError("no overload of " + vx::utf16_to_utf8(name) + " fits the arguments");
    best->invoke(ctx, *best);
  };
  MethodEntry& m = cls.DefineMethod(name, single ? max_params : -1, ResultKind::Variant, nullptr, std::move(handler),
                                    class_method);
  // Three parameters with one default need two arguments, giving 3 - 2 = 1.
  if (single) m.DefArgCount = max_params - min_required;
  m.ByRef = std::move(by_ref);
  m.Overloads = std::move(list);
}

}  // namespace vx::script
