#pragma once
// Where the three texts of the final video go, for whatever frame size the
// merge makes. drawtext measures a text only while drawing it and cannot see
// the other texts, so each line gets FFmpeg expressions over the frame size
// (w, h) and its own drawn width (tw, th), with the other lines' sizes bounded
// from the font's figures:
// - the clock at the top left, its size shrunk only when the frame is lower
//   than 720 lines or too narrow for it;
// - the tracking line at the top right when it fits beside the clock, else
//   on its own line below the clock, shrunk to the frame's width; a line too
//   long for a 1280-wide frame at full size is wrapped, into three at most;
// - the workstation and employee line at the bottom left, shrunk or wrapped
//   the same way.
// Boxes keep a gap between them and stay inside the frame.

#include <string>
#include <vector>

#include "infrastructure/ffmpeg/font_metrics.h"

namespace lumetra::application {

// One drawtext line: its text (unescaped) and x, y and fontsize expressions.
struct OverlayLine {
  std::string text;
  std::string x;
  std::string y;
  std::string size;
};

struct OverlayPlan {
  OverlayLine clock;                  // text empty: the clock expression goes there
  std::vector<OverlayLine> tracking;  // one line, more when wrapped
  std::vector<OverlayLine> bottom;    // one line, more when wrapped
};

// `tracking_code` and `bottom_text` are already safe for drawtext.
OverlayPlan plan_overlay(const ffmpeg::FontMetrics& metrics, const std::string& tracking_code,
                         const std::string& bottom_text);

// The label in front of the tracking code, as drawn.
inline constexpr std::string_view TRACKING_LABEL = "Mã đơn hàng: ";

}  // namespace lumetra::application
