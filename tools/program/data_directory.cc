/*
 * Finds where data files lie from the running executable's path in /proc/self/exe: the directory
 * holding it, a test for a named file in candidate directories, and, for a program in a relative
 * bin directory, the data directory under that same prefix.
 */
#include "tools/program/data_directory.h"

#include <unistd.h>

#include <array>
#include <climits>
#include <string_view>

namespace telgeo::placing {

std::string executableDirectory() {
  std::array<char, PATH_MAX> path;
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  // readlink writes no terminating zero, and a length that fills the buffer may be cut short, so
  // either case counts as unknown.
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return "";
  const std::string_view executable(path.data(), static_cast<std::size_t>(length));
  const std::size_t slash = executable.rfind('/');
  if (slash == std::string_view::npos) return "";
  // "/usr/bin/tool" gives "/usr/bin"; a program directly under the root gives "/" rather than "".
  return std::string(executable.substr(0, slash == 0 ? 1 : slash));
}

std::string installedDataDirectory() {
  // Set by the build from the install directories: "bin", "share/tel-geo"
  // and the full path of the latter under the configured prefix.
  constexpr std::string_view kBinDirectory = TELGEO_INSTALL_BIN_DIR;
  constexpr std::string_view kPairDirectory = TELGEO_INSTALL_PAIR_DIR;
  const std::string directory = executableDirectory();
  std::string binSuffix = "/";
  binSuffix += kBinDirectory;
  if (!kBinDirectory.starts_with('/') && directory.ends_with(binSuffix)) {
    // With "/usr/local/bin" and "/bin", this keeps the first 11 bytes, "/usr/local/", and appends
    // the pair directory. An empty directory never ends with the suffix, so it falls back to the
    // configured path.
    std::string pair = directory.substr(0, directory.size() - binSuffix.size() + 1);
    pair += kPairDirectory;
    return pair;
  }
  return TELGEO_CONFIGURED_PAIR_DIR;
}

std::string dataDirectory(std::string_view fileName) {
  const auto holds = [fileName](const std::string& directory) {
    return access((directory + "/" + std::string(fileName)).c_str(), F_OK) == 0;
  };
  if (holds(".")) return ".";
  const std::string programDirectory = executableDirectory();
  if (!programDirectory.empty() && holds(programDirectory)) return programDirectory;
  return installedDataDirectory();
}

}  // namespace telgeo::placing
