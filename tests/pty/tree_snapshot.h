// What a tree holds, file by file, as a run leaves it: each regular file's
// bytes and what the file system tells of it (inode, owner, permissions,
// names), by its path inside the tree.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/host_files.h"

namespace pty {

struct FileState {
    std::string bytes;
    ino_t ino = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    nlink_t nlink = 0;
    bool operator==(const FileState&) const = default;
};

inline std::map<std::string, FileState> snapshot(const std::filesystem::path& root) {
    std::map<std::string, FileState> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        struct stat st;
        if (lstat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        files[std::filesystem::relative(e.path(), root).string()] =
            FileState{test::read_file(e.path()), st.st_ino, st.st_uid, st.st_gid, st.st_mode, st.st_nlink};
    }
    return files;
}

// The bytes alone.
inline std::map<std::string, std::string> contents(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& [path, state] : snapshot(root)) files[path] = state.bytes;
    return files;
}

}  // namespace pty
