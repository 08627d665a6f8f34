// The platform layer on Linux and other POSIX systems.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/collation_weights.h"
#include "platform/date_format.h"
#include "platform/path_syntax.h"
#include "platform/platform.h"
#include "platform/temporary_tag.h"
#include "platform/utf8.h"

// A 32-bit system examines a document of 2 GiB or more, or one dated past 2038 or
// before 1901, only with 64-bit sizes and times, which the build asks the C library for.
static_assert(sizeof(off_t) == 8, "off_t must have 64 bits (_FILE_OFFSET_BITS=64)");
static_assert(sizeof(std::time_t) == 8, "time_t must have 64 bits (_TIME_BITS=64)");

namespace {

std::string ErrorText(int code) { return std::strerror(code); }

// A failure the system reported with `code`.
SystemError Failure(int code) { return {code, ErrorText}; }

// The failure of the last system call, as errno tells it.
SystemError LastFailure() { return Failure(errno); }

// An open file descriptor, closed when it ends unless it was released; moved, never
// copied.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  Descriptor(Descriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  Descriptor& operator=(Descriptor&&) = delete;
  ~Descriptor() {
    if (descriptor_ >= 0) close(descriptor_);
  }

  bool is_open() const { return descriptor_ >= 0; }
  int get() const { return descriptor_; }
  // Hands the descriptor over to a new owner.
  int Release() { return std::exchange(descriptor_, -1); }

 private:
  int descriptor_;
};

// Writes all `size` bytes to `file`. One request may be cut by the kernel (at about
// 2 GiB, or on a signal); the rest is sent until it is all out or the system refuses.
SystemResult<void> WriteAll(int file, const char* data, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t result = write(file, data + written, size - written);
    if (result < 0) {
      if (errno == EINTR) continue;
      return LastFailure();
    }
    // Nothing written, and no reason given: the device is full.
    if (result == 0) return Failure(ENOSPC);
    written += static_cast<std::size_t>(result);
  }
  return {};
}

bool IsSlash(unsigned char byte) { return byte == '/'; }

bool IsSameName(std::string_view a, std::string_view b) { return a == b; }

bool EndsWithIgnoringAsciiCase(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  const std::string_view tail = name.substr(name.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ending[i]) return false;
  }
  return true;
}

PackedFileTime PackLocalTime(std::time_t seconds) {
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) {
    return seconds < 0 ? kEarliestPackedTime : kLatestPackedTime;
  }
  return PackLocalDateTime(static_cast<long>(local.tm_year) + 1900, local.tm_mon + 1, local.tm_mday,
                           local.tm_hour, local.tm_min, local.tm_sec);
}

// The system's own view of the running executable: the file it runs from, even
// when that file has since been removed or replaced.
constexpr const char* kRunningExecutable = "/proc/self/exe";

// The status of the file the program runs from; false when the system cannot tell.
// Opened rather than looked up by name, so that it needs no read permission and
// works where a loader stands between the program and the system (valgrind).
bool GetRunningFileStatus(struct stat& status) {
  const Descriptor file(open(kRunningExecutable, O_PATH | O_CLOEXEC));
  return file.is_open() && fstat(file.get(), &status) == 0;
}

bool IsSameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsRunningFile(const struct stat& status) {
  struct stat running = {};
  return GetRunningFileStatus(running) && IsSameFile(running, status);
}

// The error code under which an index file just opened is refused, or 0 when it is
// a regular file of the user's own that nothing else links to, and so may be cut.
int RefusalOfIndexFile(int file) {
  struct stat status = {};
  if (fstat(file, &status) != 0) return errno;
  if (!S_ISREG(status.st_mode)) return EPERM;
  if (status.st_uid != geteuid()) return EACCES;
  if (status.st_nlink != 1) return EMLINK;
  return 0;
}

// True when `path` still names the file open as `file`, false when it names another or
// none; an error when a look failed for another reason than the name's being gone.
SystemResult<bool> StillNames(const std::string& path, int file) {
  struct stat named = {};
  struct stat opened = {};
  if (lstat(path.c_str(), &named) != 0) {
    if (errno == ENOENT) return false;
    return LastFailure();
  }
  if (fstat(file, &opened) != 0) return LastFailure();
  return IsSameFile(named, opened);
}

// The error under which the program refuses to replace `status`, what stands at the
// index path, as a refused open of the old index would give it; none for a regular file
// of the user's own. A second link is no reason: a rename never writes into the old file.
SystemResult<void> RefusalToReplace(const struct stat& status) {
  if (IsRunningFile(status)) return Failure(ETXTBSY);
  if (S_ISDIR(status.st_mode)) return Failure(EISDIR);
  if (status.st_uid != geteuid()) return Failure(EACCES);
  if (S_ISLNK(status.st_mode)) return Failure(ELOOP);
  if (!S_ISREG(status.st_mode)) return Failure(EPERM);
  return {};
}

// The extended attributes that are the index's own settings: the user's own and the
// security modules' labels. Others (trusted ones, hashes of the old contents) are not.
bool IsCarriedAttribute(std::string_view name) {
  return name.starts_with("user.") || name == "security.selinux" || name == "security.SMACK64";
}

// The access ACL, which is carried after the mode.
constexpr char kAccessAcl[] = "system.posix_acl_access";

// True when a failed read or change of a setting means only that the file system or the
// system's rules keep this user from carrying it over, which `sed -i` and `cp -p` pass
// over too: FUSE daemons answer ENOSYS or EINVAL for calls they lack, shared hosts deny
// chmod with EPERM, a setting may lie on a read-only layer (ENOTSUP is EOPNOTSUPP on
// Linux).
bool IsNotCarried(int error) {
  return error == ENOTSUP || error == EPERM || error == EACCES || error == ENOSYS ||
         error == EINVAL || error == EROFS;
}

// True when a failed look at the old index means that it is gone from its path, renamed
// over by another run; a file system that works by path forgets it (ENOENT), a network
// one calls its handle stale.
bool IsVanished(int error) { return error == ENOENT || error == ESTALE; }

// Reads the names (when `name` is null) or the value of one extended attribute of the
// file at `source`, or of the open file `file` when `source` is empty, into `bytes`;
// returns 0 or the error code.
int ReadAttribute(const std::string& source, int file, const char* name, std::vector<char>& bytes) {
  const auto fetch = [&](char* into, std::size_t size) {
    if (!source.empty()) {
      return name == nullptr ? listxattr(source.c_str(), into, size)
                             : getxattr(source.c_str(), name, into, size);
    }
    return name == nullptr ? flistxattr(file, into, size) : fgetxattr(file, name, into, size);
  };
  for (;;) {
    const ssize_t size = fetch(nullptr, 0);
    if (size < 0) return errno;
    bytes.resize(static_cast<std::size_t>(size));
    const ssize_t got = fetch(bytes.data(), bytes.size());
    if (got >= 0) {
      bytes.resize(static_cast<std::size_t>(got));
      return 0;
    }
    // The attribute grew in between.
    if (errno != ERANGE) return errno;
  }
}

// The settings of an old index that the new one takes over.
struct OldSettings {
  mode_t mode = 0;
  gid_t group = 0;
  std::vector<std::pair<std::string, std::vector<char>>> attributes;  // IsCarriedAttribute
  bool has_acl = false;
  std::vector<char> acl;  // the access ACL, when it has one
};

// Reads the settings of the file open as `from`, whose status is `status`. A setting the
// file system does not tell (IsNotCarried) is left out: the new file keeps its own.
SystemResult<OldSettings> ReadSettings(int from, const struct stat& status) {
  // `from` is opened for its name alone, which reads no attributes; its entry in /proc
  // leads to the very same file.
  const std::string source = "/proc/self/fd/" + std::to_string(from);
  OldSettings settings;
  settings.mode = status.st_mode & 07777;
  settings.group = status.st_gid;
  std::vector<char> names;
  int error = ReadAttribute(source, -1, nullptr, names);
  if (error != 0 && !IsNotCarried(error)) return Failure(error);
  for (std::size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
    const char* name = &names[at];
    if (!IsCarriedAttribute(name)) continue;
    std::vector<char> value;
    error = ReadAttribute(source, -1, name, value);
    if (error == ENODATA || IsNotCarried(error)) continue;
    if (error != 0) return Failure(error);
    settings.attributes.emplace_back(name, std::move(value));
  }
  error = ReadAttribute(source, -1, kAccessAcl, settings.acl);
  if (error != 0 && error != ENODATA && !IsNotCarried(error)) return Failure(error);
  settings.has_acl = error == 0;
  return settings;
}

// Gives the file open as `to` the settings of the old index where its own differ; each
// call that would change nothing is left out, since some file systems refuse it all the
// same. A setting the file system or the system does not let the runner set is passed
// over, unless the new file would then be more open than the old one: 0 or the error code.
int CarrySettings(const OldSettings& settings, int to) {
  struct stat own = {};
  if (fstat(to, &own) != 0) return errno;
  // A group the user is no member of stays the new file's, as with `sed -i`.
  if (own.st_gid != settings.group && fchown(to, static_cast<uid_t>(-1), settings.group) != 0 &&
      !IsNotCarried(errno)) {
    return errno;
  }
  std::vector<char> value;
  for (const auto& [name, old_value] : settings.attributes) {
    if (ReadAttribute("", to, name.c_str(), value) == 0 && value == old_value) continue;
    if (fsetxattr(to, name.c_str(), old_value.data(), old_value.size(), 0) != 0 &&
        !IsNotCarried(errno)) {
      return errno;
    }
  }
  // After the attributes, which a user other than root sets only on a writable file.
  // The owner's write permission is no opening to others: the owner may always give it.
  const mode_t mode = own.st_mode & 07777;
  if (mode != settings.mode && fchmod(to, settings.mode) != 0 &&
      (!IsNotCarried(errno) || (mode & ~settings.mode & ~mode_t{S_IWUSR}) != 0)) {
    return errno;
  }
  // After the mode, since the group's permission bits are the ACL's mask. An ACL that the
  // new file took from the folder's default goes where the old index had none: left, it
  // would open the new index to more users than the old one.
  const bool has_acl = ReadAttribute("", to, kAccessAcl, value) == 0;
  if (settings.has_acl && (!has_acl || value != settings.acl) &&
      fsetxattr(to, kAccessAcl, settings.acl.data(), settings.acl.size(), 0) != 0 &&
      !IsNotCarried(errno)) {
    return errno;
  }
  if (!settings.has_acl && has_acl && fremovexattr(to, kAccessAcl) != 0) return errno;
  return 0;
}

// The permission bits a new temporary file is made with to replace `path`: those of the
// old index, so that no later change is needed for them, and never more open than it
// (the umask may only narrow them). The owner may write it, to set its attributes; a
// plain new file's where no regular file stands there.
mode_t ModeToReplace(const std::string& path) {
  struct stat old = {};
  if (lstat(path.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return 0666;
  return (old.st_mode & 0777) | S_IWUSR;
}

// The folder that holds `path`.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A new temporary file's tag, from the system's randomness.
std::string RandomTag() {
  TagBytes bytes;
  const std::size_t count = bytes.size();
  std::size_t got = 0;
  while (got < count) {
    const ssize_t result = getrandom(bytes.data() + got, count - got, 0);
    if (result > 0) {
      got += static_cast<std::size_t>(result);
    } else if (errno != EINTR) {
      // Without the system's randomness the exclusive create still keeps names apart.
      timespec now{};
      clock_gettime(CLOCK_REALTIME, &now);
      for (; got < count; ++got) {
        bytes[got] = static_cast<unsigned char>(static_cast<unsigned long>(now.tv_nsec) * 31u +
                                                got * 7u + static_cast<unsigned long>(getpid()));
      }
    }
  }
  return MakeTemporaryTag(bytes);
}

// Closes a folder stream of opendir.
struct CloseFolderStream {
  void operator()(DIR* stream) const { closedir(stream); }
};

// An open folder stream, owned from the call that opens it.
using FolderStream = std::unique_ptr<DIR, CloseFolderStream>;

// Lists the regular files of a folder whose names end in a given text (ASCII case
// ignored), following symbolic links; entries that vanish, links that lead nowhere
// and links into folders the user cannot search are passed over.
class PosixFolderListing final : public FolderListing {
 public:
  PosixFolderListing(FolderStream folder, std::string ending, std::string also_starting)
      : folder_(std::move(folder)),
        ending_(std::move(ending)),
        also_starting_(std::move(also_starting)) {}

  ListingStep Next() override {
    for (;;) {
      errno = 0;
      const dirent* raw = readdir(folder_.get());
      if (raw == nullptr) {
        if (errno != 0) return ListingFailure{LastFailure(), std::nullopt};
        return ListingEnd{};
      }
      const std::string_view name = raw->d_name;
      if (!also_starting_.empty() && name.starts_with(also_starting_)) {
        FolderEntry entry;
        entry.name = name;
        entry.unexamined = true;
        return entry;
      }
      if (!EndsWithIgnoringAsciiCase(name, ending_)) continue;
      struct stat status = {};
      if (fstatat(dirfd(folder_.get()), raw->d_name, &status, 0) != 0) {
        // Passing over an entry for any other reason would leave a document out of
        // the index unnoticed.
        const int error = errno;
        if (error == ENOENT || error == ELOOP || error == EACCES || error == ENOTDIR ||
            error == ENAMETOOLONG) {
          continue;
        }
        if (error == ENOMEM) throw std::bad_alloc();
        return ListingFailure{Failure(error), name};
      }
      FolderEntry entry;
      entry.name = name;
      entry.kind = S_ISREG(status.st_mode)   ? EntryKind::kFile
                   : S_ISDIR(status.st_mode) ? EntryKind::kFolder
                                             : EntryKind::kOther;
      entry.hidden = name.front() == '.';
      entry.instant = ToChangeInstant(status.st_mtim.tv_sec);
      // Documents often share their time (an unpacked archive, a generated site),
      // and the local-time conversion is the dearest step per document.
      if (status.st_mtim.tv_sec != last_seconds_ || !have_last_) {
        last_seconds_ = status.st_mtim.tv_sec;
        last_time_ = PackLocalTime(last_seconds_);
        have_last_ = true;
      }
      entry.time = last_time_;
      return entry;
    }
  }

 private:
  FolderStream folder_;
  std::string ending_;
  std::string also_starting_;
  bool have_last_ = false;
  std::time_t last_seconds_ = 0;
  PackedFileTime last_time_ = 0;
};

class PosixProcess final : public Process {
 public:
  void StartUp() override {
    errno = 0;
    if (std::setlocale(LC_ALL, "") == nullptr && errno == ENOMEM) throw std::bad_alloc();
    // A file size limit and a reader gone from standard error then make writes fail,
    // which the run reports, instead of ending the process without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
  }

  SystemResult<std::string> ExecutablePath() override {
    std::vector<char> buffer(256);
    ssize_t length = 0;
    while ((length = readlink(kRunningExecutable, buffer.data(), buffer.size())) >= 0 &&
           static_cast<std::size_t>(length) == buffer.size()) {
      buffer.resize(buffer.size() * 2);
    }
    if (length < 0) return LastFailure();
    // A program removed or replaced while it starts is reported as "<path> (deleted)",
    // and one moved by its old path for a moment: a path that no longer leads to the
    // running file would make the index of some other file or folder.
    std::string path(buffer.data(), static_cast<std::size_t>(length));
    struct stat named = {};
    if (stat(path.c_str(), &named) != 0) return LastFailure();
    if (!IsRunningFile(named)) return Failure(ENOENT);
    return path;
  }

  void DescribeCodeAddress(const void* address, char* module, std::size_t module_size,
                           std::uintptr_t& offset) override {
    Dl_info info{};
    Dl_info own{};
    const bool found = dladdr(address, &info) != 0;
    dladdr(reinterpret_cast<const void*>(&IsSlash), &own);
    offset = reinterpret_cast<std::uintptr_t>(address);
    if (found) offset -= reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    // For the program itself the loader only knows the name it was started by,
    // so the executable's own file name is read from the system instead.
    char path[PATH_MAX + 1];
    const char* name = found && info.dli_fname != nullptr ? info.dli_fname : "";
    if (!found || info.dli_fbase == own.dli_fbase) {
      const ssize_t length = readlink(kRunningExecutable, path, PATH_MAX);
      path[length < 0 ? 0 : length] = '\0';
      DropDeletedMark(path);
      name = path;
    }
    const char* slash = std::strrchr(name, '/');
    if (slash != nullptr) name = slash + 1;
    std::strncpy(module, name, module_size - 1);
    module[module_size - 1] = '\0';
  }

  std::size_t ToConsoleCodePage(char*, std::size_t length) override { return length; }

  void WriteStandardError(const char* data, std::size_t size) override {
    (void)WriteAll(STDERR_FILENO, data, size);
  }
  // A CR would make the journal show a report's line as a blob, and cron mail as ^M.
  const char* LineEnd() const override { return "\n"; }

  // No Linux terminal belongs to the program alone and closes when it exits: a run never
  // has a console of its own to keep open.
  ConsoleFacts DescribeConsole() override { return {}; }
  void WaitForKey(std::uint32_t) override {}

 private:
  // The system marks the path of a program whose file was removed or replaced; the
  // report names the file it was started from.
  static void DropDeletedMark(char* path) {
    static constexpr char kMark[] = " (deleted)";
    const std::size_t length = std::strlen(path);
    struct stat running = {};
    if (length >= sizeof kMark - 1 && std::strcmp(path + length - (sizeof kMark - 1), kMark) == 0 &&
        GetRunningFileStatus(running) && running.st_nlink == 0) {
      path[length - (sizeof kMark - 1)] = '\0';
    }
  }
};

class PosixLocale final : public Locale {
 public:
  std::optional<std::string> DateSeparatorSetting() override {
    return DateSeparatorOfFormat(nl_langinfo(D_FMT));
  }

  std::string CollationKey(std::string_view text) override {
    // Case is folded first, so that the locale's collation sees no case at all;
    // bytes that do not decode stand for distinct characters of their own.
    // A byte gives at most one character, and the text ends in a NUL for wcsxfrm.
    if (folded_.size() < text.size() + 1) folded_.resize(text.size() + 1);
    wchar_t* folded = folded_.data();
    std::mbstate_t state{};
    for (std::size_t i = 0; i < text.size();) {
      const auto byte = static_cast<unsigned char>(text[i]);
      wchar_t wide = 0;
      std::size_t used = 1;
      if (byte < 0x80) {
        wide = static_cast<wchar_t>(byte);
      } else {
        used = std::mbrtowc(&wide, text.data() + i, text.size() - i, &state);
        if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2) ||
            used == 0) {
          state = std::mbstate_t{};
          wide = static_cast<wchar_t>(0xDC00 + byte);
          used = 1;
        }
      }
      if (wide == 0) wide = 0xDC00;
      *folded++ = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(wide)));
      i += used;
    }
    *folded++ = L'\0';

    const auto length = static_cast<std::size_t>(folded - folded_.data());
    if (weights_.size() < 4 * length) weights_.resize(4 * length);
    std::size_t needed = std::wcsxfrm(weights_.data(), folded_.data(), weights_.size());
    if (needed >= weights_.size()) {
      weights_.resize(needed + 1);
      needed = std::wcsxfrm(weights_.data(), folded_.data(), weights_.size());
    }

    // The weights are encoded in a buffer kept for every key, so that the key itself
    // takes only the room it needs.
    if (encoded_.size() < kLongestWeight * needed) encoded_.resize(kLongestWeight * needed);
    char* out = encoded_.data();
    for (std::size_t i = 0; i < needed; ++i) {
      out = PutCollationWeight(out, static_cast<std::uint32_t>(weights_[i]));
    }
    return std::string(encoded_.data(), out);
  }

  NameCharacter ReadNameCharacter(std::string_view bytes) override {
    // The C and POSIX locales know only ASCII, but Linux systems write names in UTF-8;
    // UTF-8 itself is read here too, faster than the library's general conversion.
    const char* set = nl_langinfo(CODESET);
    if (std::strcmp(set, "UTF-8") == 0 || std::strcmp(set, "ANSI_X3.4-1968") == 0) {
      return ReadUtf8Character(bytes, false);
    }
    std::mbstate_t state{};
    wchar_t wide = 0;
    const std::size_t used = std::mbrtowc(&wide, bytes.data(), bytes.size(), &state);
    if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
      return {kNoCharacter, 1};
    }
    // The C library's wide characters are Unicode code points in every locale.
    return {static_cast<char32_t>(wide), used == 0 ? 1 : used};
  }

 private:
  std::vector<wchar_t> folded_;
  std::vector<wchar_t> weights_;
  std::vector<char> encoded_;
};

// How often the old index is looked at, or a new file made, while other runs keep
// replacing the index.
constexpr int kLooksAtTheOldIndex = 16;

// How often a rename that a file system cannot do over a file is tried again, while
// overlapping runs put their index back between removal and rename.
constexpr int kRenamesOverOtherRuns = 64;

class PosixFileSystem final : public FileSystem {
 public:
  SystemResult<std::unique_ptr<FolderListing>> OpenFolder(const std::string& folder,
                                                          std::string_view ending,
                                                          std::string_view also_starting) override {
    FolderStream stream(opendir(folder.empty() ? "." : folder.c_str()));
    if (stream == nullptr) return LastFailure();
    return std::unique_ptr<FolderListing>(std::make_unique<PosixFolderListing>(
        std::move(stream), std::string(ending), std::string(also_starting)));
  }

  SystemResult<FileHandle> CreateIndexFile(const std::string& path) override {
    // Others may write the folder and plant anything at the path: a link is not
    // followed, a FIFO does not hold the open up, and what was opened is examined
    // before it is cut, so that nothing but the user's own index is ever changed.
    Descriptor file(open(path.c_str(),
                         O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (!file.is_open()) return LastFailure();
    int refusal = RefusalOfIndexFile(file.get());
    if (refusal == 0 && (fcntl(file.get(), F_SETFL, 0) != 0 || ftruncate(file.get(), 0) != 0)) {
      refusal = errno;
    }
    if (refusal != 0) return Failure(refusal);
    return FileHandle(*this, file.Release());
  }

  SystemResult<NewTemporaryFile> CreateTemporaryFile(const std::string& path_prefix,
                                                     const std::string& replaced) override {
    const mode_t mode = ModeToReplace(replaced);
    int missed = 0;
    for (;;) {
      std::string path = path_prefix + RandomTag();
      // A name planted by another user is neither followed nor opened.
      Descriptor file(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
      if (!file.is_open()) {
        if (errno == EEXIST) continue;
        // A FUSE daemon may lose track of the folder for a moment while other runs rename
        // in it (fusefat answers ENOENT); a folder that is gone stays gone.
        if (errno == ENOENT && ++missed < kLooksAtTheOldIndex) continue;
        if (errno == EACCES || errno == EPERM || errno == EROFS) {
          return NewTemporaryFile(ClosedFolder{});
        }
        return LastFailure();
      }
      // The lock tells other runs that the file is in use. One of them may have taken
      // the file for a leftover and removed it before the lock was had.
      int locked = 0;
      while ((locked = flock(file.get(), LOCK_EX)) != 0 && errno == EINTR) {
      }
      SystemResult<bool> still = locked == 0 ? StillNames(path, file.get()) : LastFailure();
      if (!still.ok()) {
        // As far as anyone can tell the file is this run's, made a moment ago: it goes.
        unlink(path.c_str());
        return still.error();
      }
      if (still.value()) {
        return NewTemporaryFile(TemporaryFile{FileHandle(*this, file.Release()), std::move(path)});
      }
    }
  }

  SystemResult<void> WriteToFile(const FileHandle& file, const char* data,
                                 std::size_t size) override {
    return WriteAll(DescriptorOf(file), data, size);
  }

  SystemResult<void> SyncFile(const FileHandle& file) override {
    if (fsync(DescriptorOf(file)) != 0) return LastFailure();
    return {};
  }

  SystemResult<void> PrepareReplacement(const std::string& path, const FileHandle& file) override {
    // What stands at the path may be renamed over by other runs while it is looked at;
    // each look finds what stands there now.
    for (int look = 0; look < kLooksAtTheOldIndex; ++look) {
      struct stat named = {};
      if (lstat(path.c_str(), &named) != 0) {
        if (errno == ENOENT) return {};
        if (IsVanished(errno)) continue;
        return LastFailure();
      }
      // A file that another run replaces in this very moment may be seen with no link
      // left; what stands at the path then is that run's new index, looked at again.
      if (named.st_nlink == 0) continue;
      if (SystemResult<void> refusal = RefusalToReplace(named); !refusal.ok()) return refusal;
      // The settings come from the very file examined. Opened for its name alone, it
      // needs no permission and starts no device, should another one stand there now.
      const Descriptor old(open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      if (!old.is_open()) {
        if (IsVanished(errno)) continue;
        return LastFailure();
      }
      struct stat opened = {};
      if (fstat(old.get(), &opened) != 0) {
        if (IsVanished(errno)) continue;
        return LastFailure();
      }
      if (!IsSameFile(named, opened)) continue;
      SystemResult<OldSettings> settings = ReadSettings(old.get(), opened);
      if (!settings.ok()) {
        if (IsVanished(settings.error().code)) continue;
        return settings.error();
      }
      if (const int error = CarrySettings(settings.value(), DescriptorOf(file)); error != 0) {
        return Failure(error);
      }
      return {};
    }
    // Other runs kept replacing the old index under every look: it is taken as gone, and
    // the new one keeps the permission bits it was made with, those of an old index.
    return {};
  }

  SystemResult<void> ReplaceFile(const std::string& temporary, const std::string& path) override {
    // A rename over a file never gives EEXIST but from a file system that cannot do it,
    // as fusefat on FUSE 3: there the old index goes first. Other runs may put theirs
    // back in between, each to be removed in turn.
    for (int attempt = 1;; ++attempt) {
      if (rename(temporary.c_str(), path.c_str()) == 0) return {};
      if (errno != EEXIST || attempt == kRenamesOverOtherRuns) return LastFailure();
      if (unlink(path.c_str()) != 0 && errno != ENOENT) return LastFailure();
    }
  }

  SystemResult<void> SyncReplacement(const std::string& path) override {
    // The new entry is on the storage only once its folder is synced.
    const Descriptor folder(open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.is_open()) return LastFailure();
    // File systems that sync no folders say so with these (as PostgreSQL and SQLite read them).
    if (fsync(folder.get()) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
      return LastFailure();
    }
    return {};
  }

  void RemoveLeftover(const std::string& path) override {
    const Descriptor file(
        open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.is_open()) return;
    struct stat status = {};
    // A run that still writes its temporary file holds its lock.
    if (fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
      return;
    }
    const SystemResult<bool> still = StillNames(path, file.get());
    if (still.ok() && still.value()) unlink(path.c_str());
  }

  void RemoveFile(const std::string& path) override { unlink(path.c_str()); }

  bool Exists(const std::string& path) override {
    struct stat status = {};
    return lstat(path.c_str(), &status) == 0;
  }

 private:
  // The descriptor of a file this file system opened.
  static int DescriptorOf(const FileHandle& file) { return static_cast<int>(file.system_handle()); }

  SystemResult<void> CloseFile(std::intptr_t system_handle) override {
    if (close(static_cast<int>(system_handle)) != 0) return LastFailure();
    return {};
  }
};

}  // namespace

const PathSyntax& NativePathSyntax() {
  static constexpr PathSyntax kSyntax{'/', IsSlash, IsSameName};
  return kSyntax;
}

Platform SystemPlatform() {
  static PosixProcess process;
  static PosixFileSystem files;
  static PosixLocale locale;
  return {process, files, locale};
}
