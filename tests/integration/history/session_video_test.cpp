/*
 * Covers what can be done with the video of a session: protecting it, resolving its stored path to
 * a local file, and opening that file or its folder. SetUp provides `done`, completed with a file
 * under the video root, and `live`, still recording. Opening runs xdg-open from PATH, so tests put
 * a logging script or an empty folder there before they call the command. The audit row is written
 * only after the viewer has started, so a failing audit trail reports an error although the video
 * is already open.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "application/auth/access.h"
#include "application/history/sessions.h"
#include "commands/sessions.h"
#include "history_fixture.h"

namespace lumetra::testing {
namespace {

namespace fs = std::filesystem;
using application::resolve_local_video;

const std::string UPDATED_AT = "SELECT updated_at FROM packing_sessions WHERE id = ?";
// The cast turns the stored flag into "0" or "1", so text_column can read it like the other
// columns.
const std::string PROTECTED =
    "SELECT CAST(is_protected AS TEXT) FROM packing_sessions WHERE id = ?";

class SessionVideoTest : public HistoryTest {
 protected:
  void SetUp() override {
    HistoryTest::SetUp();
    fs::create_directories(app_.video_root());
    video_ = app_.video_root() / "2024" / "BAN01" / "SPX1.mp4";
    fs::create_directories(video_.parent_path());
    write_file(video_, "mp4");
    // Relies on the defaults of HistoryRow, Completed and Local, which together with this path
    // make the video one that can be opened.
    insert({.id = "done", .final_video_path = video_.string()});
    insert({.id = "live", .status = "Recording", .started_at = "1700000001"});
  }
  fs::path video_;
};

TEST_F(SessionVideoTest, ProtectionRules) {
  sign_in("QL01");
  ASSERT_TRUE(commands::protect_session(state(), "done", true).has_value());
  EXPECT_EQ(text_column(pool(), PROTECTED, "done"), "1");
  // insert() writes "1" as updated_at, so any other value shows that the change was stamped.
  EXPECT_NE(text_column(pool(), UPDATED_AT, "done"), "1");
  // The value it already has: still one changed row and one more audit row.
  ASSERT_TRUE(commands::protect_session(state(), "done", true).has_value());
  EXPECT_EQ(audit_rows("SESSION_PROTECTED"), 2);
  ASSERT_TRUE(commands::protect_session(state(), "done", false).has_value());
  EXPECT_EQ(text_column(pool(), PROTECTED, "done"), "0");
  EXPECT_EQ(audit_rows("SESSION_UNPROTECTED"), 1);
  // Any status, a running recording included.
  EXPECT_TRUE(commands::protect_session(state(), "live", true).has_value());
  EXPECT_EQ(count_rows(pool(),
                       "SELECT count(*) FROM audit_events WHERE actor_employee_code = 'QL01' AND "
                       "entity_type = 'packing_session' AND entity_id = 'live' AND details_json "
                       "IS NULL"),
            1);

  // Taken after the accepted calls above, so the comparison below covers the refused ones alone. "
  // done" shows that ids are matched without trimming.
  const std::int64_t audits = count_rows(pool(), "SELECT count(*) FROM audit_events");
  for (const char* id : {"nope", " done", ""}) {
    auto refused = commands::protect_session(state(), id, true);
    ASSERT_FALSE(refused.has_value()) << id;
    EXPECT_EQ(refused.error(), application::SESSION_NOT_FOUND_TEXT);
  }
  EXPECT_EQ(count_rows(pool(), "SELECT count(*) FROM audit_events"), audits);
}

TEST_F(SessionVideoTest, ProtectionIsForManagersAndAdministrators) {
  sign_in("AD01");
  EXPECT_TRUE(commands::protect_session(state(), "done", true).has_value());
  sign_in("NV01");
  // The refused call asks for the opposite of the stored value, so the flag still being 1 proves
  // that nothing was written.
  EXPECT_EQ(commands::protect_session(state(), "done", false).error(), "UNAUTHORIZED");
  EXPECT_EQ(text_column(pool(), PROTECTED, "done"), "1");
  // A manager demoted while signed in is refused from the next call on.
  sign_in("QL01");
  // The employee stays signed in while the row changes, so the refusal shows that the role is read
  // from the database at each call.
  ASSERT_TRUE(pool().execute("UPDATE employees SET role = 'packer' WHERE employee_code = 'QL01'"));
  EXPECT_EQ(commands::protect_session(state(), "done", false).error(), "UNAUTHORIZED");
}

TEST_F(SessionVideoTest, ResolvingTheLocalVideo) {
  const fs::path root = app_.video_root();
  fs::create_directories(root / "folder.mp4");
  const fs::path outside = app_.data_root() / "elsewhere.mp4";
  // The file really exists, so the case that names it directly is refused for its place, not for
  // being absent.
  write_file(outside, "mp4");
  struct Case {
    const char* name;
    fs::path root;
    std::string storage_status;
    std::optional<std::string> path;
    std::string error;  // empty: resolves
  };
  // The cases with a wrong storage status all point to the existing file, so the status alone
  // decides. A missing root counts as an invalid path, while a missing file or a folder inside a
  // good root counts as not found.
  const std::vector<Case> cases = {
      {"deleted", root, "Deleted", video_.string(), "Video không còn ở kho lưu trữ cục bộ."},
      {"missing", root, "Missing", video_.string(), "Video không còn ở kho lưu trữ cục bộ."},
      {"uploaded", root, "Uploaded", video_.string(), "Video không còn ở kho lưu trữ cục bộ."},
      {"case matters", root, "local", video_.string(), "Video không còn ở kho lưu trữ cục bộ."},
      {"no path", root, "Local", std::nullopt, "Phiên này chưa có video hoàn tất."},
      {"outside the root", root, "Local", outside.string(), "Đường dẫn video không hợp lệ."},
      {"out through ..", root, "Local", (root / ".." / "elsewhere.mp4").string(),
       "Đường dẫn video không hợp lệ."},
      {"root missing", root / "gone", "Local", video_.string(), "Đường dẫn video không hợp lệ."},
      {"file gone", root, "Local", (root / "gone.mp4").string(),
       "Không tìm thấy tệp video cục bộ."},
      {"a folder", root, "Local", (root / "folder.mp4").string(),
       "Không tìm thấy tệp video cục bộ."},
      {"a file", root, "Local", video_.string(), ""},
      {"a roundabout path", root, "Local",
       (root / "2024" / "." / "x" / ".." / "BAN01" / "SPX1.mp4").string(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto resolved = resolve_local_video(c.root, c.storage_status, c.path);
    if (c.error.empty()) {
      ASSERT_TRUE(resolved.has_value()) << resolved.error();
      // In the roundabout case the folder `x` does not exist, so canonicalising the stored text as
      // it stands would fail; "x/.." has to be folded away first. Both spellings must end in the
      // same path.
      EXPECT_EQ(*resolved, fs::canonical(video_));
    } else {
      ASSERT_FALSE(resolved.has_value());
      EXPECT_EQ(resolved.error(), c.error);
    }
  }
}

TEST_F(SessionVideoTest, OpensTheCanonicalFileOrTheFolderHoldingIt) {
  StandInOpener opener;
  // Stored through a roundabout path: the opener gets the canonical one.
  ASSERT_TRUE(pool().execute(
      "UPDATE packing_sessions SET final_video_path = ? WHERE id = 'done'",
      {(app_.video_root() / "2024" / ".." / "2024" / "BAN01" / "SPX1.mp4").string()}));
  sign_in("NV01");
  ASSERT_TRUE(commands::open_session_video(state(), "done").has_value());
  EXPECT_EQ(opener.wait_for_arguments(), fs::canonical(video_).string() + "\n");
  EXPECT_EQ(audit_rows("VIDEO_OPENED"), 1);

  // Without this the second wait would return at once with the line from the first call, since it
  // only looks for text that ends in a newline.
  fs::remove(opener.log());
  ASSERT_TRUE(commands::open_session_folder(state(), "done").has_value());
  EXPECT_EQ(opener.wait_for_arguments(), fs::canonical(video_.parent_path()).string() + "\n");
  EXPECT_EQ(count_rows(pool(),
                       "SELECT count(*) FROM audit_events WHERE action = 'VIDEO_FOLDER_OPENED' "
                       "AND actor_employee_code = 'NV01' AND entity_id = 'done'"),
            1);
}

TEST_F(SessionVideoTest, NothingOpensWithoutACompletedSession) {
  StandInOpener opener;
  sign_in("NV01");
  // Has a path to a real file and Local storage, so only its status can be the reason for the
  // refusal.
  insert({.id = "failed", .status = "ProcessingFailed", .final_video_path = video_.string()});
  for (const char* id : {"failed", "live", "nope", " done"}) {
    EXPECT_EQ(commands::open_session_video(state(), id).error(), application::NO_FINAL_VIDEO_TEXT)
        << id;
    EXPECT_EQ(commands::open_session_folder(state(), id).error(), application::NO_FINAL_VIDEO_TEXT)
        << id;
  }
  // Changes every row, but `done` stays Completed, so its error moves from having no final video
  // to the video not being local.
  ASSERT_TRUE(pool().execute("UPDATE packing_sessions SET storage_status = 'Deleted'"));
  EXPECT_EQ(commands::open_session_video(state(), "done").error(),
            application::VIDEO_NOT_LOCAL_TEXT);
  state().signed_in_employee->sign_out();
  EXPECT_EQ(commands::open_session_folder(state(), "done").error(), "UNAUTHORIZED");
  // The log comes into being when the script first runs, so its absence means that none of the
  // refused calls started a viewer.
  EXPECT_FALSE(fs::exists(opener.log()));
  EXPECT_EQ(count_rows(pool(), "SELECT count(*) FROM audit_events"), 0);
}

TEST_F(SessionVideoTest, AnOpenerThatCannotStartIsReportedWithoutAuditRow) {
  TempDir empty;
  const std::string previous = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", empty.path().c_str(), 1);
  sign_in("NV01");
  auto video = commands::open_session_video(state(), "done");
  auto folder = commands::open_session_folder(state(), "done");
  // Put back before the checks, because PATH belongs to the whole process and later tests need it.
  // Both results were stored first for that reason.
  setenv("PATH", previous.c_str(), 1);
  EXPECT_EQ(video.error(), "Không thể mở video bằng ứng dụng mặc định.");
  EXPECT_EQ(folder.error(), "Không thể mở video bằng ứng dụng mặc định.");
  EXPECT_EQ(count_rows(pool(), "SELECT count(*) FROM audit_events"), 0);
}

TEST_F(SessionVideoTest, AFailedAuditRowIsReportedAfterTheViewerStarted) {
  StandInOpener opener;
  break_audit_trail(pool());
  sign_in("NV01");
  EXPECT_EQ(commands::open_session_video(state(), "done").error(),
            application::STORAGE_FAILURE_TEXT);
  // The command returned an error, yet the script received the path: a started viewer cannot be
  // rolled back.
  EXPECT_EQ(opener.wait_for_arguments(), fs::canonical(video_).string() + "\n");
  sign_in("QL01");
  // Here the flag and the audit row are not one transaction, unlike a processing retry, so an
  // error from this command does not mean that nothing changed.
  EXPECT_EQ(commands::protect_session(state(), "done", true).error(),
            application::STORAGE_FAILURE_TEXT);
  EXPECT_EQ(text_column(pool(), PROTECTED, "done"), "1");  // the update stays
}

}  // namespace
}  // namespace lumetra::testing
