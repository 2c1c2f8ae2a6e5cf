/*
 * Turns the lines of a CONTROL.DAT into a ControlDat, and gives a fault found on the way an error
 * code and a text. One reader keeps a single position in the lines and hands out whole lines or
 * comma-separated fields from it, so the parser must ask for the parts in the order they were
 * written. The first missing or malformed part stops the parse: the fault is recorded and what
 * came before it is returned, without a throw. Making a ControlDatError from that fault is left to
 * the caller.
 */
#include "packet/control_dat.h"

#include "common/files.h"

#include <charconv>

namespace packet {
namespace {

constexpr std::string_view kBlanks = " \t";

// The search from the end needs no check, since a string that gets that far holds a non-blank. For
// " ab " a is 1 and the last non-blank is at 2, so 2 - 1 + 1 gives two characters.
std::string_view trim(std::string_view s) {
    std::size_t a = s.find_first_not_of(kBlanks);
    if (a == std::string_view::npos) {
        return {};
    }
    return s.substr(a, s.find_last_not_of(kBlanks) - a + 1);
}

// Cut first, then filled: 300 characters become 255, "Main" gains 9 blanks to reach 13, and a name
// of 20 stays as it is.
std::string fitName(std::string_view name) {
    std::string fitted(name.substr(0, std::min(name.size(), MaxConferenceName)));
    if (fitted.size() < ConferenceNameWidth) {
        fitted.resize(ConferenceNameWidth, ' ');
    }
    return fitted;
}

// Reads the file as a sequence of fields and whole lines, the way the board wrote it.
class FieldReader {
public:
    explicit FieldReader(const std::vector<std::string>& lines) : lines_(lines) {}

    // The line (from 1) that the last field or line came from; after the last line,
    // the number of the line that is missing.
    int line() const { return line_; }

    // The next whole line: what is left of a line whose last field ended at a comma,
    // else the next line.
    bool wholeLine(std::string& out) {
        if (rest_) {
            out = std::string(*rest_);
            rest_.reset();
            return true;
        }
        if (!startLine()) {
            return false;
        }
        out = std::string(*rest_);
        rest_.reset();
        return true;
    }

    // The next field. A number never starts on an empty line: such lines are passed
    // over; a text field on an empty line is empty.
    bool field(std::string& out, bool number) {
        for (;;) {
            if (!rest_ && !startLine()) {
                return false;
            }
            std::string_view s = *rest_;
            std::size_t start = s.find_first_not_of(kBlanks);
            if (start == std::string_view::npos) {
                // Letting go of the blank line makes the next round, or the next call, start a new
                // one; otherwise a number would be sought on the same line for ever.
                rest_.reset();
                if (number) {
                    continue;
                }
                out.clear();
                return true;
            }
            s.remove_prefix(start);
            std::size_t comma;
            if (s[0] == '"') {
                // A quoted field keeps its commas; anything after the closing quote
                // up to the comma is dropped.
                std::size_t close = s.find('"', 1);
                // With "A, B" x,5 the closing quote is at 5, so 4 characters from 1 give A, B and
                // the comma is sought from 6 on. A quote that is never closed takes the rest of
                // the line.
                out =
                    std::string(s.substr(1, close == std::string_view::npos ? s.npos : close - 1));
                comma = s.find(',', close == std::string_view::npos ? s.size() : close + 1);
            } else {
                comma = s.find(',');
                out = std::string(trim(s.substr(0, comma)));
            }
            // So "12, " leaves no empty field behind and the next field comes from the next line,
            // while in 5,,x the middle field exists and is empty.
            if (comma == std::string_view::npos ||
                s.find_first_not_of(kBlanks, comma + 1) == std::string_view::npos) {
                rest_.reset(); // a comma at the end of a line ends the line
            } else {
                rest_ = s.substr(comma + 1);
            }
            return true;
        }
    }

private:
    bool startLine() {
        if (next_ >= lines_.size()) {
            line_ = static_cast<int>(lines_.size()) + 1;
            return false;
        }
        // This is a view into the caller's string, not a copy, so the lines must outlive the
        // reader and stay unchanged. An empty line gives a set but empty rest_, which is not the
        // same as no line at all.
        rest_ = lines_[next_++];
        line_ = static_cast<int>(next_);
        return true;
    }

    const std::vector<std::string>& lines_;
    std::size_t next_ = 0;
    int line_ = 0;
    std::optional<std::string_view> rest_;
};

bool isWholeNumber(std::string_view s) {
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        s.remove_prefix(1);
    }
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// A whole number, or the fault it makes.
std::optional<ControlFault> parseNumber(const std::string& text, int line,
                                        const std::string& expected, std::int64_t& value) {
    if (!isWholeNumber(text)) {
        return ControlFault{ControlFault::Kind::NotANumber, line, text, expected};
    }
    std::string_view digits = text;
    // from_chars takes a minus sign but no plus, so "+7" is handed over as "7". With the digits
    // already checked, what can still fail is a value that does not fit 64 bits.
    if (digits[0] == '+') {
        digits.remove_prefix(1);
    }
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc()) {
        return ControlFault{ControlFault::Kind::OutOfRange, line, text, expected};
    }
    return std::nullopt;
}

std::string ordinalConference(std::size_t i) {
    return "conference " + std::to_string(i + 1);
}

} // namespace

std::string ControlDat::bbsId() const {
    std::size_t comma = registration.find(',');
    std::string_view id = registration;
    if (comma != std::string::npos) {
        id = id.substr(comma + 1);
    }
    return std::string(trim(id));
}

ControlDat parseControlDat(const std::vector<std::string>& lines) {
    ControlDat c;
    FieldReader in(lines);
    std::string* wholeLines[] = {&c.boardName, &c.location,     &c.phone,
                                 &c.sysopName, &c.registration, &c.created,
                                 &c.userName,  &c.menuName,     &c.netmail};
    for (std::size_t i = 0; i < std::size(wholeLines); ++i) {
        if (!in.wholeLine(*wholeLines[i])) {
            c.fault = {
                ControlFault::Kind::EndsEarly, in.line(), {}, "line " + std::to_string(i + 1)};
            return c;
        }
    }
    auto endsEarly = [&](const std::string& expected) {
        c.fault = ControlFault{ControlFault::Kind::EndsEarly, in.line(), {}, expected};
        return c;
    };
    if (!in.field(c.totalMessages, false)) {
        return endsEarly("the total number of messages");
    }
    std::string text;
    const std::string countName = "the number of conferences";
    if (!in.field(text, true)) {
        return endsEarly(countName);
    }
    std::int64_t lastIndex = 0;
    if ((c.fault = parseNumber(text, in.line(), countName, lastIndex))) {
        return c;
    }
    // The field is the last conference's place from 0: -1 for none, and never more than
    // the 65536 conference numbers there are.
    if (lastIndex < -1 || lastIndex > MaxConferences - 1) {
        c.fault = ControlFault{ControlFault::Kind::OutOfRange, in.line(), text, countName};
        return c;
    }
    c.conferenceCount = lastIndex + 1;
    for (std::int64_t i = 0; i < c.conferenceCount; ++i) {
        std::size_t at = static_cast<std::size_t>(i);
        std::string numberName = "the number of " + ordinalConference(at);
        if (!in.field(text, true)) {
            return endsEarly(numberName);
        }
        std::int64_t number = 0;
        if ((c.fault = parseNumber(text, in.line(), numberName, number))) {
            return c;
        }
        // Checked before the cast below, which would quietly turn 70000 into 4464.
        if (number < 0 || number > 0xFFFF) {
            c.fault = {ControlFault::Kind::OutOfRange, in.line(), text, numberName};
            return c;
        }
        std::string name;
        if (!in.field(name, false)) {
            return endsEarly("the name of " + ordinalConference(at));
        }
        // An entry is added once both its fields are read, so a list that breaks off still ends
        // with a complete conference.
        c.conferences.push_back({static_cast<std::uint16_t>(number), fitName(name)});
    }
    // When the last name ended at a comma with text after it, that text is the welcome line:
    // 0,Main,HELLO gives HELLO.
    if (!in.wholeLine(text)) {
        return endsEarly("the welcome file line");
    }
    c.welcomeFile = std::string(trim(text));
    return c;
}

ControlDat readControlDat(const std::string& path) {
    files::File f(path, files::Mode::Read);
    std::vector<std::string> lines;
    std::string line;
    while (f.readLine(line)) {
        lines.push_back(line);
    }
    f.close();
    return parseControlDat(lines);
}

namespace {

int faultCode(ControlFault::Kind kind) {
    switch (kind) {
    case ControlFault::Kind::EndsEarly:
        return errors::InputPastEnd;
    case ControlFault::Kind::NotANumber:
        return 13; // type mismatch
    case ControlFault::Kind::OutOfRange:
        return 6; // overflow
    }
    return errors::InternalError;
}

std::string describe(const ControlFault& f) {
    std::string where = "CONTROL.DAT line " + std::to_string(f.line) + ": ";
    switch (f.kind) {
    case ControlFault::Kind::EndsEarly:
        return "CONTROL.DAT ends before " + f.expected + " (line " + std::to_string(f.line) + ")";
    case ControlFault::Kind::NotANumber:
        return where + f.expected + " should be a whole number, not \"" + f.field + "\"";
    case ControlFault::Kind::OutOfRange:
        return where + f.expected + " is out of range: " + f.field;
    }
    return where;
}

} // namespace

// The text is built here once, because what() hands out a pointer into message_ and must not
// throw.
ControlDatError::ControlDatError(const ControlFault& fault, const std::string& path)
    : IoError(faultCode(fault.kind), path), fault_(fault), message_(describe(fault)) {
    if (!path.empty()) {
        message_ += " (" + path + ")";
    }
}

} // namespace packet
