// Zip archives read and written whole, member by member, for tests that make packets or
// look inside them.
#pragma once

#include <string>
#include <vector>

namespace zip_members {

struct Member {
    std::string name;
    std::string bytes;
};
using Members = std::vector<Member>;

// Every member in the archive's order. Throws std::runtime_error when the archive
// cannot be read.
Members read(const std::string& path);
// Writes a new archive (replacing any file there) with the members in their order.
void write(const std::string& path, const Members& members);

// The names alone, in order.
std::vector<std::string> names(const Members& members);
// The member whose name equals name without regard to letter case; nullptr for none.
const Member* find(const Members& members, const std::string& name);

// The same members with their names in lower case.
Members lowerCaseNames(Members members);
// The members whose names do not end with ".NDX" (any letter case).
Members withoutIndexes(const Members& members);

} // namespace zip_members
