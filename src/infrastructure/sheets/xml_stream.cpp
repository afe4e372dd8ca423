#include "infrastructure/sheets/xml_stream.h"

#include <expat.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "infrastructure/sheets/plain_xml_scanner.h"
#include "infrastructure/sheets/sheet_limits.h"

namespace lumetra::sheets {
namespace {

// One pass over the (short) name: called for every element and attribute of a sheet.
std::string_view local_name(const char* name) {
  const char* start = name;
  const char* p = name;
  for (; *p; ++p) {
    if (*p == ':') start = p + 1;
  }
  return std::string_view(start, static_cast<std::size_t>(p - start));
}

struct Context {
  XML_Parser parser;
  XmlHandler* handler;
  bool doctype = false;
  std::uint32_t depth = 0;       // elements open, those the quick pass handed on included
  std::uint64_t last_event = 0;  // offset in the part of the last start, end or text met
  // What the quick pass handed on already: its start and end calls, and the text before an offset.
  std::uint64_t skip_elements = 0;
  std::uint64_t text_from = 0;
};

void stop_if_failed(Context& context) {
  if (!context.handler->failure.empty()) XML_StopParser(context.parser, XML_FALSE);
}

void note_event(Context& context) {
  context.last_event = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(context.parser));
}

void XMLCALL on_start(void* data, const char* name, const char** attributes) {
  auto& context = *static_cast<Context*>(data);
  note_event(context);
  if (++context.depth > MAX_XML_DEPTH) {
    if (context.handler->failure.empty()) context.handler->failure = XML_TOO_DEEP_TEXT;
    XML_StopParser(context.parser, XML_FALSE);
    return;
  }
  if (context.skip_elements > 0) {
    --context.skip_elements;
    return;
  }
  context.handler->start(local_name(name), attributes);
  stop_if_failed(context);
}

void XMLCALL on_end(void* data, const char* name) {
  auto& context = *static_cast<Context*>(data);
  note_event(context);
  --context.depth;
  if (context.skip_elements > 0) {
    --context.skip_elements;
    return;
  }
  context.handler->end(local_name(name));
  stop_if_failed(context);
}

void XMLCALL on_text(void* data, const char* text, int length) {
  auto& context = *static_cast<Context*>(data);
  note_event(context);
  if (context.last_event < context.text_from) return;
  context.handler->text(std::string_view(text, static_cast<std::size_t>(length)));
  stop_if_failed(context);
}

void XMLCALL on_doctype(void* data, const char*, const char*, const char*, int) {
  auto& context = *static_cast<Context*>(data);
  context.doctype = true;
  XML_StopParser(context.parser, XML_FALSE);
}

struct ParserFree {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}  // namespace

const char* find_attribute(const char** attributes, std::string_view name) {
  for (; attributes && attributes[0]; attributes += 2) {
    if (local_name(attributes[0]) == name) return attributes[1];
  }
  return nullptr;
}

namespace {

std::expected<void, std::string> parse_with_expat(ZipEntryStream& stream, std::string_view name,
                                                  XmlHandler& handler, const PlainScan& done) {
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree> parser(XML_ParserCreate(nullptr));
  if (!parser) return std::unexpected(std::string("không đủ bộ nhớ để đọc file"));
  Context context{parser.get(), &handler};
  context.skip_elements = done.elements;
  context.text_from = done.resume_at;
  XML_SetUserData(parser.get(), &context);
  XML_SetElementHandler(parser.get(), on_start, on_end);
  XML_SetCharacterDataHandler(parser.get(), on_text);
  XML_SetStartDoctypeDeclHandler(parser.get(), on_doctype);

  constexpr int BLOCK = 1 << 18;
  std::uint64_t fed = 0;
  for (;;) {
    void* buffer = XML_GetBuffer(parser.get(), BLOCK);
    if (!buffer) return std::unexpected(std::string("không đủ bộ nhớ để đọc file"));
    auto got = stream.read(buffer, BLOCK);
    if (!got) return std::unexpected(std::move(got).error());
    bool last = *got == 0;
    if (XML_ParseBuffer(parser.get(), static_cast<int>(*got), last) == XML_STATUS_ERROR) {
      if (!handler.failure.empty()) return std::unexpected(handler.failure);
      if (context.doctype) {
        return std::unexpected(fmt::format("phần {} có khai báo DTD, không đọc", name));
      }
      return std::unexpected(fmt::format("phần {} không phải XML hợp lệ (dòng {}): {}", name,
                                         XML_GetCurrentLineNumber(parser.get()),
                                         XML_ErrorString(XML_GetErrorCode(parser.get()))));
    }
    if (last) break;
    // Text reaches the handler as it comes, but expat holds a tag, a comment or
    // any other piece of markup whole until its end: one without an end in
    // sight is refused before it fills memory.
    fed += *got;
    if (fed - std::min(fed, context.last_event) > MAX_XML_TOKEN_BYTES) {
      return std::unexpected(std::string(XML_TOKEN_TOO_LONG_TEXT));
    }
  }
  return {};
}

}  // namespace

std::expected<void, std::string> parse_xml_part(ZipArchive& archive, std::string_view name,
                                                XmlHandler& handler) {
  auto stream = archive.open_entry(name);
  if (!stream) return std::unexpected(std::move(stream).error());
  PlainScan scan = scan_plain_xml(*stream, handler);
  if (scan.kind == PlainScan::Kind::Done) return {};
  if (scan.kind == PlainScan::Kind::Failed) return std::unexpected(std::move(scan.error));
  // expat reads the part again from the start and takes over where the quick pass stopped.
  auto again = archive.reopen_entry(name, scan.bytes_read);
  if (!again) return std::unexpected(std::move(again).error());
  return parse_with_expat(*again, name, handler, scan);
}

std::expected<void, std::string> parse_xml_part_with_expat(ZipArchive& archive,
                                                           std::string_view name,
                                                           XmlHandler& handler) {
  auto stream = archive.open_entry(name);
  if (!stream) return std::unexpected(std::move(stream).error());
  return parse_with_expat(*stream, name, handler, PlainScan{});
}

}  // namespace lumetra::sheets
