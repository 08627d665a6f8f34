/*
 * Tests ScanFolder against FakePlatform, which supplies the folder's entries, can make opening,
 * listing or examining fail, and logs each call it receives as a string. ScanAll scans "/docs/"
 * with the ".p.tmp." prefix and keeps both what the consumer is handed and the temporary names the
 * scan returns. Most tests also count "close listing" in the call log, so that the listing is
 * shown closed exactly once after success, a consumer's exception or a platform error.
 */
#include "folder_scan.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "failures.h"
#include "fake_platform.h"

namespace {

// Filled in delivery order, so index k of names, times and instants always describes the same
// file.
struct Scanned {
  std::vector<std::string> names;
  std::vector<PackedFileTime> times;
  std::vector<ChangeInstant> instants;
  std::vector<std::string> temporaries;
};

Scanned ScanAll(FakePlatform& platform) {
  Scanned scanned;
  // The consumer runs once per delivered document, while the return value holds the temporary
  // names the scan gathered on the side.
  scanned.temporaries = ScanFolder(platform, "/docs/", ".p.tmp.", [&](const FoundFile& file) {
    scanned.names.emplace_back(file.name);
    scanned.times.push_back(file.time);
    scanned.instants.push_back(file.instant);
  });
  return scanned;
}

std::ptrdiff_t Count(const std::vector<std::string>& calls, const std::string& call) {
  return std::count(calls.begin(), calls.end(), call);
}

TEST(FolderScan, SkipsFoldersHiddenFilesAndTheSystemsOwnEntries) {
  FakePlatform platform;
  // Entries are name, time, kind and hidden. Only a.html and b.html are visible plain files, and
  // the list ends on a folder, so the scan must also finish cleanly after a skipped entry.
  platform.folder = {{"hidden.html", 1, EntryKind::kFile, true},
                     {"a.html", 2},
                     {"dir.html", 3, EntryKind::kFolder},
                     {"system.html", 4, EntryKind::kOther},
                     {"hidden-dir.html", 5, EntryKind::kFolder, true},
                     {"b.html", 6},
                     {"last-dir.html", 7, EntryKind::kFolder}};
  const Scanned scanned = ScanAll(platform);
  EXPECT_EQ(scanned.names, (std::vector<std::string>{"a.html", "b.html"}));
  EXPECT_EQ(scanned.times, (std::vector<PackedFileTime>{2, 6}));
  EXPECT_EQ(Count(platform.calls, "close listing"), 1);
}

TEST(FolderScan, HandsOverTheInstantAndTheLocalTimeOfEachDocument) {
  // An hour apart, when the clocks went back: one local time, two instants.
  FakePlatform platform;
  // Both files share one local time but have instants an hour apart, so the scan must pass each
  // field through as given rather than derive one from the other.
  const PackedFileTime local = Packed(2025, 10, 26, 2, 30, 10);
  platform.folder = {{.name = "a.html", .time = local, .instant = Utc(2025, 10, 26, 0, 30, 10)},
                     {.name = "b.html", .time = local, .instant = Utc(2025, 10, 26, 1, 30, 10)}};
  const Scanned scanned = ScanAll(platform);
  EXPECT_EQ(scanned.times, (std::vector<PackedFileTime>{local, local}));
  EXPECT_EQ(scanned.instants, (std::vector<ChangeInstant>{Utc(2025, 10, 26, 0, 30, 10),
                                                          Utc(2025, 10, 26, 1, 30, 10)}));
}

TEST(FolderScan, GathersTemporaryNamesAndNeverDeliversThem) {
  FakePlatform platform;
  // Temporary names are gathered even when hidden or ending in ".html", and neither kind reaches
  // the consumer.
  platform.folder = {{".p.tmp.x", 1, EntryKind::kFile, true}, {"a.html", 2}, {".p.tmp.y.html", 3}};
  const Scanned scanned = ScanAll(platform);
  EXPECT_EQ(scanned.names, (std::vector<std::string>{"a.html"}));
  EXPECT_EQ(scanned.temporaries, (std::vector<std::string>{".p.tmp.x", ".p.tmp.y.html"}));
}

TEST(FolderScan, WithNothingQualifyingHandsOverNothingAndCloses) {
  FakePlatform platform;
  platform.folder = {{"dir.html", 1, EntryKind::kFolder}};
  EXPECT_TRUE(ScanAll(platform).names.empty());
  // The open call shows the scan asks the platform only for names ending in ".html".
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"open /docs/*.html", "close listing"}));
  EXPECT_EQ(Count(platform.calls, "close listing"), 1);
}

TEST(FolderScan, AFailureWhileConsumingClosesTheListingOnce) {
  FakePlatform platform;
  platform.folder = {{"a.html", 1}, {"b.html", 2}};
  // The consumer throws on its first file: the exception must reach the caller unchanged and the
  // listing still be closed.
  EXPECT_THROW(ScanFolder(platform, "/docs/", ".p.tmp.",
                          [](const FoundFile&) { throw std::runtime_error("consumer failed"); }),
               std::runtime_error);
  EXPECT_EQ(Count(platform.calls, "close listing"), 1);
}

TEST(FolderScan, AFolderThatCannotBeListedRaisesEOSError) {
  FakePlatform platform;
  platform.open_error = 13;
  try {
    ScanAll(platform);
    FAIL() << "no failure";
  } catch (const EOSError& failure) {
    EXPECT_EQ(failure.Message(), "Cannot list folder \"/docs/\". Permission denied");
  }
}

TEST(FolderScan, AListingThatBreaksOffRaisesEOSErrorAndCloses) {
  // Breaks off before any entry (0) and after one entry has been delivered (1).
  for (int after : {0, 1}) {
    FakePlatform platform;
    platform.folder = {{"a.html", 1}, {"b.html", 2}};
    platform.break_off_after = after;
    try {
      ScanAll(platform);
      ADD_FAILURE() << "no failure after " << after;
    } catch (const EOSError& failure) {
      EXPECT_EQ(failure.Message(), "Cannot list folder \"/docs/\". Error 5") << after;
    }
    EXPECT_EQ(Count(platform.calls, "close listing"), 1) << after;
  }
}

TEST(FolderScan, AnEntryThatCannotBeExaminedRaisesEOSErrorNamingIt) {
  for (std::size_t failing : {0u, 1u}) {
    FakePlatform platform;
    platform.folder = {{"a.html", 1}, {"b.html", 2}};
    // The failure sits on the first or the second entry, and the message must name the full path
    // of that entry.
    platform.folder[failing].error = 5;
    try {
      ScanAll(platform);
      ADD_FAILURE() << "no failure for " << failing;
    } catch (const EOSError& failure) {
      EXPECT_EQ(failure.Message(),
                "Cannot examine \"/docs/" + platform.folder[failing].name + "\". Error 5");
    }
    EXPECT_EQ(Count(platform.calls, "close listing"), 1) << failing;
  }
}

}  // namespace
