#include "support/status_moves.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "application/lifecycle/moves.h"

namespace lumetra::testing {
namespace {

namespace lifecycle = application::lifecycle;

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, separator);) parts.push_back(trimmed(part));
  return parts;
}

DocumentedMove move_of(const lifecycle::ObservedMove& move) {
  return {std::string(move.name), std::string(lifecycle::subject_text(move.subject)),
          std::string(move.from), std::string(move.to)};
}

std::string describe(const DocumentedMove& move) {
  return move.name + " (" + move.column + "): " + move.from + " -> " + move.to;
}

class MovesAgainstDocument final : public ::testing::Environment {
 public:
  void SetUp() override {
    allowed_ = documented_moves();
    ASSERT_FALSE(allowed_.empty()) << "no status move table in docs/recording.md";
    observed_ = std::make_unique<lifecycle::ObservedMoves>([this](const auto& move) {
      const DocumentedMove seen = move_of(move);
      if (!allowed_.contains(seen)) {
        ADD_FAILURE() << "status move not in docs/recording.md: " << describe(seen);
      }
    });
  }
  void TearDown() override { observed_.reset(); }

 private:
  std::set<DocumentedMove> allowed_;
  std::unique_ptr<lifecycle::ObservedMoves> observed_;
};

}  // namespace

std::set<DocumentedMove> documented_moves() {
  std::ifstream file(std::string(LUMETRA_FIXTURES_DIR) + "/../../docs/recording.md");
  std::set<DocumentedMove> moves;
  bool in_section = false;
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with("## ")) in_section = line == "## Status moves";
    if (!in_section || !line.starts_with("| ")) continue;
    std::vector<std::string> cells = split(line.substr(1), '|');
    if (cells.size() < 4 || cells[0] == "move" || cells[0].starts_with("---")) continue;
    for (const std::string& from : split(cells[2], ',')) {
      moves.insert({cells[0], cells[1], from, cells[3]});
    }
  }
  return moves;
}

std::set<DocumentedMove> programmed_moves() {
  std::set<DocumentedMove> moves;
  for (const lifecycle::MoveRule& rule : lifecycle::move_rules()) {
    for (std::string_view from : rule.from) {
      moves.insert({std::string(rule.name), std::string(lifecycle::subject_text(rule.subject)),
                    std::string(from), std::string(rule.to)});
    }
  }
  return moves;
}

void check_status_moves_against_document() {
  // gtest owns and deletes the environment.
  ::testing::AddGlobalTestEnvironment(new MovesAgainstDocument());
}

}  // namespace lumetra::testing
