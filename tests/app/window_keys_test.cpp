// Every window of the program shows its keys: a key line on its lower border that fits
// there at 80 by 25, F1 and Alt+H for the whole list, and tallpost(1) naming the same
// keys for the window.
#include "aux/about.h"
#include "aux/ansi_window.h"
#include "aux/error_dialog.h"
#include "aux/newfiles_window.h"
#include "aux/taglines.h"
#include "common/guard.h"
#include "common/state.h"
#include "packet/conlist_window.h"
#include "reader/main_window.h"
#include "reader/msglist_window.h"
#include "reply/reply_window.h"
#include "reply/viewer.h"
#include "startup/config_window.h"
#include "startup/opening_window.h"

#include "fakes.h"
#include "tests/ui/harness.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using reply::ReplyForm;

// The text of a window's entry under KEYS in the manual page, its roff escapes and
// line breaks made plain.
std::string manualEntry(const std::string& page, const std::string& title) {
    const std::size_t keys = page.find("\n.SH KEYS\n");
    if (keys == std::string::npos) {
        return {};
    }
    const std::size_t at = page.find("\n.B " + title + "\n", keys);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = at + title.size() + 5;
    std::size_t end = std::min(page.find("\n.TP\n", start), page.find("\n.SH ", start));
    std::string raw =
        page.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw.compare(i, 2, "\\-") == 0) {
            out += '-';
            ++i;
        } else if (raw.compare(i, 3, "\\fB") == 0 || raw.compare(i, 3, "\\fR") == 0 ||
                   raw.compare(i, 3, "\\fI") == 0) {
            i += 2;
        } else if (raw[i] == '"') {
        } else {
            // Keys are named in any case ("the arrows").
            out += raw[i] == '\n'
                       ? ' '
                       : static_cast<char>(std::tolower(static_cast<unsigned char>(raw[i])));
        }
    }
    return out;
}

// The keys an entry of the key list names: "Esc, Alt+X" is two.
std::vector<std::string> keysOf(const ui::KeyHelp& k) {
    std::vector<std::string> out;
    std::stringstream all(k.listKeys.empty() ? k.keys : k.listKeys);
    std::string one;
    while (std::getline(all, one, ',')) {
        out.push_back(one.substr(one.find_first_not_of(' ')));
    }
    return out;
}

class WindowKeys : public uitest::UiTest {
protected:
    WindowKeys() {
        previousDir = fs::current_path();
        fs::current_path(root.path());
        state.config.WorkDir = root / "";
        state.guards = &guards;
        taglines::RegisterTagWindow(tk, state);
        textscreen::RegisterBulletinsWindow(tk, state);
        newfiles::RegisterNewFilesWindow(tk, state);
    }
    ~WindowKeys() override { fs::current_path(previousDir); }

    // A window made from a layout alone, for the windows whose load works on files.
    ui::Form& fromLayout(const ui::FormLayout& layout) {
        define(layout);
        return form(layout.name);
    }

    testing_support::ScratchDir root;
    fs::path previousDir;
    ProgramState state;
    ErrorDialog errorDialog{tk};
    GuardContext guards{errorDialog, tk};
    std::unique_ptr<ReplyForm> replyWindow;
};

TEST_F(WindowKeys, EveryWindowShowsItsKeysListsThemAndTheManualNamesThem) {
    std::ifstream in(TALLPOST_MANUAL, std::ios::binary);
    std::stringstream manual;
    manual << in.rdbuf();
    ASSERT_FALSE(manual.str().empty()) << TALLPOST_MANUAL;
    const std::string keys = manual.str().substr(manual.str().find("\n.SH KEYS\n"));
    EXPECT_NE(keys.find("F1 (or Alt+H"), std::string::npos);

    struct Case {
        const char* manualTitle;
        std::function<ui::Form&()> window;
    } cases[] = {
        {"About window", [this]() -> ui::Form& { return fromLayout(AboutForm::layout()); }},
        {"Opening window", [this]() -> ui::Form& { return fromLayout(OpeningForm::layout()); }},
        {"Configuration window",
         [this]() -> ui::Form& { return fromLayout(ConfigForm::layout()); }},
        {"Conference list window",
         [this]() -> ui::Form& { return fromLayout(ConlistForm::layout()); }},
        {"Message list window",
         [this]() -> ui::Form& { return fromLayout(MsglistForm::layout()); }},
        {"Reader window", [this]() -> ui::Form& { return fromLayout(MainForm::layout()); }},
        {"Reply window", [this]() -> ui::Form& { return fromLayout(ReplyForm::layout()); }},
        {"Reply window",
         [this]() -> ui::Form& {
             replyWindow = std::make_unique<ReplyForm>(tk, state);
             replyWindow->loadNow();
             replyWindow->on("CC_ACTIVATE").click(-1); // the carbon-copy frame's keys
             return *replyWindow;
         }},
        {"Reply viewer window",
         [this]() -> ui::Form& { return fromLayout(reply::ViewrepForm::layout()); }},
        {"Reply viewer window",
         [this]() -> ui::Form& { return fromLayout(reply::RepViewForm::layout()); }},
        {"Tag line window", [this]() -> ui::Form& { return form(taglines::WindowName); }},
        {"Bulletins window", [this]() -> ui::Form& { return form(textscreen::BulletinsWindow); }},
        {"New files window", [this]() -> ui::Form& { return form(newfiles::WindowName); }},
    };
    for (const auto& c : cases) {
        ui::Form& w = c.window();
        SCOPED_TRACE(w.name());
        const ui::KeyTable& table = w.keys();
        ASSERT_FALSE(table.keys.empty());
        EXPECT_EQ(table.keys.front().keys, "F1");
        EXPECT_EQ(table.row, -1) << "the lower border";

        // The whole line fits on the border, which keeps its corners; drawn, it stands
        // there after the border's first cells.
        const std::string line = " " + uitest::keyLineOf(w) + " ";
        const ui::Rect r = w.rect();
        EXPECT_LE(table.col + static_cast<int>(line.size()), r.cols - 1) << line;
        w.show();
        EXPECT_EQ(cells(r.row + r.rows - 1, r.col + table.col, static_cast<int>(line.size())),
                  line);

        // Each key once; F1 and Alt+H show them all; the manual names each.
        const std::string entry = manualEntry(manual.str(), c.manualTitle);
        EXPECT_FALSE(entry.empty()) << c.manualTitle;
        for (std::size_t i = 0; i < table.keys.size(); ++i) {
            for (std::size_t j = i + 1; j < table.keys.size(); ++j) {
                EXPECT_NE(table.keys[i].keys, table.keys[j].keys);
            }
            // F1 and Alt+H are named once for every window.
            for (const std::string& key :
                 i == 0 ? std::vector<std::string>{} : keysOf(table.keys[i])) {
                std::string lower = key;
                for (char& ch : lower) {
                    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                }
                EXPECT_NE(entry.find(lower), std::string::npos)
                    << c.manualTitle << " does not name " << key << ":\n"
                    << entry;
            }
        }
        const std::size_t shown = backend.dialogs().size();
        for (ui::KeyStroke k : {ui::specialKey(ui::key::F1), ui::altKey('h')}) {
            script().key(k).answer(msgbox::Ok);
            play();
            ASSERT_EQ(backend.dialogs().size(), shown + (k.code == ui::key::F1 ? 1 : 2));
            std::string list = w.keyList();
            for (std::size_t at; (at = list.find('\r')) != std::string::npos;) {
                list.replace(at, 1, "\\r");
            }
            EXPECT_NE(backend.dialogs().back().find(list), std::string::npos)
                << backend.dialogs().back();
        }
        w.hide();
    }
}

} // namespace
