// The recording commands on the real core: real FFmpeg against the loopback
// RTSP camera and the test cameras, a real app.db, real files.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "application/merge/tasks.h"
#include "commands/recording.h"
#include "commands/recovery.h"
#include "commands/sessions.h"
#include "flow_fixture.h"
#include "infrastructure/ffmpeg/media_tool.h"
#include "state/settings_file.h"
#include "support/wait.h"

namespace lumetra::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Drives the recording commands through whole sessions, from start over stop to merge, and through
// the ways each step can be refused or fail. The tests judge a run by the reply, the session row,
// the logged events and the camera files, which probed_ms, grows and settled examine. Camera data
// takes time to reach the disk, so files must have grown before a recording is stopped, and the
// merge goes on after the stop has replied, so its end is awaited separately. StopNotRecorded
// extends StartStop with a database trigger that makes the stop's status writes fail on demand.
std::optional<std::int64_t> probed_ms(const fs::path& file) {
  ffmpeg::MediaTool probe("/usr/bin/ffprobe", ffmpeg::PROBE_TIMEOUT);
  auto info = probe.probe_media(file);
  if (!info) return std::nullopt;
  return info->duration_ms;
}

// Takes the size at the time of the call as the base, 0 for a file not yet created, and polls
// every 100 ms until the size exceeds it. A file already at 4096 bytes has to pass 4096, so old
// data alone does not count. Returns false once the time limit has passed.
bool grows(const fs::path& file) {
  std::error_code ec;
  const auto start = fs::exists(file, ec) ? fs::file_size(file, ec) : 0;
  return testing::wait_until(
      [&] { return fs::exists(file, ec) && fs::file_size(file, ec) > start; },
      testing::LOADED_MACHINE_LIMIT, 100ms);
}

// Whether the file stopped growing: no FFmpeg writes it any more.
bool settled(const fs::path& file) {
  std::error_code ec;
  const auto before = fs::file_size(file, ec);
  std::this_thread::sleep_for(1500ms);
  // ec is tested twice because the second file_size sets it anew: the first test covers the read
  // before the pause, the last one the read after it. Without them a missing file would pass as
  // settled, since two failed reads return the same size.
  return !ec && fs::file_size(file, ec) == before && !ec;
}

// Waits for the merge run that a stop started to report the session's status
// (the event after the stop's): the run must not outlive the test, whose
// event log it writes to.
std::string merge_reported(RecordingFlow& flow, const std::string& session_id) {
  // The stop's own message marks the place in the log, and any later message for the session
  // counts as the merge's report. With start, stop and merge logged, the stop is at index 1 and
  // index 2 makes this true.
  const auto reported = [&] {
    const std::vector<std::string> messages = flow.events.messages_for(session_id);
    auto stopped =
        std::find(messages.begin(), messages.end(), "Đã dừng camera, đang ghép video ở nền.");
    // The end check has to come first, as stepping past end() is undefined.
    return stopped != messages.end() && stopped + 1 != messages.end();
  };
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  // Giving up after 120 s raises no failure here; the caller sees it in the status returned, which
  // it compares with the one it expects.
  while (!reported() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(200ms);
  }
  return flow.status_of(session_id);
}

class StartStop : public RecordingFlow {
 protected:
  // emplace replaces a camera server that is already running, so SetUp can be called again within
  // a test to restore the default workstation, as the table of refusals does.
  void SetUp() override {
    camera_a.emplace();
    camera_b.emplace();
    configure({{.code = "BAN01",
                .camera1 = rtsp_camera(camera_a->url()),
                .camera2 = rtsp_camera(camera_b->url())}});
  }
};

TEST_F(StartStop, TwoNetworkCamerasRecordStopAndMerge) {
  // The blanks and lower case are part of the check: " ban01 " has to be stored as BAN01, just as
  // " CAM2 " below has to find camera 2.
  auto started = commands::start_recording(state(), events, request("req-1", " ban01 "));
  ASSERT_TRUE(started.has_value()) << started.error().message;
  EXPECT_EQ(started->status, "Recording");
  EXPECT_EQ(started->workstation_code, "BAN01");
  EXPECT_FALSE(started->error_message.has_value());
  const fs::path folder = app.temp_root() / started->id;
  EXPECT_TRUE(grows(folder / "cam1.mkv"));
  EXPECT_TRUE(grows(folder / "cam2.mkv"));

  auto listed = commands::get_active_sessions(state());
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().id, started->id);
  auto preview = commands::get_recording_preview(state(), started->id, " CAM2 ");
  ASSERT_TRUE(preview.has_value() && preview->has_value());
  // The preview path comes back with links resolved, so the folder is resolved too before the
  // comparison.
  EXPECT_EQ(fs::path((*preview)->path), fs::canonical(folder) / "cam2-preview.jpg");
  // Adds two seconds to the time already recorded, so that each file exceeds the 2000 ms expected
  // after the stop.
  std::this_thread::sleep_for(2s);

  auto stopped = commands::stop_recording(state(), events, {started->id});
  ASSERT_TRUE(stopped.has_value()) << stopped.error().message;
  EXPECT_EQ(stopped->status, "Processing");
  for (const char* name : {"cam1.mkv", "cam2.mkv"}) {
    auto duration = probed_ms(folder / name);
    ASSERT_TRUE(duration.has_value()) << name;
    EXPECT_GT(*duration, 2000) << name;
  }

  // The merge run that the stop started reports its outcome.
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  // Three messages are due, one each from the start, the stop and the merge. If the third does not
  // come in time, the comparison below fails and prints those that did.
  while (events.messages_for(started->id).size() < 3 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_EQ(events.messages_for(started->id),
            (std::vector<std::string>{"Đang ghi hai luồng camera và preview.",
                                      "Đã dừng camera, đang ghép video ở nền.",
                                      "Video đã ghép xong và lưu vào Tra cứu."}));
  EXPECT_EQ(status_of(started->id), "Completed");
}

TEST_F(StartStop, RefusalsAndFailuresReplyTheirCodeAndMessage) {
  // arrange changes either the fixture or an otherwise valid request; code and message are what
  // the start must then reply. Both objects are passed in at the call, so a case captures nothing
  // but the camera address.
  struct Case {
    std::string name;
    std::function<void(RecordingFlow&, records::StartRecordingRequest&)> arrange;
    std::string code;
    std::string message;
  };
  // Copied as text because the loop calls SetUp again, which replaces camera_a. The cases that use
  // it are refused for their settings, so no server has to answer at this address.
  const std::string camera_a_url = camera_a->url();
  const std::vector<Case> cases = {
      {"blank request id", [](auto&, auto& r) { r.request_id = "   "; }, "INVALID_TRACKING_CODE",
       "invalid recording request"},
      {"request id of 129 bytes", [](auto&, auto& r) { r.request_id = std::string(129, 'r'); },
       "INVALID_TRACKING_CODE", "invalid recording request"},
      {"tracking code with a blank", [](auto&, auto& r) { r.tracking_code = "AB 12"; },
       "INVALID_TRACKING_CODE", "invalid tracking code"},
      {"no workstation configured",
       [](auto& flow, auto&) { flow.configure({{.code = " unconfigured "}}); },
       "WORKSTATION_NOT_CONFIGURED", "workstation is not configured"},
      {"unknown workstation", [](auto&, auto& r) { r.workstation_code = "BAN99"; },
       "WORKSTATION_MISMATCH", "request workstation does not match this workstation"},
      {"camera 1 disabled",
       [url = camera_a_url](auto& flow, auto&) {
         // Default settings leave camera 1 disabled, and a configured camera 2 does not make up
         // for it: camera 2 is optional, camera 1 is not.
         flow.configure({{.code = "BAN01", .camera1 = {}, .camera2 = rtsp_camera(url)}});
       },
       "CAMERA_NOT_CONFIGURED", "camera 1 must be enabled"},
      {"one source twice",
       [url = camera_a_url](auto& flow, auto&) {
         // The address appears at two workstations, the second time with blanks around it, so the
         // check has to look beyond the requested workstation and ignore the padding.
         flow.configure({{.code = "BAN01", .camera1 = rtsp_camera(url)},
                         {.code = "BAN02", .camera1 = rtsp_camera(" " + url + " ")}});
       },
       "DUPLICATE_CAMERA_DEVICE", "two-camera recording requires two different camera devices"},
      {"low disk space",
       [](auto& flow, auto&) {
         // 1 shifted left by 40 is about 1.1 trillion gigabytes, more than any disk has free. The
         // loop sets the limit back to 0 before each case.
         flow.state().recording.settings.storage.min_free_space_gb = 1ULL << 40;
       },
       "LOW_DISK_SPACE", "low disk space"},
      {"camera 1 fails to start",
       [](auto& flow, auto&) {
         flow.configure({{.code = "BAN01", .camera1 = usb_camera("Fails")}});
       },
       "FFMPEG_START_FAILED", "failed to start ffmpeg"},
      {"another employee's request", [](auto&, auto& r) { r.employee_code = "NV02"; },
       "UNAUTHORIZED", "unauthorized recording request"},
      {"nobody signed in", [](auto& flow, auto&) { flow.state().signed_in_employee->sign_out(); },
       "UNAUTHORIZED", "unauthorized recording request"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One fixture serves the whole table, so the workstations, the disk limit and the sign-in are
    // restored first; otherwise a change left by one case could refuse the next for the wrong
    // reason.
    SetUp();
    state().recording.settings.storage.min_free_space_gb = 0;
    state().signed_in_employee->sign_in("NV01");
    // Each case gets its own request id, because requests with the same id stand for the same
    // session.
    records::StartRecordingRequest r = request("req-" + c.name);
    // Runs after the resets above, which would otherwise undo the case's change.
    c.arrange(*this, r);
    // The log is not emptied between cases, so the count is compared with the one just before the
    // call.
    const auto before = events.events().size();
    auto outcome = commands::start_recording(state(), events, r);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().code, c.code);
    EXPECT_EQ(outcome.error().message, c.message);
    EXPECT_TRUE(outcome.error().recoverable);
    EXPECT_EQ(events.events().size(), before) << "a failed start sent an event";
  }
  // Only the camera 1 failure got as far as a row; it holds no recorder.
  EXPECT_EQ(count_rows(state().pool, "SELECT count(*) FROM packing_sessions"), 1);
  EXPECT_EQ(count_rows(state().pool,
                       "SELECT count(*) FROM packing_sessions WHERE status = 'StartFailed' "
                       "AND error_code = 'FFMPEG_START_FAILED'"),
            1);
}

// A settings file saved before addresses were checked still loads; a start
// with such an address fails as a camera that cannot start, and FFmpeg never
// reaches the address (nothing connects to the listener it names).
TEST_F(StartStop, AStoredAddressThatIsNoCameraStreamFailsTheStartWithoutBeingOpened) {
  // SOCK_NONBLOCK lets the accept at the end return -1 at once when nothing has connected, instead
  // of blocking the test.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is still 0, so the system picks a free one; getsockname then writes the chosen port
  // back into address for the URLs below.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string http = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/cam1";

  // Three kinds of address: another scheme, a local file, and an RTSP address whose line break
  // would carry a second request line. The first and the last name the listener's port, so opening
  // either would leave a connection waiting there.
  for (const std::string& url : {http, std::string("file:/etc/passwd"),
                                 "rtsp://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) +
                                     "/cam1\nOPTIONS * RTSP/1.0"}) {
    SCOPED_TRACE(url);
    state::AppSettings old = state().settings;
    old.workstations = {{.code = "BAN01", .camera1 = rtsp_camera(url)}};
    // The address goes through the settings file and back, which shows that loading accepts it and
    // that the refusal comes from the start.
    ASSERT_TRUE(state::save_settings_file(app.data_root(), old));
    auto loaded = state::load_settings_file(app.data_root());
    ASSERT_TRUE(loaded.has_value());
    configure(loaded->workstations);
    auto outcome = commands::start_recording(state(), events, request("req-" + url));
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().code, "FFMPEG_START_FAILED");
    EXPECT_EQ(outcome.error().message, "failed to start ffmpeg");
  }
  // Checked after all three starts, since a connection made by any of them would still wait in the
  // listen queue and make accept return a descriptor.
  EXPECT_LT(::accept(listener, nullptr, nullptr), 0) << "FFmpeg opened the stored address";
  ::close(listener);
  EXPECT_EQ(
      count_rows(state().pool, "SELECT count(*) FROM packing_sessions WHERE status = 'Recording'"),
      0);
}

TEST_F(StartStop, ATestCameraRecordsAndACameraTwoThatFailsLeavesCameraOneRecording) {
  configure(
      {{.code = "BAN01", .camera1 = usb_camera("Test Cam A"), .camera2 = usb_camera("Fails")}});
  auto started = commands::start_recording(state(), events, request("req-usb"));
  ASSERT_TRUE(started.has_value()) << started.error().message;
  EXPECT_EQ(started->status, "Recording");
  // A camera 2 failure is a note on a running session, not a failed start: the message is filled
  // while the error code stays empty.
  EXPECT_EQ(started->error_message, "optional camera 2 failed to start");
  EXPECT_FALSE(started->error_code.has_value());
  EXPECT_EQ(
      events.messages_for(started->id),
      (std::vector<std::string>{"Đang ghi hai luồng camera và preview.",
                                "Camera 2 không khởi động được, phiên vẫn ghi bằng camera 1."}));
  // The call itself succeeds; the empty value inside says that camera 2 has no preview.
  auto no_camera2 = commands::get_recording_preview(state(), started->id, "cam2");
  ASSERT_TRUE(no_camera2.has_value());
  EXPECT_FALSE(no_camera2->has_value());

  const fs::path folder = app.temp_root() / started->id;
  EXPECT_TRUE(grows(folder / "cam1.mkv"));
  auto stopped = commands::stop_recording(state(), events, {started->id});
  ASSERT_TRUE(stopped.has_value()) << stopped.error().message;
  EXPECT_EQ(stopped->status, "Processing");
  EXPECT_TRUE(probed_ms(folder / "cam1.mkv").has_value());
}

TEST_F(StartStop, StopsOfASessionThatIsNotRecording) {
  // An id without a row is refused and sends no event, as the empty log shows.
  auto unknown = commands::stop_recording(state(), events, {"no-such-session"});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().code, "FFMPEG_STOP_TIMEOUT");
  // The message tells the cases of this test apart: "not recording" for an unknown or finished
  // session, a timeout for a row without a recorder.
  EXPECT_EQ(unknown.error().message, "session is not recording");
  EXPECT_TRUE(events.events().empty());

  // This id has a row, so the refused stop also sends an event about the session.
  insert_session(state().pool, {.id = "done", .status = "Processing"});
  auto processing = commands::stop_recording(state(), events, {"done"});
  ASSERT_FALSE(processing.has_value());
  EXPECT_EQ(processing.error().message, "session is not recording");
  EXPECT_EQ(events.messages_for("done"),
            (std::vector<std::string>{"Phiên quay đã kết thúc với trạng thái lỗi."}));

  // A row that says Recording but has no recorder in this program.
  insert_session(state().pool,
                 {.id = "orphan", .status = "Recording", .workstation_code = "BAN02"});
  auto orphan = commands::stop_recording(state(), events, {"orphan"});
  ASSERT_FALSE(orphan.has_value());
  EXPECT_EQ(orphan.error().message, "ffmpeg stop timed out");
  // The row must not stay in Recording, an active status that would keep BAN02 from starting
  // another session.
  EXPECT_EQ(status_of("orphan"), "Interrupted");

  // The sign-in is checked before the session: the same id gave "session is not recording" above
  // and now gives UNAUTHORIZED. It comes last because the stops above need the employee.
  state().signed_in_employee->sign_out();
  auto signed_out = commands::stop_recording(state(), events, {"done"});
  ASSERT_FALSE(signed_out.has_value());
  EXPECT_EQ(signed_out.error().code, "UNAUTHORIZED");
}

TEST_F(StartStop, AMergeThatCannotBeQueuedEndsTheSessionInterruptedNotStopping) {
  auto started = commands::start_recording(state(), events, request("req-q"));
  ASSERT_TRUE(started.has_value()) << started.error().message;
  // With data in both files the stop fails only at the trigger below, which refuses the new row in
  // processing_jobs, and not because of an empty camera file.
  ASSERT_TRUE(grows(app.temp_root() / started->id / "cam1.mkv"));
  ASSERT_TRUE(grows(app.temp_root() / started->id / "cam2.mkv"));
  ASSERT_TRUE(
      state().pool.execute_batch("CREATE TRIGGER refuse_jobs BEFORE INSERT ON processing_jobs "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));

  auto stopped = commands::stop_recording(state(), events, {started->id});
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error().message, "recording storage error");
  EXPECT_EQ(status_of(started->id), "Interrupted");
  EXPECT_TRUE(probed_ms(app.temp_root() / started->id / "cam1.mkv").has_value()) << "files kept";
  // The start has logged a message too, so only the last one is compared.
  EXPECT_EQ(events.messages_for(started->id).back(), "Phiên quay đã kết thúc với trạng thái lỗi.");

  // The workstation is free again.
  ASSERT_TRUE(state().pool.execute_batch("DROP TRIGGER refuse_jobs;"));
  // Interrupted is not an active status, so BAN01 accepts a new session; a row left in Stopping
  // would have it refused as a duplicate.
  auto again = commands::start_recording(state(), events, request("req-q2"));
  ASSERT_TRUE(again.has_value()) << again.error().message;
  // Both cameras must have written before the stop, or an empty camera file
  // fails it on a slow machine.
  ASSERT_TRUE(grows(app.temp_root() / again->id / "cam1.mkv"));
  ASSERT_TRUE(grows(app.temp_root() / again->id / "cam2.mkv"));
  auto stopped_again = commands::stop_recording(state(), events, {again->id});
  EXPECT_TRUE(stopped_again.has_value()) << stopped_again.error().message;
}

// Stops a real recording while a trigger refuses status writes. The helper makes the checks that
// both tests share and removes the trigger again, so its callers go on with a working database and
// a session whose recorders have ended.
class StopNotRecorded : public StartStop {
 protected:
  // A recording of both cameras whose stop the database refuses to record:
  // `when` narrows which status writes fail (empty: all of them).
  std::string record_then_fail_the_stop(const std::string& request_id, const std::string& when) {
    auto started = commands::start_recording(state(), events, request(request_id));
    // EXPECT is used because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns a string. The empty string tells the caller to end the test.
    EXPECT_TRUE(started.has_value()) << started.error().message;
    if (!started) return {};
    folder = app.temp_root() / started->id;
    EXPECT_TRUE(grows(folder / "cam1.mkv"));
    EXPECT_TRUE(grows(folder / "cam2.mkv"));
    // The trigger fires only for updates that set the status column, and RAISE(ABORT) undoes the
    // statement and passes its text on as the error. The start has already written its statuses,
    // so only the stop is affected.
    EXPECT_TRUE(state().pool.execute_batch(
        "CREATE TRIGGER disk_full BEFORE UPDATE OF status ON packing_sessions " + when +
        " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;"));

    auto stopped = commands::stop_recording(state(), events, {started->id});
    EXPECT_FALSE(stopped.has_value());
    if (!stopped) {
      // A storage error shares this code with a camera that fails to start, so the message and the
      // cause carry the difference.
      EXPECT_EQ(stopped.error().code, "FFMPEG_START_FAILED");
      EXPECT_EQ(stopped.error().message, "recording storage error");
      // What the database said is kept for the log.
      EXPECT_NE(stopped.error().cause.find("database or disk is full"), std::string::npos)
          << stopped.error().cause;
    }
    // The recorders stopped all the same, their files finished and kept.
    for (const char* name : {"cam1.mkv", "cam2.mkv"}) {
      // value_or(0) makes a file that ffprobe cannot read fail the check, just like one of zero
      // length.
      EXPECT_GT(probed_ms(folder / name).value_or(0), 0) << name;
      EXPECT_TRUE(settled(folder / name)) << name << " is still being written";
    }
    // Removed before returning, since a second call in the same test creates a trigger of the same
    // name.
    EXPECT_TRUE(state().pool.execute_batch("DROP TRIGGER disk_full;"));
    return started->id;
  }

  fs::path folder;
};

TEST_F(StopNotRecorded, TheStopCanBeRepeatedOnceTheDatabaseWritesAgain) {
  struct Case {
    std::string when;
    std::string left;  // the status the failed stop leaves
  };
  // An empty condition refuses even the move to Stopping, so the row stays in Recording. The
  // second condition lets that move through and refuses the next one, so the row is left in
  // Stopping.
  const std::vector<Case> cases = {
      {"", "Recording"},
      {"WHEN NEW.status <> 'Stopping'", "Stopping"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    // Both rounds use BAN01; the second can start because the first has left the active statuses
    // by then. The status in the request id keeps the two requests apart.
    const std::string id = record_then_fail_the_stop("req-full-" + c.left, c.when);
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(status_of(id), c.left);
    // Only the start's message is there: the failed stop reports nothing, as the session has not
    // ended and can still be stopped.
    EXPECT_EQ(events.messages_for(id),
              (std::vector<std::string>{"Đang ghi hai luồng camera và preview."}));

    // The recorders have already ended, yet the repeated stop has to reach Processing, unlike that
    // of the "orphan" row above, which never had a recorder in this program.
    auto again = commands::stop_recording(state(), events, {id});
    ASSERT_TRUE(again.has_value()) << again.error().message;
    EXPECT_EQ(again->status, "Processing");
    EXPECT_EQ(merge_reported(*this, id), "Completed");
  }
}

TEST_F(StopNotRecorded, OrTheSessionIsRecoveredInterruptedAndRetried) {
  // The empty condition refuses every status write, so the row still says Recording when the
  // recovery runs.
  const std::string id = record_then_fail_the_stop("req-full", "");
  ASSERT_FALSE(id.empty());
  insert_employee(state().pool, "MGR", "manager");
  state().signed_in_employee->sign_in("MGR");
  auto report = commands::run_recovery(state());
  ASSERT_TRUE(report.has_value()) << report.error();
  // Recovery takes this session although this program recorded it, because its recorders have
  // ended; the next test shows that a session still being recorded is left alone.
  EXPECT_EQ(report->interrupted_sessions, 1u);
  EXPECT_EQ(status_of(id), "Interrupted");

  // The camera files kept by the failed stop are what the merge works on, so an Interrupted
  // session can still end as Completed.
  auto retried = commands::retry_processing(state(), id);
  ASSERT_TRUE(retried.has_value()) << retried.error();
  // The retry's merge run reports nothing; it has ended once the lock is free.
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  // Waits while either sign of work remains, the status or the queue of the lock, so the test does
  // not go on while the run is still under way. The sleep comes first to give the run time to
  // begin.
  do {
    std::this_thread::sleep_for(200ms);
  } while ((status_of(id) == "Processing" || state().processing.processing_lock->queued() > 0) &&
           std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(status_of(id), "Completed");
}

TEST_F(StartStop, OnDemandRecoveryLeavesTheSessionsThisProgramRecords) {
  auto started = commands::start_recording(state(), events, request("req-live"));
  ASSERT_TRUE(started.has_value()) << started.error().message;
  insert_employee(state().pool, "MGR", "manager");
  // Both rows say Recording, so the table alone cannot tell them apart; what differs is that this
  // one has no recorder in this program.
  insert_session(state().pool, {.id = "stale", .status = "Recording", .workstation_code = "BAN07"});
  state().signed_in_employee->sign_in("MGR");
  auto report = commands::run_recovery(state());
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(status_of(started->id), "Recording");
  EXPECT_EQ(status_of("stale"), "Interrupted");
  ASSERT_TRUE(grows(app.temp_root() / started->id / "cam1.mkv"));
  ASSERT_TRUE(grows(app.temp_root() / started->id / "cam2.mkv"));
  // A stop that still succeeds shows that the recovery left the live session's recorders running
  // as well as its row.
  EXPECT_TRUE(commands::stop_recording(state(), events, {started->id}).has_value());
}

}  // namespace
}  // namespace lumetra::testing
