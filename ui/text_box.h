// The text box, one line or many, with its caret and selection.
#pragma once

#include "ui/control.h"

#include <string>
#include <vector>

namespace ui {

// Text box: one line or many. Lines of a multi-line text end with CR LF; a lone CR or
// LF breaks a line too. Selection start and length count bytes of the text.
class TextBox : public Control {
public:
    enum class ScrollBars { None, Horizontal, Vertical, Both };
    TextBox(Form& form, std::string name, int index) : Control(form, Kind::TextBox, name, index) {}

    const std::string& text() const { return text_; }
    void setText(std::string text);
    bool multiLine() const { return multiLine_; }
    void setMultiLine(bool m);
    bool border() const { return border_; }
    void setBorder(bool b);
    ScrollBars scrollBars() const { return scrollBars_; }
    void setScrollBars(ScrollBars s);
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool r) { readOnly_ = r; }
    int maxLength() const { return maxLength_; }
    void setMaxLength(int n) { maxLength_ = n; }
    // Shows every character as '*'.
    void setPasswordChar(char c) { password_ = c; }

    int selStart() const;
    int selLength() const;
    std::string selText() const;
    void setSelStart(int pos);
    void setSelLength(int len);
    // Replaces the selection (or inserts at the caret).
    void setSelText(const std::string& text);

    // The first line and column shown.
    int topLine() const { return topLine_; }
    int leftCol() const { return leftCol_; }
    void scrollTo(int line, int col = 0);

    bool canFocus() const override { return true; }
    void paint(Painter& p) const override;
    bool handleKey(const KeyStroke& k) override;
    void handleMouse(const MouseInput& m, int row, int col) override;
    bool caret(int& row, int& col) const override;

    // Layout helpers, public for tests.
    struct LineSpan {
        int start; // offset of the first byte
        int length; // bytes before the line break
    };
    std::vector<LineSpan> lines() const;
    void positionOf(int offset, int& line, int& col) const;
    int offsetOf(int line, int col) const;

private:
    Rect inner() const; // the text area on screen
    bool hasVBar() const;
    bool hasHBar() const;
    void moveCaret(int offset, bool extend);
    void insertText(const std::string& s);
    void deleteSelection();
    void ensureCaretVisible();
    void edited();

    std::string text_;
    bool multiLine_ = false;
    bool border_ = true;
    ScrollBars scrollBars_ = ScrollBars::None;
    bool readOnly_ = false;
    int maxLength_ = 0;
    char password_ = 0;
    int anchor_ = 0; // selection runs from anchor_ to caret_
    int caret_ = 0;
    int topLine_ = 0;
    int leftCol_ = 0;
    bool dragging_ = false;
};

} // namespace ui
