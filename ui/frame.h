// A frame: a box with a caption that holds other controls.
#pragma once

#include "ui/control.h"

#include <string>

namespace ui {

class Frame : public Control {
public:
    Frame(Form& form, std::string name, int index) : Control(form, Kind::Frame, name, index) {}
    const std::string& caption() const { return caption_; }
    void setCaption(std::string text);
    // Alt and this letter moves the focus into the frame.
    char accessKey() const override;
    void paint(Painter& p) const override;
    // A frame of a Yes/No pair: its access key, and Space on its options, choose the
    // other one of the two.
    bool flips() const { return flips_; }
    void setFlips(bool f) { flips_ = f; }

private:
    std::string caption_;
    bool flips_ = false;
};

} // namespace ui
