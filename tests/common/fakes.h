// Scripted stand-ins for the user and the screen; the scratch directory with them.
#pragma once

#include "common/guard.h"
#include "common/screen.h"
#include "scratch_dir.h"

#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testing_support {

// Answers the guards' questions from a script and records what was asked and told.
class FakeAsker : public ErrorAsker {
public:
    struct Asked {
        ErrorQuestion question;
        int code;
        bool operator==(const Asked&) const = default;
    };
    struct Told {
        ErrorNotice notice;
        int value;
        bool operator==(const Told&) const = default;
    };

    std::deque<int> answers;
    std::vector<Asked> asked;
    std::vector<Told> told;

    int ask(ErrorQuestion question, int code) override {
        asked.push_back({question, code});
        if (answers.empty()) {
            ADD_FAILURE() << "error dialog with no answer left in the script";
            return msgbox::Cancel;
        }
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    void tell(ErrorNotice notice, int value) override { told.push_back({notice, value}); }
};

// Records the windows going off and on and every message box; answers from a script.
class FakeScreen : public ScreenAccess {
public:
    struct Box {
        std::string text;
        int buttons;
        std::string title;
    };

    std::deque<int> answers;
    std::vector<Box> boxes;
    std::vector<std::string> events; // "off", "on", "box"

    void windowsOff() override { events.push_back("off"); }
    void windowsOn() override { events.push_back("on"); }
    int messageBox(std::string_view text, int buttons, std::string_view title) override {
        events.push_back("box");
        boxes.push_back({std::string(text), buttons, std::string(title)});
        if (answers.empty()) {
            return buttons == msgbox::OkOnly ? msgbox::Ok : msgbox::Cancel;
        }
        int a = answers.front();
        answers.pop_front();
        return a;
    }
};

} // namespace testing_support
