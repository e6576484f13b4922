// The evaluator: statements, expressions, calls and script exceptions.
#include "platform/script/runtime.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <typeinfo>

#include "platform/script/lexer.h"
#include "platform/script/operand_kinds.h"
#include "platform/script/rtl_internal.h"
#include "platform/script/script_ops.h"
#include "platform/script/taken_object.h"
#include "platform/text/text_convert.h"

namespace vx::script {

namespace {

// These kinds are read without running script or host code. eval_index relies on that to hold a
// reference to the base while it reads the indexes; a kind that can call code must not be added
// here.
bool simple_operand(const Expr& e) {
  return e.kind == ExprKind::Literal || e.kind == ExprKind::Local || e.kind == ExprKind::Global;
}

// Picks the integer kind: varInteger when the value fits 32 bits and `wide` is false, else
// varInt64. So 5 is an Integer, 2147483648 an Int64, and 5 with `wide` set an Int64, which lets a
// loop that starts from an Int64 keep its kind.
[[gnu::always_inline]] inline Variant int_value(int64_t v, bool wide) {
  Variant r;
  r.set_integer(!wide && v == static_cast<int32_t>(v) ? varInteger : varInt64, v);
  return r;
}

// Indexes as array positions, the first four in place.
std::span<const int32_t> array_positions(std::span<const Variant> indexes, int32_t (&small)[4],
                                         std::vector<int32_t>& many) {
  // Up to four indexes need no heap allocation. The returned span points into `small` or `many`,
  // so both must outlive it, and `many` has to come in empty because it is appended to.
  if (indexes.size() <= 4) {
    for (size_t i = 0; i < indexes.size(); ++i) small[i] = indexes[i].to_int32();
    return {small, indexes.size()};
  }
  for (const Variant& v : indexes) many.push_back(v.to_int32());
  return many;
}

// Names the kinds that the counting loop in exec_for adds without the general operators. Callers
// pass a dereferenced value, since a loop bound may arrive as a reference.
inline bool fast_int(const Variant& v) {
  uint16_t t = v.VarType();
  return t == varInteger || t == varInt64;
}

// Releases a frame's slots however the call ends; a script call also
// gives back its call level (`depth`; null for the main block and the
// globals' initialisers, which take none).
struct FrameGuard {
  ValueStack& stack;
  ValueStack::Mark mark;
  Variant* slots;
  size_t count;
  Frame& frame;
  Frame saved;
  int* depth;
  ~FrameGuard() {
    // The caller's frame comes back before the slots are given up, so `frame` does not point at
    // them while they are released. Since this is a destructor, it happens on a return and on an
    // exception alike.
    frame = saved;
    if (depth) --*depth;
    stack.release(mark, slots, count);
  }
};

// Takes the dynamic type of the exception and keeps the part after the last "::", so a class such
// as ns::EConvertError becomes EConvertError. If demangling fails, the mangled name is used
// instead.
std::u16string demangled_class_name(const std::exception& e) {
  const char* mangled = typeid(e).name();
  int status = 0;
  char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string text = status == 0 && name ? name : mangled;
  // __cxa_demangle returns a buffer from malloc, which the caller must free; free also accepts the
  // null of a failed call. The text was copied just above, so nothing refers to the buffer any
  // more.
  std::free(name);
  auto colon = text.rfind("::");
  if (colon != std::string::npos) text = text.substr(colon + 2);
  return vx::utf8_to_utf16(text);
}

}  // namespace

// An index outside the arguments reads as Null, so a handler can ask for an optional argument that
// was not passed. A reference is followed here; RawInputArg gives the slot as it stands, in which
// a by-reference argument can still be recognised.
const Variant& CallContext::GetInputArg(int index) const {
  static const Variant kNull = Variant::Null();
  if (index < 0 || static_cast<size_t>(index) >= args_.size()) return kNull;
  return args_[static_cast<size_t>(index)].deref();
}

Engine& CallContext::engine() const { return runtime_.engine(); }

const Variant& CallContext::RawInputArg(int index) const {
  static const Variant kNull = Variant::Null();
  if (index < 0 || static_cast<size_t>(index) >= args_.size()) return kNull;
  return args_[static_cast<size_t>(index)];
}

// Writes through a reference, so for a by-reference argument the change reaches the caller's
// variable at once. For a plain value it changes only the call's own slot, which call_entry reads
// afterwards when it writes a host variable back. An index out of range is ignored.
void CallContext::SetInputArg(int index, Variant value) {
  if (index < 0 || static_cast<size_t>(index) >= args_.size()) return;
  args_[static_cast<size_t>(index)].deref_target() = std::move(value);
}

Variant CallContext::ObjectValue(void* object, ClassEntry& cls, bool owned, std::function<void(void*)> deleter,
                                 const Trackable* tracked) {
  return runtime_.wrap(object, cls, owned, std::move(deleter), tracked);
}

ClassEntry* CallContext::ClassOf(const std::type_info& type) const { return runtime_.class_of(type); }

// The script gets a record object built from a copy of `data`, so the host's storage may go away
// after the call. The type must be known to the runtime; otherwise this raises, as there is no
// RecordType to copy with.
Variant CallContext::RecordValue(const std::type_info& type, const void* data) {
  const std::shared_ptr<const RecordType>* record = runtime_.find_record_type(type);
  if (!record) throw EScriptError("record type not defined");
  return make_object_value(std::make_shared<RecordObject>(*record, (*record)->copy(data)));
}

// Accepts a record of exactly the asked C++ type and raises for other values. The pointer leads
// into the record object that `value` holds, so it must not be used after that value is gone.
const void* CallContext::RecordData(const Variant& value, const std::type_info& type) const {
  RecordObject* r = record_of(value);
  if (!r || r->type().type == nullptr || *r->type().type != type) {
    // This look-up serves the message alone: it names the expected record type, or says "value"
    // when the type is not known.
    const std::shared_ptr<const RecordType>* record = runtime_.find_record_type(type);
    throw EScriptError("record " + (record ? vx::utf16_to_utf8((*record)->info.name) : std::string("value")) +
                       " expected");
  }
  return r->data();
}

void CallContext::FreeObject(const Variant& value) { runtime_.free_object(value); }

void CallContext::TransferObject(int index) { runtime_.transfer_object(GetInputArg(index)); }

std::unique_ptr<TakenObject> CallContext::TakeObject(int index) { return runtime_.take_object(GetInputArg(index)); }

std::unique_ptr<TakenObject> CallContext::WatchObject(int index) { return runtime_.watch_object(GetInputArg(index)); }

std::unique_ptr<TakenObject> CallContext::KeepObject(void* object, ClassEntry& cls, std::function<void(void*)> deleter,
                                                     const Trackable* tracked) {
  return runtime_.keep_object(object, cls, std::move(deleter), tracked);
}

// Gives a handler the C++ object it was called on. It raises when there is no object, as in a
// class method, when the object was freed, and when the wrapper's class does not descend from the
// one registered for `type`.
void* CallContext::current_object(const std::type_info& type) const {
  auto where = [&] {
    return class_ ? vx::utf16_to_utf8(class_->Name()) + "." + vx::utf16_to_utf8(member_) : vx::utf16_to_utf8(member_);
  };
  if (!self_) throw EScriptError(where() + " needs an object");
  if (!self_->alive()) runtime_.raise_freed(self_->Class());
  if (self_->entry().bound_type() == &type) return self_->object();  // the common case, without a look-up
  ClassEntry* want = ClassOf(type);
  if (want && !self_->Class().inherits_from(want->info()))
    throw EScriptError(where() + " called on an object of class " + vx::utf16_to_utf8(self_->Class().name));
  return self_->object();
}

// A value that holds no host object, nil included, gives null, while a freed object or one of an
// unrelated class raises. Callers that accept nil must test the pointer.
void* CallContext::object_of(const Variant& v, const std::type_info& type) const {
  HostObject* h = runtime_.live_host(v);
  if (!h) return nullptr;
  ClassEntry* want = ClassOf(type);
  if (want && !h->Class().inherits_from(want->info()))
    throw EScriptError("object of class " + vx::utf16_to_utf8(want->Name()) + " expected, not " +
                       vx::utf16_to_utf8(h->Class().name));
  return h->object();
}

// ---- host objects ----------------------------------------------------------

Runtime::Runtime(Engine& engine)
    : global(std::make_unique<ClassEntry>(u"", nullptr)),
      tobject(std::make_unique<ClassEntry>(u"TObject", nullptr)),
      engine_(engine) {
  global->attach(&registry);
  tobject->attach(&registry);
}

// The holders given out by take_object, watch_object and keep_object share handle_. It is set to
// null before the owned objects are destroyed, so a holder used during or after that finds no
// runtime to turn to.
Runtime::~Runtime() {
  *handle_ = nullptr;
  handle_.reset();
  // Objects the script still owns go with the engine, the newest first.
  for (auto it = owned_.rbegin(); it != owned_.rend(); ++it)
    if ((*it)->state() == HostObject::State::Owned) (*it)->destroy();
}

// Keeps one live wrapper per object address, so two script values for the same object share one
// state. When a live wrapper exists it is returned as it stands, and `cls`, `owned`, `deleter` and
// `tracked` have no effect.
Variant Runtime::wrap(void* object, ClassEntry& cls, bool owned, std::function<void(void*)> deleter,
                      const Trackable* tracked) {
  if (!object) return Variant::FromObject(nullptr, varDispatch);
  if (auto it = wrappers_.find(object); it != wrappers_.end()) {
    // The table does not keep wrappers alive, and an address can be used again. An entry whose
    // wrapper is gone or whose object is dead is passed over and replaced below.
    if (auto h = it->second.lock(); h && h->alive()) return make_object_value(h);
  }
  ClassEntry& entry = local_entry(cls);
  auto h = std::make_shared<HostObject>(object, entry, owned ? HostObject::State::Owned : HostObject::State::Borrowed,
                                        std::move(deleter), tracked);
  wrappers_[object] = h;
  // owned_ holds a strong reference, so an owned object keeps its wrapper even when no script
  // variable refers to it any longer, and the destructor can still destroy it. A borrowed wrapper
  // goes with its last value.
  if (owned) owned_.push_back(h);
  return make_object_value(h);
}

void Runtime::raise_freed(const ClassInfo& cls) {
  throw EScriptError("access to a freed object of class " + vx::utf16_to_utf8(cls.name));
}

// Null means that the value holds no host object: nil, a number, a text, a record or an exception
// object. A freed object raises here, so callers need no alive() test of their own. The pointer
// does not keep the wrapper alive; the value does.
HostObject* Runtime::live_host(const Variant& v) {
  ScriptObject* obj = script_object(v);
  HostObject* h = obj ? obj->as_host() : nullptr;
  if (h && !h->alive()) raise_freed(h->Class());
  return h;
}

void Runtime::transfer_object(const Variant& value) {
  HostObject* h = live_host(value);
  // Values without a host object and objects in another state are left as they are, without an
  // error. take_object, which promises a holder in charge, raises for the wrong state instead.
  if (!h || h->state() != HostObject::State::Owned) return;
  h->set_state(HostObject::State::Transferred);
  // The engine no longer destroys it, nor keeps its wrapper alive.
  std::erase_if(owned_, [h](const std::shared_ptr<HostObject>& o) { return o.get() == h; });
}

std::unique_ptr<TakenObject> Runtime::take_object(const Variant& value) {
  HostObject* h = live_host(value);
  if (!h) return nullptr;
  if (h->state() != HostObject::State::Owned)
    throw EScriptError("cannot hand over " + vx::utf16_to_utf8(h->Class().name) +
                       ": the object is not owned by the script");
  // The holder takes its own reference before transfer_object drops the one in owned_, so the
  // wrapper outlives the script's variables. The last argument tells a holder that is in charge of
  // the object (true) from one that only watches it (false).
  auto taken = std::make_unique<TakenObject>(h->shared_from_this(), handle_, true);
  transfer_object(value);
  return taken;
}

// Changes neither the state nor the owner, so unlike take_object it accepts borrowed and
// transferred objects too. The shared reference keeps the wrapper, not necessarily the object,
// alive.
std::unique_ptr<TakenObject> Runtime::watch_object(const Variant& value) {
  HostObject* h = live_host(value);
  if (!h) return nullptr;
  return std::make_unique<TakenObject>(h->shared_from_this(), handle_, false);
}

// Puts a host object in the charge of a holder. An existing live wrapper must still be Borrowed,
// because an owned or transferred one already has somebody in charge; it is then given the deleter
// rather than replaced, so script values that refer to it stay connected.
std::unique_ptr<TakenObject> Runtime::keep_object(void* object, ClassEntry& cls, std::function<void(void*)> deleter,
                                                  const Trackable* tracked) {
  if (!object) return nullptr;
  std::shared_ptr<HostObject> h;
  if (auto it = wrappers_.find(object); it != wrappers_.end()) h = it->second.lock();
  if (h && h->alive()) {
    if (h->state() != HostObject::State::Borrowed)
      throw EScriptError("cannot keep " + vx::utf16_to_utf8(h->Class().name) + ": the object is not the host's");
    h->take_charge(std::move(deleter));
  } else {
    // A new wrapper starts as Transferred and is not entered in owned_, so the runtime's
    // destructor leaves the object to the holder. Entering it in wrappers_ lets a later wrap of
    // the same pointer find it.
    h = std::make_shared<HostObject>(object, local_entry(cls), HostObject::State::Transferred, std::move(deleter), tracked);
    wrappers_[object] = h;
  }
  return std::make_unique<TakenObject>(std::move(h), handle_, true);
}

// Undoes transfer_object. The state test makes a second call harmless: it finds Owned and adds no
// duplicate to owned_. A returned object goes to the end of the list, so at shutdown it counts
// among the newest and is destroyed early.
void Runtime::give_back(const std::shared_ptr<HostObject>& h) {
  if (h->state() != HostObject::State::Transferred) return;
  h->set_state(HostObject::State::Owned);
  owned_.push_back(h);
}

void Runtime::free_object(const Variant& value) {
  const Variant& v = value.deref();
  // Free on nil or on a variable that was not set does nothing, so scripts can free without
  // testing first.
  if (v.is_empty() || (is_object(v) && v.object() == nullptr)) return;
  ScriptObject* obj = script_object(v);
  if (!obj) throw EScriptError("object expected for Free");
  HostObject* h = obj->as_host();
  if (!h) return;  // exception objects go when the last reference does
  // The wrapper outlives its object while a variable still refers to it. A second Free therefore
  // arrives here with a dead wrapper and raises, instead of destroying the object again.
  if (!h->alive()) raise_freed(h->Class());
  if (h->state() != HostObject::State::Owned)
    throw EScriptError("cannot free " + vx::utf16_to_utf8(h->Class().name) + ": the object is not owned by the script");
  h->destroy();
}

// ---- exceptions ------------------------------------------------------------

const ClassInfo& Runtime::class_for_name(const std::u16string& name) {
  // Built-in classes win. Another name gets a class of its own below the base exception class,
  // made at first use and then reused, so two exceptions of the same C++ class share one
  // ClassInfo.
  std::u16string key = name_key(name);
  if (const ClassInfo* cls = builtin_class(key)) return *cls;
  auto& slot = dynamic_classes_[key];
  // Held by pointer so that the address stays fixed while the table grows; exception objects made
  // earlier go on referring to their class.
  if (!slot) slot = std::make_unique<ClassInfo>(ClassInfo{name, key, &exception_class(), true});
  return *slot;
}

// Stamps the value with the current unit and the last statement point. Before the first statement
// cur_stmt_ is null, and line and column keep their defaults.
ScriptThrow Runtime::make_throw(Variant value) {
  ScriptThrow t;
  t.value = std::move(value);
  if (frame_.unit) t.unit = frame_.unit->code->UnitName;
  if (cur_stmt_) {
    t.line = cur_stmt_->line;
    t.column = cur_stmt_->column;
  }
  return t;
}

// The exception in flight as a script exception; C++ exceptions become
// exception objects named after their class.
ScriptThrow Runtime::convert_current_exception() {
  // Call this only inside a catch block, because a rethrow with no exception in flight ends the
  // program. The order of the handlers counts: std::exception is the base of the ones before it
  // and would swallow their class names if it came earlier. A ScriptThrow passes unchanged and so
  // keeps its first position.
  try {
    throw;
  } catch (const ScriptThrow& t) {
    return t;
  } catch (const std::bad_alloc&) {
    return make_throw(make_object_value(std::make_shared<ExceptionObject>(class_for_name(u"EOutOfMemory"), u"out of memory")));
  } catch (const Exception& e) {
    const ClassInfo& cls = class_for_name(demangled_class_name(e));
    return make_throw(make_object_value(std::make_shared<ExceptionObject>(cls, e.Message())));
  } catch (const std::exception& e) {
    return make_throw(make_object_value(std::make_shared<ExceptionObject>(exception_class(), vx::utf8_to_utf16(e.what()))));
  }
}

// Flattens a script exception into plain texts and numbers that the host can keep after the
// script's objects are gone. A raised value that is no object has an empty class name and its text
// form as the message.
ScriptRuntimeError Runtime::to_host_error(const ScriptThrow& t) const {
  std::u16string class_name, message;
  bool derived = false;
  if (ScriptObject* obj = script_object(t.value)) {
    class_name = obj->Class().name;
    derived = obj->Class().inherits_from(exception_class());
    if (auto* ex = dynamic_cast<ExceptionObject*>(obj)) message = ex->Message;
  } else {
    try {
      // A value without a text form leaves the message empty; the failed conversion must not
      // replace the error that is being reported.
      message = t.value.to_string();
    } catch (const std::exception&) {
    }
  }
  return ScriptRuntimeError(class_name, message, t.unit, t.line, t.column, derived);
}

Variant Runtime::construct(const ClassInfo& cls, std::span<const Variant> args) {
  // Script code can create exception classes only. Their single optional argument is the message,
  // which is empty when left out.
  if (!cls.is_exception) throw EScriptError("cannot create " + vx::utf16_to_utf8(cls.name));
  if (args.size() > 1) throw EScriptError("wrong number of arguments for " + vx::utf16_to_utf8(cls.name) + ".Create");
  return make_object_value(std::make_shared<ExceptionObject>(cls, args.empty() ? std::u16string() : args[0].to_string()));
}

// ---- runs --------------------------------------------------------------------

void Runtime::initialise_globals(LoadedUnit& u) {
  const Routine& main = u.code->main;
  // The initialisers run through the ordinary expression code, which reads frame_, so they get a
  // temporary frame with the main block's slots. Their results go to the unit's globals, which
  // outlive that frame.
  Frame saved = frame_;
  ValueStack::Mark m = stack_.mark();
  Variant* slots = stack_.alloc(static_cast<size_t>(main.slot_count));
  FrameGuard guard{stack_, m, slots, static_cast<size_t>(main.slot_count), frame_, saved, nullptr};
  frame_ = {slots, &u, &main};
  try {
    // In list order, so an initialiser can read the globals that earlier entries have set.
    for (const VarInit& init : u.code->global_inits) initialise(u.globals[static_cast<size_t>(init.slot)], init);
  } catch (...) {
    throw to_host_error(convert_current_exception());
  }
}

namespace {
// The run's span: registration refused, Running true, the running events.
struct RunningFlag {
  Runtime& rt;
  explicit RunningFlag(Runtime& r) : rt(r) {
    rt.registry.running = true;
    rt.set_running(true);
  }
  ~RunningFlag() {
    rt.registry.running = false;
    try {
      rt.set_running(false);
    } catch (...) {  // an event handler's failure cannot leave a destructor
    }
  }
};
}  // namespace

Variant Runtime::run_main() {
  RunningFlag running(*this);
  const Routine& main = main_->code->main;
  Frame saved = frame_;
  ValueStack::Mark m = stack_.mark();
  Variant* slots = stack_.alloc(static_cast<size_t>(main.slot_count));
  FrameGuard guard{stack_, m, slots, static_cast<size_t>(main.slot_count), frame_, saved, nullptr};
  frame_ = {slots, main_.get(), &main};
  // An error before the first statement point must not be reported at the place where an earlier
  // run stopped.
  cur_stmt_ = nullptr;
  try {
    exec_list(main.body);
  } catch (...) {
    // The guard stands outside the try, so frame_ still names the main unit here and make_throw
    // can record it.
    throw to_host_error(convert_current_exception());
  }
  // The result is moved out before the guard's destructor releases the slots.
  return std::move(slots[main.result_slot]);
}

Variant Runtime::run_routine(const std::u16string& name, Variant* input) {
  std::u16string key = name_key(name);
  LoadedUnit* unit = main_.get();
  const Routine* r = main_->code->find_routine(key);
  // The main unit is asked first, then the others in their order, and the first match wins. `unit`
  // moves along with `r`, because the routine has to run with the globals of its own unit.
  for (size_t i = 0; !r && i < units_.size(); ++i) {
    unit = units_[i].get();
    r = unit->code->find_routine(key);
  }
  if (!r) throw ScriptRuntimeError(u"EScriptError", u"routine " + name + u" not found", u"", 0, 0, true);
  RunningFlag running(*this);
  int32_t n = input ? 1 : 0;
  // The count is 1 with an input and 0 without. A routine with one required parameter fails
  // without input, while one whose parameters have defaults can run without. A routine that has no
  // body is refused with the same message.
  if (n < r->required || n > static_cast<int32_t>(r->params.size()) || !r->has_body)
    throw ScriptRuntimeError(u"EScriptError", u"wrong number of arguments for " + r->name, unit->code->UnitName,
                             r->line, r->column, true);
  cur_stmt_ = nullptr;
  try {
    Variant arg;
    // For a by-reference parameter the routine works on the host's own Variant and leaves its
    // changes there; otherwise it gets a copy and *input stays as it was.
    if (input) arg = r->params[0].by_ref ? Variant::Ref(*input) : *input;
    return call_with_values(*unit, *r, std::span<Variant>(&arg, static_cast<size_t>(n)), true);
  } catch (...) {
    throw to_host_error(convert_current_exception());
  }
}

// ---- calls -------------------------------------------------------------------

// A declared variable's start: a static array, its initial value, or a
// fresh record when its type is a record type of this engine.
void Runtime::initialise(Variant& target, const VarInit& init) {
  if (!init.array_bounds.empty()) {
    std::vector<std::pair<int32_t, int32_t>> bounds;
    // The bounds come as pairs of low and high: 0, 4, 1, 3 make an array of 0..4 by 1..3. They are
    // expressions and are evaluated each time the variable is initialised.
    for (size_t i = 0; i + 1 < init.array_bounds.size(); i += 2)
      bounds.emplace_back(eval(*init.array_bounds[i]).to_int32(), eval(*init.array_bounds[i + 1]).to_int32());
    target = Variant::FromArrayBounds(bounds);
  }
  if (init.init) {
    target = eval(*init.init);
  } else if (!init.type_key.empty()) {
    // A type name that is no record type leaves the variable as it is; other declared types need
    // no start value here.
    if (const auto* record = find_record(init.type_key)) target = RecordObject::fresh(*record);
  }
}

// The common end of a script call. The caller must have filled the argument slots and switched
// frame_ to them. Defaults come first, then the declared variables, then the body, so a variable's
// initialiser can use the parameters.
[[gnu::always_inline]] inline Variant Runtime::run_body(const Routine& r) {
  Variant* slots = frame_.slots;
  // A slot past the required ones that is still empty takes its default: with one required
  // parameter and a second defaulting to 2, a call with one argument puts 2 in slot 1. An argument
  // passed as an empty value is treated the same way.
  for (size_t i = static_cast<size_t>(r.required); i < r.params.size(); ++i)
    if (slots[i].is_empty() && r.params[i].default_value)
      slots[i] = eval(*r.params[i].default_value);
  for (const VarInit& init : r.inits) initialise(slots[init.slot], init);
  try {
    // The calls checked the native stack already.
    for (const auto& s : r.body)
      if (exec(*s) != Flow::Normal) break;
  } catch (const ScriptThrow&) {
    throw;
  } catch (...) {
    // Converted here, while frame_ still names this routine's unit; further out the guard has
    // restored the caller's frame, and the position would carry the wrong unit.
    throw convert_current_exception();
  }
  // A negative result slot marks a routine without a result. Whatever flow ended the body, an Exit
  // included, stops here and does not reach the caller's statements.
  return r.result_slot >= 0 ? std::move(slots[r.result_slot]) : Variant();
}

void Runtime::raise_stack_overflow() { throw EStackOverflow("stack overflow"); }

// Evaluates the arguments directly into the new slots, which saves moving them. Until the last
// argument is done frame_ stays the caller's, because the expressions name the caller's variables;
// only then does it switch to the new frame.
Variant Runtime::call_routine(LoadedUnit& u, const Routine& r, std::span<const ExprPtr> args) {
  if (depth_ >= engine_.MaxCallDepth) throw EStackOverflow("stack overflow");
  // The depth limit above bounds script recursion by number; this checks the native stack, which a
  // few calls with deeply nested expressions can also use up.
  check_stack();
  if (watch_no_calls_) refuse_watch_call();
  auto count = static_cast<size_t>(r.slot_count);
  ValueStack::Mark m = stack_.mark();
  Variant* slots = stack_.alloc(count);
  ++depth_;
  // frame_ is passed twice: once by reference, to be restored, and once by value, as the frame to
  // restore. The level is already counted, so the guard's decrement matches it even if an argument
  // raises.
  FrameGuard guard{stack_, m, slots, count, frame_, frame_, &depth_};
  for (size_t i = 0; i < args.size(); ++i) {
    if (r.params[i].by_ref) {
      // The callee could resize or replace the array, which would leave a reference into it
      // dangling. The other function passes a copy and stores it back; the slots before `i` are
      // filled already, so it carries on from there.
      if (args[i]->kind == ExprKind::Index) [[unlikely]]
        return call_with_elements(u, r, args, slots, i);
      slots[i] = Variant::Ref(lvalue(*args[i]));
    } else if (const Expr& a = *args[i]; a.value_form) {
      a.value_form(*this, a, slots[i]);  // never a record
    } else {
      store(slots[i], a);
    }
  }
  frame_ = {slots, &u, &r};
  return run_body(r);
}

// The rest of call_routine from argument `first` on, which is an array
// element for a by-reference parameter.
Variant Runtime::call_with_elements(LoadedUnit& u, const Routine& r, std::span<const ExprPtr> args, Variant* slots,
                                    size_t first) {
  // The callee works on element.value, and the array gets that value after the body has returned.
  // If the body raises, the elements are not written back.
  std::vector<ElementArg> elements;
  elements.reserve(args.size() - first);  // the parameters refer to them: they must not move
  for (size_t i = first; i < args.size(); ++i) {
    if (r.params[i].by_ref && args[i]->kind == ExprKind::Index) {
      ElementArg& element = elements.emplace_back();
      take_element(*args[i], element);
      slots[i] = Variant::Ref(element.value);
    } else if (r.params[i].by_ref) {
      slots[i] = Variant::Ref(lvalue(*args[i]));
    } else {
      store(slots[i], *args[i]);
    }
  }
  const Frame caller = frame_;
  frame_ = {slots, &u, &r};
  Variant result = run_body(r);
  // The elements go back in the caller's frame, where their variables are.
  frame_ = caller;
  give_back_elements(elements);
  return result;
}

// For calls whose values exist already, such as the host's. The values are moved into the slots,
// so the caller's are spent, and a reference among them stays a reference. The count must have
// been checked before, as run_routine does.
Variant Runtime::call_with_values(LoadedUnit& u, const Routine& r, std::span<Variant> values, bool) {
  if (depth_ >= engine_.MaxCallDepth) throw EStackOverflow("stack overflow");
  check_stack();
  if (watch_no_calls_) refuse_watch_call();
  auto count = static_cast<size_t>(r.slot_count);
  ValueStack::Mark m = stack_.mark();
  Variant* slots = stack_.alloc(count);
  ++depth_;
  FrameGuard guard{stack_, m, slots, count, frame_, frame_, &depth_};
  for (size_t i = 0; i < values.size(); ++i) slots[i] = std::move(values[i]);
  frame_ = {slots, &u, &r};
  return run_body(r);
}

// Tells whether an expression can be assigned to or passed by reference. An indexed expression is
// judged by its root, so a[i][j] is a variable when `a` is. HostVar counts too, although lvalue
// has no place for it: call_entry and assign use its get and set.
bool Runtime::is_variable_expr(const Expr& e) const {
  switch (e.kind) {
    case ExprKind::Local:
    case ExprKind::Global:
    case ExprKind::WithName:
      return true;
    case ExprKind::Free: {
      Binding::Kind k = link_of(e).kind;
      return (k == Binding::Var && !link_of(e).read_only) || k == Binding::ImplicitLocal || k == Binding::HostVar;
    }
    case ExprKind::Index:
      check_stack();
      return is_variable_expr(*e.a);
    default:
      return false;
  }
}

Variant Runtime::call_handler(const RoutineHandler& h, std::span<Variant> values, HostObject* self, ClassEntry* cls,
                              const std::u16string& name) {
  // The handler leaves its result in the context, from which it is moved out; `values` belongs to
  // the caller, who can read there what the handler has written.
  CallContext ctx(*this, values, self, cls, name);
  h(ctx);
  return std::move(ctx.result());
}

// Calls a host routine: checks the count, evaluates the arguments from left to right into the
// value stack, runs the handler, then writes back. The local guard releases the stack on each way
// out, also when an argument raises.
Variant Runtime::call_entry(const MethodEntry& m, std::span<const ExprPtr> args, HostObject* self, ClassEntry* cls) {
  auto n = static_cast<int>(args.size());
  check_stack();
  if (watch_no_calls_) refuse_watch_call();
  // A negative ArgCount means that there is no upper limit; the minimum still holds.
  if (n < m.min_args() || (m.ArgCount >= 0 && n > m.ArgCount))
    throw EScriptError("wrong number of arguments for " + vx::utf16_to_utf8(m.Name));
  ValueStack::Mark mark = stack_.mark();
  Variant* values = stack_.alloc(args.size());
  struct Release {
    ValueStack& stack;
    ValueStack::Mark mark;
    Variant* values;
    size_t count;
    ~Release() { stack.release(mark, values, count); }
  } release{stack_, mark, values, args.size()};
  std::vector<std::pair<const VariableBinding*, size_t>> write_back;
  std::vector<ElementArg> elements;
  // The variable that holds `self` may be what a by-reference argument
  // replaces during the call: then the call keeps the object's wrapper.
  std::shared_ptr<HostObject> keep;
  auto keep_self = [&] {
    if (self && !keep) keep = self->shared_from_this();
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const Expr& a = *args[i];
    if (m.by_ref(i)) {
      keep_self();
      if (!is_variable_expr(a))
        throw EScriptError("variable required for argument " + std::to_string(i + 1) + " of " + vx::utf16_to_utf8(m.Name));
      if (a.kind == ExprKind::Free && link_of(a).kind == Binding::HostVar) {
        // A host variable is reached through get and set and has no Variant to refer to. The
        // handler changes this copy, and the setter gets it after the call.
        values[i] = link_of(a).variable->get();
        write_back.emplace_back(link_of(a).variable, i);
      } else if (a.kind == ExprKind::Index) {
        if (elements.empty()) elements.reserve(args.size());  // the references must not move
        ElementArg& element = elements.emplace_back();
        take_element(a, element);
        values[i] = Variant::Ref(element.value);
      } else {
        values[i] = Variant::Ref(lvalue(a));
      }
    } else if (a.kind == ExprKind::Local && frame_.slots[a.index].is_ref()) {
      keep_self();
      values[i] = frame_.slots[a.index];  // a var parameter arrives by reference
    } else {
      values[i] = eval(a);
    }
    // An argument whose object is already freed when it is read raises here, before the handler
    // runs.
    if (ScriptObject* obj = script_object(values[i]); obj && obj->as_host() && !obj->as_host()->alive())
      raise_freed(obj->Class());
  }
  Variant result = call_handler(m.Handler, std::span<Variant>(values, args.size()), self, cls, m.Name);
  // Reached only when the handler returns. After an exception host variables and array elements
  // keep their old values, while a change made through a direct reference has already happened.
  for (auto& [variable, i] : write_back) variable->set(values[i]);
  give_back_elements(elements);
  return result;
}

// Null when the property has no form with that number of indexes, for callers that have another
// way to go; find_prop raises in that case. `props` must not be null here.
const PropEntry* Runtime::prop_with(const std::vector<PropEntry>* props, size_t index_count) {
  for (const PropEntry& p : *props)
    if (static_cast<size_t>(p.IndexCount) == index_count) return &p;
  return nullptr;
}

// Null means that there is no such property at all, and the caller words that error. A property
// that exists with other index counts raises here. `bare` stands for a name written without
// brackets and picks the message that says how many indexes it needs.
const PropEntry* Runtime::find_prop(const std::vector<PropEntry>* props, size_t index_count, const std::u16string& name,
                                    bool bare) {
  if (!props) return nullptr;
  for (const PropEntry& p : *props)
    if (static_cast<size_t>(p.IndexCount) == index_count) return &p;
  if (bare) {
    int need = props->front().IndexCount;
    throw EScriptError("property " + vx::utf16_to_utf8(name) + " needs " + std::to_string(need) +
                       (need == 1 ? " index" : " indexes"));
  }
  throw EScriptError("property " + vx::utf16_to_utf8(name) + " takes no " + std::to_string(index_count) +
                     (index_count == 1 ? " index" : " indexes"));
}

// The order decides who wins: methods, the built-in Free and ClassName, properties, then
// constants. A class that registers its own Free therefore replaces the built-in one.
// host_has_member must accept the same names.
Variant Runtime::host_member(HostObject& h, const Expr& e, std::span<const ExprPtr> args, bool bare) {
  if (!h.alive()) raise_freed(h.Class());
  ClassEntry& cls = h.entry();
  if (const auto* methods = cls.find_methods(e.key)) return call_entry(methods->front(), args, &h, &cls);
  if (e.key == u"free" && args.empty()) {
    free_object(make_object_value(h.shared_from_this()));
    return Variant();
  }
  if (e.key == u"classname" && args.empty()) return Variant(h.Class().name);
  if (const auto* props = cls.find_props(e.key)) {
    const PropEntry* p = find_prop(props, args.size(), e.name, bare);
    std::vector<Variant> idx;
    for (const auto& a : args) idx.push_back(eval(*a));
    return call_handler(p->Getter, idx, &h, &cls, p->Name);
  }
  if (const Variant* c = cls.find_constant(e.key)) return *c;
  throw EScriptError("unknown member " + vx::utf16_to_utf8(h.Class().name) + "." + vx::utf16_to_utf8(e.name));
}

// The counterpart of host_member for a class name with no object: class methods, ClassName and
// constants work. Instance methods and properties get a message of their own, so that the script's
// author can tell them from a misspelt name.
Variant Runtime::class_member(ClassEntry& cls, const Expr& e, std::span<const ExprPtr> args) {
  if (const auto* methods = cls.find_methods(e.key)) {
    const MethodEntry& m = methods->front();
    if (!m.IsClassMethod)
      throw EScriptError(vx::utf16_to_utf8(cls.Name()) + "." + vx::utf16_to_utf8(m.Name) + " needs an object");
    return call_entry(m, args, nullptr, &cls);
  }
  if (e.key == u"classname" && args.empty()) return Variant(cls.Name());
  if (const Variant* c = cls.find_constant(e.key)) return *c;
  if (cls.find_props(e.key))
    throw EScriptError(vx::utf16_to_utf8(cls.Name()) + "." + vx::utf16_to_utf8(e.name) + " needs an object");
  throw EScriptError("unknown member " + vx::utf16_to_utf8(cls.Name()) + "." + vx::utf16_to_utf8(e.name));
}

// ---- expressions -------------------------------------------------------------

void Runtime::copy_record(Variant& slot) {
  if (RecordObject* r = record_of(slot)) slot = r->copy();  // records are values
}

// Returns the value where it stands if it can, and otherwise computes it into `scratch` and
// returns that. The caller must keep `scratch` as long as the result, and must run no code in
// between that could change or move the variable.
const Variant& Runtime::value_elsewhere(const Expr& e, Variant& scratch) {
  switch (e.kind) {
    case ExprKind::Global:
      return frame_.unit->globals[static_cast<size_t>(e.index)].deref();
    case ExprKind::Free:
      if (const Variant* v = free_variable(e)) return v->deref();
      scratch = eval(e);
      return scratch;
    case ExprKind::Index:
      // Null from element_in_place is no error: it sends the expression on to eval_index, which
      // handles the remaining forms.
      if (e.pure)
        if (const Variant* v = element_in_place(e)) return *v;
      scratch = eval_index(e);
      return scratch;
    case ExprKind::RoutineCall:
      scratch = call_routine(*frame_.unit, *frame_.unit->code->routines[static_cast<size_t>(e.index)], e.args);
      return scratch;
    default:
      eval_into(e, scratch);
      return scratch;
  }
}

// Computes straight into `out` to spare a temporary. `out` can be a variable that the expression
// itself reads, as in x := -x, so a case must have finished reading before it writes.
void Runtime::eval_into(const Expr& e, Variant& out) {
  switch (e.kind) {
    case ExprKind::Literal:
      out = e.value;
      return;
    case ExprKind::Local:
      out = frame_.slots[e.index].deref();
      return;
    case ExprKind::Global:
      out = frame_.unit->globals[static_cast<size_t>(e.index)].deref();
      return;
    case ExprKind::Binary:
      binary_into(e, out);
      return;
    case ExprKind::Free:
      if (const Variant* v = free_variable(e)) {
        out = v->deref();
        return;
      }
      out = eval(e);
      return;
    case ExprKind::Unary: {
      check_stack();
      Variant scratch;
      apply_unary(e.op, value(*e.a, scratch), out);
      return;
    }
    case ExprKind::Index:
      if (e.pure) {
        if (const Variant* v = element_in_place(e)) {
          // Kind and number are read as arguments before `out` changes, so integers need no
          // intermediate copy even when `out` holds the array.
          if (v->is_plain_int()) {
            out.set_integer(v->VarType(), v->plain_int());
          } else {
            Variant copy = *v;  // `out` may hold the array
            out = std::move(copy);
          }
          return;
        }
      }
      out = eval_index(e);
      return;
    case ExprKind::RoutineCall:
      out = call_routine(*frame_.unit, *frame_.unit->code->routines[static_cast<size_t>(e.index)], e.args);
      return;
    default:
      out = eval(e);
      return;
  }
}

// The listed operators can skip an operand or take a class or a list on the right, which
// apply_binary has no way to do. eval_binary sends the others back here, so an operator must be
// handled on one of the two sides or they would call each other without end.
void Runtime::binary_into(const Expr& e, Variant& out) {
  if (e.value_form) return e.value_form(*this, e, out);
  switch (e.op) {
    case Op::And:
    case Op::Or:
    case Op::In:
    case Op::Is:
    case Op::As:
      out = eval_binary(e);
      return;
    default:
      break;
  }
  check_stack();
  Variant sx, sy;
  // x and y can point at variables or at sx and sy, so the two scratch values have to live until
  // the operator is applied.
  auto [x, y] = operands(e, sx, sy);
  apply_binary(e.op, *x, *y, out);
}

// Gives a condition's truth as a plain bool where the operand kinds allow it, and builds a Variant
// only for the remaining forms at the end.
bool Runtime::truth_of(const Expr& e) {
  if (e.test_form) return e.test_form(*this, e);
  if (e.kind == ExprKind::Binary) {
    if (is_comparison(e.op)) {
      check_stack();
      Variant sx, sy;
      auto [x, y] = operands(e, sx, sy);
      return compare_values_of(e.op, *x, *y);
    }
    // Taken only when the left side is known to be Boolean; for other operands the general
    // operator decides what And and Or mean.
    if ((e.op == Op::And || e.op == Op::Or) && e.a->boolean) {
      check_stack();
      const bool l = condition(*e.a);
      // The left side alone decides when it is true for Or or false for And, and both cases read l
      // == (op is Or). With the option off the right side is evaluated too, so calls in it still
      // run.
      if (engine_.Options.ShortBooleanEval && l == (e.op == Op::Or)) return l;
      if (e.b->boolean) {
        const bool r = condition(*e.b);
        return e.op == Op::And ? l && r : l || r;
      }
      Variant scratch;
      return truth(binary_op(e.op, Variant(l), value(*e.b, scratch)));
    }
  } else if (e.kind == ExprKind::Unary && e.op == Op::Not && e.a->boolean) {
    check_stack();
    return !condition(*e.a);
  }
  Variant scratch;
  return truth(value(e, scratch));
}

// False means that the index is no integer within 32 bits, a text or 4294967296 for example. The
// caller then takes the general path, which converts the index or raises.
bool Runtime::position_elsewhere(const Expr& index, int32_t& pos) {
  check_stack();  // an index may hold an element read of its own
  Variant scratch;
  const Variant& v = value(index, scratch);
  if (!v.is_plain_int() || v.plain_int() != static_cast<int32_t>(v.plain_int())) return false;
  pos = static_cast<int32_t>(v.plain_int());
  return true;
}

const Variant* Runtime::element_in_place_general(const Expr& e) {
  check_stack();
  const size_t n = e.args.size();
  int32_t pos[4];
  if (n == 0 || n > 4) return nullptr;
  for (size_t i = 0; i < n; ++i)
    if (!position_of(*e.args[i], pos[i])) return nullptr;
  const Variant& base = (e.a->kind == ExprKind::Local ? frame_.slots[e.a->index]
                                                       : frame_.unit->globals[static_cast<size_t>(e.a->index)])
                            .deref();
  if (base.VarType() != (varArray | varVariant)) return nullptr;
  if (n == 1) return base.vector_element(pos[0]);
  if (base.array_dim_count() != static_cast<int32_t>(n)) return nullptr;
  return &base.array_element(std::span<const int32_t>(pos, n));  // raises outside the bounds
}

// The writing counterpart of element_in_place_general. The indexes must be pure, because after a
// null the caller evaluates them again, and a call in one of them would run twice.
Variant* Runtime::element_place_general(const Expr& t) {
  const Expr& base_expr = *t.a;
  const size_t n = t.args.size();
  if ((base_expr.kind != ExprKind::Local && base_expr.kind != ExprKind::Global) || n == 0 || n > 4) return nullptr;
  check_stack();
  int32_t pos[4];
  for (size_t i = 0; i < n; ++i)
    if (!t.args[i]->pure || !position_of(*t.args[i], pos[i])) return nullptr;
  Variant& base = (base_expr.kind == ExprKind::Local ? frame_.slots[base_expr.index]
                                                      : frame_.unit->globals[static_cast<size_t>(base_expr.index)])
                      .deref_target();
  if (base.VarType() != (varArray | varVariant)) return nullptr;
  if (n == 1) return base.vector_element_mut(pos[0]);
  if (base.array_dim_count() != static_cast<int32_t>(n)) return nullptr;
  return &base.array_element_mut(std::span<const int32_t>(pos, n));  // raises outside the bounds
}

// Returns a value of its own, which stays good whatever later code does to the variable. Use it
// where other operands or arguments are evaluated while the result is held.
Variant Runtime::eval(const Expr& e) {
  switch (e.kind) {
    case ExprKind::Literal:
      return e.value;
    case ExprKind::Local:
      return frame_.slots[e.index].deref();
    case ExprKind::Global:
      return frame_.unit->globals[static_cast<size_t>(e.index)].deref();
    case ExprKind::Free:
      return eval_free(e, link_of(e), {}, true);
    case ExprKind::FreeCall:
      return eval_free(e, link_of(e), e.args, false);
    case ExprKind::RoutineCall:
      return call_routine(*frame_.unit, *frame_.unit->code->routines[static_cast<size_t>(e.index)], e.args);
    case ExprKind::Unary:
      return eval_unary(e);
    case ExprKind::Binary: {
      Variant r;
      binary_into(e, r);
      return r;
    }
    case ExprKind::Index:
      if (e.pure)
        if (const Variant* v = element_in_place(e)) return *v;
      return eval_index(e);
    case ExprKind::Member:
    case ExprKind::MethodCall:
      return eval_member(e);
    case ExprKind::ArrayLit:
      return eval_array(e);
    case ExprKind::WithName:
      return eval_with_name(e);
    default:
      throw EScriptError("invalid expression");
  }
}

Variant Runtime::eval_unary(const Expr& e) {
  check_stack();
  Variant scratch, r;
  apply_unary(e.op, value(*e.a, scratch), r);
  return r;
}

Variant Runtime::eval_array(const Expr& e) {
  check_stack();
  std::vector<Variant> items;
  items.reserve(e.args.size());
  for (const auto& a : e.args) items.push_back(eval(*a));
  return Variant::FromArray(std::move(items));
}

Variant Runtime::eval_binary(const Expr& e) {
  check_stack();
  Op op = e.op;
  if (op == Op::And || op == Op::Or) {
    // A copy and not a reference, because the right side may call code that assigns to the left
    // side's variable.
    Variant left = eval(*e.a);
    // Only a Boolean left side can decide alone; with other kinds the result depends on both
    // values, so both are evaluated.
    if (engine_.Options.ShortBooleanEval && left.deref().VarType() == varBoolean) {
      bool l = truth(left);
      if (op == Op::And && !l) return Variant(false);
      if (op == Op::Or && l) return Variant(true);
    }
    Variant scratch;
    return binary_op(op, left, value(*e.b, scratch));
  }
  if (op == Op::In) return Variant(eval_in(e));
  if (op == Op::Is || op == Op::As) {
    Variant v = eval(*e.a);
    const ClassInfo* cls = class_ref(*e.b);
    ScriptObject* obj = script_object(v);
    bool ok = obj && obj->Class().inherits_from(*cls);
    if (op == Op::Is) return Variant(ok);
    // nil passes As and stays nil, whereas Is answers False for it. Another value that is no
    // object of the class raises.
    if (!ok && !(is_object(v.deref()) && v.deref().object() == nullptr)) throw EInvalidCast("invalid class typecast");
    return v;
  }
  Variant r;
  binary_into(e, r);
  return r;
}

// A literal list is tested item by item without building an array, and the search stops at the
// first match, so calls in later items do not run. Another right side must evaluate to an array.
bool Runtime::eval_in(const Expr& e) {
  Variant v = eval(*e.a);
  if (e.b->kind == ExprKind::ArrayLit) {
    for (const auto& item : e.b->args) {
      if (item->kind == ExprKind::Range) {
        // Both ends belong to the range, so 3 in [1..3] is True. The upper end is not evaluated
        // when the value lies below the lower one.
        if (loose_compare(v, eval(*item->a)) >= 0 && loose_compare(v, eval(*item->b)) <= 0) return true;
      } else if (loose_equal(v, eval(*item))) {
        return true;
      }
    }
    return false;
  }
  Variant set = eval(*e.b);
  const Variant& s = set.deref();
  if (!s.is_array()) throw EVariantInvalidOpError("invalid variant operation");
  for (const Variant& item : s.array_items())
    if (loose_equal(v, item)) return true;
  return false;
}

// Resolves the class named in Is, As and an exception handler. It goes by the name's binding and
// evaluates nothing; a name that is bound to no class raises.
const ClassInfo* Runtime::class_ref(const Expr& e) {
  if (e.kind == ExprKind::Free || e.kind == ExprKind::FreeCall) {
    const Binding& b = link_of(e);
    if (b.kind == Binding::Class || b.kind == Binding::HostClass) return b.cls;
  }
  throw EScriptError("class expected: " + vx::utf16_to_utf8(e.name));
}

Variant Runtime::index_value(const Variant& base, std::span<const Variant> indexes) {
  const Variant& b = base.deref();
  if (const std::u16string* text = b.text()) {
    if (indexes.size() != 1) throw EScriptError("string index out of range");
    int64_t i = indexes[0].to_int64();
    // Text positions count from 1: in 'abc' index 1 gives 'a', while 0 and 4 raise.
    if (i < 1 || i > static_cast<int64_t>(text->size())) throw EScriptError("string index out of range");
    return Variant(std::u16string(1, (*text)[static_cast<size_t>(i - 1)]));
  }
  if (const std::string* text = b.ansi_text()) {
    if (indexes.size() != 1) throw EScriptError("string index out of range");
    int64_t i = indexes[0].to_int64();
    if (i < 1 || i > static_cast<int64_t>(text->size())) throw EScriptError("string index out of range");
    return Variant(std::string(1, (*text)[static_cast<size_t>(i - 1)]));
  }
  if (!b.is_array()) throw EVariantInvalidOpError("invalid variant operation");
  int32_t dims = b.array_dim_count();
  int32_t small[4];
  std::vector<int32_t> many;
  std::span<const int32_t> idx = array_positions(indexes, small, many);
  if (static_cast<size_t>(dims) >= idx.size()) return b.array_element(idx);
  // a[i, j] on an array of arrays: index step by step.
  Variant cur = b.array_element(idx.first(static_cast<size_t>(dims)));
  // Each round uses up as many indexes as the current array has dimensions. With arrays of one
  // dimension a[1, 2, 3] takes element 1 and calls itself with 2, 3. `cur` holds the inner array
  // alive during that call.
  return index_value(cur, indexes.subspan(static_cast<size_t>(dims)));
}

Variant Runtime::eval_index(const Expr& e) {
  check_stack();
  Variant scratch;
  bool have_base = false;
  if (e.a->kind == ExprKind::Member) {
    // obj.Prop[i, j]: an indexed property
    Variant base = eval(*e.a->a);
    if (HostObject* h = live_host(base)) {
      const auto* props = h->entry().find_props(e.a->key);
      if (props) {
        // Three outcomes: a form with this number of indexes is called with them, a form without
        // indexes gives a value that the brackets then apply to, and with neither find_prop
        // raises.
        const PropEntry* p = prop_with(props, e.args.size());
        const PropEntry* whole = p ? nullptr : prop_with(props, 0);
        if (!p && !whole) find_prop(props, e.args.size(), e.a->name, false);  // raises
        if (p) {
          std::vector<Variant> idx;
          for (const auto& a : e.args) idx.push_back(eval(*a));
          return call_handler(p->Getter, idx, h, &h->entry(), p->Name);
        }
        // A property without indexes: the brackets index its value (the
        // default property of the object it gives, or an array or text).
        scratch = call_handler(whole->Getter, {}, h, &h->entry(), whole->Name);
        have_base = true;
      }
    }
  }
  bool simple = true;
  for (const auto& a : e.args) simple = simple && simple_operand(*a);
  // The base is read in place only when the indexes run no code. Otherwise it is copied first,
  // since an index such as a call could reassign the variable and leave the reference pointing at
  // something else.
  const Variant& base = have_base ? scratch : simple ? value(*e.a, scratch) : (scratch = eval(*e.a));
  Variant small[4];
  std::vector<Variant> many;
  std::span<Variant> idx;
  if (e.args.size() <= 4) {
    for (size_t i = 0; i < e.args.size(); ++i) small[i] = eval(*e.args[i]);
    idx = std::span<Variant>(small, e.args.size());
  } else {
    for (const auto& a : e.args) many.push_back(eval(*a));
    idx = many;
  }
  if (ScriptObject* obj = script_object(base); obj && obj->as_host()) {
    HostObject* h = live_host(base);
    const auto* props = h->entry().default_props();
    // Null comes back only for a class without a default property, which the next line reports; a
    // wrong number of indexes raises inside find_prop.
    const PropEntry* p = find_prop(props, idx.size(), props ? props->front().Name : u"default", false);
    if (!p) throw EScriptError("class " + vx::utf16_to_utf8(h->Class().name) + " has no default property");
    return call_handler(p->Getter, idx, h, &h->entry(), p->Name);
  }
  return index_value(base, idx);
}

// Evaluates a name by its binding. `bare` tells a plain name from one with arguments, and for a
// variable those arguments are indexes, so x(1) reads element 1 of x where a routine of that name
// would be called.
Variant Runtime::eval_free(const Expr& e, const Binding& b, std::span<const ExprPtr> args, bool bare) {
  switch (b.kind) {
    case Binding::Var:
      if (!bare) {
        std::vector<Variant> idx;
        for (const auto& a : args) idx.push_back(eval(*a));
        return index_value(*b.var, idx);
      }
      return b.var->deref();
    case Binding::ImplicitLocal:
      if (!bare) {
        std::vector<Variant> idx;
        for (const auto& a : args) idx.push_back(eval(*a));
        return index_value(frame_.slots[b.slot], idx);
      }
      return frame_.slots[b.slot].deref();
    case Binding::Const:
      return b.value;
    case Binding::Routine:
      return call_routine(*b.unit, *b.routine, args);
    case Binding::Host:
      return call_entry(*b.host, args, nullptr, nullptr);
    case Binding::HostVar:
      if (!bare) {
        std::vector<Variant> idx;
        for (const auto& a : args) idx.push_back(eval(*a));
        return index_value(b.variable->get(), idx);
      }
      return b.variable->get();
    case Binding::HostClass:
    case Binding::Class:
      if (args.size() == 1) return eval(*args[0]);  // a class typecast passes the object through
      throw EScriptError("a class name is not a value");
    case Binding::Typecast:
      if (args.size() != 1) throw EScriptError("wrong number of arguments for " + vx::utf16_to_utf8(e.name));
      // For a typecast the binding's slot carries the type to convert to, not the place of a
      // variable.
      return typecast(b.slot, eval(*args[0]));
    case Binding::Unbound:
      break;
  }
  throw EScriptError("undeclared identifier: " + vx::utf16_to_utf8(e.name));
}

// Tries the meanings of a dotted name in a fixed order: a name linked as a whole, a member of a
// host class, a member of a script class such as Create, and last a member of the object that the
// left part gives.
Variant Runtime::eval_member(const Expr& e) {
  check_stack();
  std::span<const ExprPtr> args;
  if (e.kind == ExprKind::MethodCall) args = e.args;
  // A member with a link of its own is evaluated like a plain name, and the part before the dot is
  // not evaluated at all. An unbound link falls through to the other meanings.
  if (e.index >= 0) {
    const Binding& b = link_of(e);
    if (b.kind != Binding::Unbound) return eval_free(e, b, args, e.kind == ExprKind::Member);
  }
  if (e.a->kind == ExprKind::Free) {
    const Binding& b = link_of(*e.a);
    if (b.kind == Binding::HostClass) return class_member(*b.entry, e, args);
  }
  std::vector<Variant> values;
  if (e.a->kind == ExprKind::Free || e.a->kind == ExprKind::FreeCall) {
    const Binding& b = link_of(*e.a);
    if (b.kind == Binding::Class) {
      for (const auto& a : args) values.push_back(eval(*a));
      if (e.key == u"create") return construct(*b.cls, values);
      if (e.key == u"createfmt" && b.cls->is_exception) {
        if (values.size() != 2) throw EScriptError("wrong number of arguments for " + vx::utf16_to_utf8(b.cls->name) + ".CreateFmt");
        return make_object_value(
            std::make_shared<ExceptionObject>(*b.cls, Format(values[0].to_string(), rtl::format_args(values[1]))));
      }
      if (e.key == u"classname" && values.empty()) return Variant(b.cls->name);
      throw EScriptError("unknown member " + vx::utf16_to_utf8(b.cls->name) + "." + vx::utf16_to_utf8(e.name));
    }
  }
  // The object is read in place when nothing before the call can change
  // its variable (call_entry keeps it alive across by-reference arguments).
  Variant held;
  const Variant* place = args_without_effects(args) ? variable_place(*e.a) : nullptr;
  if (!place) {
    held = eval(*e.a);
    place = &held;
  }
  const Variant& v = place->deref();
  if (is_object(v) && v.object() == nullptr) {
    // On nil, and below on an unset variable, Free does nothing, as in free_object; other members
    // of nil raise.
    if (e.key == u"free" && args.empty()) return Variant();
    throw EScriptError("object reference is nil");
  }
  if (v.is_empty() && e.key == u"free" && args.empty()) return Variant();
  ScriptObject* obj = script_object(v);
  if (!obj) throw EScriptError("object expected for member " + vx::utf16_to_utf8(e.name));
  if (HostObject* h = obj->as_host()) return host_member(*h, e, args, e.kind == ExprKind::Member);
  for (const auto& a : args) values.push_back(eval(*a));
  Variant out;
  // Objects that are not the host's answer for themselves. Free and ClassName are supplied below
  // only when the object does not know them, so its own versions win.
  if (e.kind == ExprKind::Member ? obj->get_member(e.key, out) : obj->call_method(e.key, values, out)) return out;
  if (e.key == u"free" && values.empty()) return Variant();
  if (e.key == u"classname" && values.empty()) return Variant(obj->Class().name);
  throw EScriptError("unknown member " + vx::utf16_to_utf8(obj->Class().name) + "." + vx::utf16_to_utf8(e.name));
}

// Gives the slot itself, which may hold a reference, so callers dereference it. Null means that
// the expression has no lasting place and must be evaluated instead.
const Variant* Runtime::variable_place(const Expr& e) {
  switch (e.kind) {
    case ExprKind::Local: return &frame_.slots[e.index];
    case ExprKind::Global: return &frame_.unit->globals[static_cast<size_t>(e.index)];
    case ExprKind::Free: {
      const Binding& b = link_of(e);
      if (b.kind == Binding::Var) return b.var;
      if (b.kind == Binding::ImplicitLocal) return &frame_.slots[b.slot];
      return nullptr;
    }
    default: return nullptr;
  }
}

bool Runtime::args_without_effects(std::span<const ExprPtr> args) const {
  for (const auto& a : args)
    if (!without_effects(*a)) return false;
  return true;
}

// Reads of variables, constants and literals, and operators on them: an
// expression whose evaluation runs no script or host code.
bool Runtime::without_effects(const Expr& e) const {
  switch (e.kind) {
    case ExprKind::Literal:
    case ExprKind::Local:
    case ExprKind::Global:
      return true;
    case ExprKind::Free: {
      Binding::Kind k = link_of(e).kind;
      // HostVar is left out because reading it calls the host's getter, and Routine and Host
      // because the bare name is a call.
      return k == Binding::Var || k == Binding::ImplicitLocal || k == Binding::Const;
    }
    case ExprKind::Unary:
      check_stack();
      return without_effects(*e.a);
    case ExprKind::Binary:
      check_stack();
      return without_effects(*e.a) && without_effects(*e.b);
    default:
      return false;
  }
}

// Must name what host_member can answer. eval_with_name picks the object by this test; a name that
// is missing here would be looked up outside the with block instead.
bool Runtime::host_has_member(const HostObject& h, const std::u16string& key) const {
  const ClassEntry& cls = h.entry();
  return cls.find_methods(key) || cls.find_props(key) || cls.find_constant(key) || key == u"free" ||
         key == u"classname";
}

Variant Runtime::eval_with_name(const Expr& e) {
  check_stack();
  std::vector<Variant> values;
  bool call = e.parens;
  std::span<const ExprPtr> args;
  if (call) args = e.b->args;
  // Walks backwards so that the innermost with object is asked first. Host objects come before the
  // arguments are evaluated, because host_member evaluates them itself.
  for (auto it = e.with_slots.rbegin(); it != e.with_slots.rend(); ++it) {
    HostObject* h = live_host(frame_.slots[*it]);
    if (h && host_has_member(*h, e.key)) return host_member(*h, e, args, !call);
  }
  if (call)
    for (const auto& a : args) values.push_back(eval(*a));
  // The remaining objects take ready values, which is why this is a second pass. When none of them
  // knows the name, e.b stands for its meaning outside the with block.
  for (auto it = e.with_slots.rbegin(); it != e.with_slots.rend(); ++it) {
    ScriptObject* obj = script_object(frame_.slots[*it]);
    if (!obj || obj->as_host()) continue;
    Variant out;
    if (call ? obj->call_method(e.key, values, out) : obj->get_member(e.key, out)) return out;
  }
  return eval(*e.b);
}

// ---- assignment ----------------------------------------------------------------

Variant& Runtime::lvalue(const Expr& e) {
  // Returns the variable itself with references followed, so writing to a var parameter reaches
  // the caller's variable. The result is good only until code runs that replaces or resizes what
  // holds it; use it at once.
  switch (e.kind) {
    case ExprKind::Local:
      return frame_.slots[e.index].deref_target();
    case ExprKind::Global:
      return frame_.unit->globals[static_cast<size_t>(e.index)].deref_target();
    case ExprKind::Free: {
      const Binding& b = link_of(e);
      if (b.kind == Binding::Var && !b.read_only) return b.var->deref_target();
      if (b.kind == Binding::ImplicitLocal) return frame_.slots[b.slot].deref_target();
      break;
    }
    case ExprKind::Member: {
      if (e.index < 0) break;
      const Binding& b = link_of(e);
      if (b.kind == Binding::Var && !b.read_only) return b.var->deref_target();
      break;
    }
    case ExprKind::Index: {
      // Every index before the variable is read: an index may run code
      // that reassigns or resizes the array.
      if (e.a->kind != ExprKind::Index) {
        check_stack();
        Variant small[4];
        std::vector<Variant> many;
        std::span<const Variant> indexes = eval_indexes(e.args, small, many);
        return element_mut(lvalue(*e.a), indexes);
      }
      // For a chain such as a[i][j] the indexes of all levels are evaluated first, and only then
      // is the array walked from its root.
      IndexPath path;
      index_path(e, path);
      return path_place(path);
    }
    case ExprKind::WithName:
      check_stack();
      return lvalue(*e.b);
    default:
      break;
  }
  throw EScriptError("variable required");
}

// Flattens a chain into its root, one list of indexes and the end of each level: a[i][j, k] gives
// root a, indexes i, j, k and ends 1, 3. The base is visited first, so the indexes are evaluated
// from left to right.
void Runtime::index_path(const Expr& e, IndexPath& path) {
  if (e.kind != ExprKind::Index) {
    path.root = &e;
    return;
  }
  check_stack();
  index_path(*e.a, path);
  for (const auto& a : e.args) path.indexes.push_back(eval(*a));
  path.ends.push_back(path.indexes.size());
}

// Evaluates no index, so no script call in an index can move the array between two steps and the
// pointer stays good to the end.
Variant& Runtime::path_place(const IndexPath& path) {
  Variant* place = &lvalue(*path.root);
  for (size_t i = 0; i < path.lists(); ++i) place = &element_mut(*place, path.list(i));
  return *place;
}

// The span points into `small` or `many`, as in array_positions, so both must outlive it.
std::span<const Variant> Runtime::eval_indexes(std::span<const ExprPtr> args, Variant (&small)[4],
                                               std::vector<Variant>& many) {
  if (args.size() <= 4) {
    for (size_t i = 0; i < args.size(); ++i) small[i] = eval(*args[i]);
    return {small, args.size()};
  }
  for (const auto& a : args) many.push_back(eval(*a));
  return many;
}

// Returns the element for writing. Indexes beyond the array's dimensions step into arrays held by
// the elements: with one dimension and indexes 2, 5 it takes element 2 and then element 5 of that.
// Texts and default properties are dealt with in assign_indexed before it comes here.
Variant& Runtime::element_mut(Variant& base, std::span<const Variant> indexes) {
  if (!base.is_array()) throw EScriptError("variable required");
  int32_t small[4];
  std::vector<int32_t> many;
  std::span<const int32_t> idx = array_positions(indexes, small, many);
  auto dims = static_cast<size_t>(base.array_dim_count());
  if (dims >= idx.size()) return base.array_element_mut(idx);
  Variant* cur = &base.array_element_mut(idx.first(dims));
  for (size_t i = dims; i < idx.size(); ++i) {
    if (!cur->is_array()) throw EVariantInvalidOpError("invalid variant operation");
    cur = &cur->array_element_mut(idx.subspan(i, 1));
  }
  return *cur;
}

// The same walk as element_mut through const access. take_element uses it to copy an element
// without asking for write access to the array.
const Variant& Runtime::element_read(const Variant& base, std::span<const Variant> indexes) {
  if (!base.is_array()) throw EScriptError("variable required");
  int32_t small[4];
  std::vector<int32_t> many;
  std::span<const int32_t> idx = array_positions(indexes, small, many);
  auto dims = static_cast<size_t>(base.array_dim_count());
  if (dims >= idx.size()) return base.array_element(idx);
  const Variant* cur = &base.array_element(idx.first(dims));
  for (size_t i = dims; i < idx.size(); ++i) {
    if (!cur->is_array()) throw EVariantInvalidOpError("invalid variant operation");
    cur = &cur->array_element(idx.subspan(i, 1));
  }
  return *cur;
}

// Copies the element out and keeps the path with its evaluated indexes, so give_back_elements can
// store to the same positions without running the index expressions again.
void Runtime::take_element(const Expr& arg, ElementArg& element) {
  index_path(arg, element.path);
  const Variant* place = &lvalue(*element.path.root);
  for (size_t i = 0; i < element.path.lists(); ++i) place = &element_read(*place, element.path.list(i));
  element.value = *place;
}

// Walks each path afresh, because the call may have replaced or resized the array. The caller's
// frame must be current, as the root names a variable there. If one element was passed twice, the
// later argument's value remains.
void Runtime::give_back_elements(std::vector<ElementArg>& elements) {
  for (ElementArg& element : elements) path_place(element.path) = std::move(element.value);
}

// Property writes on host objects; false when the target is none.
bool Runtime::assign_host(const Expr& target, const Variant& value) {
  const Expr* member = nullptr;
  const Expr* object_expr = nullptr;
  std::span<const ExprPtr> index_exprs;
  // Sorts out three targets: obj.Prop, obj.Prop[i], and a bracketed expression that is no
  // variable, whose object must have a default property. A member with a bound link of its own is
  // none of these and is left to assign.
  if (target.kind == ExprKind::Member && (target.index < 0 || link_of(target).kind == Binding::Unbound)) {
    member = &target;
    object_expr = target.a.get();
  } else if (target.kind == ExprKind::Index && target.a->kind == ExprKind::Member) {
    member = target.a.get();
    object_expr = member->a.get();
    index_exprs = target.args;
  } else if (target.kind == ExprKind::Index && !is_variable_expr(*target.a)) {
    object_expr = target.a.get();
    index_exprs = target.args;
  } else {
    return false;
  }
  // `base` owns a reference to the object until the function ends, so the wrapper survives a
  // setter that clears the script's variable.
  Variant base = eval(*object_expr);
  HostObject* h = live_host(base);
  if (!h) return false;
  const std::vector<PropEntry>* props = member ? h->entry().find_props(member->key) : h->entry().default_props();
  Variant inner;  // keeps the object of "obj.Prop[i] := v" below alive
  if (member && props && !index_exprs.empty() && !prop_with(props, index_exprs.size())) {
    // A property without indexes: the brackets go to the default property
    // of the object it gives.
    if (const PropEntry* whole = prop_with(props, 0)) {
      inner = call_handler(whole->Getter, {}, h, &h->entry(), whole->Name);
      if (HostObject* object = live_host(inner)) {
        h = object;
        member = nullptr;
        props = h->entry().default_props();
      }
    }
  }
  if (!props) {
    if (!member) throw EScriptError("class " + vx::utf16_to_utf8(h->Class().name) + " has no default property");
    throw EScriptError("unknown member " + vx::utf16_to_utf8(h->Class().name) + "." + vx::utf16_to_utf8(member->name));
  }
  const PropEntry* p = find_prop(props, index_exprs.size(), member ? member->name : props->front().Name, index_exprs.empty());
  if (!p->Setter) throw EScriptError("property " + vx::utf16_to_utf8(p->Name) + " is read-only");
  std::vector<Variant> args;
  for (const auto& a : index_exprs) args.push_back(eval(*a));
  // The setter gets the indexes first and the new value last: Cells[2, 3] := v arrives as 2, 3, v.
  args.push_back(value);
  call_handler(p->Setter, args, h, &h->entry(), p->Name);
  return true;
}

void Runtime::assign(const Expr& target, Variant value) {
  if (RecordObject* r = record_of(value)) value = r->copy();  // records are values
  // An indexed variable must be tested before the host targets, since assign_indexed deals with
  // arrays, texts and default properties together and reads the indexes before the variable.
  if (target.kind == ExprKind::Index && is_variable_expr(*target.a)) return assign_indexed(target, std::move(value));
  if ((target.kind == ExprKind::Member || target.kind == ExprKind::Index) && assign_host(target, value)) return;
  if (target.kind == ExprKind::Free && link_of(target).kind == Binding::HostVar) {
    link_of(target).variable->set(value);
    return;
  }
  switch (target.kind) {
    case ExprKind::Local:
      frame_.slots[target.index].deref_target() = std::move(value);
      return;
    case ExprKind::Index:
      throw EScriptError("variable required");  // the base is no variable and no object
    case ExprKind::Member: {
      if (target.index >= 0 && link_of(target).kind != Binding::Unbound) {
        lvalue(target) = std::move(value);
        return;
      }
      Variant base = eval(*target.a);
      ScriptObject* obj = script_object(base);
      if (!obj) throw EScriptError("object expected for member " + vx::utf16_to_utf8(target.name));
      if (!obj->set_member(target.key, value))
        throw EScriptError("unknown member " + vx::utf16_to_utf8(obj->Class().name) + "." + vx::utf16_to_utf8(target.name));
      return;
    }
    case ExprKind::WithName:
      // The innermost with object that has the property takes the value; a host object without it
      // is passed over. When none takes it, the assignment goes to the name's meaning outside the
      // block.
      for (auto it = target.with_slots.rbegin(); it != target.with_slots.rend(); ++it) {
        if (HostObject* h = live_host(frame_.slots[*it])) {
          if (!h->entry().find_props(target.key)) continue;
          const PropEntry* p = find_prop(h->entry().find_props(target.key), 0, target.name, true);
          if (!p->Setter) throw EScriptError("property " + vx::utf16_to_utf8(p->Name) + " is read-only");
          Variant arg[1] = {value};
          call_handler(p->Setter, arg, h, &h->entry(), p->Name);
          return;
        }
        ScriptObject* obj = script_object(frame_.slots[*it]);
        if (obj && obj->set_member(target.key, value)) return;
      }
      assign(*target.b, std::move(value));
      return;
    default:
      lvalue(target) = std::move(value);
  }
}

void Runtime::assign_indexed(const Expr& target, Variant value) {
  // Every index before the variable is read (see lvalue).
  Variant small[4];
  std::vector<Variant> many;
  IndexPath path;
  std::span<const Variant> last;
  Variant* base;
  if (target.a->kind != ExprKind::Index) {
    last = eval_indexes(target.args, small, many);
    base = &lvalue(*target.a);
  } else {
    index_path(target, path);
    base = &lvalue(*path.root);
    // Walks every list but the last, so `base` ends as the container and `last` as the indexes
    // within it. The container can then be an object or a text as well as an array: for a[2][3]
    // with texts in `a`, character 3 of a[2] is replaced.
    for (size_t i = 0; i + 1 < path.lists(); ++i) base = &element_mut(*base, path.list(i));
    last = path.list(path.lists() - 1);
  }
  if (script_object(*base)) {
    // The default property of an object; the held copy keeps it alive.
    const Variant held = *base;
    HostObject* h = live_host(held);
    if (!h) throw EScriptError("variable required");
    const std::vector<PropEntry>* props = h->entry().default_props();
    if (!props) throw EScriptError("class " + vx::utf16_to_utf8(h->Class().name) + " has no default property");
    const PropEntry* p = find_prop(props, last.size(), props->front().Name, last.empty());
    if (!p->Setter) throw EScriptError("property " + vx::utf16_to_utf8(p->Name) + " is read-only");
    std::vector<Variant> args(last.begin(), last.end());
    args.push_back(std::move(value));
    call_handler(p->Setter, args, h, &h->entry(), p->Name);
    return;
  }
  if (std::u16string* text = base->mutable_text()) {
    if (last.size() != 1) throw EScriptError("string index out of range");
    int64_t i = last[0].to_int64();
    if (i < 1 || i > static_cast<int64_t>(text->size())) throw EScriptError("string index out of range");
    // One character replaces one, so the text keeps its length: only the first character of the
    // value is stored, and an empty value stores the null character.
    std::u16string c = value.to_string();
    (*text)[static_cast<size_t>(i - 1)] = c.empty() ? u'\0' : c[0];
    return;
  }
  if (std::string* text = base->mutable_ansi_text()) {
    if (last.size() != 1) throw EScriptError("string index out of range");
    int64_t i = last[0].to_int64();
    if (i < 1 || i > static_cast<int64_t>(text->size())) throw EScriptError("string index out of range");
    std::string c = value.to_ansi_string();
    (*text)[static_cast<size_t>(i - 1)] = c.empty() ? '\0' : c[0];
    return;
  }
  element_mut(*base, last) = std::move(value);
}

// ---- statements ------------------------------------------------------------------

namespace {
// The statements whose position is taken before they run.
constexpr uint32_t kLeadingPoint =
    1u << static_cast<int>(StmtKind::Assign) | 1u << static_cast<int>(StmtKind::AppendAssign) |
    1u << static_cast<int>(StmtKind::Expr) | 1u << static_cast<int>(StmtKind::If) |
    1u << static_cast<int>(StmtKind::Case) | 1u << static_cast<int>(StmtKind::Raise) |
    1u << static_cast<int>(StmtKind::Exit) | 1u << static_cast<int>(StmtKind::Break) |
    1u << static_cast<int>(StmtKind::Continue) | 1u << static_cast<int>(StmtKind::IncDec) |
    1u << static_cast<int>(StmtKind::ReDim);
}  // namespace

// Each kind of statement runs in a function of its own, reached by a tail
// call: the dispatch itself saves no registers and needs no stack frame, and
// each kind pays only for what it uses. The statement point is taken here;
// only a unit change or the debugger's attention leaves the common path.
Flow Runtime::exec(const Stmt& s) {
  // One bit per kind turns the test into a shift and a mask. Loops are not in the mask because
  // they take the point themselves, once per pass; blocks and try statements leave it to the
  // statements inside them.
  if ((kLeadingPoint >> static_cast<unsigned>(s.kind)) & 1u) {
    const Stmt* prev = cur_stmt_;
    if (!quiet_point(s)) [[unlikely]]
      return exec_attended(s, prev);
  }
  return dispatch(s);
}

Flow Runtime::exec_attended(const Stmt& s, const Stmt* prev) {
  // quiet_point can already have moved cur_stmt_ to the new statement. The previous one is put
  // back so that point sees the same state as without the quick test.
  cur_stmt_ = prev;
  point(s);
  return dispatch(s);
}

[[gnu::always_inline]] inline Flow Runtime::dispatch(const Stmt& s) {
  switch (s.kind) {
    case StmtKind::Assign: return exec_assign_stmt(s);
    // The one-variable form is decided before the run and kept in the statement, so the choice
    // costs a single test here.
    case StmtKind::AppendAssign: return s.append_one_variable ? exec_append_stmt(s) : exec_append_operands(s);
    case StmtKind::Expr: return exec_expr_stmt(s);
    case StmtKind::Block: return exec_block(s);
    case StmtKind::If: return exec_if(s);
    case StmtKind::Case: return exec_case(s);
    case StmtKind::ForTo: return exec_for(s);
    case StmtKind::ForIn: return exec_for_in(s);
    case StmtKind::While: return exec_while(s);
    case StmtKind::Repeat: return exec_repeat(s);
    case StmtKind::With: return exec_with(s);
    case StmtKind::TryExcept: return exec_try_except(s);
    case StmtKind::TryFinally: return exec_try_finally(s);
    case StmtKind::Raise: return exec_raise(s);
    case StmtKind::Exit: return exec_exit(s);
    case StmtKind::Break: return Flow::Break;
    case StmtKind::Continue: return Flow::Continue;
    case StmtKind::IncDec: return exec_inc_dec(s);
    case StmtKind::ReDim: return exec_redim(s);
    case StmtKind::Empty: return Flow::Normal;
  }
  return Flow::Normal;
}

// An assignment to a local, a global or a plain implicit variable
// evaluates straight into the variable; other targets take assign.
Flow Runtime::exec_assign_stmt(const Stmt& s) {
  const Expr& target = *s.target;
  Variant* place;
  switch (target.kind) {
    case ExprKind::Local:
      place = &frame_.slots[target.index];
      break;
    case ExprKind::Global:
      place = &frame_.unit->globals[static_cast<size_t>(target.index)];
      break;
    case ExprKind::Free: {
      const Binding& b = link_of(target);
      if (b.kind == Binding::Var && !b.read_only) place = b.var;
      else if (b.kind == Binding::ImplicitLocal) place = &frame_.slots[b.slot];
      else return exec_assign_general(s);
      break;
    }
    case ExprKind::Index:
      return exec_assign_element(s);
    default:
      return exec_assign_general(s);
  }
  Variant& dst = place->deref_target();
  const Expr& value_expr = *s.value;
  if (value_expr.value_form) value_expr.value_form(*this, value_expr, dst);  // numbers, texts, Booleans
  else store(dst, value_expr);
  return Flow::Normal;
}

Flow Runtime::exec_assign_general(const Stmt& s) {
  exec_assign(s);
  return Flow::Normal;
}

// An element of an array held by a variable, at pure integer indexes, is
// written in place; every other indexed target (texts, default properties,
// arrays in arrays) takes the general path, which reads the pure indexes
// again.
Flow Runtime::exec_assign_element(const Stmt& s) {
  // The value goes into a Variant of its own, not into the element, because evaluating it can run
  // code that resizes the array. The element is looked up only afterwards.
  Variant v;
  // The value first, as assign has it.
  if (const Expr& value_expr = *s.value; value_expr.value_form) value_expr.value_form(*this, value_expr, v);
  else store(v, value_expr);
  Variant* element = element_place(*s.target);
  if (element) *element = std::move(v);
  else assign(*s.target, std::move(v));
  return Flow::Normal;
}

// An append of one local or literal: an integer added to an integer
// variable where the sum fits needs nothing of the general path's, so this
// part keeps no stack frame.
Flow Runtime::exec_append_stmt(const Stmt& s) {
  const Expr& o = *s.appended.front();
  Variant& dst = variable_of(*s.target).deref_target();
  const Variant& y = o.kind == ExprKind::Local ? frame_.slots[o.index].deref() : o.value;
  int64_t sum;
  // The sum is computed with an overflow check; when 64 bits do not suffice, or one side is no
  // plain integer, nothing has been changed yet and the general path starts from the beginning.
  if (dst.is_plain_int() && y.is_plain_int() && !__builtin_add_overflow(dst.plain_int(), y.plain_int(), &sum)) {
    // The sum becomes an Int64 when one of the kinds carries the tested bit or when it does not
    // fit 32 bits: 2147483647 plus 1 gives an Int64 of 2147483648 instead of wrapping.
    const bool wide = ((dst.VarType() | y.VarType()) & 0x10) != 0 || sum != static_cast<int32_t>(sum);
    dst.replace_plain_int(wide ? varInt64 : varInteger, sum);
    return Flow::Normal;
  }
  return exec_append_operands(s);
}

// Each operand is added to the target in place, in order: numbers by
// their kinds (operand_kinds.h), texts appended.
Flow Runtime::exec_append_operands(const Stmt& s) {
  if (s.append_concat) {
    exec_concat(s);
    return Flow::Normal;
  }
  Variant* dst = &variable_of(*s.target).deref_target();
  for (const Expr* operand_expr : s.appended) {
    // Tested before each operand, since the addition before may have changed the target's kind.
    // The rest then goes to exec_append from this operand on, so that none is added twice.
    if (!dst->is_plain_int() && dst->VarType() != varDouble) [[unlikely]]
      return exec_append(s, operand_expr);
    Variant scratch;
    apply_binary(Op::Add, *dst, value(*operand_expr, scratch), *dst);
  }
  return Flow::Normal;
}

// S := S & a & b: each operand's text appended in place while the target
// holds a text (Null adds nothing), else joined by the general rule.
[[gnu::noinline]] void Runtime::exec_concat(const Stmt& s) {
  for (const Expr* operand_expr : s.appended) {
    Variant scratch;
    const Variant& r = value(*operand_expr, scratch);
    // Looked up after the operand is evaluated, which may have run code that assigns to the
    // target. S & S is covered as well: a string can be appended to itself.
    Variant& dst = lvalue(*s.target);
    if (std::u16string* text = dst.mutable_text(); text && dst.VarType() == varUString) {
      if (const std::u16string* add = r.text()) text->append(*add);
      else if (!r.is_null()) text->append(r.to_string());
      continue;
    }
    dst = binary_op(Op::Concat, dst, r);
  }
}

Flow Runtime::exec_expr_stmt(const Stmt& s) {
  eval(*s.value);
  return Flow::Normal;
}

Flow Runtime::exec_block(const Stmt& s) { return exec_list(s.body); }

// A branch of one statement ends in a tail call.
Flow Runtime::exec_if(const Stmt& s) {
  // Without an else part else_body is empty, so a false condition simply runs no statement.
  const StmtList& list = condition(*s.value) ? s.body : s.else_body;
  if (list.size() == 1) {
    // exec makes no check of the native stack, so this way around exec_list makes its own; nested
    // ifs would otherwise go deeper unchecked.
    check_stack();
    return exec(*list.front());
  }
  return exec_list(list);
}

Flow Runtime::exec_statements(const StmtList& list) { return exec_list(list); }

Flow Runtime::exec_exit(const Stmt& s) {
  if (s.value) exec_exit_value(s);
  return Flow::Exit;
}

void Runtime::exec_assign(const Stmt& s) { assign(*s.target, eval(*s.value)); }

// Break ends the loop and is used up here, Continue and Normal both lead to the next pass, and
// Exit is handed on until it reaches run_body. The other loops follow the same rule.
Flow Runtime::exec_while(const Stmt& s) {
  for (;;) {
    // Taken before each test, so a loop with an empty body still passes a statement point on each
    // round.
    point(s);
    if (!condition(*s.value)) return Flow::Normal;
    Flow f = exec_list(s.body);
    if (f == Flow::Break) return Flow::Normal;
    if (f == Flow::Exit) return f;
  }
}

Flow Runtime::exec_repeat(const Stmt& s) {
  for (;;) {
    Flow f = exec_list(s.body);
    if (f == Flow::Break) return Flow::Normal;
    if (f == Flow::Exit) return f;
    // A Continue in the body arrives here too and so still meets the condition. The loop ends when
    // the condition is true, the reverse of exec_while.
    point(s);
    if (condition(*s.value)) return Flow::Normal;
  }
}

Flow Runtime::exec_with(const Stmt& s) {
  // The objects go into slots of the frame, where eval_with_name and assign look for them. They
  // are evaluated in order, so a later operand can use a member of an earlier one.
  for (size_t i = 0; i < s.operands.size(); ++i) frame_.slots[s.with_slots[i]] = eval(*s.operands[i]);
  Flow f = exec_list(s.body);
  // Emptied so that the objects are not held until the routine ends. An exception skips this, and
  // the slots are then released with the frame.
  for (int32_t slot : s.with_slots) frame_.slots[slot] = Variant();
  return f;
}

void Runtime::exec_exit_value(const Stmt& s) {
  if (frame_.routine->result_slot < 0) throw EScriptError("exit with a value outside a function");
  frame_.slots[frame_.routine->result_slot] = eval(*s.value);
}

Flow Runtime::exec_redim(const Stmt& s) {
  std::vector<std::pair<int32_t, int32_t>> bounds;
  // An operand is the highest index, and the lowest is 0, so ReDim a(4) gives five elements.
  for (const auto& o : s.operands) bounds.emplace_back(0, eval(*o).to_int32());
  Variant fresh = Variant::FromArrayBounds(bounds);
  if (s.preserve) {
    // The elements whose indexes exist in both keep their values.
    Variant old = eval(*s.target);
    const Variant& o = old.deref();
    // Preserve works on one dimension, in the new array and in the old one. A target that is no
    // array yet passes the test and simply has nothing to copy.
    if (bounds.size() != 1 || (o.is_array() && o.array_dim_count() != 1))
      throw EScriptError("ReDim Preserve takes one dimension");
    if (o.is_array()) {
      // Copies the overlap of the two ranges: from 0..4 to 0..2 it copies 0 to 2, and from 0..4 to
      // 0..9 it copies 0 to 4 and leaves the rest as newly made.
      int32_t hi = std::min(bounds[0].second, o.array_high_bound());
      for (int32_t i = std::max(0, o.array_low_bound()); i <= hi; ++i)
        fresh.array_element_mut(std::span<const int32_t>(&i, 1)) = o.array_element(std::span<const int32_t>(&i, 1));
    }
  }
  assign(*s.target, std::move(fresh));
  return Flow::Normal;
}

// The rest of an append from `first` on, for targets that hold no number.
[[gnu::noinline]] Flow Runtime::exec_append(const Stmt& s, const Expr* first) {
  auto from = std::find(s.appended.begin(), s.appended.end(), first);
  for (auto it = from; it != s.appended.end(); ++it) {
    const Expr* operand_expr = *it;
    Variant scratch;
    const Variant& r = value(*operand_expr, scratch);
    // Looked up again for each operand, after reading it, because the operand's code may assign to
    // the target. For the same reason the target can be a number by now, which the next test
    // catches.
    Variant& dst = lvalue(*s.target);
    if (dst.is_plain_int() || dst.VarType() == varDouble) {
      apply_binary(Op::Add, dst, r, dst);
      continue;
    }
    uint16_t td = dst.VarType(), tr = r.VarType();
    // A Unicode target takes both kinds of text in place. A byte text takes only another byte
    // text; for mixed kinds binary_op chooses the kind of the result.
    if (std::u16string* text = dst.mutable_text(); text && td == varUString) {
      if (const std::u16string* add = r.text()) {
        text->append(*add);
        continue;
      }
      if (tr == varString) {
        text->append(r.to_string());
        continue;
      }
    } else if (std::string* bytes = dst.mutable_ansi_text(); bytes && tr == varString && td == varString) {
      bytes->append(*r.ansi_text());
      continue;
    }
    dst = binary_op(Op::Add, dst, r);
  }
  return Flow::Normal;
}

Flow Runtime::exec_inc_dec(const Stmt& s) {
  // Without a step it is 1. The sum goes through the general operator and assign, so targets such
  // as a property or an array element work as well.
  Variant by = s.value ? eval(*s.value) : Variant(int32_t{1});
  assign(*s.target, binary_op(s.down ? Op::Sub : Op::Add, eval(*s.target), by));
  return Flow::Normal;
}

Flow Runtime::exec_raise(const Stmt& s) {
  if (!s.value) {
    // A bare raise throws a copy of the innermost exception being handled, which keeps the unit,
    // line and column of the first raise. Outside a handler the list is empty and there is nothing
    // to raise again.
    if (handling_.empty()) throw EScriptError("re-raise outside of an exception handler");
    throw ScriptThrow(*handling_.back());
  }
  Variant v = eval(*s.value);
  throw make_throw(std::move(v));
}

Flow Runtime::exec_for(const Stmt& s) {
  point(s);
  // Start, limit and step are evaluated once, in this order; changing the variables they came from
  // inside the body does not alter the number of passes.
  Variant start = eval(*s.value);
  Variant limit = eval(*s.limit);
  Variant step = s.step ? eval(*s.step) : Variant(int32_t{1});
  if (loose_equal(step, Variant(int32_t{0}))) throw EScriptError("for loop step must not be 0");
  bool down = s.down;
  // In a basic_for the sign of the step gives the direction. It is turned into a flag and a
  // positive step, so a loop from 5 to 1 by -2 counts down by 2 and visits 5, 3 and 1.
  if (s.basic_for && loose_compare(step, Variant(int32_t{0})) < 0) {
    down = true;
    step = unary_op(Op::Neg, step);
  }
  Op advance = down ? Op::Sub : Op::Add;
  auto past = [&](const Variant& v) { return down ? loose_compare(v, limit) < 0 : loose_compare(v, limit) > 0; };
  if (past(start)) {
    // With no pass to run, a basic_for still leaves the start value in the variable, while the
    // other kind does not touch it.
    if (s.basic_for) assign(*s.target, start);
    return Flow::Normal;
  }
  // A loop over integers on a plain variable counts in place; the variable
  // stays where it is for the whole loop.
  const Variant* place = fast_int(start.deref()) && fast_int(limit.deref()) && fast_int(step.deref())
                             ? variable_place(*s.target)
                             : nullptr;
  if (place) {
    Variant& var = const_cast<Variant&>(place->deref());
    int64_t cur = start.to_int64(), hi = limit.to_int64(), st = step.to_int64();
    // From here the step carries its sign, so one addition serves both directions. The general
    // operator inside the loop uses the unsigned `step` with `advance` instead; the two must not
    // be mixed.
    if (down) st = -st;
    bool wide = start.VarType() == varInt64;
    var = int_value(cur, wide);
    // Counted in one of four copies: up or down, a body of one statement
    // or a list.
    auto count = [&]<bool Down, bool Single>() -> Flow {
      for (;;) {
        Flow f;
        if constexpr (Single) {
          check_stack();
          f = exec(*s.body.front());
        } else {
          f = exec_list(s.body);
        }
        if (f == Flow::Break) return Flow::Normal;
        if (f == Flow::Exit) return f;
        point(s);
        // The variable is read again after each pass, so the count goes on from whatever the body
        // has left in it.
        Variant& v = var;
        if (!v.is_plain_int()) [[unlikely]] {
          // The body changed the variable's kind: continue on the general path.
          Variant next = binary_op(advance, v, step);
          bool done = past(next);
          if (!done || s.basic_for) v = std::move(next);
          if (done) return Flow::Normal;
          continue;
        }
        int64_t next = 0;
        // A sum beyond 64 bits lies past any limit, so the loop is over; the variable keeps the
        // value of the last pass.
        if (__builtin_add_overflow(v.plain_int(), st, &next)) return Flow::Normal;
        bool done = Down ? next < hi : next > hi;
        // For 1 to 3, the pass with 3 gives 4, which is past the limit. The plain loop ends with 3
        // in the variable, while a basic_for stores the 4 first and then ends.
        if (done && !s.basic_for) return Flow::Normal;
        // An Integer stays one while the number fits 32 bits and turns into an Int64 beyond that;
        // an Int64 is not narrowed again.
        v.replace_plain_int(v.VarType() == varInteger && next == static_cast<int32_t>(next) ? varInteger : varInt64,
                            next);
        if (done) return Flow::Normal;
      }
    };
    bool single = s.body.size() == 1;
    if (down) return single ? count.operator()<true, true>() : count.operator()<true, false>();
    return single ? count.operator()<false, true>() : count.operator()<false, false>();
  }
  // The same loop for targets without a fixed place and for other numbers, doubles for example.
  // The variable is read and written through the ordinary expression code on each pass.
  assign(*s.target, start);
  for (;;) {
    Flow f = exec_list(s.body);
    if (f == Flow::Break) return Flow::Normal;
    if (f == Flow::Exit) return f;
    point(s);
    Variant next = binary_op(advance, eval(*s.target), step);
    bool done = past(next);
    if (!done || s.basic_for) assign(*s.target, std::move(next));
    if (done) return Flow::Normal;
  }
}

Flow Runtime::exec_for_in(const Stmt& s) {
  point(s);
  Variant collection = eval(*s.value);
  const Variant& c = collection.deref();
  // The items are copied before the first pass, so the body can change or replace the collection
  // without disturbing the loop. An empty value gives no items and no pass.
  std::vector<Variant> items;
  if (c.is_array()) {
    // A byte array has no Variants to copy; its bytes arrive as numbers from 0 to 255, which the
    // unsigned cast ensures.
    if (const std::string* bytes = c.bytes())
      for (char b : *bytes) items.emplace_back(static_cast<uint8_t>(b));
    else
      items.assign(c.array_items().begin(), c.array_items().end());
  } else if (const std::u16string* text = c.text()) {
    for (char16_t ch : *text) items.emplace_back(std::u16string(1, ch));
  } else if (!c.is_empty()) {
    throw EVariantInvalidOpError("invalid variant operation");
  }
  for (Variant& item : items) {
    assign(*s.target, std::move(item));
    Flow f = exec_list(s.body);
    if (f == Flow::Break) return Flow::Normal;
    if (f == Flow::Exit) return f;
    point(s);
  }
  return Flow::Normal;
}

// Labels that are integer literals or ranges of them meet an integer
// selector without a general comparison.
Flow Runtime::exec_case(const Stmt& s) {
  Variant sel;
  // The selector is evaluated once and then held, so labels that run code cannot change what later
  // labels are compared with.
  eval_into(*s.value, sel);
  const bool int_sel = sel.is_plain_int();
  const int64_t n = int_sel ? sel.plain_int() : 0;
  for (const CaseBranch& b : s.branches) {
    for (const auto& label : b.labels) {
      bool hit;
      // The quick tests need the integer both in the selector and in the label. A range includes
      // both ends: 5 matches 1..5.
      if (int_sel && label->kind == ExprKind::Literal && label->value.is_plain_int()) {
        hit = n == label->value.plain_int();
      } else if (int_sel && label->kind == ExprKind::Range && label->a->kind == ExprKind::Literal &&
                 label->b->kind == ExprKind::Literal && label->a->value.is_plain_int() &&
                 label->b->value.is_plain_int()) {
        hit = n >= label->a->value.plain_int() && n <= label->b->value.plain_int();
      } else {
        // General ranges stop after the lower end if the selector lies below it. A CaseIs label
        // brings its own operator and uses the selector as the left operand.
        hit = label->kind == ExprKind::Range
                  ? loose_compare(sel, eval(*label->a)) >= 0 && loose_compare(sel, eval(*label->b)) <= 0
              : label->kind == ExprKind::CaseIs ? truth(binary_op(label->op, sel, eval(*label->b)))
                                                : loose_equal(sel, eval(*label));
      }
      // The first matching label decides; later labels are not evaluated, and the run does not
      // fall into the next branch.
      if (hit) return exec_list(b.body);
    }
  }
  return exec_list(s.else_body);
}

Flow Runtime::exec_try_except(const Stmt& s) {
  // The handler must run with the variables and the call level of the routine that holds the try,
  // however deep the exception started.
  Frame frame = frame_;
  int depth = depth_;
  try {
    return exec_list(s.body);
  } catch (...) {
    ScriptThrow t = convert_current_exception();
    frame_ = frame;
    depth_ = depth;
    // handling_ will point at `t`, so the handler has to finish inside this block, while `t` is
    // alive.
    return handle_exception(s, t);
  }
}

Flow Runtime::handle_exception(const Stmt& s, const ScriptThrow& t) {
  struct Handling {
    // Takes the exception off the list on each way out, also when the handler raises. Otherwise a
    // bare raise later on would find a pointer to an exception that is gone.
    std::vector<const ScriptThrow*>& stack;
    ~Handling() { stack.pop_back(); }
  };
  if (s.bare_except) {
    handling_.push_back(&t);
    Handling h{handling_};
    return exec_list(s.else_body);
  }
  ScriptObject* obj = script_object(t.value);
  for (const Handler& h : s.handlers) {
    if (h.class_ref) {
      const ClassInfo* cls = class_ref(*h.class_ref);
      // A raised value that is no object has no class, so only a handler without a class can take
      // it. The handlers are tried in order and the first that fits is used, so a base class
      // listed first hides its descendants.
      if (!obj || !obj->Class().inherits_from(*cls)) continue;
    }
    if (h.slot >= 0) frame_.slots[h.slot] = t.value;
    handling_.push_back(&t);
    Handling guard{handling_};
    Flow f;
    try {
      f = exec_list(h.body);
    } catch (...) {
      // Cleared on the failing way as on the normal one below, so the handler's variable does not
      // keep the exception object alive after the handler.
      if (h.slot >= 0) frame_.slots[h.slot] = Variant();
      throw;
    }
    if (h.slot >= 0) frame_.slots[h.slot] = Variant();
    return f;
  }
  if (s.has_else) {
    handling_.push_back(&t);
    Handling h{handling_};
    return exec_list(s.else_body);
  }
  // No handler fits: the exception goes on to the next try with its original position.
  throw ScriptThrow(t);
}

Flow Runtime::exec_try_finally(const Stmt& s) {
  Frame frame = frame_;
  int depth = depth_;
  Flow f;
  try {
    f = exec_list(s.body);
  } catch (...) {
    ScriptThrow t = convert_current_exception();
    frame_ = frame;
    depth_ = depth;
    // The flow of this part is dropped, because the exception goes on afterwards even if it ended
    // with Exit or Break. An exception raised in here takes the place of `t`.
    exec_list(s.else_body);
    throw t;
  }
  Flow g = exec_list(s.else_body);
  // A jump out of the finally part wins over the body's; otherwise an Exit, Break or Continue from
  // the body takes effect now, after the finally part has run.
  return g != Flow::Normal ? g : f;
}

}  // namespace vx::script
