/*
 * Cuts text at any character of a separator set. NextToken consumes its argument from the front,
 * one piece a call, while SplitText leaves the text alone and collects copies of the pieces.
 */
#include "common/text_split.h"

std::string NextToken(std::string& text, std::string_view separators) {
    const std::size_t start = text.find_first_not_of(separators);
    if (start == std::string::npos) {
        text.clear();
        return {};
    }
    std::size_t end = text.find_first_of(separators, start);
    std::string piece =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // With "a  b" and a blank as separator, end is 1 and rest is 3, so text becomes "b".
    const std::size_t rest =
        end == std::string::npos ? std::string::npos : text.find_first_not_of(separators, end);
    if (rest == std::string::npos) {
        text.clear();
    } else {
        text.erase(0, rest);
    }
    return piece;
}

std::vector<std::string> SplitText(std::string_view text, std::string_view separators,
                                   std::size_t limit) {
    std::vector<std::string> pieces;
    std::size_t pos = 0;
    while (limit == 0 || pieces.size() < limit) {
        const std::size_t start = text.find_first_not_of(separators, pos);
        if (start == std::string_view::npos) {
            break;
        }
        const std::size_t end = text.find_first_of(separators, start);
        pieces.emplace_back(
            text.substr(start, end == std::string_view::npos ? text.npos : end - start));
        if (end == std::string_view::npos) {
            break;
        }
        // pos stays on the separator itself; the next round's find_first_not_of skips the whole
        // run.
        pos = end;
    }
    return pieces;
}
