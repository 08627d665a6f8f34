// The index file writer: turns the ordered lines of the index into the bytes of
// the index file, each line followed by CR LF, and puts them in place whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_system.h"

// The lines the index file holds, in order.
class IndexLines {
 public:
  virtual ~IndexLines() = default;
  // The number of lines.
  virtual std::size_t Count() const = 0;
  // The length in bytes of line `index`, without its line end.
  virtual std::size_t Length(std::size_t index) const = 0;
  // Copies line `index` to `out`, which has room for Length(index) bytes; returns
  // the position after it.
  virtual char* Copy(std::size_t index, char* out) const = 0;
};

// Writes all lines in one write to a new temporary file in `folder`, gives it the
// settings of the index file `folder` + `index_name`, syncs it and puts it in the place
// of the index file in one step; where the folder takes no new file, rewrites the index
// file in place instead. Raises EFCreateError, naming the index file, when the file
// cannot be created or the index file cannot be replaced (what stands there is refused,
// or the system refuses); EWriteError ("Stream write error") when the write fails or
// stops short, the sync or the close fails, or the replace cannot be made sure to last.
// On every failure before the replace but a failed rewrite in place the index file is
// left as it was; the temporary file is removed on every failure.
void WriteIndexFile(const IndexLines& lines, const std::string& folder,
                    const std::string& index_name, FileSystem& files);
