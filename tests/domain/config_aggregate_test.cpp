/*
 * Exercises how the settings aggregate loads, corrects, saves and resets its configuration,
 * against a fake store that keeps one document in memory. Loading happens while the aggregate is
 * constructed, so a test has to put the stored document and an injected load error in place before
 * it calls make(). Failures are injected as exception pointers on the store, separately for
 * loading and saving. The outcome is then read from the values the aggregate holds, from the
 * document and save count in the store, and from the log lines captured since the last clear.
 */
#include "quarvel_visualizer/domain/aggregates/config_aggregate.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "domain/fakes.hpp"

namespace qd = quarvel_visualizer::domain;
namespace qs = quarvel_visualizer::support;
using namespace qv_domain_test;
using nlohmann::ordered_json;
using Strings = std::vector<std::string>;

namespace {

// Has to match the path the fake store reports, because the expected log messages contain it.
const std::string PATH = "/home/ann/.quarvel_visualizer/config.json";
// Stands between the level and the message in a captured line. Whole lines are compared, so a
// change of level, logger name or wording fails these tests.
const std::string L = "quarvel_visualizer.ConfigAggregate: ";

// A settings file that remembers two databases and non-default preferences.
const ordered_json REMEMBERED = ordered_json::parse(R"({
  "show_outlines": false,
  "color_mode": "QUARVEL",
  "file_entries": [{"file_path": "C:/jobs/a.mdb", "is_checked": true}, {"file_path": "C:/jobs/b.mdb", "is_checked": false}]
})");

// Comparing the store's document with this shows whether the defaults were really written, not
// just held in memory.
const ordered_json DEFAULT_CONTENT = qd::Config().to_dict();

// GoogleTest builds a new fixture for each test, so no document, error or log line carries over.
// The test keeps its own pointer to the store, which lets it change errors and look at the
// document while an aggregate is using it.
struct ConfigAggregateTest : ::testing::Test {
  std::shared_ptr<FakeConfigRepository> store = std::make_shared<FakeConfigRepository>();
  qs::Logger& log = qs::get_logger("quarvel_visualizer").child("ConfigAggregate");
  qs::LogCapture capture;

  // Uses whichever store the member points to at the time of the call. A test that swaps the store
  // must do so first.
  qd::ConfigAggregate make() { return qd::ConfigAggregate(store, &log); }
};

TEST_F(ConfigAggregateTest, LoadsTheStoredSettings) {
  store->document = REMEMBERED;
  const qd::ConfigAggregate settings = make();
  EXPECT_FALSE(settings.show_outlines());
  EXPECT_EQ(settings.color_mode(), "QUARVEL");
  EXPECT_EQ(settings.config().file_entries.size(), 2u);
  EXPECT_EQ(store->saves, 0);
  EXPECT_EQ(capture.lines(), (Strings{"INFO " + L + "Configuration loaded from " + PATH}));
}

// Two outcomes are told apart: a missing or invalid file is replaced by the defaults on disk,
// while a file that could not be read keeps its content and the defaults exist only in memory.
TEST_F(ConfigAggregateTest, EachKindOfLoadFailureEndsInTheDefaults) {
  struct Case {
    const char* name;
    std::exception_ptr error;  // none: no settings file
    std::string line;
    bool file_rewritten;
    bool carries_exception;
  };
  // Only the unexpected exception type logs its exception text; the three foreseen causes give
  // just a message.
  const Case cases[] = {
      {"not found", nullptr, "INFO " + L + "Configuration file not found at " + PATH + ". Creating defaults.",
       true, false},
      {"invalid content", std::make_exception_ptr(qd::ConfigInvalidContentError("Invalid JSON in " + PATH)),
       "ERROR " + L + "Invalid JSON in " + PATH + "; resetting to defaults", true, false},
      {"read failure", std::make_exception_ptr(qd::ConfigIoError("Unable to read config " + PATH)),
       "ERROR " + L + "Error reading configuration: Unable to read config " + PATH, false, false},
      {"other", std::make_exception_ptr(std::runtime_error("bad allocation")),
       "ERROR " + L + "Unexpected error loading configuration: bad allocation", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store = std::make_shared<FakeConfigRepository>();
    // With no document the store stands for a missing file. The other cases keep a document behind
    // the error, so an overwrite would be visible.
    if (c.error) store->document = REMEMBERED;
    store->load_error = c.error;
    capture.clear();

    const qd::ConfigAggregate settings = make();
    EXPECT_EQ(settings.config(), qd::Config());
    EXPECT_EQ(capture.lines(), Strings{c.line});
    // For example, invalid content turns the remembered document into the defaults, whereas a read
    // failure leaves both database entries there.
    EXPECT_EQ(store->document, c.file_rewritten ? DEFAULT_CONTENT : REMEMBERED);
    EXPECT_EQ(capture.records()[0].exception_text.empty(), !c.carries_exception);
  }
}

TEST_F(ConfigAggregateTest, AFailedSaveOfTheDefaultsIsLoggedAndGoesNoFurther) {
  // No document is set, so loading takes the missing-file path and its save of the defaults then
  // throws. Construction must still succeed, since the constructor has no caller prepared for a
  // save error.
  store->save_error = std::make_exception_ptr(qd::ConfigIoError("Permission denied"));
  const qd::ConfigAggregate settings = make();
  EXPECT_EQ(settings.config(), qd::Config());
  EXPECT_EQ(
      capture.lines(),
      (Strings{"INFO " + L + "Configuration file not found at " + PATH + ". Creating defaults.",
               "ERROR " + L + "Failed to save default configuration to " + PATH + ": Permission denied"}));
  EXPECT_EQ(capture.records()[1].exception_text,
            "quarvel_visualizer::domain::ConfigIoError: Permission denied");
}

TEST_F(ConfigAggregateTest, AnInvalidColourModeIsReplacedAndPersistedKeepingEverythingElse) {
  // The check is case-sensitive: "solid" is rejected although "Solid" is a valid mode.
  store->document = REMEMBERED;
  (*store->document)["color_mode"] = "solid";
  const qd::ConfigAggregate settings = make();

  EXPECT_EQ(settings.color_mode(), "Solid Grayscale");
  // The order matters: the correction is saved before the load is reported as complete.
  EXPECT_EQ(capture.lines(),
            (Strings{
                "WARNING " + L + "Invalid color_mode 'solid' in config; using default 'Solid Grayscale'",
                "INFO " + L + "Persisting corrected configuration defaults",
                "INFO " + L + "Configuration saved to " + PATH,
                "INFO " + L + "Configuration loaded from " + PATH,
            }));
  // Assigning to an existing key keeps its position, so the expected document differs in this one
  // value and still holds both databases and the outline flag.
  ordered_json expected = REMEMBERED;
  expected["color_mode"] = "Solid Grayscale";
  EXPECT_EQ(store->document, expected);
}

TEST_F(ConfigAggregateTest, ACorrectionWhoseSaveFailsStillCompletesTheLoad) {
  store->document = ordered_json::parse(R"({"color_mode": "Wireframe"})");
  store->save_error = std::make_exception_ptr(qd::ConfigIoError("disk full"));
  const qd::ConfigAggregate settings = make();
  EXPECT_EQ(settings.color_mode(), "Solid Grayscale");
  const Strings lines = capture.lines();
  // Guards the indexing below. The first two lines are the warning and the notice of persisting;
  // the save error then takes the place of the saved message.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "ERROR " + L + "Error saving configuration: disk full");
  EXPECT_EQ(lines[3], "INFO " + L + "Configuration loaded from " + PATH);
}

TEST_F(ConfigAggregateTest, OtherContentIsTakenWithoutRewritingTheFile) {
  // A number used as a flag and a top-level array are tolerated silently, unlike an unknown colour
  // mode, which triggers a save.
  store->document = ordered_json::parse(R"({"show_outlines": 0, "color_mode": "Solid"})");
  EXPECT_FALSE(make().show_outlines());
  store->document = ordered_json::parse(R"(["C:/jobs/a.mdb"])");
  EXPECT_EQ(make().config(), qd::Config());
  EXPECT_EQ(store->saves, 0);
  EXPECT_EQ(capture.messages(qs::LogLevel::WARNING), Strings{});
}

TEST_F(ConfigAggregateTest, SettersValidateAndAlwaysSave) {
  store->document = REMEMBERED;
  qd::ConfigAggregate settings = make();
  capture.clear();

  settings.set_color_mode("QUARVEL");  // the current mode is written again
  EXPECT_EQ(store->saves, 1);
  EXPECT_EQ(capture.lines(), (Strings{"INFO " + L + "Configuration saved to " + PATH}));

  // The inner handler checks the message and rethrows, so that the outer macro can still check the
  // type.
  EXPECT_THROW(
      {
        try {
          settings.set_color_mode("quarvel");
        } catch (const std::invalid_argument& error) {
          EXPECT_STREQ(error.what(), "Invalid color mode: quarvel");
          throw;
        }
      },
      std::invalid_argument);
  // Validation comes before assignment and saving, so a rejected mode changes neither the held
  // value nor the save count.
  EXPECT_EQ(settings.color_mode(), "QUARVEL");
  EXPECT_EQ(store->saves, 1);

  settings.set_show_outlines(true);
  EXPECT_EQ((*store->document)["show_outlines"], true);
}

TEST_F(ConfigAggregateTest, AFailedSaveIsLoggedAndReachesTheCallerWithTheNewValueHeld) {
  store->document = REMEMBERED;
  qd::ConfigAggregate settings = make();
  capture.clear();

  store->save_error = std::make_exception_ptr(qd::ConfigIoError("disk full"));
  // The value is assigned before the save is tried. After the exception, memory holds the new
  // setting while the store still has the old one.
  EXPECT_THROW(settings.set_show_outlines(true), qd::ConfigIoError);
  EXPECT_TRUE(settings.show_outlines());

  // A type other than the configuration errors also reaches the caller unchanged, but is logged as
  // unexpected and with its exception text.
  store->save_error = std::make_exception_ptr(std::length_error("value too long"));
  EXPECT_THROW(settings.set_color_mode("Solid"), std::length_error);
  EXPECT_EQ(settings.color_mode(), "Solid");

  EXPECT_EQ(capture.lines(),
            (Strings{"ERROR " + L + "Error saving configuration: disk full",
                     "ERROR " + L + "Unexpected error saving configuration: value too long"}));
  EXPECT_TRUE(capture.records()[0].exception_text.empty());
  EXPECT_FALSE(capture.records()[1].exception_text.empty());
}

TEST_F(ConfigAggregateTest, ResetClearsTheRememberedDatabasesToo) {
  store->document = REMEMBERED;
  qd::ConfigAggregate settings = make();
  capture.clear();
  settings.reset_config();
  EXPECT_EQ(settings.config(), qd::Config());
  EXPECT_EQ(store->document, DEFAULT_CONTENT);
  EXPECT_EQ(capture.lines(), (Strings{"INFO " + L + "Resetting configuration to defaults",
                                      "INFO " + L + "Configuration reset to defaults and saved to " + PATH}));
}

// Unlike the setters, a reset swallows the save error: the call below stands outside an
// EXPECT_THROW, and the log is the only sign of failure. Here even a ConfigIoError carries its
// exception text.
TEST_F(ConfigAggregateTest, AFailedResetHoldsTheDefaultsAndLeavesTheFile) {
  store->document = REMEMBERED;
  qd::ConfigAggregate settings = make();
  capture.clear();
  store->save_error = std::make_exception_ptr(qd::ConfigIoError("read-only file system"));
  settings.reset_config();
  EXPECT_EQ(settings.config(), qd::Config());
  EXPECT_EQ(store->document, REMEMBERED);
  EXPECT_EQ(capture.lines(),
            (Strings{"INFO " + L + "Resetting configuration to defaults",
                     "ERROR " + L + "Failed to reset configuration: read-only file system"}));
  EXPECT_FALSE(capture.records()[1].exception_text.empty());
}

TEST_F(ConfigAggregateTest, LoadPicksUpWhatTheProjectRepositoryWroteThroughTheStore) {
  store->document = REMEMBERED;
  qd::ConfigAggregate settings = make();
  // This is a separate value, so neither editing nor saving it touches what the aggregate holds.
  // The aggregate must load again before its next save if this change is to survive.
  qd::Config own = store->load();  // the repository's own record after an unload
  own.update_file_checked_state("C:/jobs/a.mdb", false);
  store->save(own);
  EXPECT_TRUE(settings.config().file_entries[0].is_checked);  // a snapshot until the next load
  settings.load();
  EXPECT_FALSE(settings.config().file_entries[0].is_checked);
}

// An unreadable settings file is never overwritten with the defaults held in its place: that
// would lose the remembered databases. Preferences still change in memory, and saving resumes
// once a load succeeds.
TEST_F(ConfigAggregateTest, NothingIsSavedOverAnUnreadableFileUntilALoadSucceeds) {
  // Both kinds of read failure must withhold saving, the foreseen one and the unexpected one.
  for (const auto& error : {std::make_exception_ptr(qd::ConfigIoError("Unable to read config " + PATH)),
                            std::make_exception_ptr(std::runtime_error("unexpected"))}) {
    store = std::make_shared<FakeConfigRepository>();
    store->document = REMEMBERED;
    store->load_error = error;
    qd::ConfigAggregate settings = make();
    capture.clear();

    settings.set_color_mode("Solid");
    settings.set_show_outlines(true);
    // Adding an entry through config() changes memory only and logs nothing; the explicit
    // save_config() below is what produces the third warning.
    settings.config().add_file_entry("C:/jobs/c.mdb");
    settings.save_config();
    EXPECT_EQ(settings.color_mode(), "Solid");
    EXPECT_TRUE(settings.show_outlines());
    EXPECT_EQ(store->saves, 0);
    EXPECT_EQ(store->document, REMEMBERED);
    const std::string withheld =
        "WARNING " + L + "Configuration not saved to " + PATH + ": the file could not be read when loading";
    EXPECT_EQ(capture.lines(), (Strings{withheld, withheld, withheld}));

    store->load_error = nullptr;  // the file can be read again
    // Loading replaces the in-memory state completely: the mode goes back from "Solid" to
    // "QUARVEL", and the entry for c.mdb is gone, leaving two entries instead of three.
    settings.load();
    EXPECT_EQ(settings.color_mode(), "QUARVEL");
    EXPECT_EQ(settings.config().file_entries.size(), 2u);
    settings.set_color_mode("Solid");
    EXPECT_EQ(store->saves, 1);
    EXPECT_EQ((*store->document)["color_mode"], "Solid");
    EXPECT_EQ((*store->document)["file_entries"], REMEMBERED["file_entries"]);
  }
}

TEST_F(ConfigAggregateTest, AnExplicitResetAfterAnUnreadableLoadIsWritten) {
  store->document = REMEMBERED;
  store->load_error = std::make_exception_ptr(qd::ConfigIoError("Unable to read config " + PATH));
  qd::ConfigAggregate settings = make();
  // The load error is still set, yet the reset is written, because it discards the old content on
  // purpose. That save also lifts the block, so the setter below is stored without another load.
  settings.reset_config();
  EXPECT_EQ(store->document, DEFAULT_CONTENT);
  settings.set_color_mode("Solid");
  EXPECT_EQ((*store->document)["color_mode"], "Solid");
}

}  // namespace
