// The progress window: a title, a caption and a gauge from 0 % to 100 % while a long
// step runs. It is shown without being modal and redrawn after every step.
#pragma once

#include "packet/progress.h"
#include "ui/form.h"

#include <string>

class StatusForm : public ui::Form {
public:
    static constexpr const char* Name = "Status";
    explicit StatusForm(ui::Toolkit& toolkit);
    static const ui::FormLayout& layout();

    void onLoad() override;
};

// A long step's progress on the progress window: the gauge from 1 to the number of
// steps, the captions, the window shown; after each step the gauge moves and is
// drawn at once; at the end the window is hidden (or unloaded).
class StatusProgress : public packet::Progress {
public:
    StatusProgress(ui::Toolkit& toolkit, std::string caption, std::string title,
                   bool unloadAtEnd = false);
    void start(int steps) override;
    void advance(int step) override;
    void finish() override;

private:
    ui::Toolkit& toolkit_;
    std::string caption_;
    std::string title_;
    bool unloadAtEnd_;
    bool advanced_ = false;
};
