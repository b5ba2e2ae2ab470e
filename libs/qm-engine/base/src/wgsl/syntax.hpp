#pragma once

// Tokens and the syntax tree of the WGSL subset, and the reader that makes one from text.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/engine/wgsl/translate.hpp"

namespace qm_engine::wgsl::syntax {

struct Pos {
  std::uint32_t line = 1, column = 1;
};

enum class Tok : std::uint8_t { Ident, Int, Float, Punct, End };

struct Token {
  Tok kind = Tok::End;
  std::string text;  // the identifier or punctuation; the literal as written
  Pos pos;
  // Literals: the value and the suffix ('i', 'u', 'f' or 0 for an abstract one).
  std::int64_t int_value = 0;
  double float_value = 0;
  char suffix = 0;
};

std::expected<std::vector<Token>, Diagnostic> lex(std::string_view source);

struct TypeExpr {
  std::string name;             // "f32", "vec3", "array", a struct's name, ...
  std::vector<TypeExpr> args;   // template arguments that are types
  std::optional<std::string> count_name;  // array<T, N> with N a constant's name
  std::optional<std::int64_t> count;      // array<T, 4>
  Pos pos;
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

enum class ExprKind : std::uint8_t { Int, Float, Bool, Ident, Unary, Binary, Call, Member, Index };

struct Expr {
  ExprKind kind = ExprKind::Int;
  Pos pos;
  std::string op;    // unary and binary operators
  std::string name;  // identifiers, members, called names
  std::optional<TypeExpr> type;  // a constructor or bitcast written with its template
  std::vector<ExprPtr> args;     // operands, call arguments, the object of a member or index
  std::int64_t int_value = 0;
  double float_value = 0;
  char suffix = 0;
  bool bool_value = false;
  int depth = 1;  // of the tree below, bounded by the reader
};

struct Attribute {
  std::string name;
  std::vector<std::string> args;  // identifiers or integers as written
  Pos pos;
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;

enum class StmtKind : std::uint8_t {
  Block,
  Let,
  Var,
  Const,
  Assign,
  Increment,
  Decrement,
  If,
  For,
  Return,
  Break,
  Continue,
  Discard,
  Call,
  Phony,
};

struct Stmt {
  StmtKind kind = StmtKind::Block;
  Pos pos;
  std::string name;               // declared name
  std::optional<TypeExpr> type;   // declared type
  std::string op;                 // assignment operator ("=", "+=", ...)
  ExprPtr target, value;          // assignment, declarations, return, call, condition
  std::vector<StmtPtr> body;      // block, if's then-branch, for's body
  StmtPtr else_branch;            // if: a block or another if
  StmtPtr init, step;             // for
};

struct Member {
  std::string name;
  TypeExpr type;
  std::vector<Attribute> attributes;
  Pos pos;
};

// A function's parameter has a member's parts: attributes, a name and a type.
using Param = Member;

enum class DeclKind : std::uint8_t { Struct, Const, Var, Function, Alias };

struct Decl {
  DeclKind kind = DeclKind::Const;
  Pos pos;
  std::string name;
  std::vector<Attribute> attributes;
  // Struct
  std::vector<Member> members;
  // Const, Var, Alias
  std::optional<TypeExpr> type;
  ExprPtr value;
  std::string address_space;  // var<private>, var<uniform>, or "" for a handle
  // Function
  std::vector<Param> params;
  std::optional<TypeExpr> result;
  std::vector<Attribute> result_attributes;
  std::vector<StmtPtr> body;
};

struct Module {
  std::vector<Decl> decls;
};

std::expected<Module, Diagnostic> parse(std::string_view source);

}  // namespace qm_engine::wgsl::syntax
