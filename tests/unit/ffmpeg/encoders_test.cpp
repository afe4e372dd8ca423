#include "infrastructure/ffmpeg/encoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "support/temp_dir.h"

namespace {

using namespace lumetra::ffmpeg;

std::string fixture(const char* name) {
  return std::string(LUMETRA_FIXTURES_DIR) + "/ffmpeg/" + name;
}

TEST(ParseEncoderLine, OnlyVideoEncoderRowsGiveAName) {
  const struct {
    const char* line;
    std::optional<std::string> name;
  } cases[] = {
      {" V....D libx264              libx264 H.264 / AVC (codec h264)", "libx264"},
      {"V....D libx264", "libx264"},
      {" V..... h264_qsv             H.264 (Intel Quick Sync Video acceleration)", "h264_qsv"},
      {" A....D aac                  AAC (Advanced Audio Coding)", std::nullopt},
      {" S..... ssa                  ASS (Advanced SubStation Alpha) subtitle", std::nullopt},
      {" V..... = Video", std::nullopt},
      {" ------", std::nullopt},
      {"Encoders:", std::nullopt},
      {" V....DX libx264", std::nullopt},  // capability column must be six wide
      {" V....D _private", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_encoder_line(c.line), c.name) << c.line;
}

TEST(BuildEncoderTestArgs, EncodesOneSyntheticFrameToNothing) {
  EXPECT_EQ(build_encoder_test_args("h264_nvenc"),
            (std::vector<std::string>{"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                      "nullsrc=s=128x128:d=0.1", "-frames:v", "1", "-c:v",
                                      "h264_nvenc", "-f", "null", "-"}));
}

// Runs detection against the stand-in FFmpeg with one listing and one set of
// encoders that pass their test.
class FakeFfmpeg {
 public:
  FakeFfmpeg(const std::string& listing, const char* working, const char* listing_exit = "0") {
    lumetra::testing::write_file(dir_.path() / "listing.txt", listing);
    setenv("FAKE_ENCODER_LISTING", (dir_.path() / "listing.txt").c_str(), 1);
    setenv("FAKE_WORKING", working, 1);
    setenv("FAKE_LISTING_EXIT", listing_exit, 1);
    setenv("FAKE_PROBE_LOG", (dir_.path() / "probed.txt").c_str(), 1);
  }
  ~FakeFfmpeg() {
    for (const char* name :
         {"FAKE_ENCODER_LISTING", "FAKE_WORKING", "FAKE_LISTING_EXIT", "FAKE_PROBE_LOG"}) {
      unsetenv(name);
    }
  }
  // The encoders tried, one a line, sorted: the tests run at the same time, so
  // they log in no fixed order.
  std::string probed() const {
    std::istringstream log(lumetra::testing::read_file(dir_.path() / "probed.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    std::ranges::sort(lines);
    std::string sorted;
    for (const std::string& line : lines) sorted += line + "\n";
    return sorted;
  }

 private:
  lumetra::testing::TempDir dir_;
};

std::string listing_of(std::initializer_list<const char*> rows) {
  std::string text =
      "Encoders:\n V..... = Video\n A..... = Audio\n S..... = Subtitle\n .F.... = Frame-level "
      "multithreading\n ------\r\n";
  for (const char* row : rows) text += std::string(row) + "\r\n";
  return text;
}

TEST(DetectVideoEncoders, KeepsWorkingHardwareInListedOrderThenLibx264) {
  FakeFfmpeg ffmpeg(
      listing_of({" V....D h264_amf   AMD AMF H.264 Encoder",
                  " V....D h264_nvenc NVIDIA NVENC H.264 encoder",
                  " V....D libx264    libx264 H.264",
                  " V....D hevc_nvenc NVIDIA NVENC hevc encoder", " A....D aac        AAC"}),
      "h264_amf hevc_nvenc libx264");
  EXPECT_EQ(detect_video_encoders(fixture("fake_encoders.sh")),
            (std::vector<std::string>{"h264_amf", "libx264"}));
  // Only the known hardware H.264 encoders are tried; libx264 never is.
  EXPECT_EQ(ffmpeg.probed(), "h264_amf\nh264_nvenc\n");
}

TEST(DetectVideoEncoders, ResultByListingAndSmokeTests) {
  const struct {
    const char* name;
    std::string listing;
    const char* working;
    const char* listing_exit;
    std::vector<std::string> expected;
  } cases[] = {
      {"no libx264 and no working hardware",
       listing_of({" V....D h264_qsv x", " V....D mpeg4 x"}),
       "",
       "0",
       {}},
      {"listing ends with a non-zero code",
       listing_of({" V....D h264_qsv x", " V....D libx264 x"}),
       "h264_qsv",
       "1",
       {"h264_qsv", "libx264"}},
      {"hardware order follows the listing",
       listing_of({" V....D h264_qsv x", " V....D h264_nvenc x"}),
       "h264_nvenc h264_qsv",
       "0",
       {"h264_qsv", "h264_nvenc"}},
      {"names differing in case are not hardware encoders",
       listing_of({" V....D H264_NVENC x", " V....D libx264 x"}),
       "H264_NVENC",
       "0",
       {"libx264"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFfmpeg ffmpeg(c.listing, c.working, c.listing_exit);
    EXPECT_EQ(detect_video_encoders(fixture("fake_encoders.sh")), c.expected);
  }
}

TEST(DetectVideoEncoders, HardwareTestsRunAtTheSameTime) {
  // Each test passes only once all three have started: tried one after the
  // other, the first would give up waiting.
  FakeFfmpeg ffmpeg(
      listing_of({" V....D h264_nvenc x", " V....D h264_qsv x", " V....D h264_amf x"}),
      "h264_nvenc h264_qsv h264_amf");
  setenv("FAKE_PROBES_MEET", "3", 1);
  const auto found = detect_video_encoders(fixture("fake_encoders.sh"));
  unsetenv("FAKE_PROBES_MEET");
  EXPECT_EQ(found, (std::vector<std::string>{"h264_nvenc", "h264_qsv", "h264_amf"}));
}

TEST(DetectVideoEncoders, MissingProgramGivesNothing) {
  EXPECT_TRUE(detect_video_encoders("/nonexistent/ffmpeg").empty());
  EXPECT_FALSE(probe_encoder("/nonexistent/ffmpeg", "h264_nvenc"));
}

}  // namespace
