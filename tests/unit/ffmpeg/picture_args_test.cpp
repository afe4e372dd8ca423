// The try-out's picture out of the test clip, and ffprobe's look at a picture.

#include "infrastructure/ffmpeg/picture_args.h"

#include <gtest/gtest.h>

namespace lumetra::ffmpeg {
namespace {

using Args = std::vector<std::string>;

// The byte 0xFF cannot occur in UTF-8, so it shows up in the arguments as U+FFFD, the bytes EF BF
// BD. The space needs no quotes, since each path is its own list element.
TEST(PictureArgs, FrameAndProbeTakeEachPathAsOneArgument) {
  const std::filesystem::path clip = "/t/camera-tests/a b\xff.mkv";
  const std::filesystem::path picture = "/t/camera-tests/a b\xff.jpg";
  // -y overwrites an existing picture without asking, and -frames:v 1 stops after one frame.
  EXPECT_EQ(build_test_frame_args(clip, picture),
            (Args{"-hide_banner", "-y", "-i", "/t/camera-tests/a b\xEF\xBF\xBD.mkv", "-frames:v",
                  "1", "-vf", "scale=960:-2", "-q:v", "4", "/t/camera-tests/a b\xEF\xBF\xBD.jpg"}));
  EXPECT_EQ(build_probe_picture_args(picture),
            (Args{"-v", "error", "-select_streams", "v:0", "-show_entries",
                  "stream=width,height,codec_name", "-of", "json",
                  "/t/camera-tests/a b\xEF\xBF\xBD.jpg"}));
}

}  // namespace
}  // namespace lumetra::ffmpeg
