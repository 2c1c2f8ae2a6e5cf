// Test helpers for the window layer: a toolkit on the scripted back end, windows made
// from a layout, and a back end that lets the real message and input boxes show.
#pragma once

#include "common/cp437.h"
#include "ui/form.h"
#include "ui/headless/headless.h"
#include "ui/toolkit.h"
#include "ui/unicode.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace uitest {

// The keys of a window's lower border as the toolkit draws them there, between the blank
// after the border's first cells and the one before its corner: "F1 Keys  Enter Read".
inline std::string keyLineOf(const ui::Form& window) {
    std::string line;
    for (const auto& k : window.keys().keys) {
        if (k.onLine) {
            line += (line.empty() ? "" : "  ") + k.keys + " " + k.what;
        }
    }
    return line;
}

// A window made from a layout; the test gives its load procedure.
class LayoutForm : public ui::Form {
public:
    using Load = std::function<void(ui::Form&)>;
    LayoutForm(ui::Toolkit& t, const ui::FormLayout& layout, Load load)
        : Form(t, layout), load_(std::move(load)) {}
    void onLoad() override {
        if (load_) {
            load_(*this);
        }
    }

private:
    Load load_;
};

// Answers no dialog itself: the toolkit shows its own message box and input box, and
// the script works them like any other window.
class DialogBackend : public ui::headless::Backend {
public:
    std::optional<int> answerMessageBox(const std::string&, int, const std::string&) override {
        return std::nullopt;
    }
    std::optional<int> answerMessageBoxUtf8(const std::string&, int, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> answerInputBox(const std::string&, const std::string&,
                                              const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> answerInputBoxUtf8(const std::string&, const std::string&,
                                                  const std::string&) override {
        return std::nullopt;
    }
};

// Public, so that helpers shared by several tests can reach the toolkit too.
template <class B = ui::headless::Backend> class Harness : public ::testing::Test {
public:
    Harness() { backend.attach(tk); }

    ui::headless::Script& script() { return backend.script(); }

    // Registers a window made from the layout; load runs each time it is loaded.
    void define(const ui::FormLayout& layout, LayoutForm::Load load = {}) {
        tk.registerForm(layout.name, [this, layout, load] {
            return std::make_unique<LayoutForm>(tk, layout, load);
        });
    }
    ui::Form& form(const std::string& name) { return tk.form(name); }

    // Performs the script's steps on the windows shown now, without a modal show.
    void play() {
        backend.runLoop(tk, [this] { return backend.scriptDone(); });
    }

    // What the screen shows in cols cells of a row from a column, as UTF-8.
    std::string cells(int row, int col, int cols) const {
        ui::ScreenBuffer b;
        tk.render(b);
        std::string out;
        for (int c = col; c < col + cols; ++c) {
            if (!b.at(row, c).rightHalf) {
                cp437::appendUtf8(out, b.at(row, c).ch);
                for (char32_t m : b.at(row, c).marks) {
                    if (m) {
                        cp437::appendUtf8(out, m);
                    }
                }
            }
        }
        return out;
    }
    // As many cells as the UTF-8 text takes (two for a wide character), to compare with it.
    std::string cellsLike(int row, int col, const std::string& utf8) const {
        int n = 0;
        for (char32_t ch : message::fromUtf8(utf8)) {
            n += ui::unicode::width(ui::unicode::shown(ch));
        }
        return cells(row, col, n);
    }

    B backend;
    ui::Toolkit tk{backend};
};

using UiTest = Harness<>;

// A window with its controls, at a place of the screen.
inline ui::FormLayout window(std::string name, ui::Rect rect, std::vector<ui::ControlSpec> controls,
                             std::string caption = {}) {
    ui::FormLayout l;
    l.name = std::move(name);
    l.caption = std::move(caption);
    l.rect = rect;
    l.controls = std::move(controls);
    return l;
}

inline ui::ControlSpec control(ui::Kind kind, std::string name, ui::Rect rect,
                               std::string caption = {}, int index = -1,
                               std::string container = {}) {
    ui::ControlSpec s;
    s.kind = kind;
    s.name = std::move(name);
    s.index = index;
    s.caption = std::move(caption);
    s.rect = rect;
    s.container = std::move(container);
    return s;
}

} // namespace uitest
