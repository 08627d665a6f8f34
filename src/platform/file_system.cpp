/*
 * Moves and closes a FileHandle, which owns its file while files_ is set; a move empties the
 * source, so each file is closed once.
 */
#include "platform/file_system.h"

#include <utility>

FileHandle::FileHandle(FileHandle&& other) noexcept
    : files_(std::exchange(other.files_, nullptr)), system_handle_(other.system_handle_) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (is_open()) (void)Close();
    files_ = std::exchange(other.files_, nullptr);
    system_handle_ = other.system_handle_;
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (is_open()) (void)Close();
}

SystemResult<void> FileHandle::Close() {
  // Emptied before the close, so even a failed close leaves the handle no longer open.
  FileSystem* const files = std::exchange(files_, nullptr);
  if (files == nullptr) return {};
  return files->CloseFile(system_handle_);
}
