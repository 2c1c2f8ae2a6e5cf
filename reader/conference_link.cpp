#include "common/conference_window.h"
#include "reader/reading.h"
#include "ui/toolkit.h"

#include <memory>
#include <string>

namespace {

// The conference window by its name in the toolkit; selecting goes the reader's way, so
// that the reply window's conference choice follows.
class ToolkitConferenceWindow : public ConferenceWindow {
public:
    ToolkitConferenceWindow(ui::Toolkit& tk, ProgramState& state) : tk_(tk), state_(state) {}

    bool selectConference(std::uint16_t number) override {
        ReaderContext r{tk_, state_};
        return SelectConference(r, number);
    }

    std::string selectedLine() const override {
        auto& list = tk_.form("Conlist").listBox("LIST1");
        const int i = list.listIndex();
        return i < 0 || i >= list.count() ? std::string() : list.item(i);
    }

private:
    ui::Toolkit& tk_;
    ProgramState& state_;
};

} // namespace

std::unique_ptr<ConferenceWindow> ConferenceWindowOf(ui::Toolkit& tk, ProgramState& state) {
    return std::make_unique<ToolkitConferenceWindow>(tk, state);
}
