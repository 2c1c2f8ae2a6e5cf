/*
 * Reads a zip archive into memory as a list of names and bytes in archive order, writes such a
 * list out as a new archive, and searches or filters lists without regard to letter case. Archive
 * errors become std::runtime_error, after an open handle has been released.
 */
#include "zip_members.h"

#include <algorithm>
#include <stdexcept>
#include <zip.h>

namespace zip_members {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

Members read(const std::string& path) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!z) {
        throw std::runtime_error("cannot open the archive " + path);
    }
    Members members;
    zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(n); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        zip_file_t* f = zip_stat_index(z, i, 0, &st) == 0 ? zip_fopen_index(z, i, 0) : nullptr;
        std::string bytes(f ? static_cast<std::size_t>(st.size) : 0, '\0');
        // A member counts only when it opened and gave its full st.size bytes; a short read throws
        // like a failed one.
        bool whole =
            f && zip_fread(f, bytes.data(), bytes.size()) == static_cast<zip_int64_t>(bytes.size());
        if (f) {
            zip_fclose(f);
        }
        if (!whole) {
            zip_discard(z);
            throw std::runtime_error("cannot read member " + std::to_string(i) + " of " + path);
        }
        members.push_back({st.name, std::move(bytes)});
    }
    // Nothing was changed, so the handle is freed without writing.
    zip_discard(z);
    return members;
}

void write(const std::string& path, const Members& members) {
    int err = 0;
    // ZIP_TRUNCATE drops the members of an existing file, so the archive holds just this list.
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) {
        throw std::runtime_error("cannot create the archive " + path);
    }
    for (const Member& m : members) {
        // The bytes stay with the caller until zip_close has written them.
        zip_source_t* src = zip_source_buffer(z, m.bytes.data(), m.bytes.size(), 0);
        if (!src || zip_file_add(z, m.name.c_str(), src, ZIP_FL_ENC_GUESS) < 0) {
            // libzip takes over the source only when the add succeeds; until then it is ours to
            // free, and null is accepted.
            zip_source_free(src);
            zip_discard(z);
            throw std::runtime_error("cannot add " + m.name + " to " + path);
        }
    }
    // The file is written only here. A failed zip_close leaves the handle open, so it still has to
    // be discarded.
    if (zip_close(z) != 0) {
        zip_discard(z);
        throw std::runtime_error("cannot write the archive " + path);
    }
}

std::vector<std::string> names(const Members& members) {
    std::vector<std::string> out;
    for (const Member& m : members) {
        out.push_back(m.name);
    }
    return out;
}

// The result points into the caller's list and lasts only while that list is unchanged; of names
// differing only in case the first wins.
const Member* find(const Members& members, const std::string& name) {
    for (const Member& m : members) {
        if (lower(m.name) == lower(name)) {
            return &m;
        }
    }
    return nullptr;
}

Members lowerCaseNames(Members members) {
    for (Member& m : members) {
        m.name = lower(m.name);
    }
    return members;
}

Members withoutIndexes(const Members& members) {
    Members out;
    for (const Member& m : members) {
        // Compared in lower case, so "001.NDX" is dropped as well as "001.ndx".
        if (!lower(m.name).ends_with(".ndx")) {
            out.push_back(m);
        }
    }
    return out;
}

} // namespace zip_members
