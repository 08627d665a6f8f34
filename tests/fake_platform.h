// An in-memory platform for unit tests: a folder of entries, files that are
// created and written, and a log of the calls, with failures that can be injected.
#pragma once

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "path_rules.h"
#include "platform/path_syntax.h"
#include "platform/platform.h"
#include "platform/temporary_tag.h"
#include "platform/utf8.h"

// Packs a local date and time the way the folder listing delivers it.
inline PackedFileTime Packed(int year, int month, int day, int hour = 0, int minute = 0,
                             int second = 0) {
  return PackLocalDateTime(year, month, day, hour, minute, second);
}

// The change instant of a time of day in UTC.
inline ChangeInstant Utc(int year, int month, int day, int hour = 0, int minute = 0,
                         int second = 0) {
  const std::chrono::sys_days date = std::chrono::year{year} / month / day;
  return ToChangeInstant(date.time_since_epoch().count() * 86400 + hour * 3600 + minute * 60 +
                         second);
}

// The instant of a packed time read as UTC, as where the clocks never change; what the
// fake lists for an entry that gives no instant of its own.
inline ChangeInstant InstantOf(PackedFileTime time) {
  return Utc(1980 + static_cast<int>(time >> 25), static_cast<int>((time >> 21) & 15),
             static_cast<int>((time >> 16) & 31), static_cast<int>((time >> 11) & 31),
             static_cast<int>((time >> 5) & 63), static_cast<int>(2 * (time & 31)));
}

// A folder entry as the fake lists it.
struct FakeEntry {
  std::string name;
  PackedFileTime time = 0;
  EntryKind kind = EntryKind::kFile;
  bool hidden = false;
  int error = 0;  // examining the entry fails with this code
  // The instant of the change, where it is not `time` read as UTC: where the clocks
  // went back, two instants an hour apart share their local time.
  std::optional<ChangeInstant> instant = std::nullopt;

  ChangeInstant Instant() const { return instant.value_or(InstantOf(time)); }
};

// `path` written with "/" as on Linux, with the separator of the system built for.
inline std::string NativePath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = NativePathSyntax().separator;
  }
  return path;
}

// The fake's wording of its error codes: 13 as the systems word it, 99 without text.
inline std::string FakeErrorText(int code) {
  return code == 13 ? "Permission denied.\r\n" : code == 99 ? "" : "Error " + std::to_string(code);
}

// A failure with the fake's code `code`.
inline SystemError FakeFailure(int code) { return {code, FakeErrorText}; }

class FakePlatform : public Process, public FileSystem, public Locale {
 public:
  std::string executable_path = NativePath("/docs/pageindex");
  std::vector<FakeEntry> folder;
  bool ignores_case = false;            // the folder takes names differing in ASCII case for one
  int open_error = 0;                   // OpenFolder fails with this code
  int break_off_after = -1;             // the listing fails after this many entries...
  int break_off_error = 5;              // ...with this code
  int create_error = 0;                 // CreateIndexFile fails with this code
  int temporary_error = 0;              // CreateTemporaryFile fails with this code...
  bool folder_closed = false;           // ...or reports the folder closed to new files
  bool sync_fails = false;              // SyncFile reports a failure
  int refusal = 0;                      // PrepareReplacement gives this code
  int replace_error = 0;                // ReplaceFile fails with this code
  bool replacement_sync_fails = false;  // SyncReplacement reports a failure
  bool close_fails = false;             // closing a file reports a failure
  std::size_t write_limit = static_cast<std::size_t>(-1);  // a write stops after this many bytes
  std::optional<std::string> date_separator_setting = "/";
  ConsoleFacts console;  // what DescribeConsole reports

  // "remove P", "open P", "close listing", "create P", "create temporary P", "write N",
  // "prepare P", "sync", "replace T P", "sync replacement P", "remove leftover P",
  // "close file", "describe console", "wait for key N", "look up P"
  std::vector<std::string> calls;
  std::map<std::string, std::string> files;  // contents of the files created
  std::string standard_error;
  const char* line_end = "\r\n";  // how the process ends a line on standard error

  // The fake as the platform of a run: process, files and locale in one.
  operator Platform() { return {*this, *this, *this}; }

  // Process
  void StartUp() override {}
  SystemResult<std::string> ExecutablePath() override { return executable_path; }
  void DescribeCodeAddress(const void*, char* module, std::size_t module_size,
                           std::uintptr_t& offset) override {
    std::snprintf(module, module_size, "pageindex");
    offset = 0x1234;
  }
  std::size_t ToConsoleCodePage(char*, std::size_t length) override { return length; }
  void WriteStandardError(const char* data, std::size_t size) override {
    standard_error.append(data, size);
  }
  const char* LineEnd() const override { return line_end; }
  ConsoleFacts DescribeConsole() override {
    calls.push_back("describe console");
    return console;
  }
  void WaitForKey(std::uint32_t milliseconds) override {
    calls.push_back("wait for key " + std::to_string(milliseconds));
  }

  // FileSystem
  SystemResult<std::unique_ptr<FolderListing>> OpenFolder(const std::string& path,
                                                          std::string_view ending,
                                                          std::string_view also_starting) override {
    calls.push_back("open " + path + "*" + std::string(ending));
    if (open_error != 0) return FakeFailure(open_error);
    return std::unique_ptr<FolderListing>(std::make_unique<Listing>(*this, also_starting));
  }

  SystemResult<FileHandle> CreateIndexFile(const std::string& path) override {
    calls.push_back("create " + path);
    if (create_error != 0) return FakeFailure(create_error);
    files[path].clear();
    open_path_ = path;
    return FileHandle(*this, 7);
  }

  // Temporary files are named with the tag "000000000000", made of bytes of 0.
  SystemResult<NewTemporaryFile> CreateTemporaryFile(const std::string& path_prefix,
                                                     const std::string&) override {
    calls.push_back("create temporary " + path_prefix);
    if (folder_closed) return NewTemporaryFile(ClosedFolder{});
    if (temporary_error != 0) return FakeFailure(temporary_error);
    const std::string path = path_prefix + MakeTemporaryTag({});
    files[path].clear();
    open_path_ = path;
    return NewTemporaryFile(TemporaryFile{FileHandle(*this, 8), path});
  }

  SystemResult<void> WriteToFile(const FileHandle&, const char* data, std::size_t size) override {
    calls.push_back("write " + std::to_string(size));
    const std::size_t written = size < write_limit ? size : write_limit;
    files[open_path_].append(data, written);
    if (written != size) return FakeFailure(28);
    return {};
  }

  SystemResult<void> SyncFile(const FileHandle&) override {
    calls.push_back("sync");
    if (sync_fails) return FakeFailure(5);
    return {};
  }

  SystemResult<void> PrepareReplacement(const std::string& path, const FileHandle&) override {
    calls.push_back("prepare " + path);
    if (refusal != 0) return FakeFailure(refusal);
    return {};
  }

  SystemResult<void> ReplaceFile(const std::string& temporary, const std::string& path) override {
    calls.push_back("replace " + temporary + " " + path);
    if (replace_error != 0) return FakeFailure(replace_error);
    files[path] = files[temporary];
    files.erase(temporary);
    return {};
  }

  SystemResult<void> SyncReplacement(const std::string& path) override {
    calls.push_back("sync replacement " + path);
    if (replacement_sync_fails) return FakeFailure(5);
    return {};
  }

  void RemoveLeftover(const std::string& path) override {
    calls.push_back("remove leftover " + path);
  }

  void RemoveFile(const std::string& path) override {
    calls.push_back("remove " + path);
    files.erase(path);
  }

  // A look-up finds the files made and the entries of the folder, named exactly or,
  // where `ignores_case` is set, under any spelling of ASCII letters.
  bool Exists(const std::string& path) override {
    calls.push_back("look up " + path);
    const auto same = [&](std::string_view a, std::string_view b) {
      return ignores_case ? IsSameIgnoringAsciiCase(a, b) : a == b;
    };
    for (const auto& [name, contents] : files) {
      if (same(name, path)) return true;
    }
    for (const FakeEntry& entry : folder) {
      if (same(NativePath("/docs/") + entry.name, path)) return true;
    }
    return false;
  }

  // Locale
  std::optional<std::string> DateSeparatorSetting() override { return date_separator_setting; }

  std::string CollationKey(std::string_view text) override {
    std::string key(text);
    for (char& c : key) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
  }

  // Names are UTF-8: well-formed sequences of code points up to U+10FFFF, no surrogates.
  NameCharacter ReadNameCharacter(std::string_view bytes) override {
    return ReadUtf8Character(bytes, false);
  }

 private:
  class Listing final : public FolderListing {
   public:
    Listing(FakePlatform& platform, std::string_view also_starting)
        : platform_(platform), also_starting_(also_starting) {}
    ~Listing() override { platform_.calls.push_back("close listing"); }
    ListingStep Next() override {
      if (platform_.break_off_after == static_cast<int>(next_)) {
        return ListingFailure{FakeFailure(platform_.break_off_error), std::nullopt};
      }
      if (next_ == platform_.folder.size()) return ListingEnd{};
      const FakeEntry& fake = platform_.folder[next_++];
      FolderEntry entry;
      entry.name = fake.name;
      if (!also_starting_.empty() && fake.name.starts_with(also_starting_)) {
        entry.unexamined = true;
        return entry;
      }
      if (fake.error != 0) return ListingFailure{FakeFailure(fake.error), entry.name};
      entry.instant = fake.Instant();
      entry.time = fake.time;
      entry.kind = fake.kind;
      entry.hidden = fake.hidden;
      return entry;
    }

   private:
    FakePlatform& platform_;
    std::string also_starting_;
    std::size_t next_ = 0;
  };

  SystemResult<void> CloseFile(std::intptr_t) override {
    calls.push_back("close file");
    if (close_fails) return FakeFailure(5);
    return {};
  }

  std::string open_path_;
};
