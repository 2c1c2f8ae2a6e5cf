// A command button, pressed by Enter, Space, its access key or the mouse.
#pragma once

#include "ui/control.h"

#include <string>

namespace ui {

class Button : public Control {
public:
    Button(Form& form, std::string name, int index) : Control(form, Kind::Button, name, index) {}
    const std::string& caption() const { return caption_; }
    void setCaption(std::string text);
    // The cancel button of its window is pressed by Esc.
    bool isCancel() const { return cancel_; }
    void setCancel(bool c);
    // Presses the button: its click procedure runs.
    void press();

    bool canFocus() const override { return true; }
    void paint(Painter& p) const override;
    bool handleKey(const KeyStroke& k) override;
    void handleMouse(const MouseInput& m, int row, int col) override;
    char accessKey() const override;
    void activate() override { press(); }

private:
    std::string caption_;
    bool cancel_ = false;
    bool pressedLook_ = false;
};

} // namespace ui
