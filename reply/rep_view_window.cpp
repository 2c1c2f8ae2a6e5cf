/*
 * Shows one stored reply in a read-only window. The constructor builds the form from a fixed
 * layout and sets up its text box and exit button; ViewReply then opens the .MSG file named by
 * BbsId in the work directory, reads the header at the given record and the text blocks that go
 * with it, and fills the labels and the text box. The text decides the character set, so it is
 * looked at before a field is shown. The header read also stays in the shared program state as
 * CurrentHeader.
 */
#include "reply/rep_view_window.h"

#include "common/guard.h"
#include "common/qwk.h"
#include "reply/board_text.h"
#include "reply/reply_walk.h"
#include "ui/toolkit.h"

using namespace ui;

namespace reply {

const FormLayout& RepViewForm::layout() {
    static const FormLayout form = [] {
        FormLayout l;
        l.name = Name;
        l.caption = "Rep_view";
        l.rect = Rect{0, 0, 25, 80};
        // Each Rect gives row, column, height and width: the text box covers rows 2 to 19, and the
        // exit button starts at row 20. The captions named "Label1" share that name and are told
        // apart by the index after it; -1 stands with the names used once.
        l.controls = {
            {Kind::Label, "Label1", 0, "FROM:", Rect{0, 1, 1, 5}},
            {Kind::Label, "REP_FROM", -1, "", Rect{0, 7, 1, 33}},
            {Kind::Label, "Label1", 2, "Date:", Rect{0, 45, 1, 5}},
            {Kind::Label, "REP_DATE", -1, "", Rect{0, 51, 1, 8}},
            {Kind::Label, "Label1", 4, "Time:", Rect{0, 60, 1, 5}},
            {Kind::Label, "REP_TIME", -1, "", Rect{0, 66, 1, 11}},
            {Kind::Label, "Label1", 1, "TO:", Rect{1, 3, 1, 3}},
            {Kind::Label, "REP_TO", -1, "", Rect{1, 7, 1, 33}},
            {Kind::Label, "Label1", 3, "SUBJECT:", Rect{1, 42, 1, 8}},
            {Kind::Label, "REP_SUBJECT", -1, "", Rect{1, 51, 1, 26}},
            {Kind::TextBox, "REP_TEXT", -1, "", Rect{2, 0, 18, 78}},
            {Kind::Button, "REPVIEW_COM", -1, "E&xit", Rect{20, 65, 3, 12}},
            {Kind::Label, "Label1", 5, "MESSAGE TYPE:", Rect{21, 1, 1, 14}},
            {Kind::Label, "REP_STATUS", -1, "", Rect{21, 15, 1, 26}},
        };
        l.mainControl = "REP_TEXT";
        l.placement = Placement::Fill;
        l.stretch = {{"REP_TEXT", Stretch::Both}};
        l.keys.keys = {HelpKeys,
                       {"PgUp/PgDn", "Scroll", true, "Arrows, PgUp, PgDn", "Scroll the text"},
                       {"Esc", "Exit", true, "Esc, Alt+X"}};
        return l;
    }();
    return form;
}

RepViewForm::RepViewForm(Toolkit& toolkit, ProgramState& state)
    : Form(toolkit, layout()), state_(state) {
    auto& text = textBox("REP_TEXT");
    text.setMultiLine(true);
    text.setScrollBars(TextBox::ScrollBars::Both);
    // Nothing typed here is kept: the text box only shows the reply.
    text.setReadOnly(true);
    auto& exit = button("REPVIEW_COM");
    exit.setCancel(true);
    exit.on.click = [this](int) { unload(); };
}

// Opening, reading and closing all happen inside one guarded step, so each run of the step works
// on a newly opened file.
void RepViewForm::ViewReply(std::int64_t record) {
    StandardGuard guard(state_.errors());
    guard.run([&] {
        guard.step([&] {
            auto file = openReplyFile(state_.config.WorkDir + state_.BbsId + ".MSG");
            const qwk::Header h = readReplyHeader(*file, record);
            state_.CurrentHeader = h;
            // A reply written for a UTF-8 board holds UTF-8 in its fields too.
            const bool utf8 = isUtf8ReplyText(replyBlocks(*file, record, h));
            auto field = [&](const char* name, std::string_view text) {
                if (utf8) {
                    label(name).setCaptionUtf8(text);
                } else {
                    label(name).setCaption(std::string(text));
                }
            };
            field("REP_TO", qwk::fieldText(h.to));
            field("REP_FROM", qwk::fieldText(h.from));
            field("REP_SUBJECT", qwk::fieldText(h.subject));
            label("REP_DATE").setCaption(std::string(qwk::fieldText(h.date)));
            label("REP_TIME").setCaption(std::string(qwk::fieldText(h.time)));
            std::string type = storedPrivate(h) ? "<Private>" : "<Public>";
            // routedSubject puts " >>" before the node number, so the mark in the subject is all
            // that tells a routed reply here; a private one reads "<Private><Routed>".
            if (qwk::fieldText(h.subject).find(">>") != std::string_view::npos) {
                type += "<Routed>";
            }
            label("REP_STATUS").setCaption(type);
            if (utf8) {
                textBox("REP_TEXT").setTextUtf8(replyText(*file, record, h));
            } else {
                textBox("REP_TEXT").setText(replyText(*file, record, h));
            }
            file->close();
        });
    });
}

} // namespace reply
