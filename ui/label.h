// A caption on the window; several rows break it at line breaks.
#pragma once

#include "ui/control.h"

#include <string>
#include <string_view>

namespace ui {

class Label : public Control {
public:
    enum class Align { Left, Center, Right };
    Label(Form& form, std::string name, int index) : Control(form, Kind::Label, name, index) {}
    // The caption as CP437 text, or as UTF-8 (a path, say); either is shown whole.
    const std::string& caption() const { return caption_; }
    void setCaption(std::string text);
    std::string captionUtf8() const;
    void setCaptionUtf8(std::string_view text);
    Align align() const { return align_; }
    void setAlign(Align a);
    // A caption from the window's layout may name an access key with "&": Alt and the
    // letter moves the focus to the next control after the label. A caption set at run
    // time (a subject, a name) keeps its "&" as typed unless this is turned on.
    bool accessKeys() const { return accessKeys_; }
    void setAccessKeys(bool on);
    char accessKey() const override;
    void paint(Painter& p) const override;

private:
    void paintWithAccessKey(Painter& p, Rect r, int fg, int bg) const;

    std::string caption_;
    std::u32string chars_; // what is shown
    Align align_ = Align::Left;
    bool accessKeys_ = false;
};

} // namespace ui
