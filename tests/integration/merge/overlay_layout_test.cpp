// The burnt-in texts at every frame size the merge makes: each drawn line is
// rendered alone through the merge's own filter chain on a flat frame, its box
// is found from the pixels it changed, and no two boxes may meet or reach the
// frame's edge, for the shortest and the longest codes the start accepts.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "application/merge/filters.h"
#include "infrastructure/ffmpeg/font_metrics.h"
#include "infrastructure/ffmpeg/merge_command.h"
#include "infrastructure/ffmpeg/process_runner.h"
#include "support/temp_dir.h"

namespace lumetra::application {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path FFMPEG = "/usr/bin/ffmpeg";
const fs::path DEJAVU_MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const fs::path DEJAVU_SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Box {
  int x0, y0, x1, y1;  // inclusive
};

bool meet(const Box& a, const Box& b) {
  return !(a.x1 < b.x0 || b.x1 < a.x0 || a.y1 < b.y0 || b.y1 < a.y0);
}

// How the merge makes one output size: the camera sizes, the layout and the upscale.
struct OutputCase {
  const char* name;
  int cam1_w, cam1_h;
  std::optional<std::pair<int, int>> cam2;
  bool side_by_side;
  std::optional<std::uint32_t> upscale;
  int width, height;  // the frame the overlay is drawn on
};

const OutputCase OUTPUTS[] = {
    {"side by side", 640, 480, std::pair{640, 480}, true, std::nullopt, 1280, 720},
    {"picture in picture", 1280, 720, std::pair{1920, 1080}, false, std::nullopt, 1280, 720},
    {"side by side upscaled", 1280, 720, std::pair{1280, 720}, true, 1080u, 1920, 1080},
    {"picture in picture upscaled", 1280, 720, std::pair{640, 480}, false, 1080u, 1920, 1080},
    {"one camera 640x480", 640, 480, std::nullopt, true, std::nullopt, 640, 480},
    {"one camera 1920x1080", 1920, 1080, std::nullopt, true, std::nullopt, 1920, 1080},
};

struct Codes {
  const char* name;
  std::string tracking;
  std::string workstation;
  std::string employee;
};

// 'W' is the widest character a code may hold; the start takes tracking
// codes of up to 64 characters, the settings workstation codes of up to 32,
// employees get codes of up to 32.
const Codes CODES[] = {
    {"shortest", "A", "", ""},
    {"longest", std::string(64, 'W'), std::string(32, 'W'), std::string(32, 'W')},
    {"longest digits", std::string(64, '0'), std::string(32, 'M'), std::string(32, '_')},
};

// The merge's own filter chain for this output without any text: the
// layout (with two cameras) and the upscale.
std::string merge_chain(const OutputCase& output) {
  const auto args = ffmpeg::build_merge_command({
      .side_by_side = output.side_by_side,
      .camera1 = "cam1",
      .camera2 = output.cam2 ? std::optional<fs::path>("cam2") : std::nullopt,
      .output = "out.mp4",
      .preset = "ultrafast",
      .crf = 23,
      .enhance = build_enhance_filter(std::nullopt, output.upscale.value_or(output.height)),
      .overlay = std::nullopt,
  });
  const auto graph = std::find_if(args.begin(), args.end(), [](const std::string& arg) {
    return arg == "-filter_complex" || arg == "-vf";
  });
  return *(graph + 1);
}

std::optional<Box> changed_pixels(const std::string& frame, int width, int height) {
  std::map<unsigned char, int> counts;
  for (char c : frame) ++counts[static_cast<unsigned char>(c)];
  const int background = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                           return a.second < b.second;
                         })->first;
  std::optional<Box> box;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int value = static_cast<unsigned char>(frame[y * width + x]);
      if (std::abs(value - background) <= 6) continue;
      if (!box) box = Box{x, y, x, y};
      box->x0 = std::min(box->x0, x);
      box->y0 = std::min(box->y0, y);
      box->x1 = std::max(box->x1, x);
      box->y1 = std::max(box->y1, y);
    }
  }
  return box;
}

// Renders each line alone on its own copy of the merged flat frame (one
// FFmpeg run, one output per line) and returns each line's box.
std::vector<std::optional<Box>> render_boxes(const OutputCase& output,
                                             const std::vector<std::string>& lines,
                                             const fs::path& folder) {
  auto flat = [](int w, int h) {
    return "color=c=0x808080:s=" + std::to_string(w) + "x" + std::to_string(h) + ":r=1:d=1";
  };
  std::vector<std::string> args = {
      "-nostdin", "-v", "error", "-f", "lavfi", "-i", flat(output.cam1_w, output.cam1_h)};
  if (output.cam2) {
    args.insert(args.end(), {"-f", "lavfi", "-i", flat(output.cam2->first, output.cam2->second)});
  }
  std::string graph =
      (output.cam2 ? "" : "[0:v]") + merge_chain(output) + ",split=" + std::to_string(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) graph += "[s" + std::to_string(i) + "]";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    graph += ";[s" + std::to_string(i) + "]" + lines[i] + "[o" + std::to_string(i) + "]";
  }
  args.insert(args.end(), {"-filter_complex", graph});
  for (std::size_t i = 0; i < lines.size(); ++i) {
    args.insert(args.end(),
                {"-map", "[o" + std::to_string(i) + "]", "-frames:v", "1", "-pix_fmt", "gray", "-f",
                 "rawvideo", "-y", (folder / ("line" + std::to_string(i) + ".raw")).string()});
  }
  std::vector<std::optional<Box>> boxes;
  auto ran = ffmpeg::run_captured_process({60s, FFMPEG, args});
  if (!ran) {
    ADD_FAILURE() << ran.error() << " for " << graph;
    return boxes;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::ifstream in(folder / ("line" + std::to_string(i) + ".raw"), std::ios::binary);
    const std::string frame((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(frame.size(), static_cast<std::size_t>(output.width * output.height));
    boxes.push_back(frame.size() == static_cast<std::size_t>(output.width * output.height)
                        ? changed_pixels(frame, output.width, output.height)
                        : std::nullopt);
  }
  return boxes;
}

TEST(OverlayLayout, LinesNeverMeetAndStayInsideTheFrame) {
  const lumetra::testing::TempDir folder;
  for (const fs::path& font : {DEJAVU_MONO, DEJAVU_SANS}) {
    auto metrics = ffmpeg::FontMetrics::load(font);
    ASSERT_TRUE(metrics.has_value()) << font;
    for (const OutputCase& output : OUTPUTS) {
      for (const Codes& codes : CODES) {
        SCOPED_TRACE(font.filename().string() + ", " + output.name + ", " + codes.name);
        const auto lines = build_overlay_lines(font, *metrics, codes.tracking, codes.workstation,
                                               codes.employee, 1734567890);
        const auto rendered = render_boxes(output, lines, folder.path());
        ASSERT_EQ(rendered.size(), lines.size());
        std::vector<Box> boxes;
        for (std::size_t i = 0; i < lines.size(); ++i) {
          const std::string& line = lines[i];
          const auto& box = rendered[i];
          ASSERT_TRUE(box.has_value()) << line;
          // A box cut by the frame's edge would end on it.
          EXPECT_GT(box->x0, 0);
          EXPECT_GT(box->y0, 0);
          EXPECT_LT(box->x1, output.width - 1);
          EXPECT_LT(box->y1, output.height - 1);
          // The box is the text with 16 px around it: the text itself stays readable.
          EXPECT_GE(box->y1 - box->y0 + 1 - 32, 14) << line;
          for (const Box& other : boxes) {
            EXPECT_FALSE(meet(*box, other))
                << "line " << boxes.size() << " at " << box->x0 << "," << box->y0 << "-" << box->x1
                << "," << box->y1 << " meets " << other.x0 << "," << other.y0 << "-" << other.x1
                << "," << other.y1;
          }
          boxes.push_back(*box);
        }
      }
    }
  }
}

}  // namespace
}  // namespace lumetra::application
