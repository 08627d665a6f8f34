// The operating-system operations pageindex uses, behind one interface so that
// the program logic runs unchanged on Linux, on Windows and against a fake in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// A local last-write time: the date word (years since 1980, month, day) in the
// upper 16 bits and the time word (hour, minute, seconds / 2) in the lower 16 bits.
using PackedFileTime = std::uint32_t;

// 1 January 1980 00:00:00 and 31 December 2107 23:59:58, the ends of the packed range;
// a last-write time outside the range is clamped to the nearer end.
inline constexpr PackedFileTime kEarliestPackedTime = (1u << 21) | (1u << 16);
inline constexpr PackedFileTime kLatestPackedTime =
    (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;

// Packs a local date and time as the system's calendar gives it (month and day from 1,
// a leap second as 60): an odd second goes down to the even one before it, and a year
// outside the packed range gives that range's nearer end.
constexpr PackedFileTime PackLocalDateTime(long year, int month, int day, int hour, int minute,
                                           int second) {
  if (year < 1980) return kEarliestPackedTime;
  if (year > 2107) return kLatestPackedTime;
  // A leap second would make a seconds field that no date-time value takes.
  const int seconds_field = (second > 59 ? 59 : second) / 2;
  return (static_cast<PackedFileTime>(year - 1980) << 25) |
         (static_cast<PackedFileTime>(month) << 21) | (static_cast<PackedFileTime>(day) << 16) |
         (static_cast<PackedFileTime>(hour) << 11) | (static_cast<PackedFileTime>(minute) << 5) |
         static_cast<PackedFileTime>(seconds_field);
}

// Attribute bits of a folder entry; an entry with any of them set is not listed.
inline constexpr std::uint32_t kAttributeHidden = 0x2;
inline constexpr std::uint32_t kAttributeSystem = 0x4;
inline constexpr std::uint32_t kAttributeVolumeLabel = 0x8;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;

// How paths are written on this system: the folder separator, which bytes end a
// folder name, and when two names name the same entry. Paths are byte strings on
// Linux and UTF-8 on Windows, so a delimiter byte is never part of another character.
struct PathSyntax {
  char separator;
  bool (*is_delimiter)(unsigned char byte);
  // True when the two names of one folder name the same entry: byte for byte on
  // Linux, without regard to case on Windows.
  bool (*is_same_name)(std::string_view a, std::string_view b);

  // Position of the last byte of `path` that `wanted` accepts, never a NUL; npos when
  // there is none.
  template <class Wanted>
  std::size_t FindLast(std::string_view path, Wanted wanted) const {
    for (std::size_t i = path.size(); i-- > 0;) {
      const auto byte = static_cast<unsigned char>(path[i]);
      if (byte != 0 && wanted(byte)) return i;
    }
    return std::string_view::npos;
  }
};

// The path syntax of the system the program was built for.
const PathSyntax& NativePathSyntax();

// One entry of a folder listing; `name` stays valid until the listing's next step.
// An entry delivered for its name alone (see OpenFolder) has `unexamined` set and no
// attributes or time.
struct FolderEntry {
  std::string_view name;
  std::uint32_t attributes = 0;
  PackedFileTime time = 0;
  bool unexamined = false;
};

// Returned by FolderListing::Next when the folder has no further entry.
inline constexpr int kEndOfFolder = -1;

// An open enumeration of the entries of one folder that match a search pattern.
class FolderListing {
 public:
  virtual ~FolderListing() = default;
  // Fills `entry` with the next matching entry and returns 0; returns kEndOfFolder
  // at the end, or the system's error code when the listing breaks off (`entry.name`
  // is then left as it was) or when the entry `entry.name` cannot be examined.
  virtual int Next(FolderEntry& entry) = 0;
};

// A character read from the front of a name: its code point and its length in bytes.
struct NameCharacter {
  char32_t code_point;
  std::size_t length;
};

// The code point given for a byte that starts no character of the names' character set.
inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;

// The number of random characters that end a temporary file's name.
inline constexpr std::size_t kTemporaryTagLength = 12;

// A handle to an open file; kNoFile stands for none.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

// The console a run reports to, as far as it matters for keeping its window open.
struct ConsoleFacts {
  // How many processes share the console; 0 when the process has none.
  std::uint32_t processes = 0;
  // Whether the console has a window, and whether that window is shown.
  enum class Window { kNone, kHidden, kShown } window = Window::kNone;
  // Whether standard input and standard error are that console, not redirected.
  bool input_is_console = false;
  bool error_is_console = false;
};

// The system's services as the program uses them; one implementation per system,
// and an in-memory one in the tests.
class Platform {
 public:
  virtual ~Platform() = default;

  // Prepares the process for the run: puts the user's locale in force (one that is not
  // installed leaves the default) and makes failed writes come back as failures rather
  // than end the process. Raises EOutOfMemory when memory runs out on the way.
  virtual void StartUp() = 0;
  // The full path of the running executable, exactly as the system reports it.
  // Raises EOSError when the system cannot report it whole, or when that path no
  // longer names the running file (it was removed, replaced or moved).
  virtual std::string ExecutablePath() = 0;
  // Removes the named file if it can; whether it did is not reported.
  virtual void RemoveFile(const std::string& path) = 0;
  // The absolute form of `path`.
  virtual std::string FullPath(const std::string& path) = 0;
  // The system's text for an error code, or "" when it has none.
  virtual std::string ErrorText(int code) = 0;

  // Opens an enumeration of the entries of `folder` (ending in a separator) whose names
  // end in `ending` (ASCII case ignored), and of those whose names start with
  // `also_starting` (none when it is empty), which are delivered unexamined; on failure
  // returns null and stores the error code.
  virtual std::unique_ptr<FolderListing> OpenFolder(const std::string& folder,
                                                    std::string_view ending,
                                                    std::string_view also_starting, int& error) = 0;

  // The locale's date separator setting in the names' character set, or nothing when
  // it cannot be read.
  virtual std::optional<std::string> DateSeparatorSetting() = 0;
  // A key for `text` under the locale's case-insensitive collation: keys compare
  // bytewise as the locale's sort transform of the case-folded texts (wcsxfrm,
  // LCMapStringW) orders them, one consistent order even where the locale's direct
  // comparison is not; texts that differ only in case get equal keys.
  virtual std::string CollationKey(std::string_view text) = 0;
  // Reads the character that starts `bytes` (never empty) in the character set that
  // folder entry names are written in; kNoCharacter with length 1 when the first byte
  // starts none. Every such set keeps a byte below 0x80 that starts a character as
  // that ASCII character.
  virtual NameCharacter ReadNameCharacter(std::string_view bytes) = 0;

  // Creates `path`, or truncates it if it exists, for exclusive reading and writing;
  // on failure returns kNoFile and stores the error code. Only a regular file of the
  // user's own with no other link is truncated; whatever else stands at `path` (a
  // symbolic link, FIFO, device, folder, another user's file) is refused unchanged.
  virtual FileHandle CreateIndexFile(const std::string& path, int& error) = 0;
  // Writes `size` bytes; returns false on failure. `written` tells how many got out.
  virtual bool WriteToFile(FileHandle file, const char* data, std::size_t size,
                           std::size_t& written) = 0;
  // Closes a file made by CreateIndexFile or CreateTemporaryFile; false when the system
  // reports that the close failed (written data may then be lost). The handle is
  // released either way.
  virtual bool CloseFile(FileHandle file) = 0;

  // Creates a new file named `path_prefix` followed by kTemporaryTagLength random
  // characters of [0-9a-z], never following a link, for writing, with the permissions
  // a plain new file gets; `path` gets its path. While it is open, RemoveLeftover
  // leaves it alone. On failure returns kNoFile and stores the error code;
  // `folder_closed` tells that the folder takes no new file (no permission, read-only).
  virtual FileHandle CreateTemporaryFile(const std::string& path_prefix, std::string& path,
                                         int& error, bool& folder_closed) = 0;
  // Waits until what was written to `file` is on the storage; false on failure.
  virtual bool SyncFile(FileHandle file) = 0;
  // Readies the open temporary file `file` to replace what stands at `path`. Returns the
  // error code under which the program refuses to replace that, or 0 when nothing stands
  // there or it is a regular file of the user's own, a second link to it included; `file`
  // then has that file's settings as far as the user may set them: on Linux its
  // permissions, group and extended attributes, on Windows its attributes and security
  // descriptor (the DACL, and the owner and group where the user may set them).
  virtual int PrepareReplacement(const std::string& path, FileHandle file) = 0;
  // Puts the temporary file `temporary` (still open) in the place of `path` in one step,
  // so that a reader finds the old file or the new one, never neither. On failure `path`
  // is unchanged: returns false and stores the error code.
  virtual bool ReplaceFile(const std::string& temporary, const std::string& path, int& error) = 0;
  // Waits until the replace of `path` is on the storage; false when that cannot be done.
  // A file system that keeps such changes with its files' data counts as success.
  virtual bool SyncReplacement(const std::string& path) = 0;
  // Removes the file `path` that a run left behind, unless a run still has it open as
  // its temporary file (or it is no regular file); whether it did is not reported.
  virtual void RemoveLeftover(const std::string& path) = 0;

  // The file name (without folder) of the module holding `address`, as a
  // NUL-terminated text in `module`, and the address's offset from the module's base.
  // Uses no dynamic memory, so it works when memory is exhausted.
  virtual void DescribeCodeAddress(const void* address, char* module, std::size_t module_size,
                                   std::uintptr_t& offset) = 0;
  // Converts a failure report in place to the console's code page and returns its new
  // length, which is never more than `length`. Uses no dynamic memory.
  virtual std::size_t ToConsoleCodePage(char* text, std::size_t length) = 0;
  // Writes bytes to the standard error stream; the outcome is not used.
  virtual void WriteStandardError(const char* data, std::size_t size) = 0;
  // The console the process reports to. Asked only after a failure, as finding out may
  // load more of the system. Uses no dynamic memory.
  virtual ConsoleFacts DescribeConsole() = 0;
  // Returns when a key is pressed on the console of standard input (a modifier key alone
  // does not count) or after `milliseconds`, whichever comes first. Uses no dynamic memory.
  virtual void WaitForKey(std::uint32_t milliseconds) = 0;
};

// The real system, with the user's locale in force; made on first use.
Platform& SystemPlatform();
