/*
 * Maps a file's device and inode to the name it was changed under, so that a later entry with the
 * same pair is recognised and reported instead of changed again. The map lasts until
 * forget_linked_files clears it.
 */
#include "engine/linked_files.h"

#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "engine/path_join.h"
#include "kit/text_ops.h"
#include "report/audit.h"
#include "shared/run_state.h"

namespace dalk {

namespace {
// (device, inode) -> the name it was changed under, as the audit trail
// names it.
std::map<std::pair<uint64_t, uint64_t>, std::string> changed;
}  // namespace

void forget_linked_files() { changed.clear(); }

bool passed_over_as_linked(const dos::ffblk& entry) {
    // A link count below 2 means no other name can lead to this file, so the lookup is spared.
    if (SR == SR_SEARCH || entry.ff_nlink < 2 || changed.empty()) return false;
    auto it = changed.find({entry.ff_dev, entry.ff_ino});
    if (it == changed.end()) return false;
    char name[13];
    std::snprintf(name, sizeof name, "%s", entry.ff_name);
    kit::STRSETSZ(name, 12);
    char path[PATH_SIZE];
    join_path(path, sizeof path, PATH_FILE, name);
    write_audit_same_file(path, it->second.c_str());
    return true;
}

void note_linked_file(const dos::ffblk& entry) {
    if (SR == SR_SEARCH || entry.ff_nlink < 2) return;
    std::string name = PATH_FILE;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // emplace keeps the first name when the same file is noted twice.
    changed.emplace(std::make_pair(entry.ff_dev, entry.ff_ino), std::move(name));
}

}  // namespace dalk
