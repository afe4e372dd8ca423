#include "base/url_mask.h"

namespace lumetra::base {

std::string mask_url_password(std::string_view url) {
  // The user information is what precedes the last "@" of the authority, and
  // the authority ends at the first "/", "?" or "#" after the scheme, as a
  // stream client splits the address.
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  const std::size_t authority_start = scheme_end + 3;
  std::size_t authority_end = url.find_first_of("/?#", authority_start);
  if (authority_end == std::string_view::npos) authority_end = url.size();
  const std::string_view authority = url.substr(authority_start, authority_end - authority_start);
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  const std::size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(url);
  std::string masked(url.substr(0, authority_start + colon + 1));
  masked += MASKED_PASSWORD;
  masked += url.substr(authority_start + at);
  return masked;
}

std::string mask_url_passwords_in_text(std::string_view text) {
  std::string out;
  std::size_t done = 0;  // text[0, done) is in `out`
  for (std::size_t scheme_end = text.find("://"); scheme_end != std::string_view::npos;
       scheme_end = text.find("://", done)) {
    // Each address from its "://" on; the masked form keeps everything from its "@" on,
    // so the next search starts after this address's authority.
    out += text.substr(done, scheme_end - done);
    const std::string_view rest = text.substr(scheme_end);
    std::size_t authority_end = rest.find_first_of("/?#", 3);
    if (authority_end == std::string_view::npos) authority_end = rest.size();
    out += mask_url_password(rest.substr(0, authority_end));
    done = scheme_end + authority_end;
  }
  out += text.substr(done);
  return out;
}

}  // namespace lumetra::base
