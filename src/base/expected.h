#pragma once
// Errors travel as values. LUMETRA_TRY unwraps a std::expected or returns its
// error from the enclosing function; the error types must be convertible.

#include <expected>
#include <utility>

namespace lumetra::base {

template <class E>
std::unexpected<std::decay_t<E>> fail(E&& error) {
  return std::unexpected<std::decay_t<E>>(std::forward<E>(error));
}

}  // namespace lumetra::base

#define LUMETRA_CONCAT_INNER(a, b) a##b
#define LUMETRA_CONCAT(a, b) LUMETRA_CONCAT_INNER(a, b)

// LUMETRA_TRY(auto value, expression);  or  LUMETRA_TRY_VOID(expression);
#define LUMETRA_TRY_IMPL(tmp, decl, expr)                   \
  auto tmp = (expr);                                        \
  if (!tmp) return std::unexpected(std::move(tmp).error()); \
  decl = std::move(tmp).value()

#define LUMETRA_TRY(decl, expr) LUMETRA_TRY_IMPL(LUMETRA_CONCAT(lumetra_try_, __LINE__), decl, expr)

#define LUMETRA_TRY_VOID(expr)                                                          \
  do {                                                                                  \
    auto lumetra_try_void = (expr);                                                     \
    if (!lumetra_try_void) return std::unexpected(std::move(lumetra_try_void).error()); \
  } while (false)
