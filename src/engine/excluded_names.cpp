/*
 * Keeps one list of globs, which exclude_names replaces whole and the queries scan up to the first
 * match; it has no lock, so it must not be replaced while other threads ask.
 */
#include "engine/excluded_names.h"

namespace dalk {

namespace {
struct ExcludedName {
    std::string glob;
    bool directories_only;
};
std::vector<ExcludedName> excluded_names;
}  // namespace

void exclude_names(const std::vector<std::string>& globs) {
    excluded_names.clear();
    for (const std::string& glob : globs) {
        // "build/" is kept as "build", for directories only; "build" without the slash fits files
        // too.
        const bool directories_only = !glob.empty() && glob.back() == '/';
        excluded_names.push_back({directories_only ? glob.substr(0, glob.size() - 1) : glob, directories_only});
    }
}

bool excluded(const dos::ffblk& entry) {
    return !excluded_names.empty() && excluded_name(dos::ff_real(&entry), entry.ff_attrib & dos::FA_DIREC);
}

bool excluded_name(const char* real, bool directory) {
    for (const ExcludedName& name : excluded_names)
        if ((!name.directories_only || directory) && dos::name_fits_glob(real, name.glob.c_str())) return true;
    return false;
}

}  // namespace dalk
