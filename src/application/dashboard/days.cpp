#include "application/dashboard/days.h"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>

#include "base/expected.h"

namespace lumetra::application {
namespace {

constexpr std::int64_t SECONDS_PER_DAY = 86400;
constexpr std::int64_t PROBE_STEP = 3600;
// No UTC offset reaches two days, so every second of a local day lies within two days of
// the same day in UTC.
constexpr std::int64_t OFFSET_MARGIN = 2 * SECONDS_PER_DAY;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Local wall-clock seconds minus Unix seconds at `t`, by the database's own conversion.
class OffsetProbe {
 public:
  static db::Result<OffsetProbe> prepare(db::Connection& connection) {
    LUMETRA_TRY(db::Statement statement,
                connection.prepare("SELECT CAST(strftime('%s', ?1, 'unixepoch', 'localtime') "
                                   "AS INTEGER) - ?1"));
    return OffsetProbe(std::move(statement));
  }

  db::Result<std::int64_t> at(std::int64_t t) {
    LUMETRA_TRY_VOID(statement_.bind({t}));
    LUMETRA_TRY(bool has_row, statement_.step());
    if (!has_row) return std::unexpected(db::Error::of(db::ErrorKind::Decode, "no offset row"));
    return statement_.row().int64(0);
  }

 private:
  explicit OffsetProbe(db::Statement statement) : statement_(std::move(statement)) {}
  db::Statement statement_;
};

struct OffsetPiece {
  std::int64_t from;
  std::int64_t to;
  std::int64_t offset;
};

// Pieces of [from, to) with one UTC offset each.
db::Result<std::vector<OffsetPiece>> offset_pieces(OffsetProbe& probe, std::int64_t from,
                                                   std::int64_t to) {
  std::vector<OffsetPiece> pieces;
  LUMETRA_TRY(std::int64_t current, probe.at(from));
  std::int64_t piece_start = from;
  for (std::int64_t sample = from; sample < to;) {
    std::int64_t next = std::min(sample + PROBE_STEP, to - 1);
    if (next <= sample) break;
    LUMETRA_TRY(std::int64_t offset, probe.at(next));
    if (offset != current) {
      // The first second in (sample, next] whose offset differs from the current one.
      std::int64_t low = sample;
      std::int64_t high = next;
      while (high - low > 1) {
        std::int64_t middle = low + (high - low) / 2;
        LUMETRA_TRY(std::int64_t probed, probe.at(middle));
        (probed == current ? low : high) = middle;
      }
      LUMETRA_TRY(std::int64_t changed, probe.at(high));
      pieces.push_back({piece_start, high, current});
      piece_start = high;
      current = changed;
      if (changed != offset) {
        // More than one change within the hour: continue from the first one.
        sample = high;
        continue;
      }
    }
    sample = next;
  }
  pieces.push_back({piece_start, to, current});
  return pieces;
}

}  // namespace

std::string day_text(std::int64_t day) {
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day}}};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

db::Result<std::vector<LocalDaySpan>> local_day_spans(db::Connection& connection,
                                                      std::int64_t first_day,
                                                      std::int64_t last_day) {
  LUMETRA_TRY(OffsetProbe probe, OffsetProbe::prepare(connection));
  const std::int64_t from = first_day * SECONDS_PER_DAY - OFFSET_MARGIN;
  const std::int64_t to = (last_day + 1) * SECONDS_PER_DAY + OFFSET_MARGIN;
  LUMETRA_TRY(std::vector<OffsetPiece> pieces, offset_pieces(probe, from, to));

  std::vector<LocalDaySpan> spans;
  for (const OffsetPiece& piece : pieces) {
    // Within one piece the local date is floor((t + offset) / 86400), rising with t.
    const std::int64_t piece_first = floor_div(piece.from + piece.offset, SECONDS_PER_DAY);
    const std::int64_t piece_last = floor_div(piece.to - 1 + piece.offset, SECONDS_PER_DAY);
    for (std::int64_t day = std::max(piece_first, first_day); day <= std::min(piece_last, last_day);
         ++day) {
      const std::int64_t span_from = std::max(piece.from, day * SECONDS_PER_DAY - piece.offset);
      const std::int64_t span_to = std::min(piece.to, (day + 1) * SECONDS_PER_DAY - piece.offset);
      if (span_from < span_to) spans.push_back({day, span_from, span_to});
    }
  }
  return spans;
}

}  // namespace lumetra::application
