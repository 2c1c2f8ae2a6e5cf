// Option buttons: one of a group is chosen.
#pragma once

#include "ui/control.h"

#include <string>

namespace ui {

// An option button; the options of one container form a group where one is chosen.
class OptionButton : public Control {
public:
    OptionButton(Form& form, std::string name, int index)
        : Control(form, Kind::Option, name, index) {}
    const std::string& caption() const { return caption_; }
    void setCaption(std::string text);
    bool value() const { return value_; }
    // Choosing one clears the others of its group; the click procedure runs.
    void setValue(bool v);

    bool canFocus() const override { return true; }
    void paint(Painter& p) const override;
    bool handleKey(const KeyStroke& k) override;
    void handleMouse(const MouseInput& m, int row, int col) override;
    char accessKey() const override;
    void activate() override { setValue(true); }
    bool caret(int& row, int& col) const override;

private:
    std::string caption_;
    bool value_ = false;
};

// Chooses the option of the frame's group that is not chosen now (the first when none
// is) and gives it the focus; the focus moves on when the choice hides the frame.
void flipChoice(Form& form, const Control& frame);

} // namespace ui
