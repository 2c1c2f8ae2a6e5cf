/*
 * Shows how far a long step has come in a small window with a gauge. StatusForm supplies the
 * window; StatusProgress keeps the texts and finds the form by name through the toolkit on each
 * call. start() has to come before advance(), since it sets the range, the texts and the flag that
 * forces the first redraw; finish() then hides or unloads the window.
 */
#include "packet/progress_window.h"

#include "ui/toolkit.h"

#include <algorithm>

using namespace ui;

const FormLayout& StatusForm::layout() {
    static const FormLayout status = [] {
        FormLayout l;
        l.name = Name;
        l.caption = "Status";
        // In the middle of the screen.
        l.rect = Rect{(ScreenRows - 11) / 2, (ScreenCols - 63) / 2, 11, 63};
        l.fore = color::Yellow;
        l.back = color::Blue;
        l.controls = {
            {Kind::Frame, "STATUS_TITLE", -1, "Frame1", Rect{1, 2, 5, 57}},
            {Kind::Label, "Label1", -1, "0%", Rect{0, 1, 1, 4}, "STATUS_TITLE"},
            {Kind::Label, "Label2", -1, "50%", Rect{0, 26, 1, 4}, "STATUS_TITLE"},
            {Kind::Label, "Label3", -1, "100%", Rect{0, 50, 1, 5}, "STATUS_TITLE"},
            {Kind::Gauge, "HScroll1", -1, "", Rect{1, 0, 1, 55}, "STATUS_TITLE"},
            {Kind::Button, "S_CANCEL", -1, "&Cancel", Rect{6, 24, 3, 12}},
        };
        return l;
    }();
    return status;
}

StatusForm::StatusForm(Toolkit& toolkit) : Form(toolkit, layout()) {
    // A provisional range: start() replaces it with 1 to the number of steps before showing the
    // window.
    gauge("HScroll1").setMin(0);
    gauge("HScroll1").setMax(32767);
    // Nothing can stop the work once it runs.
    button("S_CANCEL").on.click = [](int) {};
}

void StatusForm::onLoad() {
    toolkit().busyPointer(true);
    toolkit().busyPointer(false);
    setForeColor(color::Yellow);
    setBackColor(color::Blue);
    button("S_CANCEL").setBackColor(color::Blue);
}

StatusProgress::StatusProgress(Toolkit& toolkit, std::string caption, std::string title,
                               bool unloadAtEnd)
    : toolkit_(toolkit), caption_(std::move(caption)), title_(std::move(title)),
      unloadAtEnd_(unloadAtEnd) {}

void StatusProgress::start(int steps) {
    Form& status = toolkit_.form(StatusForm::Name);
    auto& g = status.gauge("HScroll1");
    g.setMin(1);
    // With 0 steps the range becomes 1 to 1, so the maximum never falls below the minimum.
    g.setMax(std::max(1, steps));
    g.setValue(1);
    status.setCaption(caption_);
    status.frame("STATUS_TITLE").setCaption(title_);
    status.button("S_CANCEL").setVisible(false);
    status.show();
    // Cleared on each start, so an object used again also draws the first step of its next run.
    advanced_ = false;
    toolkit_.redrawNow();
}

void StatusProgress::advance(int step) {
    auto& g = toolkit_.form(StatusForm::Name).gauge("HScroll1");
    // Taken before setValue(), because the test below compares the old bar length with the new
    // one.
    const int before = g.filledCells();
    g.setValue(step);
    // The first step is drawn, and every one that fills a further cell of the bar; the
    // others would be drawn as they stand (with hundreds of steps, conferences or per
    // cents, most would).
    if (!advanced_ || g.filledCells() != before) {
        g.refresh();
    }
    advanced_ = true;
}

void StatusProgress::finish() {
    // If the window is already unloaded there is nothing left to hide.
    if (!toolkit_.isLoaded(StatusForm::Name)) {
        return;
    }
    Form& status = toolkit_.form(StatusForm::Name);
    if (unloadAtEnd_) {
        status.unload();
    } else {
        status.hide();
    }
}
