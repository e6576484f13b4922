// CompiledUnit: the immutable result of compiling one source text (syntax
// tree with resolved locals, symbol tables, free names left for linking,
// source text, unit name, language). Shared as
// std::shared_ptr<const CompiledUnit> by any number of engines on any
// threads; it holds nothing that depends on an engine.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/script/syntax_tree.h"

namespace vx::script {

enum class ScriptLanguage { Pascal, Basic };

// A name a unit uses but does not declare; linking in an engine decides what
// it stands for.
struct FreeName {
  std::u16string name, key;
  std::u16string qualifier_key;  // "u" of "u.name"; empty for plain names
  int32_t base = -1;             // qualified: the free entry of the qualifier
  int32_t routine = -1;          // the routine using it; -1 for the main block
  int32_t slot = -1;             // routines: reserved frame slot; main block: implicit global slot
  bool plain_use = false;        // used as a name of its own, not only as a qualifier
  bool assigned = false;
  int line = 0, column = 0;      // first use
  int assign_line = 0, assign_column = 0;
  bool called_with_args = false;
  int call_line = 0, call_column = 0;
};

// A call through a free name, checked once linking knows the callee.
struct FreeCallSite {
  int32_t free = -1;
  int32_t arg_count = 0;
  bool bare = false;  // a use without parentheses: also fine when the name is a variable
  std::vector<int8_t> arg_is_variable;
  std::vector<std::pair<int, int>> arg_positions;
  int line = 0, column = 0;
};

// A member access on a variable or parameter declared with a class type
// ("var T: TvxScriptThreads;"), checked when linking knows the class.
// Default: "T[i]", the default property (name and key empty).
struct MemberSite {
  enum Kind : uint8_t { Bare, Call, Indexed, Default };
  std::u16string type_key;
  std::u16string name, key;
  Kind kind = Bare;
  int32_t arg_count = 0;  // arguments (Call) or indexes (Indexed)
  std::vector<int8_t> arg_is_variable;
  std::vector<std::pair<int, int>> arg_positions;
  int line = 0, column = 0;
};

struct TopSymbol {
  enum Kind : uint8_t { Global, Routine } kind = Global;
  int32_t index = -1;
  bool is_const = false;
};

class CompiledUnit {
 public:
  std::u16string UnitName;
  std::u16string UnitKey;
  std::u16string SourceCode;
  ScriptLanguage Language = ScriptLanguage::Pascal;
  bool option_explicit = false;  // declared in the unit ("Option Explicit")

  std::vector<UsesEntry> uses;
  std::vector<GlobalDecl> globals;       // declared globals: slot = index
  int32_t global_slot_count = 0;         // declared globals plus implicit globals of the main block
  std::vector<std::unique_ptr<Routine>> routines;
  Routine main;
  std::vector<VarInit> global_inits;     // in declaration order
  std::vector<FreeName> free_names;
  std::vector<FreeCallSite> call_sites;
  std::vector<MemberSite> member_sites;
  std::unordered_map<std::u16string, TopSymbol> top;  // later declarations win
  // Lines (1-based) that hold a statement point, ascending, without duplicates.
  std::vector<int> statement_lines;

  const Routine* find_routine(const std::u16string& key) const;
};

using CompiledUnitHandle = std::shared_ptr<const CompiledUnit>;

// Compiles one source text; raises ScriptCompileError. The unit name is
// empty for a main script.
CompiledUnitHandle compile_unit(const std::u16string& source, const std::u16string& unit_name,
                                ScriptLanguage language);

// Compilations since the process started (every compile_unit call that got
// past its arguments); for tests of the compile cache.
int64_t compile_count() noexcept;

}  // namespace vx::script
