// A caption on the window; several rows break it at line breaks.
#pragma once

#include "ui/control.h"

#include <string>

namespace ui {

class Label : public Control {
public:
    enum class Align { Left, Center, Right };
    Label(Form& form, std::string name, int index) : Control(form, Kind::Label, name, index) {}
    const std::string& caption() const { return caption_; }
    void setCaption(std::string text);
    Align align() const { return align_; }
    void setAlign(Align a);
    void paint(Painter& p) const override;

private:
    std::string caption_;
    Align align_ = Align::Left;
};

} // namespace ui
