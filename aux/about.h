// The About window, the first window of the program: name, version, credits, and the
// processor with its speed. OK hands over to the opening window.
#pragma once

#include "common/state.h"
#include "ui/form.h"

#include <functional>

class AboutForm : public ui::Form {
public:
    static constexpr const char* Name = "About";
    // The measurement is given from outside so that tests need no real processor.
    struct Machine {
        std::function<int()> detectClass;
        std::function<unsigned()> measureSpeed;
    };
    AboutForm(ui::Toolkit& toolkit, ProgramState& state);
    AboutForm(ui::Toolkit& toolkit, ProgramState& state, Machine machine);

    void onLoad() override;

    static const ui::FormLayout& layout();

private:
    void okClick();

    ProgramState& state_;
    Machine machine_;
};
