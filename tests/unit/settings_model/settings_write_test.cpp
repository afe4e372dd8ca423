// Writing the settings model: the indented file form, the compact reply form,
// string escapes, and the round trip through the reader.

#include <gtest/gtest.h>

#include <string>

#include "records/json_read.h"
#include "state/settings_json.h"
#include "support/temp_dir.h"

namespace {

using lumetra::state::AppSettings;
using lumetra::state::CameraSource;
using lumetra::state::RtspTransport;

// A fixed root, because the golden file and the expected texts contain paths built from it. A
// temporary folder would change them on each run.
const std::filesystem::path kDataRoot = "/srv/lumetra/Corvantis";

TEST(SettingsWrite, DefaultSettingsMatchTheGoldenFileByteForByte) {
  const auto pretty =
      lumetra::state::settings_to_pretty_json(lumetra::state::default_settings(kDataRoot));
  ASSERT_TRUE(pretty.has_value());
  const auto golden = lumetra::testing::read_file(std::filesystem::path(LUMETRA_FIXTURES_DIR) /
                                                  "records" / "default_settings.pretty.json");
  // The comparison covers indentation, member order and the end of the text, so the golden file
  // must not end with a newline either.
  EXPECT_EQ(*pretty, golden);
  EXPECT_NE(pretty->back(), '\n');
}

TEST(SettingsWrite, CompactFormHasNoWhitespaceOutsideStrings) {
  AppSettings settings = lumetra::state::default_settings(kDataRoot);
  settings.processing.upscale_to_height = 1080;
  // Without workstations the whole text is short enough to compare in one piece, which also fixes
  // the order of the members.
  settings.workstations.clear();
  const auto compact = lumetra::state::settings_to_json(settings);
  ASSERT_TRUE(compact.has_value());
  EXPECT_EQ(
      *compact,
      R"({"workstations":[],"storage":{"tempRoot":"/srv/lumetra/Corvantis/temp",)"
      R"("videoRoot":"/srv/lumetra/Corvantis/videos","minFreeSpaceGb":10,"retentionDays":60},)"
      R"("processing":{"layout":"pip","concurrency":1,"crf":27,"preset":"veryfast",)"
      R"("enhance":"off","upscaleToHeight":1080}})");
}

TEST(SettingsWrite, RtspSourceWritesKindFirstAndItsTransport) {
  AppSettings settings = lumetra::state::default_settings(kDataRoot);
  // Camera 2 stays disabled. Its source is written in full all the same, so switching a camera off
  // does not lose its address.
  settings.workstations[0].camera2.source.value =
      CameraSource::Rtsp{"rtsp://10.0.0.5:554/s", RtspTransport::Udp};
  const auto compact = lumetra::state::settings_to_json(settings);
  ASSERT_TRUE(compact.has_value());
  EXPECT_NE(compact->find(R"("camera2":{"enabled":false,"source":{"kind":"rtsp",)"
                          R"("url":"rtsp://10.0.0.5:554/s","transport":"udp"},"width":1280)"),
            std::string::npos)
      << *compact;
}

TEST(SettingsWrite, StringsUseTheShortAndLowerCaseHexEscapes) {
  AppSettings settings = lumetra::state::default_settings(kDataRoot);
  // Covers the characters with a short escape, two control characters without one (0x01 and 0x1f),
  // and three kinds that must stay as they are: the slash, 0x7f and letters outside ASCII.
  settings.workstations[0].code = "A\"\\/\b\f\n\r\t\x01\x1f\x7f Bàn-ß";
  settings.storage.temp_root = "C:\\ProgramData\\Corvantis\\temp";
  const auto compact = lumetra::state::settings_to_json(settings);
  ASSERT_TRUE(compact.has_value());
  // The raw literal holds the escapes as they appear in the output. The second literal is an
  // ordinary one, because there `\x7f` has to stand for the byte itself.
  EXPECT_NE(compact->find(R"("code":"A\"\\/\b\f\n\r\t\u0001\u001f)"
                          "\x7f Bàn-ß\""),
            std::string::npos)
      << *compact;
  EXPECT_NE(compact->find(R"("tempRoot":"C:\\ProgramData\\Corvantis\\temp")"), std::string::npos);
}

TEST(SettingsWrite, WrittenTextReadsBackToAnEqualRecord) {
  AppSettings settings = lumetra::state::default_settings(kDataRoot);
  settings.workstations[0].code = "BAN-01 \"quoted\"";
  settings.workstations[0].camera1.enabled = true;
  settings.workstations[0].camera1.source.value = CameraSource::Usb{"USB2.0 HD UVC WebCam"};
  settings.workstations[0].camera2.source.value =
      CameraSource::Rtsp{"rtsp://h/1", RtspTransport::Udp};
  // The copy repeats the code and both sources. Reading accepts that, since duplicates are a
  // matter for validation.
  settings.workstations.push_back(settings.workstations[0]);
  // The largest values of their types. Passing through a double would round this one up to
  // 18446744073709551616, which the reader refuses, so the round trip fails if any step loses
  // precision.
  settings.storage.min_free_space_gb = 18446744073709551615ull;
  settings.processing.upscale_to_height = 4294967295u;
  // Both forms have to read back to the same record, not only the one that is stored.
  for (const auto& write :
       {lumetra::state::settings_to_pretty_json, lumetra::state::settings_to_json}) {
    const auto text = write(settings);
    ASSERT_TRUE(text.has_value());
    const auto parsed = lumetra::records::parse_json_text(*text);
    ASSERT_TRUE(parsed.has_value());
    const auto read = lumetra::state::settings_from_json(*parsed);
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(*read, settings);
  }
}

TEST(SettingsWrite, PathThatIsNotUtf8CannotBeWritten) {
  AppSettings settings = lumetra::state::default_settings(kDataRoot);
  // The bytes 0xff and 0xfe occur in no valid UTF-8 text, but a POSIX path can hold them. Writing
  // has to fail, because a replacement character would name another folder.
  settings.storage.video_root = std::filesystem::path("/srv/\xff\xfe/videos");
  EXPECT_EQ(lumetra::state::settings_to_pretty_json(settings).error().message,
            "path contains invalid UTF-8 characters");
  EXPECT_EQ(lumetra::state::settings_to_json(settings).error().message,
            "path contains invalid UTF-8 characters");
}

}  // namespace
