#pragma once
// Reads one record from JSON by a table of its fields: either an object
// (fields by key, visited in ascending byte order of the key, unknown keys
// ignored) or an array (fields by position in declaration order).

#include <fmt/core.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/json_read.h"

namespace lumetra::records {

// How a field behaves when its key or its array element is not there.
enum class Presence {
  Required,   // absent key or missing element: failure
  Optional,   // absent key gives the default; the array form still needs the element
  Defaulted,  // absent key or a missing trailing element gives the default
};

// What an array with more elements than fields is told.
enum class SurplusText {
  FewerElementsInArray,  // "invalid length N, expected fewer elements in array"
  ElementsInSequence,    // "invalid length N, expected K elements in sequence"
};

// One field of a record: its key, presence, how to read it and its default.
template <class Record>
struct FieldSpec {
  std::string_view key;
  Presence presence = Presence::Required;
  std::function<std::optional<ReadError>(const nlohmann::json&, Record&)> read;
  std::function<void(Record&)> set_default;
};

namespace detail {
template <class Record, class T, class Reader>
auto member_reader(T Record::*member, Reader reader) {
  return [member, reader](const nlohmann::json& value, Record& record) -> std::optional<ReadError> {
    auto read = reader(value);
    if (!read) return std::move(read).error();
    record.*member = std::move(*read);
    return std::nullopt;
  };
}
}  // namespace detail

// A required field read into `member` by `reader` (a function json -> ReadResult<T>).
template <class Record, class T, class Reader>
FieldSpec<Record> required_field(std::string_view key, T Record::*member, Reader reader) {
  return {key, Presence::Required, detail::member_reader(member, std::move(reader)), {}};
}

// An optional field (none when the key is absent); the array form still needs its element.
template <class Record, class T, class Reader>
FieldSpec<Record> optional_field(std::string_view key, T Record::*member, Reader reader) {
  return {key, Presence::Optional, detail::member_reader(member, std::move(reader)),
          [member](Record& record) { record.*member = T{}; }};
}

// A field with a default that also applies to a missing trailing array element.
template <class Record, class T, class Reader, class MakeDefault>
FieldSpec<Record> defaulted_field(std::string_view key, T Record::*member, Reader reader,
                                  MakeDefault make_default) {
  return {key, Presence::Defaulted, detail::member_reader(member, std::move(reader)),
          [member, make_default](Record& record) { record.*member = make_default(); }};
}

// The reading rule of one record type. `name` is the record's expected text ("struct
// LoginRequest").
template <class Record>
class RecordReader {
 public:
  RecordReader(std::string name, std::vector<FieldSpec<Record>> fields,
               SurplusText surplus = SurplusText::FewerElementsInArray)
      : name_(std::move(name)), fields_(std::move(fields)), surplus_(surplus) {
    array_text_ =
        fmt::format("{} with {} element{}", name_, fields_.size(), fields_.size() == 1 ? "" : "s");
  }

  // An object or an array; any other value fails as a value of the wrong type.
  ReadResult<Record> read(const nlohmann::json& value) const {
    if (value.is_object()) return read_object(value);
    if (value.is_array()) return read_array(value);
    return std::unexpected(invalid_type(value, name_));
  }

  // The object form; `object` must be a JSON object.
  ReadResult<Record> read_object(const nlohmann::json& object) const {
    Record record{};
    std::vector<bool> seen(fields_.size(), false);
    // nlohmann::json keeps object members in a map ordered by key bytes, so
    // this visits the keys in ascending byte order, whatever the text said.
    for (auto member = object.begin(); member != object.end(); ++member) {
      const std::string& key = member.key();
      for (std::size_t index = 0; index < fields_.size(); ++index) {
        if (fields_[index].key != key) continue;
        if (auto error = fields_[index].read(member.value(), record))
          return std::unexpected(*error);
        seen[index] = true;
        break;
      }
    }
    for (std::size_t index = 0; index < fields_.size(); ++index) {
      if (!seen[index] && fields_[index].presence == Presence::Required) {
        return std::unexpected(missing_field(fields_[index].key));
      }
    }
    for (std::size_t index = 0; index < fields_.size(); ++index) {
      if (!seen[index]) fields_[index].set_default(record);
    }
    return record;
  }

  // The array form; `array` must be a JSON array.
  ReadResult<Record> read_array(const nlohmann::json& array) const {
    Record record{};
    const std::size_t given = array.size();
    for (std::size_t index = 0; index < fields_.size(); ++index) {
      if (index < given) {
        if (auto error = fields_[index].read(array[index], record)) return std::unexpected(*error);
      } else if (fields_[index].presence == Presence::Defaulted) {
        fields_[index].set_default(record);
      } else {
        return std::unexpected(invalid_length(index, array_text_));
      }
    }
    if (given > fields_.size()) {
      if (surplus_ == SurplusText::FewerElementsInArray) {
        return std::unexpected(invalid_length(given, "fewer elements in array"));
      }
      return std::unexpected(invalid_length(
          given,
          fmt::format("{} element{} in sequence", fields_.size(), fields_.size() == 1 ? "" : "s")));
    }
    return record;
  }

  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::string array_text_;
  std::vector<FieldSpec<Record>> fields_;
  SurplusText surplus_;
};

}  // namespace lumetra::records
