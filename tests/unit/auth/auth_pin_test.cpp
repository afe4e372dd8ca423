#include "application/auth/pin.h"

#include <argon2.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/auth/error.h"
#include "application/auth/phc.h"

namespace lumetra::application {
namespace {

TEST(NormalizeEmployeeCode, TrimsUnicodeWhiteSpaceAndUpperCasesAsciiOnly) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"\tnv01\u00A0", "NV01"},
      {" \u3000\u2028\u0085 ", ""},
      {"", ""},
      {"nv\u1ec7t01", "NV\u1ec7T01"},  // Vietnamese letter kept as typed
      {"\u00e9a", "\u00e9A"},
      {" a b ", "A B"},            // inner blanks stay
      {"\u200Bx", "\u200BX"},      // zero-width space is not White_Space
      {"\xC0\xA0x", "\xC0\xA0X"},  // an overlong "space" is not a space
      {"x\xE3\x80", "X\xE3\x80"},  // truncated sequence at the end stays
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_employee_code(c.input), c.expected) << c.input;
  }
}

TEST(ValidatePin, AcceptsFourToThirtyTwoAsciiLettersOrDigitsAfterTrimming) {
  struct Case {
    std::string pin;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"1234", true},
      {"aB3dE9", true},
      {std::string(32, 'x'), true},
      {"  " + std::string(31, '7') + "Z\t", true},
      {"\u00A01234\u3000", true},
      {"123", false},
      {std::string(33, '1'), false},
      {"12 34", false},
      {"12-34", false},
      {"\uFF11\uFF12\uFF13\uFF14", false},  // full-width digits
      {"", false},
      {"    ", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validate_pin(c.pin).has_value(), c.accepted) << c.pin;
    if (!c.accepted) {
      EXPECT_EQ(validate_pin(c.pin).error(), AuthError::ValidationFailed);
    }
  }
}

TEST(HashPin, MakesA97CharacterArgon2idStringWithAFreshSaltEachTime) {
  auto first = hash_pin("1234");
  auto second = hash_pin("1234");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size(), 97u);
  EXPECT_TRUE(first->starts_with("$argon2id$v=19$m=19456,t=2,p=1$"));
  EXPECT_NE(*first, *second);
  EXPECT_TRUE(verify_pin("1234", *first));
  EXPECT_TRUE(verify_pin("1234", *second));
}

TEST(VerifyPin, ComparesTrimmedPinsCaseSensitively) {
  auto padded = hash_pin(" \tAbc9\u00A0");
  auto plain = hash_pin("Abc9");
  ASSERT_TRUE(padded && plain);
  EXPECT_TRUE(verify_pin("Abc9", *padded));
  EXPECT_TRUE(verify_pin("\u3000Abc9 ", *plain));
  EXPECT_FALSE(verify_pin("abc9", *plain));
  EXPECT_FALSE(verify_pin("Abc", *plain));
}

// A hash produced by the reference encoder with chosen costs and version.
std::string reference_hash(const std::string& pin, argon2_type type, uint32_t version,
                           uint32_t memory_kib, uint32_t iterations) {
  const std::string salt = "saltsaltsalt";
  std::vector<char> encoded(256);
  int status = argon2_hash(iterations, memory_kib, 1, pin.data(), pin.size(), salt.data(),
                           salt.size(), nullptr, 32, encoded.data(), encoded.size(), type, version);
  EXPECT_EQ(status, ARGON2_OK);
  return encoded.data();
}

TEST(VerifyPin, HonoursTheAlgorithmVersionAndCostsOfTheStoredString) {
  struct Case {
    const char* name;
    argon2_type type;
    uint32_t version;
  };
  const std::vector<Case> cases = {
      {"argon2id v19", Argon2_id, ARGON2_VERSION_13},
      {"argon2id v16", Argon2_id, ARGON2_VERSION_10},
      {"argon2i v19", Argon2_i, ARGON2_VERSION_13},
      {"argon2d v19", Argon2_d, ARGON2_VERSION_13},
  };
  for (const auto& c : cases) {
    std::string stored = reference_hash("pin42", c.type, c.version, 64, 1);
    EXPECT_TRUE(verify_pin("pin42", stored)) << c.name << " " << stored;
    EXPECT_FALSE(verify_pin("pin43", stored)) << c.name;
    // Our own writer produces exactly the reference form.
    auto parsed = parse_phc_hash(stored);
    ASSERT_TRUE(parsed) << c.name;
    EXPECT_EQ(format_phc_hash(*parsed), stored) << c.name;
  }
}

TEST(VerifyPin, ReadsAStringWithoutVersionAsVersion19) {
  std::string v19 = reference_hash("pin42", Argon2_id, ARGON2_VERSION_13, 64, 1);
  std::string v16 = reference_hash("pin42", Argon2_id, ARGON2_VERSION_10, 64, 1);
  auto strip_version = [](std::string text) {
    const std::size_t at = text.find("$v=");
    return text.erase(at, text.find('$', at + 1) - at);
  };
  EXPECT_TRUE(verify_pin("pin42", strip_version(v19)));
  EXPECT_FALSE(verify_pin("pin42", strip_version(v16)));
}

TEST(VerifyPin, AnythingUnparseableIsNoMatchRatherThanAnError) {
  auto good = hash_pin("1234");
  ASSERT_TRUE(good);
  std::string with_padding = *good + "=";
  std::string last_char_changed = *good;
  last_char_changed.back() = last_char_changed.back() == 'A' ? 'B' : 'A';
  const std::vector<std::string> stored = {
      "",
      "1234",
      "not a phc string",
      "$2b$12$abcdefghijklmnopqrstuu5QDlNKRkQ1H1XGbgB7j1c9qzZqG2nxK",  // bcrypt
      "$scrypt$ln=4,r=8,p=1$c2FsdHNhbHQ$aGFzaGhhc2hoYXNoaGFzaA",
      "$argon2x$v=19$m=19456,t=2,p=1$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaA",
      "$argon2id$v=18$m=19456,t=2,p=1$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaA",
      "$argon2id$v=19$m=19456,t=0,p=1$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaA",
      "$argon2id$v=19$m=19456,t=2,p=1,k=3$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaA",
      "$argon2id$v=19$m=19456,t=2,t=2$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaA",
      "$argon2id$v=19$m=19456,t=2,p=1$$aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaA",
      "$argon2id$v=19$m=19456,t=2,p=1$c2FsdHNhbHRzYWx0",
      "$argon2id$v=19$m=19456,t=2,p=1$c2Fs$aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaA",  // short salt
      with_padding,
  };
  for (const auto& text : stored) {
    EXPECT_FALSE(verify_pin("1234", text)) << text;
  }
  // A changed output character must not match either (and must not throw).
  EXPECT_FALSE(verify_pin("1234", last_char_changed));
}

TEST(Base64Unpadded, RoundTripsAndRejectsNonCanonicalText) {
  for (std::size_t size = 0; size < 8; ++size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(0xF7 * (i + 1));
    std::string text = encode_base64_unpadded(bytes.data(), bytes.size());
    EXPECT_EQ(text.find('='), std::string::npos);
    auto back = decode_base64_unpadded(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, bytes);
  }
  EXPECT_FALSE(decode_base64_unpadded("QQ=="));  // padding
  EXPECT_FALSE(decode_base64_unpadded("QR"));    // non-zero trailing bits
  EXPECT_FALSE(decode_base64_unpadded("Q"));     // impossible length
  EXPECT_FALSE(decode_base64_unpadded("Q-_A"));  // URL alphabet
}

TEST(EncodeAuthError, WritesCodeMessageAndRecoverableInOrder) {
  struct Case {
    AuthError error;
    const char* json;
  };
  const std::vector<Case> cases = {
      {AuthError::PinInvalid,
       R"({"code":"PIN_INVALID","message":"PIN invalid","recoverable":true})"},
      {AuthError::Unauthorized,
       R"({"code":"UNAUTHORIZED","message":"unauthorized","recoverable":false})"},
      {AuthError::BootstrapAlreadyComplete,
       R"({"code":"UNAUTHORIZED","message":"bootstrap already complete","recoverable":false})"},
      {AuthError::ValidationFailed,
       R"({"code":"UNAUTHORIZED","message":"validation failed","recoverable":true})"},
      {AuthError::Storage,
       R"({"code":"UNAUTHORIZED","message":"auth storage error","recoverable":false})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_auth_error(c.error).dump(), c.json);
  }
}

}  // namespace
}  // namespace lumetra::application
