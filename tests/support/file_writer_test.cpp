/*
 * Drives the file writers against real temporary folders and checks three things after each step:
 * the target's bytes, the names left in the folder and the text of a failure. Steps that should
 * fail go through attempt(), which runs the write in a child process, so that a size limit, a
 * change of user or a blocked sync ends with that child. The parent then inspects the same folder
 * on disk. A ReplacingFile is built for its target, written and committed, and its new content may
 * show under the target's name from the commit on, not before. A SetAsideFile holds bytes for
 * later and is copied into a ReplacingFile before that one commits.
 */
#include "quarvel_visualizer/support/file_writer.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/child_process.hpp"
#include "common/test_env.hpp"
#include "support/failing_syncs.hpp"

namespace qs = quarvel_visualizer::support;
namespace fs = std::filesystem;

namespace {

// Lists whatever the folder holds, temporaries included, so a leftover shows up as an extra name.
// The set makes comparisons independent of the order in which the system lists the entries, which
// is unspecified.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Runs the write in a child and reports "ok" or the failure's text.
std::string attempt(const std::function<void()>& write, const qv_test::ChildLimits& limits = {}) {
  // The limits apply to a whole process and some cannot be undone, so they are handed to the child
  // and the test process keeps its own rights and limits.
  const auto result = qv_test::run_in_child(
      [&]() -> std::string {
        // The return value is what travels back from the child, so the exception is turned into
        // text here. Only FileWriteError is caught: an exception of another type is not reported
        // as an ordinary write failure.
        try {
          write();
          return "ok";
        } catch (const qs::FileWriteError& e) {
          return e.what();
        }
      },
      limits);
  // A child that was killed or otherwise did not exit gets a prefix, so its result can never equal
  // "ok", even if its report happens to say so.
  return result.exited ? result.report : "child did not finish: " + result.report;
}

TEST(ReplacingFile, ReplacesTheTargetAndLeavesNothingElse) {
  qv_test::TempDir dir;
  const auto target = dir / "model.obj";
  qv_test::write_file(target, "old");
  {
    qs::ReplacingFile file(target);
    // The temporary has to sit beside the target: a rename replaces a file in one step only within
    // a single file system.
    EXPECT_EQ(file.temporary().parent_path(), dir.path());
    file << "new " << std::string(3 << 20, 'x');   // more than one buffer's worth
    EXPECT_EQ(qv_test::read_file(target), "old");  // nothing shows before the commit
    file.commit();
  }
  EXPECT_EQ(qv_test::read_file(target), "new " + std::string(3 << 20, 'x'));
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"model.obj"}));

  // A file given up before its commit leaves the target and the folder as they were.
  {
    qs::ReplacingFile file(target);
    file.write("abandoned");
    // Finishing is not committing. The scope ends without commit(), so the destructor has to
    // remove the temporary, and the two checks below see the content of the first commit.
    file.finish();
  }
  EXPECT_EQ(qv_test::read_file(target), "new " + std::string(3 << 20, 'x'));
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"model.obj"}));
}

// Gives the permission bits together with set-user-id, set-group-id and sticky, which the mask
// 07777 keeps; with 0777 the set-user-id case below could not fail. If stat fails the result is -1
// cast to mode_t, which has bits outside 07777 and so matches no expected value.
mode_t permissions_of(const fs::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return static_cast<mode_t>(-1);
  return status.st_mode & 07777;
}

// Sets the process's umask while it lives.
struct Umask {
  // umask() sets the new mask and returns the old one in the same call, so there is no separate
  // read. The mask belongs to the whole process, so the destructor must put it back before the
  // next case runs.
  explicit Umask(mode_t mask) : previous(::umask(mask)) {}
  ~Umask() { ::umask(previous); }
  mode_t previous;
};

// A file its owner made private stays private when an export or the settings replace it; a new
// file gets what the umask leaves of 0666, as any new file does.
TEST(ReplacingFile, AReplacedFileKeepsItsPermissionsAndANewOneGetsThoseOfAnyNewFile) {
  struct Case {
    const char* name;
    std::optional<mode_t> earlier;  // the target's permissions before, none for a new file
    mode_t umask;
    mode_t expected;
  };
  // A new file gets 0666 without the umask's bits: 0644 under 022 and 0600 under 077. The 0644
  // file under 077 tells the two rules apart, since a replacement that merely took a new file's
  // mode would end up as 0600. The set-user-id bit is the part that is not carried over: 04755
  // becomes 0755.
  const Case cases[] = {
      {"private", 0600, 022, 0600},
      {"readable by its group", 0640, 022, 0640},
      {"readable by everyone under a strict umask", 0644, 077, 0644},
      {"executable", 0755, 022, 0755},
      {"set-user-id", 04755, 022, 0755},
      {"new", std::nullopt, 022, 0644},
      {"new under a strict umask", std::nullopt, 077, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv_test::TempDir dir;
    // In force before any file is created, since the umask acts at creation. It does not affect
    // the chmod below, so the earlier files get exactly the mode of the case.
    const Umask mask(c.umask);
    const fs::path single = dir / "model.dxf";
    const fs::path first = dir / "model.mtl";
    const fs::path second = dir / "model.obj";
    if (c.earlier) {
      for (const fs::path& target : {single, first, second}) {
        qv_test::write_file(target, "earlier");
        ASSERT_EQ(::chmod(target.c_str(), *c.earlier), 0);
      }
    }
    // The same case goes through both ways of replacing: one call for a single file, and two open
    // files committed together. Each must end with the expected mode.
    qs::write_file_replacing(single, "new");
    qs::ReplacingFile mtl(first);
    mtl.write("new mtl");
    qs::ReplacingFile obj(second);
    obj.write("new obj");
    qs::commit_replacing_files({&mtl, &obj});
    for (const fs::path& target : {single, first, second}) {
      EXPECT_EQ(permissions_of(target), c.expected) << target.filename() << std::oct << " is 0" << permissions_of(target);
    }
    EXPECT_EQ(qv_test::read_file(single), "new");
  }
}

// Each case makes the constructor, the write or the commit fail for a different reason. It then
// checks that the message holds the system's reason and the target's path, and that the folder has
// the same names as before.
TEST(ReplacingFile, AFailureLeavesTheEarlierFileAndNoTemporary) {
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path& dir)> prepare;  // gives the target
    qv_test::ChildLimits limits;
    std::string reason;
  };
  // 3 MiB, three times the 1 MiB file size limit of the "disk full" case, so the content cannot
  // fit.
  const std::string big(3 << 20, 'x');
  const Case cases[] = {
      {"missing folder",
       [](const fs::path& d) { return d / "missing" / "model.obj"; },
       {},
       "No such file or directory"},
      {"folder at the target",
       [](const fs::path& d) {
         // An existing folder has the target's name, so the write must fail and leave that folder
         // standing.
         fs::create_directory(d / "model.obj");
         return d / "model.obj";
       },
       {},
       "Is a directory"},
      {"empty path", [](const fs::path&) { return fs::path(); }, {}, "No such file or directory"},
      {"folder without a file name", [](const fs::path& d) { return d / ""; }, {}, "Is a directory"},
      {"disk full", [](const fs::path& d) { return d / "model.obj"; },
       qv_test::ChildLimits::file_size_at_most(1 << 20), "File too large"},
      {"unwritable folder",
       [](const fs::path& d) {
         // Root may write anywhere: the child drops to an unprivileged user, who may enter the
         // folder but not write into it.
         fs::permissions(d, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
         // The mode set above is 0755. The folder belongs to the user running the test, so the
         // child, running as another user, falls under r-x and cannot create a temporary here.
         return d / "model.obj";
       },
       qv_test::ChildLimits::as_user(qv_test::kNobody), "Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qv_test::TempDir dir;
    qv_test::write_file(dir / "earlier.obj", "earlier");
    const fs::path target = c.prepare(dir.path());
    // Taken after prepare, because that step may itself create an entry, such as the folder named
    // model.obj, which must still be there afterwards.
    const auto before = names_in(dir.path());
    const std::string outcome = attempt(
        [&] {
          // All three steps sit inside the attempt, as the failure may come from any of them. The
          // object is also destroyed in the child, so its cleanup has run by the time the parent
          // lists the folder.
          qs::ReplacingFile file(target);
          file.write(big);
          file.commit();
        },
        c.limits);
    EXPECT_NE(outcome.find(c.reason), std::string::npos) << outcome;
    // An empty path has no name to look for, and searching for an empty string would succeed in
    // any text.
    if (!target.empty()) {
      EXPECT_NE(outcome.find(target.string()), std::string::npos) << outcome;
    }
    EXPECT_EQ(names_in(dir.path()), before);
    // A neighbour of the target must keep its bytes as well as its name.
    EXPECT_EQ(qv_test::read_file(dir / "earlier.obj"), "earlier");
  }
}

TEST(SetAsideFile, GivesBackItsBytesInOrderAndIsNeverSeenInTheFolder) {
  qv_test::TempDir dir;
  const auto target = dir / "page.html";
  std::string expected = "head,";
  {
    qs::ReplacingFile page(target);
    page.write("head,");
    // The page's own temporary is already in this list, so the later comparison isolates what the
    // set-aside file adds to the folder, which must be nothing.
    const auto with_page = names_in(dir.path());
    {
      qs::SetAsideFile aside(target);
      for (char c = 'a'; c <= 'e'; ++c) {
        // Five blocks of 524,288 equal letters, each closed by a comma, make 2,621,445 bytes. A
        // different letter for each block makes a lost, repeated or swapped piece change the
        // result.
        std::string block(1 << 19, c);  // blocks across the copy's pieces
        block += ',';
        aside.write(block);
        expected += block;
      }
      EXPECT_EQ(names_in(dir.path()), with_page);
      aside.copy_into(page);
      aside.copy_into(page);  // copying takes nothing away
      // Skips the five characters of "head," and appends the rest once more, for the second copy.
      // The final page is then 5 + 2 × 2,621,445 + 4 = 5,242,899 bytes.
      expected += expected.substr(5);
    }
    page.write("tail");
    expected += "tail";
    page.commit();
  }
  EXPECT_EQ(qv_test::read_file(target), expected);
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"page.html"}));
}

TEST(SetAsideFile, AFailureNamesTheTargetAndLeavesNothing) {
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path& dir)> prepare;  // gives the target
    qv_test::ChildLimits limits;
    std::string reason;
  };
  const Case cases[] = {
      {"missing folder",
       [](const fs::path& d) { return d / "missing" / "page.html"; },
       {},
       "No such file or directory"},
      {"disk full", [](const fs::path& d) { return d / "page.html"; },
       qv_test::ChildLimits::file_size_at_most(1 << 20), "File too large"},
      {"unwritable folder",
       [](const fs::path& d) {
         fs::permissions(d, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
         return d / "page.html";
       },
       qv_test::ChildLimits::as_user(qv_test::kNobody), "Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qv_test::TempDir dir;
    const fs::path target = c.prepare(dir.path());
    const std::string outcome = attempt(
        [&] {
          qs::SetAsideFile aside(target);
          // No finishing call follows, so the failure has to come out of the constructor or this
          // write; 3 MiB is well past the 1 MiB limit.
          aside.write(std::string(3 << 20, 'x'));
        },
        c.limits);
    EXPECT_NE(outcome.find(c.reason), std::string::npos) << outcome;
    // The set-aside file has no visible name of its own, so the message must give the target, the
    // path the user knows.
    EXPECT_NE(outcome.find("Cannot write " + target.string()), std::string::npos) << outcome;
    // No file was put here beforehand, so an empty folder is the proof that nothing was left
    // behind.
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{});
  }
}

TEST(ReplacingFile, TwoFilesReplaceTheirTargetsOnlyWhenBothAreComplete) {
  qv_test::TempDir dir;
  qv_test::write_file(dir / "model.mtl", "old mtl");
  qv_test::write_file(dir / "model.obj", "old obj");
  // Writes both files in a child and commits them together. The first target is fixed and small;
  // the second and the limits vary, so that a failure strikes after the first file has been
  // written in full.
  const auto write_pair = [&](const fs::path& second, const qv_test::ChildLimits& limits) {
    return attempt(
        [&] {
          qs::ReplacingFile mtl(dir / "model.mtl");
          mtl.write("new mtl");
          qs::ReplacingFile obj(second);
          obj.write(std::string(2 << 20, 'v'));
          qs::commit_replacing_files({&mtl, &obj});
        },
        limits);
  };

  // The second file does not fit: the first, though complete, is not renamed either.
  EXPECT_NE(
      write_pair(dir / "model.obj", qv_test::ChildLimits::file_size_at_most(1 << 20)).find("File too large"),
      std::string::npos);
  // A folder in the second target's place is seen before anything is renamed.
  fs::create_directory(dir / "folder.obj");
  EXPECT_NE(write_pair(dir / "folder.obj", {}).find("Is a directory"), std::string::npos);
  // Checked after both failed attempts, so neither may have touched the old pair or left a
  // temporary.
  EXPECT_EQ(qv_test::read_file(dir / "model.mtl"), "old mtl");
  EXPECT_EQ(qv_test::read_file(dir / "model.obj"), "old obj");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"folder.obj", "model.mtl", "model.obj"}));

  // The same helper without an obstacle succeeds, which shows that the failures above came from
  // the limit and the folder.
  EXPECT_EQ(write_pair(dir / "model.obj", {}), "ok");
  EXPECT_EQ(qv_test::read_file(dir / "model.mtl"), "new mtl");
  EXPECT_EQ(qv_test::read_file(dir / "model.obj"), std::string(2 << 20, 'v'));
}

// The new content must be on the disk before it takes the target's place: a crash right after a
// rename of what is still only in memory can leave an empty or partial file where the good one
// stood. On a disk that cannot sync, the targets therefore stay as they were.
TEST(ReplacingFile, ATemporaryThatCannotBeSyncedNeverReplacesItsTarget) {
  struct Case {
    const char* name;
    std::vector<std::string> targets;
    std::function<void(const fs::path& dir)> write;
  };
  const Case cases[] = {
      {"a temporary of a unique name", {"model.obj"},
       [](const fs::path& d) {
         qs::ReplacingFile file(d / "model.obj");
         file.write("new obj");
         file.commit();
       }},
      {"two files replaced together", {"model.mtl", "model.obj"},
       [](const fs::path& d) {
         qs::ReplacingFile mtl(d / "model.mtl");
         mtl.write("new mtl");
         qs::ReplacingFile obj(d / "model.obj");
         obj.write("new obj");
         qs::commit_replacing_files({&mtl, &obj});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qv_test::TempDir dir;
    // Each target gets its own text, for example "old model.mtl", so a swap between the two would
    // be noticed too.
    for (const std::string& target : c.targets) qv_test::write_file(dir / target, "old " + target);
    const auto before = names_in(dir.path());
    const std::string outcome = attempt([&] {
      // Must run inside the child and before the write, so that the syncs of the write itself fail
      // while opening, writing and renaming still work.
      qv_test::make_every_sync_fail();
      c.write(dir.path());
    });
    EXPECT_NE(outcome.find("Input/output error"), std::string::npos) << outcome;
    // With two files the message must name the first one, model.mtl, whose temporary is the first
    // that cannot be made durable.
    EXPECT_NE(outcome.find((dir / c.targets.front()).string()), std::string::npos) << outcome;
    for (const std::string& target : c.targets) {
      // An assertion that stops the test, because reading the content makes sense only if the
      // target is still a regular file.
      ASSERT_TRUE(fs::is_regular_file(dir / target)) << target;
      EXPECT_EQ(qv_test::read_file(dir / target), "old " + target);
    }
    EXPECT_EQ(names_in(dir.path()), before) << "no temporary left";
  }
}

}  // namespace
