/*
 * Puts together argument lists and runs nothing; each element is one whole argument, with the
 * paths passed through path_argument.
 */
#include "infrastructure/ffmpeg/picture_args.h"

#include "infrastructure/ffmpeg/text.h"

namespace lumetra::ffmpeg {

std::vector<std::string> build_test_frame_args(const std::filesystem::path& clip,
                                               const std::filesystem::path& picture) {
  // The -2 keeps the aspect ratio with an even height: 1920x1080 becomes 960x540.
  return {"-hide_banner", "-y",   "-i", path_argument(clip),   "-frames:v", "1", "-vf",
          "scale=960:-2", "-q:v", "4",  path_argument(picture)};
}

std::vector<std::string> build_probe_picture_args(const std::filesystem::path& picture) {
  return {"-v",  "error",         "-select_streams",
          "v:0", "-show_entries", "stream=width,height,codec_name",
          "-of", "json",          path_argument(picture)};
}

}  // namespace lumetra::ffmpeg
