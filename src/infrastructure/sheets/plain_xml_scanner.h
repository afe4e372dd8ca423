#pragma once
// A quick pass over the plain XML that workbook writers produce: elements with
// attributes, text, the five predefined entities, an XML declaration. It hands
// the handler exactly the calls expat would, and stops, unsure, at the first
// byte it does not vouch for (a comment, a character reference, CDATA, a line
// break to normalise, anything not well formed, a token longer than it
// buffers), so that expat can take over from there: a worksheet of 100,000
// rows takes a fraction of expat's time.

#include <cstdint>
#include <string>
#include <string_view>

#include "infrastructure/sheets/xml_stream.h"
#include "infrastructure/sheets/zip_archive.h"

namespace lumetra::sheets {

struct PlainScan {
  enum class Kind {
    Done,    // the whole part was handed on
    Failed,  // the handler's failure or the archive's error, in `error`
    Unsure,  // calls were handed on for the bytes before `resume_at` only
  };
  Kind kind = Kind::Done;
  std::string error;
  std::uint64_t resume_at = 0;   // offset in the part of the first text not handed on
  std::uint64_t elements = 0;    // start and end calls handed on before it
  std::uint64_t bytes_read = 0;  // bytes taken out of the stream
};

PlainScan scan_plain_xml(ZipEntryStream& stream, XmlHandler& handler);

}  // namespace lumetra::sheets
