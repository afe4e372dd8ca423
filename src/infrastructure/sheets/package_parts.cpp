/*
 * Turns the relationships of a package part into a map from id to target part name, and picks the
 * main workbook part with it. read_relationships derives the name of the relationships part, and
 * RelationshipsHandler fills the map during the parse, passing each target through
 * resolve_part_name. find_workbook_part does this for the package itself and searches the result
 * by type.
 */
#include "infrastructure/sheets/package_parts.h"

#include <vector>

#include "infrastructure/sheets/sheet_limits.h"
#include "infrastructure/sheets/xml_stream.h"

namespace lumetra::sheets {
namespace {

class RelationshipsHandler : public XmlHandler {
 public:
  std::map<std::string, Relationship> rels;
  // Must be set before the parse, since relative targets are resolved against this part's folder.
  std::string source;

  void start(std::string_view name, const char** attributes) override {
    if (name != "Relationship") return;
    const char* id = find_attribute(attributes, "Id");
    const char* type = find_attribute(attributes, "Type");
    const char* target = find_attribute(attributes, "Target");
    const char* mode = find_attribute(attributes, "TargetMode");
    // An external target is not a part of the package, so it must not be resolved to a part name.
    if (!id || !target || (mode && std::string_view(mode) == "External")) return;
    if (rels.size() == MAX_RELATIONSHIPS) {
      failure = RELATIONSHIPS_TOO_MANY_TEXT;
      return;
    }
    // emplace keeps the first entry when an id is repeated. A missing type is stored as empty, and
    // the entry can still be found by id.
    rels.emplace(id, Relationship{type ? type : "", resolve_part_name(source, target)});
  }
  void end(std::string_view) override {}
};

// Keeps the trailing slash: "xl/workbook.xml" gives "xl/", and a name without a slash gives an
// empty view.
std::string_view folder_of(std::string_view part) {
  auto slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
}

}  // namespace

std::string resolve_part_name(std::string_view source_part, std::string_view target) {
  std::string joined;
  if (!target.empty() && target.front() == '/') {
    joined = target.substr(1);
  } else {
    joined = std::string(folder_of(source_part)) + std::string(target);
  }
  // Fold "." and ".." segments.
  std::vector<std::string_view> segments;
  // The segments are views into joined, which must stay unchanged until out is built. With source
  // "xl/workbook.xml" and target "../a.xml", "xl" is pushed, ".." pops it, and the result is
  // "a.xml".
  std::string_view rest = joined;
  while (!rest.empty()) {
    auto slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // A ".." with nothing left to pop is dropped, so a name cannot climb above the package root.
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  std::string out;
  for (auto segment : segments) {
    if (!out.empty()) out += '/';
    out += segment;
  }
  return out;
}

std::expected<std::map<std::string, Relationship>, std::string> read_relationships(
    ZipArchive& archive, std::string_view part) {
  std::string_view folder = folder_of(part);
  // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and the empty name, which stands for the
  // package, gives "_rels/.rels".
  std::string rels_part =
      std::string(folder) + "_rels/" + std::string(part.substr(folder.size())) + ".rels";
  RelationshipsHandler handler;
  if (!archive.contains(rels_part)) return handler.rels;
  handler.source = std::string(part);
  if (auto parsed = parse_xml_part(archive, rels_part, handler); !parsed) {
    return std::unexpected(std::move(parsed).error());
  }
  return std::move(handler.rels);
}

std::optional<std::string> find_target_by_type(const std::map<std::string, Relationship>& rels,
                                               std::string_view type_suffix) {
  for (const auto& [id, rel] : rels) {
    std::string_view type = rel.type;
    // The size test keeps the index below from wrapping, and the slash test makes the suffix match
    // a whole last segment. The map is walked in string order of ids, so "rId10" comes before
    // "rId2".
    if (type.size() > type_suffix.size() && type.ends_with(type_suffix) &&
        type[type.size() - type_suffix.size() - 1] == '/') {
      return rel.target;
    }
  }
  return std::nullopt;
}

std::expected<std::string, std::string> find_workbook_part(ZipArchive& archive,
                                                           std::string_view fallback) {
  auto rels = read_relationships(archive, "");
  if (!rels) return std::unexpected(std::move(rels).error());
  if (auto target = find_target_by_type(*rels, "officeDocument")) return *target;
  // Also reached when relationships exist but none has the wanted type.
  if (archive.contains(fallback)) return std::string(fallback);
  return std::unexpected(std::string("file không phải bảng tính hợp lệ (không thấy workbook)"));
}

}  // namespace lumetra::sheets
