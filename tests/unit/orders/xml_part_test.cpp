// A workbook part read through parse_xml_part must give the handler what
// expat alone gives it, and fail with the same text, whatever XML form the
// part takes: the quick pass reads plain XML and hands the rest to expat.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "infrastructure/sheets/plain_xml_scanner.h"
#include "infrastructure/sheets/xml_stream.h"
#include "infrastructure/sheets/zip_archive.h"
#include "support/order_files.h"
#include "support/temp_dir.h"

namespace lumetra::sheets {
namespace {

// Logs every call; adjacent texts are joined, as a handler appends them. It
// fails at the start of an element named "stop", at the end of one named
// "quit" and at the text "halt".
class Recorder : public XmlHandler {
 public:
  // Each call makes one entry in the order it came, apart from joined texts, so comparing two logs
  // compares both the order and the content of what the handler was given.
  std::vector<std::string> calls;
  void start(std::string_view name, const char** attributes) override {
    std::string call = "<" + std::string(name);
    // The array alternates names and values and ends with a null name; a null array counts as no
    // attributes. For the pairs r, 1 and t, s the entry becomes "<c r=[1] t=[s]>". The order is
    // kept, so a parser that reorders attributes gives a different log.
    for (; attributes && attributes[0]; attributes += 2) {
      call += " " + std::string(attributes[0]) + "=[" + attributes[1] + "]";
    }
    calls.push_back(call + ">");
    // The entry is pushed first, so the number includes the failing call: a "stop" logged third
    // gives "stopped at 3". The number ends up in the error text and so shows how far the parser
    // had got. Later calls are still logged, which exposes a parser that goes on after a failure.
    if (name == "stop") failure = "stopped at " + std::to_string(calls.size());
  }
  void end(std::string_view name) override {
    calls.push_back("</" + std::string(name) + ">");
    if (name == "quit") failure = "quit at " + std::to_string(calls.size());
  }
  void text(std::string_view chars) override {
    // Two parsers may cut the same text at different places, for instance around an entity, and
    // joining hides that. Entries for elements begin with "<", so they can't be taken for text.
    if (!calls.empty() && calls.back().starts_with("text:")) {
      calls.back().append(chars);
    } else {
      calls.push_back("text:" + std::string(chars));
    }
    // This looks at the piece just delivered, not at the joined entry: "ha" followed by "lt" would
    // not fail. The text must therefore reach the handler in one call.
    if (chars == "halt") failure = "halted at " + std::to_string(calls.size());
  }
};

constexpr std::string_view DECLARATION =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// The rows go in unescaped and unchecked, so a case can put malformed XML inside an otherwise
// sound sheet.
std::string sheet(std::string_view rows) {
  return std::string(DECLARATION) +
         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<sheetData>" +
         std::string(rows) + "</sheetData></worksheet>";
}

// These rows mix entities, multi-byte characters, a line break between rows and empty elements
// with and without a space before the slash. Most cases put them ahead of the odd construct, so
// the handler has already received calls when the parser meets it; a repeated or lost call at the
// switch to expat would show in the log.
const std::string PLAIN_ROWS =
    "<row r=\"1\" spans=\"1:2\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
    "<c r=\"B1\" t=\"inlineStr\"><is><t>Áo &amp; quần &lt;M&gt;</t></is></c></row>\n"
    "<row r=\"2\"><c r=\"A2\"><v>12.5</v></c><c r=\"B2\" s=\"3\"/><c r=\"C2\" /></row>";

struct Case {
  const char* what;
  std::string xml;
  // True adds a check that scan_plain_xml alone does not answer Unsure. False claims nothing about
  // the quick pass; the case is then only compared with expat.
  bool quick = false;  // the quick pass reads it all itself
};

std::vector<Case> cases() {
  // 1 << 21 is 2097152 characters, the 2 MiB that the case below names.
  std::string long_text(1 << 21, 'x');
  std::string many_rows;
  // Row 8, for example, holds the value 1, since 8 % 7 is 1. The comment that follows these rows
  // in the table comes only after 20000 of them have been read.
  for (int i = 1; i <= 20000; ++i) {
    many_rows += "<row r=\"" + std::to_string(i) + "\"><c r=\"A" + std::to_string(i) +
                 "\" t=\"s\"><v>" + std::to_string(i % 7) + "</v></c></row>";
  }
  // Take care with the hex escapes when editing: an escape swallows every hex digit after it.
  // "\xC1o" ends at the o, but an a to f in that place would become part of the number.
  return {
      {"plain", sheet(PLAIN_ROWS), true},
      {"no declaration, a byte order mark", "\xEF\xBB\xBF<a><b>1</b></a>", true},
      {"single quotes, spaces around =, any attribute order",
       "<?xml version='1.0'?><a><c t = 's'  r='A1' ><v>1</v></c></a>", true},
      {"namespace prefixes",
       "<x:worksheet xmlns:x=\"urn:x\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" x:t=\"n\">"
       "<x:v>2</x:v></x:c></x:row></x:sheetData></x:worksheet>",
       true},
      {"entities in attributes", "<a><c r=\"&quot;A&apos;1&amp;&lt;&gt;\" t='x&gt;y'/></a>", true},
      {"character references",
       sheet(PLAIN_ROWS + "<row r=\"3\"><c><v>&#65;&#x1F600;</v></c></row>")},
      {"CDATA", sheet(PLAIN_ROWS + "<row r=\"3\"><c><v><![CDATA[a<b]]></v></c></row>")},
      {"a comment inside", sheet(PLAIN_ROWS + "<!-- note --><row r=\"3\"/>")},
      {"a comment before the root", std::string(DECLARATION) + "<!-- c --><a>1</a>"},
      {"a processing instruction", sheet(PLAIN_ROWS + "<?pi data?><row r=\"3\"/>")},
      {"a comment after the root", "<a>1</a><!-- end -->\n"},
      {"a document type", std::string(DECLARATION) + "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"},
      {"line breaks to normalise",
       sheet(PLAIN_ROWS + "<row r=\"3\"><c><v>a\r\nb\rc</v></c></row>")},
      {"a tab in an attribute", sheet(PLAIN_ROWS + "<row r=\"3\" x=\"a\tb\"/>")},
      {"a text of 2 MiB", sheet(PLAIN_ROWS + "<row r=\"3\"><c><v>" + long_text + "</v></c></row>")},
      {"many rows across blocks, a comment at the end", sheet(many_rows + "<!-- end -->")},
      {"another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xC1o</a>"},
      {"mismatched end tag", sheet(PLAIN_ROWS + "<row r=\"3\"><c></row></c>")},
      {"unclosed root", std::string(DECLARATION) + "<a><b>1</b>"},
      {"text after the root", "<a>1</a>junk"},
      {"a second root", "<a/><b/>"},
      {"duplicate attribute", sheet(PLAIN_ROWS + "<row r=\"3\" r=\"4\"/>")},
      {"< in an attribute", sheet(PLAIN_ROWS + "<row r=\"<3\"/>")},
      {"attributes without a space", sheet(PLAIN_ROWS + "<row r=\"3\"s=\"1\"/>")},
      {"not UTF-8", sheet(PLAIN_ROWS + "<row r=\"3\"><c><v>\xC1o</v></c></row>")},
      {"U+FFFE", sheet(PLAIN_ROWS + "<row r=\"3\"><c><v>a\xEF\xBF\xBE</v></c></row>")},
      {"a surrogate", sheet(PLAIN_ROWS + "<row r=\"3\"><c><v>a\xED\xA0\x80</v></c></row>")},
      {"an overlong form", sheet(PLAIN_ROWS + "<row r=\"3\"><c><v>a\xC0\xAF</v></c></row>")},
      {"four-byte characters", sheet(PLAIN_ROWS + "<row r=\"3\" x=\"😀\"><c><v>😀 ừ</v></c></row>"),
       true},
      {"a control character", sheet(PLAIN_ROWS + "<row r=\"3\"><c><v>a\x01</v></c></row>")},
      {"]]> in text", sheet(PLAIN_ROWS + "<row r=\"3\"><c><v>a]]>b</v></c></row>")},
      {"an unknown entity", sheet(PLAIN_ROWS + "<row r=\"3\"><c><v>&nbsp;</v></c></row>")},
      {"empty part", ""},
      {"only white space", " \n "},
      {"the handler stops, expat would fail later",
       sheet(PLAIN_ROWS + "<stop/><row r=\"3\"><c></row>"), true},
      {"the handler stops at a text", sheet(PLAIN_ROWS + "<row><c><v>halt</v></c></row><x></y>"),
       true},
      {"the handler stops at an end", sheet(PLAIN_ROWS + "<quit></quit><x></y>"), true},
      {"the handler stops after a fallback", sheet(PLAIN_ROWS + "<!-- c --><x><stop a='1'>")},
      {"expat fails before the handler would stop", sheet(PLAIN_ROWS + "<row r=\"3\"></c><stop/>")},
  };
}

struct Parsed {
  std::vector<std::string> calls;
  // Holds "ok" or the error text, so one string comparison covers both success and the exact
  // failure.
  std::string outcome;
};

TEST(XmlPart, EveryFormGivesWhatExpatGives) {
  testing::TempDir dir;
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.what);
    auto path = dir.path() / "part.zip";
    testing::write_package(path, {{"xl/part.xml", c.xml}});
    // Takes either parse function. Each run opens the archive anew and has its own recorder, so
    // nothing read or logged by the first run reaches the second.
    auto run = [&](auto parse) {
      auto archive = ZipArchive::open(path);
      // ASSERT_TRUE returns without a value, so it can't be used in a lambda that returns Parsed.
      EXPECT_TRUE(archive.has_value());
      Recorder recorder;
      auto result = parse(*archive, "xl/part.xml", recorder);
      return Parsed{recorder.calls, result ? "ok" : result.error()};
    };
    Parsed quick = run(parse_xml_part);
    Parsed expat = run(parse_xml_part_with_expat);
    // No expected text is written down: expat's own result on the same package is the measure, for
    // malformed input too.
    EXPECT_EQ(quick.outcome, expat.outcome);
    EXPECT_EQ(quick.calls, expat.calls);
    // The comparison above would also pass if every part were handed to expat, so the quick pass
    // is run here by itself. Cases where the handler stops belong here too: reaching that stop
    // also needs an answer other than Unsure.
    if (c.quick) {
      auto archive = ZipArchive::open(path);
      ASSERT_TRUE(archive.has_value());
      auto stream = archive->open_entry("xl/part.xml");
      ASSERT_TRUE(stream.has_value());
      Recorder recorder;
      EXPECT_NE(scan_plain_xml(*stream, recorder).kind, PlainScan::Kind::Unsure);
    }
  }
}

}  // namespace
}  // namespace lumetra::sheets
