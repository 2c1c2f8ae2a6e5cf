#include "reply/address_book.h"

#include "common/cp437.h"
#include "common/file_layer.h"
#include "common/guard.h"
#include "common/qwk.h"
#include "message/lines.h"
#include "reply/board_text.h"
#include "reply/reply_window.h"
#include "ui/toolkit.h"

#include <cctype>

namespace reply {

namespace {

std::string upper(std::string s) {
    for (char& c : s) {
        // toupper is defined only for unsigned char values and EOF, and CP437 letters above 127
        // can be negative as plain char, hence the cast.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

// The lines of a local file, whichever line ends it uses; none when missing. In CP437,
// or with utf8 in UTF-8, each line decoded by itself: a line typed in CP437 into a file
// of UTF-8 names changes none of the others.
std::vector<std::string> fileLines(const std::string& name, bool utf8 = false) {
    std::vector<std::string> lines;
    const std::string path = files::resolve(name);
    if (!files::exists(path)) {
        return lines;
    }
    const std::string bytes = files::readAll(path);
    const std::string text = utf8 ? bytes : cp437::fromLocalFile(bytes);
    lines = message::textLines(text);
    if (utf8) {
        for (std::string& line : lines) {
            if (!cp437::isValidUtf8(line)) {
                line = cp437::toUtf8(line, cp437::Controls::Text);
            }
        }
    }
    return lines;
}

} // namespace

std::vector<std::string> AddressBookNames() {
    std::vector<std::string> names;
    for (const auto& line : fileLines(AddressBookFile, true)) {
        std::string name(qwk::trimBlanks(line));
        if (!name.empty()) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

std::vector<std::string> NodeListEntries() {
    std::vector<std::string> entries;
    for (const auto& line : fileLines(NodeListFile)) {
        // The node number is taken from the first columns of the entry: blanks in front
        // of it would take their place.
        std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) {
            continue;
        }
        entries.push_back(upper(line.substr(start, line.find_last_not_of(' ') - start + 1)));
    }
    return entries;
}

void LoadAddressLists(ReplyForm& window, const ProgramState& state) {
    auto& to = window.comboBox("TO_TEXT");
    for (const auto& name : AddressBookNames()) {
        to.addItemUtf8(name);
        window.comboBox("CC_NAME").addItemUtf8(name);
    }
    for (const auto& node : NodeListEntries()) {
        window.comboBox("CNET").addItem(node);
        window.comboBox("CARBON_NODE").addItem(node);
    }
    for (const auto& name : state.Correspondents) {
        to.addItemUtf8(name, 0);
        window.listBox("ADDRESS").addItemUtf8(name);
    }
}

void RecordCorrespondent(ui::Toolkit& tk, ProgramState& state, bool utf8) {
    auto& window = tk.form<ReplyForm>(ReplyForm::Name);
    const std::string_view field = qwk::fieldText(state.CurrentHeader.from);
    // In UTF-8 as the name reads: a UTF-8 field without the piece of a character its
    // 25 bytes may end in, blanks in its place.
    std::string stored = utf8 ? cutUtf8(field, field.size()) : cp437::toUtf8(field);
    if (utf8) {
        stored.resize(field.size(), ' ');
    }
    const std::string key = upper(std::string(qwk::trimBlanks(stored)));
    auto& to = window.comboBox("TO_TEXT");
    for (int i = 0; i < to.count(); ++i) {
        const std::string entry = to.itemUtf8(i);
        if (!entry.empty() && entry.find(key) != std::string::npos) {
            return;
        }
    }
    // The field keeps its text when an entry goes in above the one it shows.
    const std::string typed = to.textUtf8();
    to.addItemUtf8(stored, 0);
    to.setTextUtf8(typed);
    window.listBox("ADDRESS").addItemUtf8(stored);
    state.Correspondents.push_back(stored);
}

void SaveCorrespondents(ui::Toolkit& tk, ProgramState& state) {
    if (state.Correspondents.empty()) {
        return;
    }
    int answer = tk.messageBox("Would you like to save the names of the people you relied to?",
                               msgbox::YesNo, "Save to Address Book");
    if (answer != msgbox::Yes) {
        return;
    }
    StandardGuard guard(state.errors());
    guard.run([&] {
        if (guard.step([&] {
                AppendToAddressBook(files::resolve(AddressBookFile), state.Correspondents);
            })) {
            // Clearing after a successful step keeps a second call from appending the same names
            // twice; after a failure they stay for another try.
            state.Correspondents.clear();
        }
    });
}

void AppendToAddressBook(const std::string& path, const std::vector<std::string>& names) {
    std::string present;
    if (files::exists(path)) {
        present = files::readAll(path);
    }
    const bool utf8 = present.empty() || cp437::isValidUtf8(present);
    std::string added;
    if (!present.empty() && present.back() != '\n' && present.back() != '\r') {
        added += "\r\n";
    }
    for (const auto& name : names) {
        added += utf8 ? name : cp437::fromUtf8(name);
        added += "\r\n";
    }
    // Replaced whole: a kill or a full disk never leaves half a name at its end.
    files::writeWhole(path, present + added);
}

} // namespace reply
