// One header and its text as MESSAGES.DAT holds them, shown on the reader window: the
// conference opened, its message chosen in the message list, the text assembled.
#include "fuzz_support.h"

#include "common/file_layer.h"
#include "common/guard.h"
#include "common/qwk.h"
#include "common/state.h"
#include "packet/conference_table.h"
#include "packet/conlist_window.h"
#include "reader/reading.h"
#include "ui/headless/headless.h"
#include "ui/toolkit.h"

#include <algorithm>

// The first block of the input is the message header and the rest its text. Both go into a small
// packet on disk, a script opens the message through the real windows, and the text that was shown
// is then measured against the header's block count.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& scratch = fuzz::Scratch::get();
    scratch.reset({"work/"});
    const std::string work = scratch.root() + "work/";
    fuzz::Bytes in(data, size);
    std::string header = in.take(qwk::BlockSize);
    // A short input is filled up with blanks, so that the text, if there is any, starts on a block
    // boundary.
    header.resize(qwk::BlockSize, ' ');
    const std::string text = in.rest();
    // Block 1 is the packet's opening block, which puts the fuzzed header in block 2. The index
    // record below has to name that block.
    const std::string messages =
        qwk::replyHeaderBlock("Produced by the fuzz target") + header + text;
    fuzz::writeFile(work + "MESSAGES.DAT", messages);
    const qwk::Header h = qwk::headerFromBytes(header);
    const std::uint16_t conference = h.conferenceNumber();
    // The file name takes the whole conference number, but the record has one byte for it:
    // conference 300 is stored as 44.
    fuzz::writeFile(work + qwk::IndexFileName(conference),
                    qwk::indexBytes({{2, static_cast<std::uint8_t>(conference & 0xFF)}}));

    // Declared outside the block, because the windows it is copied from are gone when the checks
    // run.
    std::string shown;
    {
        ProgramState state;
        state.config.WorkDir = work;
        state.UserName = "JANE DOE";
        ui::headless::Backend backend;
        ui::Toolkit tk(backend);
        backend.attach(tk);
        // An empty source, so error questions take nothing from the message: they get the answer
        // for 0, then Cancel past the limit.
        fuzz::Bytes none(data, 0);
        fuzz::Answers answers(none);
        GuardContext guards(answers, tk);
        guards.endProgram = [&tk](int code) { tk.endProgram(code); };
        guards.console = [](std::string_view) {};
        state.guards = &guards;
        state.conferenceWindow = ConferenceWindowOf(tk, state);
        tk.registerForm("Conlist", [&] {
            ConlistForm::Actions actions;
            actions.readConference = [&](int row) {
                ReaderContext r{tk, state};
                ReadConference(r, row);
            };
            actions.closePacket = [&] { tk.form("Conlist").hide(); };
            return std::make_unique<ConlistForm>(tk, state, actions);
        });
        RegisterReaderWindows(tk, state);
        auto& list = tk.form("Conlist").listBox("LIST1");
        // No packet is opened here, so the conference's line is put into the list by hand for the
        // script to select.
        list.addItem(packet::conferenceListLine(conference, "1", "0", "1", "Fuzzed"));
        list.setListIndex(0);
        // The steps are only queued here and play once runProgram() starts. The last one copies
        // the text while the reader window still exists.
        backend.script()
            .select("Conlist", "LIST1", 0)
            .dblClick("Conlist", "LIST1")
            .select("Msglist", "MSG_LIST", 0)
            .dblClick("Msglist", "MSG_LIST")
            .call([&] { shown = tk.form("Main").textBox("Message").text(); });
        try {
            ui::headless::runProgram([&] { tk.form("Conlist").showModal(); });
        } catch (const ui::headless::ScriptError&) {
            // The script ends in the reader window.
        }
        // Closes what the windows opened before MESSAGES.DAT is read back below.
        files::closeAll();
    }
    const std::int64_t count = h.blockCount();
    // A last block cut short is shown as far as it goes.
    const std::size_t textBlocks = (text.size() + qwk::BlockSize - 1) / qwk::BlockSize;
    // The block count includes the header, hence count - 1, and the max keeps a count of 0 or less
    // from turning into a huge unsigned number. With blocks of 128 bytes, a count of 4 and 200
    // bytes of text, the smaller of 3 and 2 blocks allows 256 characters.
    const std::size_t expected =
        std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int64_t>(count - 1, 0)),
                              textBlocks) *
        qwk::BlockSize;
    fuzz::require(shown.size() <= expected, "the text holds no more than its header counts");
    fuzz::require(shown.find(qwk::LineEnd) == std::string::npos,
                  "every line separator of the text became a line break");
    const std::string after = fuzz::readFile(work + "MESSAGES.DAT");
    // The status byte is the first byte of block 2, at offset BlockSize, so the comparison starts
    // just after it.
    fuzz::require(after.size() == messages.size() &&
                      after.compare(qwk::BlockSize + 1, std::string::npos, messages,
                                    qwk::BlockSize + 1, std::string::npos) == 0,
                  "showing a message changes at most its status byte");
    return 0;
}
