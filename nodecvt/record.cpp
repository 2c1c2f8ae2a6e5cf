#include "record.h"

namespace nodecvt {

namespace {

// Input columns, counted from 1.
constexpr std::size_t kNodeWidth = 6;
constexpr std::size_t kSecondTextColumn = 27;
constexpr std::size_t kSecondTextWidth = 22;
constexpr std::size_t kPersonColumn = 54;

// The columns from `first` on, at most `count` of them; empty when the line ends earlier.
std::string_view columns(std::string_view line, std::size_t first,
                         std::size_t count = std::string_view::npos) {
    if (line.size() < first) {
        return {};
    }
    return line.substr(first - 1, count);
}

// Node lists put remarks after a full stop ("RIVERTOWN. Hub", "NODE KEEPER. Sysop").
std::string_view beforeFullStop(std::string_view text) {
    return text.substr(0, text.find('.'));
}

} // namespace

bool makeNodeLine(std::string_view record, std::string& out) {
    std::string_view node = record.substr(0, kNodeWidth);
    std::string_view person = beforeFullStop(columns(record, kPersonColumn));
    std::string_view secondText =
        beforeFullStop(columns(record, kSecondTextColumn, kSecondTextWidth));
    if (person.size() > kNameWidth) {
        return false;
    }
    out.clear();
    out.append(node);
    out.append(" - ");
    out.append(person);
    out.append(kNameWidth - person.size(), ' ');
    out.append(secondText);
    return true;
}

} // namespace nodecvt
