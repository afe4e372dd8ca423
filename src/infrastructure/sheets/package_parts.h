#pragma once
// Finding the parts of a workbook package: the main workbook part named by
// the package's relationships, and the parts that the workbook's own
// relationships name (sheets by relationship id, the shared strings by type).

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "infrastructure/sheets/zip_archive.h"

namespace lumetra::sheets {

struct Relationship {
  std::string type;    // the full type URI
  std::string target;  // the part name it points to, resolved, without a leading "/"
};

// Relationships of `part` (from its "_rels/<name>.rels"), by id; none when it has no such part.
std::expected<std::map<std::string, Relationship>, std::string> read_relationships(
    ZipArchive& archive, std::string_view part);

// The main workbook part: the package's office-document relationship, or else
// the conventional `fallback` name when the package has no relationships part.
std::expected<std::string, std::string> find_workbook_part(ZipArchive& archive,
                                                           std::string_view fallback);

// The target of the first relationship whose type ends with "/<type_suffix>".
std::optional<std::string> find_target_by_type(const std::map<std::string, Relationship>& rels,
                                               std::string_view type_suffix);

// `target` of a relationship of `source_part`, as a part name.
std::string resolve_part_name(std::string_view source_part, std::string_view target);

}  // namespace lumetra::sheets
