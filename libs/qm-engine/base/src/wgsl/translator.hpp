#pragma once

// The checker and GLSL writer of the WGSL subset: one walk over the syntax tree that types
// every expression and writes its GLSL text as it goes.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "wgsl/syntax.hpp"
#include "wgsl/types.hpp"

namespace qm_engine::wgsl {

using syntax::Pos;

// A number known while translating: abstract literals and constants.
struct Number {
  bool is_float = false;
  std::int64_t i = 0;
  double f = 0;
  double as_double() const { return is_float ? f : double(i); }
};

// A checked expression.
struct Val {
  Ty type;
  std::string text;             // GLSL (empty for an abstract number until it gets a type)
  std::optional<Number> number;  // abstract literals and constants
  bool assignable = false;       // a `var` or a part of one
  bool constant = false;         // a const-expression
  std::string root;              // the variable a reference starts from
};

// Where sizes of inlined code stop counting: far over any budget, and no sum overflows.
inline constexpr std::uint64_t kInlinedCeiling = std::uint64_t{1} << 40;

struct Failure {
  Diagnostic d;
};

struct Symbol {
  enum Kind : std::uint8_t { Let, Var, Const, Param, Global, Function, StructType, Alias };
  Kind kind = Let;
  Ty type;
  std::string glsl;
  std::optional<Number> number;
  int decl = -1;  // module-scope declaration index
};

struct FunctionInfo {
  std::vector<Ty> params;
  Ty result;
  std::string glsl;
  std::string stage;             // "vertex", "fragment" or "" for a plain function
  std::set<int> callees;         // declaration indices
  std::vector<std::pair<int, Pos>> calls;
  std::optional<Pos> fragment_only;  // where it first uses something only fragments may
  std::string body;
  bool checked = false;
};

class Translator {
 public:
  explicit Translator(const syntax::Module& m) : m_(m) {}
  std::expected<GlslModule, Diagnostic> run(const TranslateOptions& options);

  // Expressions (expressions.cpp).
  Val expr(const syntax::Expr& e, const Ty* hint = nullptr);
  void concretize(Val& v, const Ty& target, Pos at);
  void concretize_default(Val& v, Pos at);
  Val convert_to(Val v, const Ty& target, Pos at);  // implicit: only abstract numbers move
  std::string zero_value(const Ty& t);
  Ty resolve_type(const syntax::TypeExpr& t);
  [[noreturn]] void fail(Pos at, std::string message) const;
  std::string type_name(const Ty& t) const { return wgsl_name(t, struct_names_); }
  std::string glsl_type(const Ty& t) const { return glsl_name(t, struct_glsl_); }
  static std::string float_text(double v);
  static std::string glsl_ident(std::string_view name);
  void check_name(std::string_view name, Pos at) const;

 private:
  friend struct ExprChecker;
  Val ident(const syntax::Expr& e);
  Val unary(const syntax::Expr& e, const Ty* hint);
  Val binary(const syntax::Expr& e, const Ty* hint);
  Val binary_values(std::string_view op, Val a, Val b, Pos at);
  Val member(const syntax::Expr& e);
  Val index(const syntax::Expr& e);
  Val call(const syntax::Expr& e, const Ty* hint);
  Val construct(const Ty& t, std::vector<Val> args, Pos at);
  Val construct_inferred(std::string_view name, std::vector<Val> args, const Ty* hint, Pos at);
  Val builtin(std::string_view name, std::vector<Val> args, Pos at);  // builtins.cpp
  Val user_call(int decl, std::vector<Val> args, Pos at);
  std::vector<Val> unify(std::vector<Val> args, Pos at);
  std::optional<std::int64_t> const_count(const syntax::TypeExpr& t);

  // Module scope (translator.cpp).
  void declare_globals();
  const Symbol& global_symbol(int decl);
  void resolve_global(int decl);
  void resolve_struct(int decl);
  void resolve_function_signature(int decl);
  void check_function(int decl);
  std::string entry_wrapper(int decl);
  // Refuses an entry point whose code, every call inlined, is over kInlinedBudget.
  void check_inlined_size(int entry, const std::map<int, std::uint64_t>& inlined) const;

  // Statements (statements.cpp).
  void statements(const std::vector<syntax::StmtPtr>& list, int indent, std::string& out);
  void statement(const syntax::Stmt& s, int indent, std::string& out);
  std::string simple(const syntax::Stmt& s);  // assignment, increment, call: no ';'
  std::string declaration(const syntax::Stmt& s);
  void check_loop_ends(const syntax::Stmt& s);
  bool returns(const std::vector<syntax::StmtPtr>& list) const;
  bool returns_one(const syntax::Stmt& s) const;

  const Symbol* lookup(std::string_view name);
  void declare_local(const std::string& name, Symbol s, Pos at);

  const syntax::Module& m_;
  std::map<std::string, int, std::less<>> globals_;  // name -> declaration index
  std::map<int, Symbol> global_symbols_;
  std::map<int, int> resolving_;  // declaration -> 1 while in progress, 2 done
  std::vector<std::string> global_text_;  // GLSL declarations in dependency order
  std::vector<std::string> struct_names_, struct_glsl_;
  std::map<int, int> struct_of_decl_;
  std::vector<std::vector<std::pair<std::string, Ty>>> struct_members_;
  std::map<int, FunctionInfo> functions_;

  // While checking a function body.
  std::vector<std::map<std::string, Symbol, std::less<>>> scopes_;
  int current_ = -1;
  int loop_depth_ = 0;
  const Ty* result_ = nullptr;

 public:
  // Helper functions the GLSL needs (integer division, float remainder, clamped texel loads).
  bool uses_div_ = false, uses_mod_ = false, uses_texel_ = false;
  void note_fragment_only(Pos at) {
    if (current_ >= 0 && !functions_[current_].fragment_only)
      functions_[current_].fragment_only = at;
  }
};

}  // namespace qm_engine::wgsl
