#pragma once
// Streams one XML part of a workbook through expat. Element names reach the
// handler without their namespace prefix ("x:row" is "row"). A document type
// declaration is refused: no workbook part has one, and entities are how a
// small part would expand into a huge one.

#include <expected>
#include <string>
#include <string_view>

#include "infrastructure/sheets/zip_archive.h"

namespace lumetra::sheets {

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  // `attributes` is expat's null-terminated list of name, value pairs.
  virtual void start(std::string_view name, const char** attributes) = 0;
  virtual void end(std::string_view name) = 0;
  virtual void text(std::string_view) {}
  // A handler that finds the content unusable sets this; the parse stops with it.
  std::string failure;
};

// The value of attribute `name` (prefix ignored), or none.
const char* find_attribute(const char** attributes, std::string_view name);

// Parses part `name` of the archive; fails with the handler's failure, the
// XML error with its line, or the archive's error. A quick pass reads the plain
// XML that workbooks hold; expat takes over at anything else.
std::expected<void, std::string> parse_xml_part(ZipArchive& archive, std::string_view name,
                                                XmlHandler& handler);

// The same through expat alone, the measure of what parse_xml_part must do.
std::expected<void, std::string> parse_xml_part_with_expat(ZipArchive& archive,
                                                           std::string_view name,
                                                           XmlHandler& handler);

}  // namespace lumetra::sheets
