/*
 * Drives the settings store against real files: the exact JSON bytes, the kind of each load
 * failure, what a failed save leaves behind, and two processes saving while a third reads. Most
 * tests use the repository alone in a temporary folder of their own. The SettingsOnDisk tests put
 * ConfigAggregate over it, because there a load failure also decides whether the defaults
 * overwrite the file. kDefaultText serves both as the expected output of a reset and as the old
 * content that a failed save must not touch.
 */
#include "quarvel_visualizer/infrastructure/persistence/repositories/json_config_repository.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/child_process.hpp"
#include "common/test_env.hpp"
#include "quarvel_visualizer/domain/aggregates/config_aggregate.hpp"

namespace fs = std::filesystem;
namespace qd = quarvel_visualizer::domain;
namespace qs = quarvel_visualizer::support;
using quarvel_visualizer::infrastructure::JsonConfigRepository;

namespace {

// The kind and message of the failure of `load`, the kinds told apart as the settings aggregate
// tells them apart (not found before the other input and output failures).
std::pair<std::string, std::string> load_failure(JsonConfigRepository& repository) {
  try {
    repository.load();
    // A load that succeeds gets a kind of its own, so a case that expected a failure shows up as a
    // plain mismatch. Exceptions of other types are not caught here and fail the calling test.
    return {"none", ""};
  } catch (const qd::ConfigNotFoundError& e) {
    return {"not found", e.what()};
  } catch (const qd::ConfigIoError& e) {
    return {"io", e.what()};
  } catch (const qd::ConfigInvalidContentError& e) {
    return {"invalid", e.what()};
  }
}

using Names = std::set<std::string>;

// Bare names in a set, so the unspecified order of directory_iterator does not matter. Comparing
// with the one expected name shows at once whether a save left a temporary file behind.
Names names_in(const fs::path& folder) {
  Names names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Byte for byte what a default Config is written as: two spaces of indent, the empty list on one
// line, and no newline after the closing brace.
const char* const kDefaultText =
    "{\n"
    "  \"show_outlines\": true,\n"
    "  \"color_mode\": \"Solid Grayscale\",\n"
    "  \"file_entries\": []\n"
    "}";

TEST(JsonConfigRepository, OnFirstStartFindsNothingAndResetWritesTheDefaults) {
  qv_test::TempDir dir;
  const auto path = dir / "data" / "config.json";
  JsonConfigRepository repository(path);
  EXPECT_EQ(repository.config_path(), path);
  EXPECT_EQ(load_failure(repository), (std::pair<std::string, std::string>{"not found", path.string()}));
  // Loading must not create the folder; only a write may do that. The reset below has to make
  // "data" itself before it can write into it.
  EXPECT_FALSE(fs::exists(dir / "data"));

  EXPECT_EQ(repository.reset(), qd::Config{});
  EXPECT_EQ(qv_test::read_file(path), kDefaultText);
  EXPECT_EQ(repository.load(), qd::Config{});
}

TEST(JsonConfigRepository, WritesTheExactLayoutWithEscapesAndReadsItBack) {
  qv_test::TempDir dir;
  const auto path = dir / "config.json";
  JsonConfigRepository repository(path);
  const qd::Config config{
      .show_outlines = false,
      .color_mode = "QUARVEL",
      .file_entries = {{.file_path = "C:\\Jobs\\Bürogebäude\\plan.mdb", .is_checked = true},
                       {.file_path = "\\\\server\\share\\\"alt\"\\😀 Ω.accdb", .is_checked = false}},
  };
  repository.save(config);
  const std::string written = qv_test::read_file(path);
  EXPECT_EQ(written, R"json({
  "show_outlines": false,
  "color_mode": "QUARVEL",
  "file_entries": [
    {
      "file_path": "C:\\Jobs\\B\u00fcrogeb\u00e4ude\\plan.mdb",
      "is_checked": true
    },
    {
      "file_path": "\\\\server\\share\\\"alt\"\\\ud83d\ude00 \u03a9.accdb",
      "is_checked": false
    }
  ]
})json");
  EXPECT_EQ(repository.load(), config);
  EXPECT_EQ(names_in(dir.path()), Names{"config.json"});  // no temporary left

  // Saving the same record again gives the same bytes.
  repository.save(config);
  EXPECT_EQ(qv_test::read_file(path), written);

  // Python's JSON reader reads the same text, and its writer would have written these very bytes.
  const auto check = qv_test::run_command(
      "/usr/bin/python3 -c \"import json,sys; t=open(sys.argv[1],encoding='utf-8').read(); "
      "d=json.loads(t); print(d['file_entries'][1]['file_path']); "
      "sys.exit(0 if json.dumps(d, indent=2) == t else 1)\" " +
      qv_test::shell_quote(path.string()));
  // The script exits with 1 when its own dump with indent=2 differs from the file, so the exit
  // code stands for equal bytes, while the printed line shows that the escapes decode to the
  // original path.
  EXPECT_EQ(check.exit_code, 0) << check.errors;
  EXPECT_EQ(check.output, "\\\\server\\share\\\"alt\"\\😀 Ω.accdb\n");
}

TEST(JsonConfigRepository, TellsTheLoadFailuresApartByKind) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // none: a folder stands at the path
    std::string kind;
    std::string message;  // "@" stands for the path
  };
  // Positions count bytes from 0. In the Latin-1 row the 15 bytes up to the space are followed by
  // a quote at 15 and "Solid" at 16 to 20, which puts 0xff at 21. A sequence cut short is reported
  // as a range, 19-20 or 2-4, but the surrogate names just byte 2, since 0xa0 may not follow 0xed
  // in UTF-8.
  const Case cases[] = {
      {"empty file", "", "invalid", "Invalid JSON in @"},
      {"not JSON", "{\"show_outlines\": tru", "invalid", "Invalid JSON in @"},
      {"two values", "{} {}", "invalid", "Invalid JSON in @"},
      {"byte-order mark", "\xEF\xBB\xBF{\"color_mode\": \"Solid\"}", "invalid", "Invalid JSON in @"},
      {"Latin-1 byte", "{\"color_mode\": \"Solid\xff\"}", "invalid",
       "'utf-8' codec can't decode byte 0xff in position 21: invalid start byte"},
      {"cut sequence", "{\"file_entries\": [\"\xe2\x82\"]}", "invalid",
       "'utf-8' codec can't decode bytes in position 19-20: invalid continuation byte"},
      {"encoded surrogate", "[\"\xed\xa0\x80\"]", "invalid",
       "'utf-8' codec can't decode byte 0xed in position 2: invalid continuation byte"},
      {"cut at the end", "[]\xf0\x9f\x98", "invalid",
       "'utf-8' codec can't decode bytes in position 2-4: unexpected end of data"},
      {"folder", std::nullopt, "io", "Unable to read config @"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each row, because one row leaves a file at the path and another a folder.
    qv_test::TempDir dir;
    const auto path = dir / "config.json";
    if (c.content)
      qv_test::write_file(path, *c.content);
    else
      fs::create_directory(path);
    JsonConfigRepository repository(path);
    std::string message = c.message;
    // The path is known only now, so it is filled in here. The decoding messages hold no "@" and
    // stay as they are.
    if (const auto at = message.find('@'); at != std::string::npos) message.replace(at, 1, path.string());
    EXPECT_EQ(load_failure(repository), (std::pair<std::string, std::string>{c.kind, message}));
  }
}

TEST(JsonConfigRepository, HandsAnyWellFormedJsonToTheRecord) {
  qv_test::TempDir dir;
  const auto path = dir / "config.json";
  JsonConfigRepository repository(path);
  qv_test::write_file(path, " [\"a.mdb\", \"b.mdb\"] \n");
  // A top-level list is well-formed but has no settings keys, so the record falls back to its
  // defaults and the two names in the list are not taken as databases.
  EXPECT_EQ(repository.load(), qd::Config{});
  qv_test::write_file(path, R"({"file_entries": ["C:\\a.mdb", {"file_path": "b.mdb", "is_checked": false}],
                               "unknown": 1})");
  // An entry that is a bare string counts as a checked file, the unknown key is dropped, and the
  // two settings absent from the text keep their defaults.
  EXPECT_EQ(repository.load(), (qd::Config{.file_entries = {{.file_path = "C:\\a.mdb", .is_checked = true},
                                                            {.file_path = "b.mdb", .is_checked = false}}}));
}

// Python's json, which wrote the settings of the program this one follows, reads NaN and the
// infinities; a file holding them keeps its remembered databases.
TEST(JsonConfigRepository, ReadsTheNumbersThatPythonWritesBeyondJson) {
  qv_test::TempDir dir;
  const auto path = dir / "config.json";
  qv_test::write_file(path, R"({"show_outlines": NaN, "color_mode": "Solid", "zoom": -Infinity,
    "file_entries": [{"file_path": "a.mdb", "is_checked": Infinity}, {"file_path": "b.mdb", "is_checked": 0}]})");
  JsonConfigRepository repository(path);
  // Flags that are not booleans go by Python's truth rules: NaN and Infinity count as true, 0 as
  // false. The unknown "zoom" is ignored, but its -Infinity must still get through the reader.
  EXPECT_EQ(repository.load(), (qd::Config{.show_outlines = true,
                                           .color_mode = "Solid",
                                           .file_entries = {{.file_path = "a.mdb", .is_checked = true},
                                                            {.file_path = "b.mdb", .is_checked = false}}}));
  // A copy here would mean that the text had been treated as invalid and not merely read
  // leniently.
  EXPECT_FALSE(fs::exists(dir / "config.json.invalid"));
}

TEST(JsonConfigRepository, AFailedSaveLogsThrowsAndLeavesTheOldFile) {
  const qd::Config config{.file_entries = {{.file_path = "new.mdb"}}};
  // Saves once, requires a ConfigIoError, and checks that exactly one line was logged and that it
  // ends with the exception's own text. The capture is local, so lines from an earlier call cannot
  // mix in. The text is returned for callers that want to check the cause.
  const auto expect_failure = [&](JsonConfigRepository& repository) {
    qs::LogCapture capture;
    std::string what;
    try {
      repository.save(config);
      // ADD_FAILURE records the failure without leaving the lambda, so the log comparison below
      // still runs, with an empty text.
      ADD_FAILURE() << "save did not fail";
    } catch (const qd::ConfigIoError& e) {
      what = e.what();
    }
    EXPECT_EQ(
        capture.lines(),
        (std::vector<std::string>{"ERROR "
                                  "quarvel_visualizer.infrastructure.persistence.repositories.json_config_"
                                  "repository: Failed to save configuration " +
                                  repository.config_path().string() + ": " + what}));
    return what;
  };

  {
    SCOPED_TRACE("the disk is full");
    qv_test::TempDir dir;
    const auto path = dir / "config.json";
    qv_test::write_file(path, kDefaultText);
    JsonConfigRepository repository(path);
    {
      // The inner block limits full_disk to the save, so it is gone before the files are examined.
      // "File too large" is the system's text for EFBIG.
      const qv_test::FilesCannotGrow full_disk;
      EXPECT_NE(expect_failure(repository).find("File too large"), std::string::npos);
    }
    EXPECT_EQ(qv_test::read_file(path), kDefaultText);
    // The write broke off part way, yet neither a temporary file nor a shortened config.json may
    // remain.
    EXPECT_EQ(names_in(dir.path()), Names{"config.json"});
  }
  {
    SCOPED_TRACE("a folder stands at the settings path");
    qv_test::TempDir dir;
    const auto path = dir / "config.json";
    // A regular file cannot be renamed over a folder, so this save fails at the settings path
    // itself. The folder has to survive and any temporary file has to be removed.
    fs::create_directory(path);
    JsonConfigRepository repository(path);
    expect_failure(repository);
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(names_in(dir.path()), Names{"config.json"});
  }
  {
    SCOPED_TRACE("the folder cannot be made");
    qv_test::TempDir dir;
    // "data" is a regular file, so no folder of that name can be made to hold "settings".
    qv_test::write_file(dir / "data", "a file");
    JsonConfigRepository repository(dir / "data" / "settings");
    expect_failure(repository);
    EXPECT_EQ(qv_test::read_file(dir / "data"), "a file");
  }
}

TEST(JsonConfigRepository, ATextThatIsNotUtf8CannotBeSavedAndIsNotLogged) {
  qv_test::TempDir dir;
  const auto path = dir / "config.json";
  qv_test::write_file(path, kDefaultText);
  JsonConfigRepository repository(path);
  qs::LogCapture capture;
  // nlohmann's serializer throws type_error on bytes that are not UTF-8. It reaches the caller as
  // it is, not turned into a ConfigIoError, and without the log line that a failed write gets.
  EXPECT_THROW(repository.save(qd::Config{.file_entries = {{.file_path = "bad\xff.mdb"}}}),
               nlohmann::json::type_error);
  EXPECT_TRUE(capture.lines().empty());
  EXPECT_EQ(qv_test::read_file(path), kDefaultText);
}

// A user who started the program twice: both save their settings over and over at once while a
// third program starts and reads them. Every save succeeds, whoever reads finds whole settings at
// every moment, and the last save wins.
TEST(JsonConfigRepository, TwoProgramsSavingAtOnceAllSucceedAndTheFileIsAlwaysWholeSettings) {
  constexpr int kSavesEach = 300;
  constexpr auto kDeadline = std::chrono::seconds(120);
  qv_test::TempDir dir;
  const auto path = dir / "config.json";
  // Settings must exist before the first fork, or an early read could fail with "not found" for a
  // reason that has nothing to do with the saves.
  JsonConfigRepository(path).save(qd::Config{});
  // Each save carries its program and number, so the final content tells which save won.
  const auto saved_path = [](int program, int save) {
    return "program " + std::to_string(program) + " save " + std::to_string(save) + ".mdb";
  };

  std::vector<pid_t> savers;
  for (const int program : {1, 2}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0) << "fork failed";
    if (pid == 0) {
      // The child reports its failures through its exit status. The status keeps only 8 bits, and
      // 256 failures would read as 0, hence the cap at 100. It leaves by _exit so that its copies
      // of the parent's objects, the TempDir among them, are not destroyed and no test code runs
      // on in the child.
      int failed = 0;
      JsonConfigRepository repository(path);
      for (int save = 0; save < kSavesEach; ++save) {
        // Nothing may escape from here, or the child would unwind into the test runner and go on
        // as a second copy of it.
        try {
          repository.save(qd::Config{.file_entries = {{.file_path = saved_path(program, save)}}});
        } catch (...) {
          ++failed;
        }
      }
      ::_exit(std::min(failed, 100));
    }
    savers.push_back(pid);
  }

  // The third program reads as the program does at its start.
  int reads = 0;
  std::vector<std::string> bad_reads;
  std::vector<int> failed_saves;
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  while (!savers.empty() && std::chrono::steady_clock::now() < end) {
    try {
      // A new repository for each read, so nothing remembered from an earlier load can hide a
      // broken file.
      JsonConfigRepository(path).load();
    } catch (const std::exception& e) {
      bad_reads.push_back(e.what());
    }
    ++reads;
    for (auto it = savers.begin(); it != savers.end();) {
      int status = 0;
      // With WNOHANG, waitpid returns 0 while the child still runs, so reading goes on without a
      // pause. A finished child is reaped and erased, and erase gives the iterator to continue
      // with.
      if (::waitpid(*it, &status, WNOHANG) == *it) {
        failed_saves.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        it = savers.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Reached with entries only after the deadline. The children are killed and reaped before the
  // assertion can leave the test, so none goes on writing while the folder is removed. The list is
  // not emptied, so the assertion still sees them.
  for (const pid_t pid : savers) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  ASSERT_TRUE(savers.empty()) << "the two saving programs did not end within " << kDeadline.count() << " s";
  EXPECT_EQ(failed_saves, (std::vector<int>{0, 0})) << "saves that failed in each program (-1: it crashed)";
  EXPECT_GT(reads, 0);
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(bad_reads.empty()) << bad_reads.size() << " of " << reads
                                 << " reads found no settings, the first: " << bad_reads.front();
  const std::string last = JsonConfigRepository(path).load().file_entries.at(0).file_path;
  // Saves are numbered from 0, so each program's last is 299. Either may come out on top, but an
  // earlier number would mean that an older save had replaced a newer one.
  EXPECT_TRUE(last == saved_path(1, kSavesEach - 1) || last == saved_path(2, kSavesEach - 1)) << last;
  EXPECT_EQ(names_in(dir.path()), Names{"config.json"});
}

TEST(JsonConfigRepository, LivesInTheDataFolderByDefault) {
  // Declared before the repository so that the temporary home is in place when the default path is
  // worked out.
  qv_test::TempHome home;
  JsonConfigRepository repository;
  EXPECT_EQ(repository.config_path(), home / ".quarvel_visualizer" / "config.json");
  EXPECT_FALSE(fs::exists(home / ".quarvel_visualizer"));
  repository.save(qd::Config{});
  EXPECT_EQ(qv_test::read_file(home / ".quarvel_visualizer" / "config.json"), kDefaultText);
}

// The settings aggregate over the store, on real files.
class SettingsOnDisk : public ::testing::Test {
 protected:
  static constexpr const char* kStore =
      "quarvel_visualizer.infrastructure.persistence.repositories.json_config_repository: ";
  static constexpr const char* kAggregate = "quarvel_visualizer.ConfigAggregate: ";

  // Every call builds a new repository and a new aggregate, as a program start would. The files a
  // test needs must therefore be written before it.
  qd::ConfigAggregate open() {
    return qd::ConfigAggregate(std::make_shared<JsonConfigRepository>(path), &log);
  }

  // path and kept are built from dir in their initializers, so dir must stay declared ahead of
  // them.
  qv_test::TempDir dir;
  fs::path path = dir / "config.json";
  fs::path kept = dir / "config.json.invalid";
  qs::Logger& log = qs::get_logger("quarvel_visualizer").child("ConfigAggregate");
  qs::LogCapture capture;
};

TEST_F(SettingsOnDisk, AnInvalidFileIsKeptBesideItBeforeTheDefaultsReplaceIt) {
  // One text breaks the JSON grammar with a trailing comma; the other is good JSON apart from two
  // Latin-1 bytes that are not UTF-8. Both must take the same way through the copy and the reset.
  const std::string cases[] = {
      "{\"file_entries\": [\"C:/jobs/a.mdb\",]}",
      "{\"file_entries\": [\"C:/jobs/\xe9t\xe9.mdb\"]}",
  };
  for (const auto& content : cases) {
    SCOPED_TRACE(content);
    // An older copy already stands in the way, and the newest invalid file has to replace it.
    qv_test::write_file(kept, "an older copy");
    qv_test::write_file(path, content);
    // The capture belongs to the fixture and would otherwise still hold the lines of the previous
    // row.
    capture.clear();
    const qd::ConfigAggregate settings = open();
    EXPECT_EQ(settings.config(), qd::Config{});
    EXPECT_EQ(qv_test::read_file(kept), content);
    EXPECT_EQ(qv_test::read_file(path), kDefaultText);
    const auto lines = capture.lines();
    ASSERT_GE(lines.size(), 2u);
    // The order matters: the copy is reported before the reset, since the defaults may replace the
    // file only once its content is kept.
    EXPECT_EQ(lines[0], std::string("WARNING ") + kStore + "Invalid settings file kept as " + kept.string());
    EXPECT_TRUE(lines[1].ends_with("; resetting to defaults")) << lines[1];
  }
}

TEST_F(SettingsOnDisk, AnInvalidFileThatCannotBeKeptIsNotReplaced) {
  const std::string content = "{\"file_entries\": [\"C:/jobs/a.mdb\",]}";
  qv_test::write_file(path, content);
  // A folder that is not empty cannot be replaced by a file, so the copy must fail.
  fs::create_directories(kept / "in the way");
  const qd::ConfigAggregate settings = open();
  EXPECT_EQ(settings.config(), qd::Config{});
  // Without a copy, writing the defaults would destroy the user's only text. The program runs on
  // defaults in memory and leaves the file alone.
  EXPECT_EQ(qv_test::read_file(path), content);
  const auto errors = capture.messages(qs::LogLevel::ERROR);
  // One failure gives two records: the store says that it could not keep the copy, then the
  // aggregate reports the reading error, with no reset.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_TRUE(errors[0].starts_with("Cannot keep a copy of the invalid settings file " + path.string()))
      << errors[0];
  EXPECT_TRUE(errors[1].starts_with("Error reading configuration: ")) << errors[1];
}

// A file nested far deeper than the settings ever are used to overflow the stack at every start.
TEST_F(SettingsOnDisk, NestingDeeperThanTheSettingsEverAreHoldsTheDefaultsAndLeavesTheFile) {
  // The brackets are balanced, so this is valid JSON, only 100000 levels deep against the limit of
  // 512.
  const std::string content =
      "{\"file_entries\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
  qv_test::write_file(path, content);
  const qd::ConfigAggregate settings = open();
  EXPECT_EQ(settings.config(), qd::Config{});
  EXPECT_EQ(qv_test::read_file(path), content);
  // Too deep is not the same as invalid: no copy is made and no reset follows.
  EXPECT_FALSE(fs::exists(kept));
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, qs::LogLevel::ERROR);
  EXPECT_FALSE(records[0].exception_text.empty());  // the exception form
  EXPECT_EQ(records[0].message, "Unexpected error loading configuration: JSON nested deeper than 512 levels in " +
                                    path.string());
}

}  // namespace
