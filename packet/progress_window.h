// The progress window: a title, a caption and a gauge from 0 % to 100 % while a long
// step runs. It is shown without being modal and redrawn after every step.
#pragma once

#include "ui/form.h"

#include <string>

class StatusForm : public ui::Form {
public:
    explicit StatusForm(ui::Toolkit& toolkit);
    static const ui::FormLayout& layout();

    void onLoad() override;
};

// The callers' protocol: the gauge from 1 to the number of steps, the captions, the
// window shown; after each step the gauge moves and is drawn at once.
class Progress {
public:
    Progress(ui::Toolkit& toolkit, int steps, const std::string& caption,
             const std::string& title);
    // The step just done, from 1.
    void step(int done);
    // Hides the window (unload: takes it off for good).
    void finish(bool unload = false);

private:
    ui::Toolkit& toolkit_;
};
