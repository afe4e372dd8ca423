#pragma once
// Values bound to the positional parameters (`?`) of a statement. A Param is
// NULL, a signed 64-bit integer, a real, a text or a blob; optionals bind NULL
// when empty and booleans bind 0 or 1.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lumetra::db {

using Blob = std::vector<std::uint8_t>;

class Param {
 public:
  // A text bound without a copy of its own (see borrowed()).
  struct Borrowed {
    std::string_view text;
  };
  using Value = std::variant<std::monostate, std::int64_t, double, std::string, Blob, Borrowed>;

  Param() = default;
  Param(std::nullptr_t) {}
  Param(std::nullopt_t) {}
  Param(bool value) : value_(std::int64_t{value ? 1 : 0}) {}
  // Any integer that fits a signed 64-bit value; unsigned 64-bit values must be cast
  // by the caller so that an overflow is never silent.
  template <std::integral I>
  requires(!std::same_as<I, bool> && (std::is_signed_v<I> || sizeof(I) < 8)) Param(I value)
      : value_(static_cast<std::int64_t>(value)) {}
  Param(double value) : value_(value) {}
  Param(const char* text) : value_(std::string(text)) {}
  Param(std::string text) : value_(std::move(text)) {}
  Param(std::string_view text) : value_(std::string(text)) {}
  Param(Blob bytes) : value_(std::move(bytes)) {}
  Param(std::span<const std::uint8_t> bytes) : value_(Blob(bytes.begin(), bytes.end())) {}
  template <class T>
  Param(const std::optional<T>& value) {
    if (value) *this = Param(*value);
  }

  // A text that is not copied into the Param. Statement::run_with binds it
  // without SQLite's copy either, which saves two copies of every value when
  // one statement runs over many rows; the text must outlive that call. An
  // empty optional binds NULL.
  static Param borrowed(std::string_view text) {
    Param param;
    param.value_ = Borrowed{text};
    return param;
  }
  static Param borrowed(const std::string& text) { return borrowed(std::string_view(text)); }
  static Param borrowed(const std::optional<std::string>& text) {
    return text ? borrowed(std::string_view(*text)) : Param();
  }

  const Value& value() const { return value_; }

 private:
  Value value_;
};

// The parameters of one call, bound in order to ?1, ?2, ... A view: it must not
// outlive the list or vector it was made from (pass it straight into the call).
class Params {
 public:
  Params() = default;
  Params(std::initializer_list<Param> list) : items_(list.begin(), list.size()) {}
  Params(const std::vector<Param>& list) : items_(list) {}
  std::span<const Param> items() const { return items_; }

 private:
  std::span<const Param> items_;
};

}  // namespace lumetra::db
