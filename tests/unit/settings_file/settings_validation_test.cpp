/*
 * Checks which settings `validate_settings` accepts, which error it gives when several rules are
 * broken at once, and how codes and camera sources are compared. A table of cases starts from the
 * same valid settings, changes them and compares the message and kind of the result. Validation
 * also touches the disk: it creates the storage roots and tests writing in them, so the tests work
 * on temporary folders and look for leftover files. The last tests cover the workstation lookup
 * and the normalising on which the duplicate rules depend.
 */
#include "state/settings_validation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <vector>

#include "settings_test_support.h"
#include "support/temp_dir.h"

namespace lumetra::state {
namespace {

namespace fs = std::filesystem;
using lumetra::testing::TempDir;
using test::rtsp_camera;
using test::usb_camera;
using test::valid_settings;

// One row of the table. `change` receives settings that would pass, so the expected error comes
// from what the row alters and from nothing else.
struct RuleCase {
  const char* name;
  std::function<void(AppSettings&)> change;
  std::optional<std::string_view> error;  // none: the settings pass
};

Workstation workstation(std::string code, CameraSettings camera1, CameraSettings camera2) {
  return Workstation{std::move(code), std::move(camera1), std::move(camera2)};
}

TEST(ValidateSettings, RulesInTheirOrder) {
  TempDir temp;
  // Rows that break more than one rule fix the order in which rules are tested. Moving a check
  // inside the validation can therefore fail a row although every single rule still works.
  const std::vector<RuleCase> cases = {
      {"valid", [](AppSettings&) {}, std::nullopt},
      {"defaults: UNCONFIGURED", [&](AppSettings& s) { s = default_settings(temp.path()); },
       INVALID_WORKSTATION_CODE},
      {"unconfigured in lower case with blanks",
       [](AppSettings& s) { s.workstations[0].code = "  unconfigured\t"; },
       INVALID_WORKSTATION_CODE},
      {"code of blanks only", [](AppSettings& s) { s.workstations[0].code = " \u3000 "; },
       INVALID_WORKSTATION_CODE},
      {"no workstation", [](AppSettings& s) { s.workstations.clear(); }, INVALID_SETTINGS},
      {"min free space 0", [](AppSettings& s) { s.storage.min_free_space_gb = 0; },
       INVALID_SETTINGS},
      {"retention 0", [](AppSettings& s) { s.storage.retention_days = 0; }, INVALID_SETTINGS},
      {"concurrency 2", [](AppSettings& s) { s.processing.concurrency = 2; }, INVALID_SETTINGS},
      {"layout upper case", [](AppSettings& s) { s.processing.layout = "PIP"; }, INVALID_SETTINGS},
      {"layout with trailing blank", [](AppSettings& s) { s.processing.layout = "pip "; },
       INVALID_SETTINGS},
      {"layout side_by_side", [](AppSettings& s) { s.processing.layout = "side_by_side"; },
       std::nullopt},
      {"crf 0", [](AppSettings& s) { s.processing.crf = 0; }, INVALID_SETTINGS},
      {"crf 52", [](AppSettings& s) { s.processing.crf = 52; }, INVALID_SETTINGS},
      {"crf 1", [](AppSettings& s) { s.processing.crf = 1; }, std::nullopt},
      {"crf 51", [](AppSettings& s) { s.processing.crf = 51; }, std::nullopt},
      {"preset blank", [](AppSettings& s) { s.processing.preset = " \t"; }, INVALID_SETTINGS},
      {"enhance and upscale not examined",
       [](AppSettings& s) {
         s.processing.enhance = "???";
         s.processing.upscale_to_height = 0;
       },
       std::nullopt},
      {"largest camera mode",
       [](AppSettings& s) {
         // All three limits are inclusive: 7680, 4320 and 120 pass together, while the next rows
         // go one past each of them and fail.
         auto& c = s.workstations[0].camera1;
         c.width = 7680;
         c.height = 4320;
         c.fps = 120;
       },
       std::nullopt},
      {"width 7681", [](AppSettings& s) { s.workstations[0].camera1.width = 7681; },
       INVALID_CAMERA_SETTINGS},
      {"height 4321", [](AppSettings& s) { s.workstations[0].camera1.height = 4321; },
       INVALID_CAMERA_SETTINGS},
      {"fps 121", [](AppSettings& s) { s.workstations[0].camera1.fps = 121; },
       INVALID_CAMERA_SETTINGS},
      {"width 0", [](AppSettings& s) { s.workstations[0].camera1.width = 0; },
       INVALID_CAMERA_SETTINGS},
      {"fps 0 on camera 2",
       [](AppSettings& s) {
         // The second camera has to be enabled here, because the limits are not applied to a
         // disabled one.
         s.workstations[0].camera2 = usb_camera("Cam B");
         s.workstations[0].camera2.fps = 0;
       },
       INVALID_CAMERA_SETTINGS},
      {"anything on a disabled camera",
       [](AppSettings& s) {
         // An empty device name, width 0 and 999 fps would each be refused on an enabled camera.
         // Disabled cameras are left out of these checks, so a half-filled second camera does not
         // block saving.
         s.workstations[0].camera2 = usb_camera("", false);
         s.workstations[0].camera2.width = 0;
         s.workstations[0].camera2.fps = 999;
       },
       std::nullopt},
      {"one enabled camera with empty source",
       [](AppSettings& s) { s.workstations[0].camera1 = usb_camera("  "); },
       INVALID_CAMERA_SETTINGS},
      {"two enabled cameras with empty sources",
       [](AppSettings& s) {
         // Both names are empty after trimming, so they count as equal. The duplicate error wins
         // over the empty-source error, which the row above gets with a single enabled camera.
         s.workstations[0].camera1 = usb_camera("");
         s.workstations[0].camera2 = usb_camera(" ");
       },
       DUPLICATE_CAMERA_SOURCES},
      {"device names differing in case and blanks",
       [](AppSettings& s) { s.workstations[0].camera2 = usb_camera(" cam a "); },
       DUPLICATE_CAMERA_SOURCES},
      {"same name on a disabled camera",
       [](AppSettings& s) { s.workstations[0].camera2 = usb_camera("Cam A", false); },
       std::nullopt},
      {"usb name equal to another workstation's rtsp url",
       [](AppSettings& s) {
         s.workstations[0].camera1 = usb_camera("RTSP://cam/1");
         s.workstations.push_back(
             workstation("BAN-2", rtsp_camera("  rtsp://cam/1"), usb_camera("", false)));
       },
       DUPLICATE_CAMERA_SOURCES},
      {"duplicate codes after normalising",
       [](AppSettings& s) {
         // " ban-1 " is trimmed and upper-cased to "BAN-1", the code of the first workstation. The
         // camera is a different one, so that the duplicate source rule cannot answer first.
         s.workstations.push_back(
             workstation(" ban-1 ", usb_camera("Cam B"), usb_camera("", false)));
       },
       DUPLICATE_WORKSTATION_CODE},
      {"only ASCII letters are upper-cased",
       [](AppSettings& s) {
         // Both codes normalise to "BàN-1": the ASCII letters change and "à" stays as it is.
         s.workstations[0].code = "bàn-1";
         s.workstations.push_back(workstation("BàN-1", usb_camera("Cam B"), usb_camera("", false)));
       },
       DUPLICATE_WORKSTATION_CODE},
      {"bad camera of an earlier workstation before a later code problem",
       [](AppSettings& s) {
         // Workstation 0 has a bad frame rate and workstation 1 an empty code. The camera error
         // shows that workstations are examined one after the other, not all codes first.
         s.workstations[0].camera1.fps = 0;
         s.workstations.push_back(workstation("", usb_camera("Cam B"), usb_camera("", false)));
       },
       INVALID_CAMERA_SETTINGS},
      {"global limits before distinct sources",
       [](AppSettings& s) {
         // The camera limits and codes are fine here, but crf 0 and the repeated "Cam A" are both
         // wrong. The global limit is reported.
         s.processing.crf = 0;
         s.workstations[0].camera2 = usb_camera("Cam A");
       },
       INVALID_SETTINGS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh settings for each row, so that a change cannot carry over into the next one.
    AppSettings settings = valid_settings(temp.path());
    c.change(settings);
    auto result = validate_settings(settings);
    if (!c.error) {
      // The streamed message is evaluated only when the expectation fails, so `error()` is not
      // called on a result that holds no error.
      EXPECT_TRUE(result) << result.error().message;
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message, *c.error);
      EXPECT_EQ(result.error().kind, SettingsErrorKind::Validation);
    }
  }
}

// Lists the files in `folder`, not in its subfolders, whose names start with the prefix of the
// write test.
std::vector<fs::path> write_test_leftovers(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(WRITE_TEST_PREFIX)) found.push_back(entry);
  }
  return found;
}

TEST(ValidateSettings, WriteTestCreatesMissingRootsAndLeavesNothing) {
  TempDir temp;
  AppSettings settings = valid_settings(temp.path());
  // Neither root nor their common parent "new" is set up by the test, so validation has to create
  // more than one level.
  settings.storage.temp_root = temp.path() / "new" / "temp";
  settings.storage.video_root = temp.path() / "new" / "videos";
  ASSERT_TRUE(validate_settings(settings));
  EXPECT_TRUE(fs::is_directory(settings.storage.temp_root));
  EXPECT_TRUE(fs::is_directory(settings.storage.video_root));
  EXPECT_TRUE(write_test_leftovers(settings.storage.temp_root).empty());
  EXPECT_TRUE(write_test_leftovers(settings.storage.video_root).empty());
}

TEST(ValidateSettings, WriteTestFailsOnTheFirstRootWithThePlatformError) {
  TempDir temp;
  // A regular file stands where a folder is needed, so "blocked/temp" cannot be created, whatever
  // rights the user running the test has.
  lumetra::testing::write_file(temp.path() / "blocked", "a file, not a folder");
  AppSettings settings = valid_settings(temp.path());
  settings.storage.temp_root = temp.path() / "blocked" / "temp";
  settings.storage.video_root = temp.path() / "videos";
  auto result = validate_settings(settings);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, SettingsErrorKind::Io);
  EXPECT_NE(result.error().message.find("blocked"), std::string::npos) << result.error().message;
  // The video root is tested, and so created, only after the temporary root passed.
  EXPECT_FALSE(fs::exists(temp.path() / "videos"));
}

TEST(ValidateSettings, EmptyRootsAreTestedInTheCurrentFolder) {
  TempDir temp;
  // The current folder belongs to the whole process. It is put back before the expectations, so
  // that later tests do not start in a temporary folder.
  const fs::path previous = fs::current_path();
  fs::current_path(temp.path());
  AppSettings settings = valid_settings(temp.path());
  settings.storage.temp_root.clear();
  settings.storage.video_root.clear();
  auto result = validate_settings(settings);
  fs::current_path(previous);
  EXPECT_TRUE(result) << result.error().message;
  EXPECT_TRUE(write_test_leftovers(temp.path()).empty());
}

TEST(FindWorkstation, MatchesNormalisedCodesInListOrder) {
  TempDir temp;
  AppSettings settings = valid_settings(temp.path());
  // Two workstations share the normalised code "BAN-2", which validation would refuse. The lookup
  // does not validate and returns the first, whose camera is "B".
  settings.workstations.push_back(workstation("BAN-2", usb_camera("B"), usb_camera("C")));
  settings.workstations.push_back(workstation("  ban-2", usb_camera("D"), usb_camera("E")));
  settings.workstations.push_back(workstation(" ", usb_camera("F"), usb_camera("G")));

  // An empty search text is not special: it matches the workstation whose code " " trims to
  // nothing, which gives "F".
  const struct {
    const char* code;
    std::optional<std::string> device;  // camera1 of the workstation found
  } cases[] = {
      {" ban-1\t", "Cam A"}, {"BAN-2", "B"}, {"ban-2 ", "B"}, {"BAN-3", std::nullopt}, {"", "F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    auto found = find_workstation(settings, c.code);
    ASSERT_EQ(found.has_value(), c.device.has_value());
    if (found) {
      EXPECT_EQ(std::get<CameraSource::Usb>(found->camera1.source.value).device_name, *c.device);
    }
  }
}

TEST(NormalizeWorkstationCode, TrimsUnicodeWhiteSpaceAndUpperCasesAscii) {
  // The no-break space and the em space are trimmed like ordinary blanks, and "à" again keeps its
  // case.
  EXPECT_EQ(normalize_workstation_code("\u00a0 bàn-a1\u2003\n"), "BàN-A1");
  EXPECT_EQ(normalize_workstation_code("\xff"), "\xff");  // malformed bytes stay
  // Camera keys are lower-cased, whereas workstation codes are upper-cased.
  EXPECT_EQ(camera_source_key(CameraSource{CameraSource::Usb{" USB Cam\t"}}), "usb cam");
}

}  // namespace
}  // namespace lumetra::state
