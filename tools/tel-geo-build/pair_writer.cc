#include "tools/tel-geo-build/pair_writer.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "format/data_format.h"
#include "tools/placing/file_descriptor.h"
#include "tools/program/report.h"

namespace telgeo::placing {
namespace {

// ".NAME.SUFFIX": beside the file it stands for, and out of a plain listing.
std::string hiddenName(std::string_view name, std::string_view suffix) {
  std::string hidden = ".";
  hidden += name;
  hidden += suffix;
  return hidden;
}

// A file under a name of its own until it is renamed into place; until then
// it is removed, whatever ends the build.
class TemporaryFile {
 public:
  TemporaryFile(const std::string& directory, std::string_view finalName)
      : path_(pathIn(directory, hiddenName(finalName, ".XXXXXX"))) {
    file_ = FileDescriptor(mkostemp(path_.data(), O_CLOEXEC));
    if (file_.get() < 0) {
      const int error = errno;
      path_.clear();
      fail(describeSystemError(
          pathIn(directory, finalName) + ": cannot create a temporary file beside it", error));
    }
    // mkostemp makes the file private; the pair gets the usual mode.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(file_.get(), 0666 & ~mask) != 0) {
      // A constructor that throws gets no destructor: the file goes here.
      const int error = errno;
      unlink(path_.c_str());
      fail(describeSystemError(path_, error));
    }
  }
  ~TemporaryFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  void writeAndFlush(std::string_view bytes) {
    writeWhole(file_.get(), bytes, path_ + ": cannot write");
    if (fsync(file_.get()) != 0) fail(describeSystemError(path_ + ": cannot flush", errno));
    file_.close(path_);
  }

  const std::string& path() const { return path_; }

  // Once renamed, the file is no longer ours to remove.
  void release() { path_.clear(); }

 private:
  std::string path_;
  FileDescriptor file_;
};

// A second name for the old data file, kept until the index is in place, so
// that a failed rename of the index can put the old data file back.
class DataFileBackup {
 public:
  explicit DataFileBackup(const std::string& directory)
      : original_(pathIn(directory, format::kDataFileName)),
        path_(pathIn(directory,
                     hiddenName(format::kDataFileName, ".previous." + std::to_string(getpid())))) {
    unlink(path_.c_str());  // the leftover of a killed build with this process id
    if (link(original_.c_str(), path_.c_str()) == 0) {
      state_ = State::kKept;
    } else if (errno == ENOENT) {
      state_ = State::kNoOldFile;
    } else {
      state_ = State::kNotKept;  // a file system without hard links, say
    }
  }
  ~DataFileBackup() {
    if (state_ == State::kKept) unlink(path_.c_str());
  }
  DataFileBackup(const DataFileBackup&) = delete;
  DataFileBackup& operator=(const DataFileBackup&) = delete;

  // Puts the old data file back; says what became of it.
  std::string restore() {
    switch (state_) {
      case State::kKept:
        if (rename(path_.c_str(), original_.c_str()) == 0) {
          state_ = State::kNoOldFile;
          return "the old data file is back in place";
        }
        return describeSystemError("the old data file could not be put back", errno) +
               "; it is kept as " + path_;
      case State::kNoOldFile:
        unlink(original_.c_str());
        return "the new data file is removed again";
      case State::kNotKept:
        break;
    }
    return "the new data file stays in place with the old index";
  }

 private:
  enum class State { kKept, kNoOldFile, kNotKept };
  std::string original_;
  std::string path_;
  State state_ = State::kNotKept;
};

void flushDirectory(const std::string& directory) {
  const FileDescriptor opened(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int error = opened.get() < 0 ? errno : 0;
  if (error == 0 && fsync(opened.get()) != 0) error = errno;
  // Some file systems cannot flush a directory at all, and say so.
  if (error != 0 && error != EINVAL && error != ENOTSUP) {
    fail(describeSystemError(
        directory + ": the new pair is in place, but the directory could not be flushed", error));
  }
}

}  // namespace

void replacePair(const std::string& directory, std::string_view index, std::string_view data) {
  TemporaryFile newData(directory, format::kDataFileName);
  TemporaryFile newIndex(directory, format::kIndexFileName);
  newData.writeAndFlush(data);
  newIndex.writeAndFlush(index);

  const std::string dataPath = pathIn(directory, format::kDataFileName);
  const std::string indexPath = pathIn(directory, format::kIndexFileName);
  DataFileBackup oldData(directory);
  if (rename(newData.path().c_str(), dataPath.c_str()) != 0) {
    fail(describeSystemError("cannot rename " + newData.path() + " to " + dataPath, errno));
  }
  newData.release();
  if (rename(newIndex.path().c_str(), indexPath.c_str()) != 0) {
    const int error = errno;
    const std::string outcome = oldData.restore();
    fail(describeSystemError("cannot rename " + newIndex.path() + " to " + indexPath, error) +
         "; " + outcome);
  }
  newIndex.release();
  flushDirectory(directory);
}

}  // namespace telgeo::placing
