/*
 * Lets code that knows only the ConferenceWindow interface read and drive the toolkit's conference
 * list. Nothing is cached: every call looks the form up by name, so the answers follow the list as
 * it stands. The selection queries, offerReplies and hidden first check that the form is loaded,
 * while the row methods go straight to it.
 */
#include "common/conference_window.h"
#include "packet/conlist_window.h"
#include "reader/list_lines.h"
#include "reader/reading.h"
#include "ui/toolkit.h"

#include <memory>
#include <optional>
#include <string>

namespace {

// The conference window of the toolkit; selecting goes the reader's way, so
// that the reply window's conference choice follows.
class ToolkitConferenceWindow : public ConferenceWindow {
public:
    ToolkitConferenceWindow(ui::Toolkit& tk, ProgramState& state) : tk_(tk), state_(state) {}

    bool selectConference(std::uint16_t number) override {
        ReaderContext r{tk_, state_};
        return SelectConference(r, number);
    }

    std::optional<std::string> selectedLine() const override {
        if (!tk_.isLoaded(ConlistForm::Name)) {
            return std::nullopt;
        }
        auto& list = tk_.form(ConlistForm::Name).listBox("LIST1");
        const int i = list.listIndex();
        // A negative index means that no row is selected, which callers see as no line.
        if (i < 0) {
            return std::nullopt;
        }
        return list.item(i);
    }

    std::optional<std::string> selectedName() const override {
        const auto line = selectedLine();
        if (!line) {
            return std::nullopt;
        }
        return reader::conferenceLineName(*line);
    }

    void offerReplies() override {
        if (tk_.isLoaded(ConlistForm::Name)) {
            tk_.form(ConlistForm::Name).button("COM_BUTTON", ConlistForm::Replies).setEnabled(true);
        }
    }

    void hide() override { window().hide(); }
    void show() override { window().show(); }
    bool hidden() const override {
        // A window that is not loaded is reported as not hidden: true means that it exists and is
        // out of sight.
        return tk_.isLoaded(ConlistForm::Name) && !window().isVisible();
    }

    int lineCount() const override { return list().count(); }
    const std::string& line(int row) const override { return list().item(row); }
    int selectedRow() const override { return list().listIndex(); }
    void selectRow(int row) override { list().setListIndex(row); }
    void setLine(int row, const std::string& text) override { list().setItem(row, text); }

private:
    // Makes no isLoaded check of its own, so whatever is built on it counts on the form being
    // there.
    ui::Form& window() const { return tk_.form(ConlistForm::Name); }
    ui::ListBox& list() const { return window().listBox("LIST1"); }

    ui::Toolkit& tk_;
    ProgramState& state_;
};

} // namespace

// The caller owns the window object, which keeps references to tk and state; both must outlive it.
std::unique_ptr<ConferenceWindow> ConferenceWindowOf(ui::Toolkit& tk, ProgramState& state) {
    return std::make_unique<ToolkitConferenceWindow>(tk, state);
}
