/*
 * Splits a part into tags and text and calls the handler for each one it fully understands, giving
 * up at the first it does not. scan_plain_xml keeps the bytes not yet handed on in a buffer,
 * appends a block and lets Scanner::feed work through it. The step functions move the position
 * only once a whole token has been checked, so a token cut by the buffer's end is scanned again
 * from its start with more data. Depth, open names and the element count live in the Scanner
 * between blocks.
 */
#include "infrastructure/sheets/plain_xml_scanner.h"

#include <array>
#include <cstring>
#include <vector>

#include "base/utf8.h"
#include "infrastructure/sheets/sheet_limits.h"

namespace lumetra::sheets {
namespace {

// The size limit is tested before each read, so the buffer holds at most MAX_TOKEN + BLOCK bytes,
// 1,048,576 + 262,144.
constexpr std::size_t BLOCK = 1 << 18;
// A token longer than this (a huge text, say) is left to expat rather than buffered.
constexpr std::size_t MAX_TOKEN = 1 << 20;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
// ASCII only: a name with other letters, or one that begins with a colon, makes the scan unsure.
bool is_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_name_char(char c) {
  return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

// Drops a namespace prefix: "x:row" gives "row". Only element names pass through here; attribute
// names reach the handler with their prefix.
std::string_view local_name(std::string_view name) {
  auto colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Bytes of text and attribute values that need a closer look: controls, '&',
// ']' (of "]]>"), '<' and every byte of a multi-byte character.
constexpr std::array<bool, 256> SPECIAL = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  for (int c = 0x80; c < 0x100; ++c) table[c] = true;
  table['&'] = table[']'] = table['<'] = true;
  return table;
}();

// The length of the well-formed UTF-8 character at the start of `text` that
// XML allows (no U+FFFE or U+FFFF), or 0.
std::size_t character_length(std::string_view text) {
  const auto c = base::decode_utf8_char(text);
  if (!c || c->code_point == 0xFFFE || c->code_point == 0xFFFF) return 0;
  return c->length;
}

// The names include the semicolon, so a reference without one does not match.
constexpr std::pair<std::string_view, char> ENTITIES[] = {
    {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};

// Entities means only that an ampersand was seen; append_decoded then finds out whether each
// reference is a predefined one.
enum class Check { Plain, Entities, Unsure };

// Whether `raw` (text, or an attribute value when `attribute`) is exactly what
// it says, holds predefined entities only, or needs expat.
Check check_chars(std::string_view raw, bool attribute) {
  // Unsigned bytes are needed here: a signed char of 0x80 or more would be negative, index outside
  // SPECIAL and miss the test for multi-byte characters.
  const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
  const auto* end = p + raw.size();
  Check result = Check::Plain;
  while (p < end) {
    unsigned char c = *p;
    if (!SPECIAL[c]) {
      ++p;
    } else if (c >= 0x80) {
      std::size_t length = character_length(
          std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p)));
      if (length == 0) return Check::Unsure;
      p += length;
    } else if (c == '\n' || c == '\t') {
      if (attribute) return Check::Unsure;  // expat turns them into spaces
      ++p;
    } else if (c == '&') {
      result = Check::Entities;
      ++p;
    } else if (c == ']' && attribute) {
      ++p;
    } else {
      // In text even a lone ']' ends up here, since no search for the full "]]>" is made. A NUL
      // does too, so a value copied into values_ cannot be cut short by one.
      return Check::Unsure;  // other controls, '\r' (normalised), '<', "]]>"
    }
  }
  return result;
}

// Appends `raw` with its predefined entities replaced; false on any other reference.
bool append_decoded(std::string_view raw, std::string& out) {
  // For "a&lt;b" this appends "a", skips the ampersand, matches "lt;", appends '<' and goes round
  // again for "b". On false, out keeps what was already appended, so the caller must discard it.
  while (!raw.empty()) {
    auto amp = raw.find('&');
    out.append(raw.substr(0, amp));
    if (amp == std::string_view::npos) return true;
    raw.remove_prefix(amp + 1);
    bool known = false;
    for (auto [name, c] : ENTITIES) {
      if (raw.starts_with(name)) {
        out.push_back(c);
        raw.remove_prefix(name.size());
        known = true;
        break;
      }
    }
    if (!known) return false;
  }
  return true;
}

// `version="1.0"`, then optionally `encoding="UTF-8"` and `standalone="yes"`
// or "no", in that order: what `inner` (between "<?xml" and "?>") must be.
bool plain_declaration(std::string_view inner) {
  auto take_space = [&] {
    std::size_t n = 0;
    while (n < inner.size() && is_space(inner[n])) ++n;
    inner.remove_prefix(n);
    return n > 0;
  };
  // Moves inner past name, equals sign and quoted value only on success; on failure inner is left
  // as it was.
  auto take_value = [&](std::string_view name, auto accept) {
    std::string_view rest = inner;
    if (!rest.starts_with(name)) return false;
    rest.remove_prefix(name.size());
    while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
    if (rest.empty() || rest.front() != '=') return false;
    rest.remove_prefix(1);
    while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
    if (rest.empty() || (rest.front() != '"' && rest.front() != '\'')) return false;
    auto close = rest.find(rest.front(), 1);
    if (close == std::string_view::npos || !accept(rest.substr(1, close - 1))) return false;
    inner = rest.substr(close + 1);
    return true;
  };
  // The letters match in either case, so "utf-8" passes too.
  auto is_utf8_name = [](std::string_view value) {
    if (value.size() != 5) return false;
    for (std::size_t i = 0; i < 5; ++i) {
      char c = value[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != "UTF-8"[i]) return false;
    }
    return true;
  };
  if (!take_space() || !take_value("version", [](auto v) { return v == "1.0"; })) return false;
  // The space before each optional item is required: with version="1.0"encoding="UTF-8" both
  // blocks are skipped, inner is not empty and the result is false.
  bool space = take_space();
  if (space && inner.starts_with("encoding")) {
    if (!take_value("encoding", is_utf8_name)) return false;
    space = take_space();
  }
  if (space && inner.starts_with("standalone")) {
    if (!take_value("standalone", [](auto v) { return v == "yes" || v == "no"; })) return false;
    take_space();
  }
  return inner.empty();
}

class Scanner {
 public:
  // From a step function, Done means one token was handed on; from feed, it means the part ended
  // properly. More asks for further bytes, Unsure leaves the rest to another parser, and Failed
  // means handler_.failure is set.
  enum class Stop { More, Unsure, Failed, Done };

  explicit Scanner(XmlHandler& handler) : handler_(handler) {}

  // Hands on the complete tokens of `data` from `pos`, which it moves past them.
  Stop feed(std::string_view data, bool last, std::size_t& pos) {
    const char* begin = data.data();
    const char* end = begin + data.size();
    const char* p = begin + pos;
    Stop stop = Stop::More;
    for (;;) {
      // Recorded before each token, so when a step stops with More or Unsure, pos is the start of
      // the token that was not handed on.
      pos = static_cast<std::size_t>(p - begin);
      if (at_start_) {
        stop = prolog(p, end, last);
      } else if (depth_ == 0) {
        while (p < end && is_space(*p)) ++p;
        pos = static_cast<std::size_t>(p - begin);
        // The part may end here only after the root has closed; one without a root element is left
        // unsure.
        if (p == end) return last ? (root_closed_ ? Stop::Done : Stop::Unsure) : Stop::More;
        if (root_closed_ || *p != '<') return Stop::Unsure;
        stop = markup(p, end, last);
      } else if (p == end) {
        return last ? Stop::Unsure : Stop::More;
      } else if (*p == '<') {
        stop = markup(p, end, last);
      } else {
        stop = text(p, end, last);
      }
      if (stop != Stop::Done) {
        // With no more bytes to come, an unfinished token cannot be completed, so More turns into
        // Unsure. This is also what ends the loop in scan_plain_xml.
        return stop == Stop::More && last ? Stop::Unsure : stop;
      }
    }
  }

  std::uint64_t elements() const { return elements_; }

 private:
  // The byte order mark and the XML declaration, at the very start of the part.
  Stop prolog(const char*& p, const char* end, bool last) {
    std::string_view rest(p, static_cast<std::size_t>(end - p));
    // "<?xml" and the space after it take six bytes, so a shorter start waits for more unless the
    // part ends there.
    if (rest.size() < 6 && !last) return Stop::More;
    if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
    // The space tells the declaration from other instructions such as "<?xml-stylesheet", which
    // markup then answers with Unsure.
    if (rest.starts_with("<?xml") && rest.size() > 5 && is_space(rest[5])) {
      auto close = rest.find("?>");
      if (close == std::string_view::npos) return Stop::More;
      if (!plain_declaration(rest.substr(5, close - 5))) return Stop::Unsure;
      rest.remove_prefix(close + 2);
    }
    at_start_ = false;
    p = rest.data();
    return Stop::Done;
  }

  Stop markup(const char*& p, const char* end, bool) {
    if (end - p < 2) return Stop::More;
    if (p[1] == '/') return end_tag(p, end);
    if (is_name_start(p[1])) return start_tag(p, end);
    return Stop::Unsure;  // a comment, CDATA, a processing instruction, a DTD
  }

  Stop end_tag(const char*& p, const char* end) {
    const char* q = p + 2;
    const char* name = q;
    while (q < end && is_name_char(*q)) ++q;
    std::string_view qname(name, static_cast<std::size_t>(q - name));
    while (q < end && is_space(*q)) ++q;
    if (q == end) return Stop::More;
    if (*q != '>' || qname != open_[depth_ - 1]) return Stop::Unsure;
    p = q + 1;
    return close_element();
  }

  Stop close_element() {
    // The depth drops first, so open_[depth_] is the name of the element being closed. The string
    // stays in the vector for reuse by the next element at that depth.
    --depth_;
    if (depth_ == 0) root_closed_ = true;
    ++elements_;
    handler_.end(local_name(open_[depth_]));
    return handler_.failure.empty() ? Stop::Done : Stop::Failed;
  }

  Stop start_tag(const char*& p, const char* end) {
    const char* q = p + 1;
    const char* name = q;
    while (q < end && is_name_char(*q)) ++q;
    std::string_view qname(name, static_cast<std::size_t>(q - name));
    // Attributes are collected here first, and the handler hears nothing until the closing '>' is
    // found, so giving up midway leaves no half-reported tag.
    values_.clear();
    marks_.clear();
    bool empty = false;
    for (;;) {
      bool space = false;
      while (q < end && is_space(*q)) {
        ++q;
        space = true;
      }
      if (q == end) return Stop::More;
      if (*q == '>') {
        ++q;
        break;
      }
      if (*q == '/') {
        if (q + 1 == end) return Stop::More;
        if (q[1] != '>') return Stop::Unsure;
        q += 2;
        empty = true;
        break;
      }
      // White space must precede each attribute, so a="1"b="2" is not accepted.
      if (!space || !is_name_start(*q)) return Stop::Unsure;
      const char* attribute = q;
      while (q < end && is_name_char(*q)) ++q;
      std::string_view attribute_name(attribute, static_cast<std::size_t>(q - attribute));
      while (q < end && is_space(*q)) ++q;
      if (q == end) return Stop::More;
      if (*q != '=') return Stop::Unsure;
      ++q;
      while (q < end && is_space(*q)) ++q;
      if (q == end) return Stop::More;
      char quote = *q;
      if (quote != '"' && quote != '\'') return Stop::Unsure;
      ++q;
      const auto* close = static_cast<const char*>(std::memchr(q, quote, end - q));
      if (!close) return Stop::More;
      std::string_view raw(q, static_cast<std::size_t>(close - q));
      for (auto [name_at, value_at] : marks_) {
        // Names in values_ end with a NUL, so a view made from the bare pointer covers exactly one
        // name. A repeated attribute is not well formed and is left unsure.
        if (attribute_name == std::string_view(values_.data() + name_at)) return Stop::Unsure;
      }
      // marks_ holds offsets rather than pointers, because values_ may move its storage as it
      // grows.
      std::size_t name_at = values_.size();
      values_.append(attribute_name);
      values_.push_back('\0');
      std::size_t value_at = values_.size();
      Check check = check_chars(raw, true);
      if (check == Check::Unsure) return Stop::Unsure;
      if (check == Check::Plain) {
        values_.append(raw);
      } else if (!append_decoded(raw, values_)) {
        return Stop::Unsure;
      }
      values_.push_back('\0');
      marks_.emplace_back(name_at, value_at);
      q = close + 1;
    }
    // Pointers are taken only now that values_ has its final size. The list alternates names and
    // values and ends with a null, and it holds only until the next start tag clears values_.
    attributes_.clear();
    for (auto [name_at, value_at] : marks_) {
      attributes_.push_back(values_.data() + name_at);
      attributes_.push_back(values_.data() + value_at);
    }
    attributes_.push_back(nullptr);
    // Tested before the push, so MAX_XML_DEPTH elements may be open at once and the next one fails
    // without reaching the handler.
    if (depth_ == MAX_XML_DEPTH) {
      handler_.failure = XML_TOO_DEEP_TEXT;
      return Stop::Failed;
    }
    // Grows only when this depth is reached for the first time; later elements reuse the string
    // and its storage.
    if (depth_ == open_.size()) open_.emplace_back();
    open_[depth_].assign(qname);
    ++depth_;
    ++elements_;
    p = q;
    handler_.start(local_name(qname), attributes_.data());
    // expat reports an empty element's end with its start, whatever the start did.
    if (empty) {
      // An empty element thus counts twice in elements_, once for its start and once for its end.
      Stop closed = close_element();
      if (closed != Stop::Done) return closed;
    }
    return handler_.failure.empty() ? Stop::Done : Stop::Failed;
  }

  Stop text(const char*& p, const char* end, bool) {
    const auto* close = static_cast<const char*>(std::memchr(p, '<', end - p));
    // Text waits for the next '<', so the handler gets the whole run in one call even when it
    // spans several blocks.
    if (!close) return Stop::More;
    std::string_view raw(p, static_cast<std::size_t>(close - p));
    Check check = check_chars(raw, false);
    if (check == Check::Unsure) return Stop::Unsure;
    if (check == Check::Plain) {
      handler_.text(raw);
    } else {
      decoded_.clear();
      // Decoded in full before the handler is called, so an unknown reference at the end does not
      // leave the first half handed on.
      if (!append_decoded(raw, decoded_)) return Stop::Unsure;
      handler_.text(decoded_);
    }
    p = close;
    return handler_.failure.empty() ? Stop::Done : Stop::Failed;
  }

  XmlHandler& handler_;
  bool at_start_ = true;
  bool root_closed_ = false;
  std::size_t depth_ = 0;
  std::vector<std::string> open_;  // names of the open elements, by depth (reused)
  std::uint64_t elements_ = 0;     // start and end calls handed on
  std::string values_;             // the attributes of the current tag, each ended by a NUL
  std::vector<std::pair<std::size_t, std::size_t>> marks_;
  std::vector<const char*> attributes_;
  std::string decoded_;
};

}  // namespace

PlainScan scan_plain_xml(ZipEntryStream& stream, XmlHandler& handler) {
  Scanner scanner(handler);
  PlainScan scan;
  std::string buffer;
  std::size_t pos = 0;
  std::uint64_t base = 0;  // offset in the part of buffer[0]
  for (;;) {
    // Drops what was handed on and adds it to base, so base + pos stays an offset in the whole
    // part: after erasing 262,000 bytes, a stop at pos 100 means offset 262,100.
    if (pos > 0) {
      buffer.erase(0, pos);
      base += pos;
      pos = 0;
    }
    // What remains is the start of one unfinished token. pos is 0 here, so base alone is its
    // offset.
    if (buffer.size() > MAX_TOKEN) {
      scan.kind = PlainScan::Kind::Unsure;
      scan.resume_at = base;
      scan.elements = scanner.elements();
      return scan;
    }
    std::size_t kept = buffer.size();
    buffer.resize(kept + BLOCK);
    auto got = stream.read(buffer.data() + kept, BLOCK);
    if (!got) {
      scan.kind = PlainScan::Kind::Failed;
      scan.error = std::move(got).error();
      return scan;
    }
    // Trims the buffer to the bytes that arrived; otherwise the scanner would read the zero
    // filling as text.
    buffer.resize(kept + *got);
    scan.bytes_read += *got;
    // A read of zero bytes is taken as the end of the part, and the scanner then runs once more to
    // settle what is left.
    auto stop = scanner.feed(buffer, *got == 0, pos);
    if (stop == Scanner::Stop::More) continue;
    if (stop == Scanner::Stop::Failed) {
      scan.kind = PlainScan::Kind::Failed;
      scan.error = handler.failure;
    } else if (stop == Scanner::Stop::Unsure) {
      scan.kind = PlainScan::Kind::Unsure;
      scan.resume_at = base + pos;
      scan.elements = scanner.elements();
    }
    // For Done the kind keeps its default, so only the other two outcomes are filled in above.
    return scan;
  }
}

}  // namespace lumetra::sheets
