/*
 * Ties window names to factories and the user's commands to the functions that carry them out. A
 * factory makes its form when the toolkit asks for one, so the captured tk and state are used long
 * after registration has returned. Both are held by reference, and the caller must keep them alive
 * for as long as a window or command can run. A command goes from a form through its callback to a
 * packet, reader, reply or screen function, which works on the same ProgramState as the others.
 */
#include "app/windows.h"

#include "aux/about.h"
#include "aux/ansi_window.h"
#include "aux/newfiles_window.h"
#include "aux/taglines.h"
#include "common/state.h"
#include "packet/conlist_window.h"
#include "packet/packet_session.h"
#include "packet/progress_window.h"
#include "reader/export.h"
#include "reader/reader_window.h"
#include "reader/reading.h"
#include "reader/search.h"
#include "reply/address_book.h"
#include "reply/new_message.h"
#include "reply/quote.h"
#include "reply/reply_window.h"
#include "reply/viewrep_window.h"
#include "startup/config_window.h"
#include "startup/opening_window.h"
#include "ui/toolkit.h"

#include <memory>
#include <string>

void RegisterProgramWindows(ui::Toolkit& tk, ProgramState& state) {
    state.conferenceWindow = ConferenceWindowOf(tk, state);
    // Stored in state but bound to tk: in main, state outlives the toolkit, so this must not be
    // called after the toolkit is gone.
    state.replyConferenceFollows = [&](std::int64_t conference) {
        reply::FollowConference(tk, conference);
    };
    tk.registerForm(AboutForm::Name, [&] { return std::make_unique<AboutForm>(tk, state); });
    tk.registerForm(ConfigForm::Name, [&] { return std::make_unique<ConfigForm>(tk, state); });
    tk.registerForm(OpeningForm::Name, [&] {
        auto opening = std::make_unique<OpeningForm>(
            tk, state, [&](const std::string& packet) { packet::OpenPacket(tk, state, packet); });
        opening->setBeforeExit([&] { reply::SaveCorrespondents(tk, state); });
        return opening;
    });
    tk.registerForm(StatusForm::Name, [&] { return std::make_unique<StatusForm>(tk); });
    taglines::RegisterTagWindow(tk, state);
    // The hooks are filled in completely before RegisterReaderWindows receives them; one assigned
    // after that call might never reach the reader.
    ReaderHooks hooks;
    hooks.takeTag = [&](const std::string& selected) { taglines::TakeTag(tk, state, selected); };
    hooks.reply = [&](const reader::AnsweredMessage& message) {
        reply::ReplyToMessage(tk, state, message);
    };
    hooks.exportMessage = [&] { reader::ExportCommand(tk, state); };
    hooks.ansiView = [&] { textscreen::AnsiView(tk, state); };
    // The encoding is looked up when the command runs, because it belongs to the message shown at
    // that moment.
    hooks.ripView = [&] {
        textscreen::RipView(tk, state, tk.form<MainForm>(MainForm::Name).messageText().utf8);
    };
    textscreen::RegisterBulletinsWindow(tk, state);
    newfiles::RegisterNewFilesWindow(tk, state);
    RegisterReaderWindows(tk, state, hooks);
    reply::RegisterReplyWindows(tk, state);
    reply::RegisterReplyViewer(tk, state);
    tk.registerForm(ConlistForm::Name, [&] {
        // Built inside the factory, so each conference form gets its own set of actions.
        ConlistForm::Actions actions;
        actions.closePacket = [&] { packet::ClosePacket(tk, state); };
        actions.readConference = [&](int row) {
            ReaderContext r{tk, state};
            ReadConference(r, row);
        };
        actions.newMessage = [&] { reply::NewMessage(tk, state); };
        actions.replies = [&] { reply::ShowReplies(tk, state); };
        actions.bulletins = [&] { textscreen::ShowBulletins(tk, state); };
        actions.newFiles = [&] { newfiles::ShowNewFiles(tk, state); };
        actions.readPersonal = [&] {
            ReaderContext r{tk, state};
            ReadPersonal(r);
        };
        actions.findKey = [&](int code, int shiftState) {
            ReaderContext r{tk, state};
            return PacketFindKey(r, code, shiftState);
        };
        return std::make_unique<ConlistForm>(tk, state, actions);
    });
}
