#include "packet/packet_session.h"

#include "aux/text_screen.h"
#include "common/files.h"
#include "common/fileutil.h"
#include "common/guard.h"
#include "common/process.h"
#include "common/qwk.h"
#include "packet/closing.h"
#include "packet/conference_table.h"
#include "packet/conlist_window.h"
#include "packet/control_dat.h"
#include "packet/indexes.h"
#include "packet/personal_mail.h"
#include "packet/progress_window.h"
#include "packet/toreader_ext.h"
#include "reply/reply_packet.h"
#include "ui/toolkit.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace packet {

namespace {

using msgbox::OkOnly;

constexpr const char* kReplyWindow = "REPLY_PR";

// The largest MESSAGES.DAT whose conferences are counted ahead (some thousands of
// messages, counted in a few milliseconds).
constexpr off_t kCountedAheadBytes = off_t{8} << 20;

bool holds(const std::string& dir, const std::string& patterns) {
    return !files::listMatching(dir, patterns).empty();
}

ui::Button& command(ui::Form& conlist, int index) { return conlist.button("COM_BUTTON", index); }

// What tells one version of a file from another: pkzip renames a new archive into place.
struct FileStamp {
    dev_t device;
    ino_t inode;
    std::int64_t size;
    std::int64_t seconds, nanoseconds;
    bool operator==(const FileStamp&) const = default;
};

[[maybe_unused]] std::optional<FileStamp> fileStamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// Runs an archiver with its output kept off the screen; returns the exit capture's code.
// With a progress, the archiver's own count of per cent done moves its gauge.
int runArchiver(ProgramState& state, const std::string& program,
                const std::vector<std::string>& args, Progress* progress = nullptr) {
    state.exitCapture.BeginExitCapture();
    if (progress) {
        std::vector<std::string> reporting = args;
        reporting.push_back("--progress-fd=" + std::to_string(process::ProgressFd));
        state.programs().runCaptured(state.config.ArchiverDir + program, reporting, {},
                                     [progress](int percent) {
                                         progress->advance(std::clamp(percent, 1, 100));
                                     });
    } else {
        state.programs().runCaptured(state.config.ArchiverDir + program, args);
    }
    return state.exitCapture.EndExitCapture();
}

// The progress window while closing works, its gauge in per cent; hidden again however
// the work ends, the keys typed meanwhile dropped.
class ClosingProgress {
public:
    ClosingProgress(ui::Toolkit& tk, const std::string& title)
        : tk_(tk), progress_(tk, "Working....", title) {
        progress_.start(100);
    }
    ~ClosingProgress() {
        progress_.finish();
        tk_.dropTypedKeys();
    }
    ClosingProgress(const ClosingProgress&) = delete;
    ClosingProgress& operator=(const ClosingProgress&) = delete;
    Progress* gauge() { return &progress_; }

private:
    ui::Toolkit& tk_;
    StatusProgress progress_;
};


// What pkunzip said of its failure: its own lines ("pkunzip: " and the reason), the
// first few of them, without the program's name.
std::string archiverReasons(const std::string& output) {
    constexpr std::string_view prefix = "pkunzip: ";
    constexpr int kMostLines = 4;
    std::string reasons;
    int lines = 0;
    std::size_t at = 0;
    while (at < output.size() && lines < kMostLines) {
        std::size_t end = output.find('\n', at);
        if (end == std::string::npos) {
            end = output.size();
        }
        std::string_view line(output.data() + at, end - at);
        if (line.substr(0, prefix.size()) == prefix) {
            reasons += "\r";
            reasons += line.substr(prefix.size());
            ++lines;
        }
        at = end + 1;
    }
    return reasons;
}

// Runs pkunzip on the mail packet with what it prints caught, so that a failure can be
// told with its reason; returns the exit capture's code. `killed` tells of a pkunzip ended
// by a signal, which had no chance to take back the files it had written.
int unpackPacket(ProgramState& state, std::string& reasons, bool& killed) {
    const Configuration& c = state.config;
    // Caught in memory: WorkDir may be the disk that is full, and a kill leaves no file.
    int fd = ::memfd_create("pkunzip-output", MFD_CLOEXEC);
    struct CloseOutput {
        int fd;
        ~CloseOutput() {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    } closeOutput{fd};
    std::string output = fd >= 0 ? "/proc/self/fd/" + std::to_string(fd) : std::string();
    if (!output.empty() && ::access(output.c_str(), W_OK) != 0) {
        output.clear(); // no /proc: the output goes, and the failure is told without it
    }
    state.exitCapture.BeginExitCapture();
    const process::Outcome outcome = state.programs().runCaptured(
        c.ArchiverDir + "pkunzip", {c.MailPacketDir + state.PacketName, "-o", c.WorkDir}, output);
    int code = state.exitCapture.EndExitCapture();
    killed = outcome.signal != 0;
    if (code != 0 && !output.empty()) {
        std::string text;
        char block[4096];
        ssize_t n;
        while ((n = ::pread(fd, block, sizeof block, static_cast<off_t>(text.size()))) > 0) {
            text.append(block, static_cast<std::size_t>(n));
        }
        reasons = archiverReasons(text);
    }
    return code;
}

// False when pkunzip failed and left no packet to show (nothing of it unpacked).
bool unpack(ui::Toolkit& tk, ProgramState& state, const std::string& packetName, ui::Form& conlist,
            bool& unpacking) {
    bool opened = true;
    const Configuration& c = state.config;
    StandardGuard guard(state.errors());
    guard.run([&] {
        if (!files::findFile(c.ArchiverDir, "pkunzip")) {
            tk.messageBox("PKUNZIP Could not be found.\rPlease Edit your Configuration to \r"
                          "Include the correct location of PKUNZIP.",
                          OkOnly, "Error, No PKUNZIP");
            tk.form("Config").showModal();
            files::closeAll();
            tk.endProgram(0);
        }
        state.PacketName = packetName;
        guard.step([&] {
            if (holds(c.WorkDir, "*.*")) {
                for (const char* pattern : {"*.NDX", "*.DAT", "BLT*.*", "DOOR.ID", "READ.TP"}) {
                    files::deleteMatching(c.WorkDir, pattern);
                }
            }
        });
        // The archiver's output goes to no screen, so the windows can stay up.
        int code = 0;
        bool killed = false;
        std::string reasons;
        const std::vector<std::string> hiddenBefore = hiddenFiles(c.WorkDir);
        unpacking = true;
        guard.step([&] { code = unpackPacket(state, reasons, killed); });
        // A member named as the lock file was unpacked over it: the lock is held again
        // on that name, so that no other run can take it.
        guard.step([&] {
            DirectoryLock& lock = state.WorkDirLock;
            if (!(lock.held() ? lock.renew() : lock.take(c.WorkDir))) {
                throw IoError(errors::PermissionDenied,
                              c.WorkDir + std::string(DirectoryLock::FileName));
            }
        });
        state.PacketMessages = fileIdentity(c.WorkDir, std::string(qwk::MessagesFileName));
        state.PacketHiddenFiles.clear();
        for (const std::string& name : hiddenFiles(c.WorkDir)) {
            if (std::find(hiddenBefore.begin(), hiddenBefore.end(), name) == hiddenBefore.end()) {
                state.PacketHiddenFiles.push_back(name);
            }
        }
        if (code != 0) {
            tk.messageBox("Mail Packet could not be opened." + reasons, OkOnly, "Error!!!");
            // Refused or without room, pkunzip unpacks nothing: there is no packet to show.
            // One that unpacked with a warning is shown for what it holds. One ended by a
            // signal may have left part of the packet: that part is not shown either.
            opened = !killed && guard.stepOr(true, [&] {
                return files::findName(c.WorkDir, std::string(qwk::ControlFileName)).has_value();
            });
        }
        // Taken from what was unpacked, also after a failure: what an earlier packet left
        // in the state must never stand for this one (a stale FirstOpen would reset its
        // read marks).
        guard.step([&] {
            command(conlist, ConlistForm::Bulletins).setEnabled(holds(c.WorkDir, "BLT*.*"));
            command(conlist, ConlistForm::NewFiles).setEnabled(holds(c.WorkDir, "NEWFILES.DAT"));
            state.FirstOpen = !files::findName(c.WorkDir, std::string(qwk::ReadMarkerName));
        });
        // Packets often come without some of their index files: make them now.
        guard.step([&] { buildMissingIndexes(c.WorkDir); });
    });
    return opened;
}

// A packet that could not be unpacked: WorkDir is emptied as closing empties it, and the
// list of packets comes back for another choice.
void backToOpening(ui::Toolkit& tk, ProgramState& state) {
    files::closeAll();
    StandardGuard guard(state.errors());
    guard.run([&] {
        guard.step([&] { emptyWorkDir(state.config.WorkDir, {}, state.PacketHiddenFiles); });
    });
    state.PacketHiddenFiles.clear();
    // Nothing stays open in WorkDir: another run may have it now.
    state.WorkDirLock.release();
    tk.form("Conlist").unload();
    tk.form("Opening").show();
}

// The box telling of the personal mail; `whileShown` runs while it waits for its key.
void personalMail(ui::Toolkit& tk, ProgramState& state, ui::Form& conlist,
                  const std::function<void()>& whileShown) {
    StandardGuard guard(state.errors());
    guard.run([&] {
        PersonalMail mail = countPersonalMail(state.config.WorkDir, guard);
        state.PersonalConference = mail.conferences;
        tk.whileNextWindowWaits(whileShown);
        auto& yourMail = command(conlist, ConlistForm::YourMail);
        if (mail.present) {
            state.reading.IndexCount = static_cast<std::int32_t>(mail.count());
            state.reading.IndexPosition = 1;
            yourMail.setEnabled(true);
            tk.messageBox("You have " + std::to_string(mail.count()) +
                              " personnel messages.\rClick on the <Your Mail> button to read them.",
                          OkOnly, "Your Mail!");
        } else {
            tk.messageBox("There are no Personnel Messages.", OkOnly, "");
            yourMail.setEnabled(false);
        }
    });
}

// The conference window's list, from the table built while the personal-mail box waited
// when that went through, else built now.
void conferenceTable(ui::Toolkit& tk, ProgramState& state, ConlistForm& conlist,
                     std::optional<ConferenceTable>& prepared) {
    StandardGuard guard(state.errors());
    guard.run([&] {
        StatusProgress progress(tk, "Working....", "Processing Conferences...");
        ConferenceTable table =
            prepared ? presentConferenceTable(std::move(*prepared), progress)
                     : buildConferenceTable(state.config.WorkDir, state.FirstOpen,
                                            state.PersonalConference, guard, progress);
        prepared.reset();
        if (!table.controlFound) {
            tk.messageBox("Control.DAT was not found!\rPlease check your configuration and that\r"
                          "PKZIP/PKUNZIP is on your hard disk",
                          OkOnly, "Trouble Here!");
            files::closeAll();
            tk.endProgram(0);
        }
        storeOpenPacketValues(state, table);
        state.BbsId = safeFileName(state.BbsId);
        state.WelcomeFile = safeFileName(state.WelcomeFile);
        conlist.setBoard(table.control.boardName, table.control.sysopName);
        auto& list = conlist.listBox("LIST1");
        for (const auto& line : table.listLines()) {
            list.addItem(line);
        }
        state.ReplyConferences = table.replyEntries();
        state.ReadOnlyConferences = ReadOnlyConferencesIn(state.config.WorkDir);
        // The reply window loads afresh for this packet, with its conference list.
        if (tk.isRegistered(kReplyWindow)) {
            tk.form(kReplyWindow);
        }
    });
}

void earlierReplies(ui::Toolkit& tk, ProgramState& state, ui::Form& conlist) {
    const Configuration& c = state.config;
    std::string rep = state.BbsId + ".REP";
    if (state.BbsId.empty() || !files::findName(c.ReplyDir, rep)) {
        return;
    }
    int answer = tk.messageBox("You already have a reply file.\rShould I use this file?\r"
                               "Answering No will delete the file.",
                               msgbox::YesNo, "Hey, there is a file here.");
    if (answer == msgbox::Yes) {
        const bool mailHeaders = reply::hasHeadersFile(c.WorkDir);
        state.exitCapture.BeginExitCapture();
        state.programs().runCaptured(c.ArchiverDir + "pkunzip", {c.ReplyDir + rep, c.WorkDir});
        state.exitCapture.EndExitCapture();
        if (state.exitCapture.ChildReturnCode() != 0) {
            state.EarlierReplyPacketNotOpened = true;
            tk.messageBox("Reply packet not opened.", OkOnly, "ERROR!");
        } else {
            reply::FoldEarlierReplyHeaders(state, c.ReplyDir + rep, mailHeaders);
            command(conlist, ConlistForm::Replies).setEnabled(true);
        }
    } else {
        files::remove(files::resolve(c.ReplyDir + rep));
        command(conlist, ConlistForm::Replies).setEnabled(false);
    }
}

void welcomeScreen(ui::Toolkit& tk, ProgramState& state) {
    if (state.WelcomeFile.empty()) {
        return;
    }
    // The name is the board's: found as it stands, never taken as a pattern.
    auto name = files::findName(state.config.WorkDir, state.WelcomeFile);
    if (!name) {
        return;
    }
    textscreen::ShowTextFile(tk, state.config.WorkDir + *name);
    textscreen::KeyWait(tk);
    tk.windowsOn();
}

// Empties WorkDir when an end of the program unwinds through packet opening after the
// unpacking began. The end has already closed every file and said what it had to say.
class EmptyOnProgramEnd {
public:
    EmptyOnProgramEnd(ProgramState& state, const bool& armed)
        : state_(state), armed_(armed), exceptions_(std::uncaught_exceptions()) {}
    ~EmptyOnProgramEnd() {
        if (!armed_ || std::uncaught_exceptions() <= exceptions_) {
            return;
        }
        try {
            files::closeAll();
            emptyWorkDir(state_.config.WorkDir, {}, state_.PacketHiddenFiles);
            state_.PacketHiddenFiles.clear();
        } catch (...) {
            // Leaving anyway: what could not be removed stays.
        }
        state_.WorkDirLock.release();
    }
    EmptyOnProgramEnd(const EmptyOnProgramEnd&) = delete;
    EmptyOnProgramEnd& operator=(const EmptyOnProgramEnd&) = delete;

private:
    ProgramState& state_;
    const bool& armed_;
    int exceptions_;
};

// Tells, once a run, of each reply file of another board that an emptying kept.
void tellKeptReplyFiles(ui::Toolkit& tk, ProgramState& state, const std::vector<std::string>& kept,
                        const std::string& ownReplyFile) {
    auto& told = state.KeptReplyFilesTold;
    for (const std::string& name : kept) {
        if (std::any_of(told.begin(), told.end(),
                        [&](const std::string& t) { return files::sameName(t, name); })) {
            continue;
        }
        told.push_back(name);
        if (files::sameName(name, ownReplyFile)) {
            continue; // told already, where its packing failed
        }
        tk.messageBox("Your Work directory holds " + name +
                          ", replies that never\r"
                          "reached your Reply directory. It is kept there and packed\r"
                          "when the packet of its board is closed.",
                      OkOnly, "Reply File Kept");
    }
}

// Takes WorkDir for the packet about to be opened. False, with the opening window shown
// again and the user told, when another run has a packet open there or the lock cannot
// be had.
bool lockWorkDir(ui::Toolkit& tk, ProgramState& state) {
    bool taken = false;
    bool tried = false;
    StandardGuard guard(state.errors());
    guard.run([&] {
        guard.step([&] {
            taken = state.WorkDirLock.take(state.config.WorkDir);
            tried = true;
        });
    });
    if (taken) {
        return true;
    }
    // Nothing was opened: back to the opening window, which the answer is given over.
    tk.form("Opening").show();
    if (tried) {
        const pid_t holder = state.WorkDirLock.holder();
        tk.messageBox(
            std::string("Your Work directory is in use by ") +
                (holder > 0 ? "TallPost process " + std::to_string(holder)
                            : std::string("another TallPost")) +
                ",\rwhich has a packet open there. Close that packet first,\r"
                "or give each TallPost a Work directory of its own.",
            OkOnly, "Work Directory In Use");
    }
    return false;
}

// WorkDir still holds what was unpacked from the open packet: the same MESSAGES.DAT
// (written in place since, never replaced) and a CONTROL.DAT of the same board.
bool holdsThePacketsMessages(const ProgramState& state) {
    const std::string& work = state.config.WorkDir;
    if (!state.PacketMessages ||
        fileIdentity(work, std::string(qwk::MessagesFileName)) != state.PacketMessages) {
        return false;
    }
    auto control = files::findFile(work, std::string(qwk::ControlFileName));
    try {
        return control && safeFileName(readBbsId(work + *control)) == state.BbsId;
    } catch (const IoError&) {
        return false;
    }
}

} // namespace

void OpenPacket(ui::Toolkit& tk, ProgramState& state, const std::string& packetName) {
    if (!lockWorkDir(tk, state)) {
        return;
    }
    state.PacketMessages.reset();
    state.EarlierReplyPacketNotOpened = false;
    // The program may end on the way ("Trouble Here!", a fatal failure): the packet's
    // files must not outlive it, though a reply file does.
    bool unpacking = false;
    EmptyOnProgramEnd cleanup(state, unpacking);
    FatalGuard fatal(state.errors());
    fatal.run([&] {
        auto& conlist = tk.form<ConlistForm>("Conlist");
        conlist.listBox("LIST1").clear();
        if (tk.isLoaded(kReplyWindow)) {
            tk.form(kReplyWindow).unload();
        }
        state.ReplyConferences.clear();
        state.ReadOnlyConferences.clear();
        bool opened = true;
        fatal.step([&] { opened = unpack(tk, state, packetName, conlist, unpacking); });
        if (!opened) {
            unpacking = false;
            backToOpening(tk, state);
            return;
        }
        // A small packet's conferences are counted while the personal-mail box waits for
        // its key. A large packet's count takes long enough to be watched: it is made at
        // its turn, with the progress window moving.
        std::optional<ConferenceTable> prepared;
        auto prepare = [&] {
            const std::string& work = state.config.WorkDir;
            auto messages = files::findFile(work, std::string(qwk::MessagesFileName));
            struct stat st {};
            if (messages && ::stat((work + *messages).c_str(), &st) == 0 &&
                st.st_size <= kCountedAheadBytes) {
                prepared = prepareConferenceTable(work, state.FirstOpen, state.PersonalConference);
            }
        };
        fatal.step([&] { personalMail(tk, state, conlist, prepare); });
        tk.whileNextWindowWaits(nullptr); // no box came: counted at their turn
        fatal.step([&] { conferenceTable(tk, state, conlist, prepared); });
        fatal.step([&] { earlierReplies(tk, state, conlist); });
        // A reply file kept in WorkDir (its packing failed when this board's packet was
        // last closed) holds replies to view, whatever became of the reply packet.
        if (!state.BbsId.empty() && files::findName(state.config.WorkDir, state.BbsId + ".MSG")) {
            command(conlist, ConlistForm::Replies).setEnabled(true);
        }
        fatal.step([&] { welcomeScreen(tk, state); });
        state.reading.ConferenceRow = 0;
        auto& list = conlist.listBox("LIST1");
        if (list.count() > 0) {
            list.setListIndex(0);
        }
        conlist.showModal();
    });
}

void ClosePacket(ui::Toolkit& tk, ProgramState& state) {
    const Configuration& c = state.config;
    files::closeAll();
    std::optional<ClosingProgress> packing;
    if (!state.BbsId.empty() && files::findName(c.WorkDir, state.BbsId + ".MSG")) {
        packing.emplace(tk, "Packing Replies...");
    }
    bool compacted = false;
    {
        CompactionGuard guard(state.errors());
        guard.run([&] {
            compacted = guard.step([&] { compactReplyFile(c.WorkDir, state.BbsId); });
        });
    }
    if (tk.isLoaded("Main")) {
        tk.form("Main").hide();
    }
    tk.form("Conlist").hide();

    // The reply file leaves WorkDir only once it is packed or copied into ReplyDir.
    std::string msg = state.BbsId + ".MSG";
    ReplyFileFate fate;
    if (!compacted && !state.BbsId.empty() && files::findName(c.WorkDir, msg)) {
        // The replies the user deleted are still in it: none of them may be posted.
        fate.kept = msg;
        packing.reset();
        tk.messageBox("The deleted replies could not be taken out of " + msg + ",\r"
                      "so no reply packet is made.\r"
                      "Your replies stay in your Work directory as " + msg + "\r"
                      "and are packed when this board's packet is closed again.",
                      OkOnly, "Replies Not Packed");
    } else if (!state.BbsId.empty() && files::findName(c.WorkDir, msg)) {
        std::string rep = c.ReplyDir + state.BbsId + ".REP";
        std::string replyFile = files::resolve(c.WorkDir + msg);
        // An earlier reply packet that could not be unpacked holds replies the reply
        // file lacks: it goes aside under a name of its own, never packed over.
        std::string setAside;
        bool inTheWay = false;
        if (state.EarlierReplyPacketNotOpened) {
            if (auto earlier = files::findFile(c.ReplyDir, state.BbsId + ".REP")) {
                StandardGuard guard(state.errors());
                guard.run([&] {
                    guard.step([&] {
                        setAside = setAsideReplyPacket(c.ReplyDir, *earlier, state.BbsId);
                    });
                });
                inTheWay = setAside.empty();
            }
        }
        bool packed = false;
        if (!inTheWay) {
            removeStaleArchiverTemporaries(rep);
            {
                // A board that sent a HEADERS.DAT gets one, and the reply file without QWKE
                // lines. The reply packet is made anew, never added to.
                const reply::ReplyPacketFiles members(c.WorkDir, replyFile);
                NewReplyPacket made(c.ReplyDir, state.BbsId);
                std::vector<std::string> args{made.archive()};
                args.insert(args.end(), members.members().begin(), members.members().end());
                runArchiver(state, "pkzip", args, packing ? packing->gauge() : nullptr);
                // Every archiver failure counts, and the packet must really be there:
                // written whole by this run.
                packed = state.exitCapture.ChildReturnCode() == 0 && made.replaceReplyPacket();
            }
            packing.reset();
        }
        if (packed) {
            fate.packed = msg;
        } else {
            fate.kept = msg;
            int answer = tk.messageBox("Reply packet could not be compressed.\r"
                                       "Would you like to copy the " + msg + "\r"
                                       "to your Reply directory so you can PKZIP it yourself?",
                                       msgbox::YesNo, "Msg PKZIP Error!");
            if (answer == msgbox::Yes) {
                int rc = CopyFileKeepStamp(replyFile, c.ReplyDir + msg);
                if (rc == 0) {
                    fate = {msg, {}};
                } else {
                    tk.messageBox("The reply file could not be copied to your Reply directory.\r"
                                  "It stays in your Work directory as " + msg + ".",
                                  OkOnly, "Msg PKZIP Error!");
                }
            } else {
                tk.messageBox("Your replies stay in your Work directory as " + msg +
                                  "\r"
                                  "and are packed when this board's packet is closed again.",
                              OkOnly, "Msg PKZIP Error!");
            }
        }
        if (!setAside.empty()) {
            state.EarlierReplyPacketNotOpened = false;
            tk.messageBox("Your earlier reply packet could not be opened, so it is\r"
                          "kept as " + setAside + "." +
                              (packed ? "\rYour new replies are in " + state.BbsId + ".REP." : ""),
                          OkOnly, "Earlier Reply Packet Kept");
        }
    }

    packing.reset();
    int save = tk.messageBox("Do you want to save your message pointers and mark\r"
                             "Messages as being read?",
                             msgbox::YesNo, "Do you want to save your work.");
    if (save == msgbox::Yes) {
        std::string packet = c.MailPacketDir + state.PacketName;
        auto failed = [&] {
            tk.messageBox("The Messages Read pointers are not saved.\rAll messages will be marked unread.",
                          OkOnly, "ERROR!!!");
        };
        // pkzip makes an archive that is missing: a packet gone since it was opened must
        // not come back holding nothing but READ.TP.
        auto packetThere = [&] {
            files::SplitPath at = files::splitPath(packet);
            return files::findName(at.dir, at.name).has_value();
        };
        // Each step only after the one before it went through.
        std::optional<ClosingProgress> saving;
        auto pack = [&](const std::vector<std::string>& args) {
            if (!packetThere()) {
                return false;
            }
            removeStaleArchiverTemporaries(files::resolve(packet));
            runArchiver(state, "pkzip", args, saving ? saving->gauge() : nullptr);
            removeStaleArchiverTemporaries(files::resolve(packet));
            return state.exitCapture.ChildReturnCode() == 0;
        };
        StandardGuard guard(state.errors());
        guard.run([&] {
            if (!holdsThePacketsMessages(state)) {
                tk.messageBox("The MESSAGES.DAT in your Work directory is not the one\r"
                              "unpacked from " + state.PacketName + ": it is not packed into it.\r"
                              "The Messages Read pointers are not saved.",
                              OkOnly, "ERROR!!!");
                return;
            }
            saving.emplace(tk, "Saving Read Marks...");
            bool saved = packetThere() && guard.step([&] { writeReadMarker(c.WorkDir); }) &&
                         pack({"-f", "-k", packet, c.WorkDir + "Messages.DAT"}) &&
                         pack({"-a", "-k", packet, c.WorkDir + "READ.TP"});
            saving.reset();
            if (!saved) {
                failed();
            }
        });
    }

    std::vector<std::string> kept;
    StandardGuard guard(state.errors());
    guard.run([&] {
        guard.step([&] { kept = emptyWorkDir(c.WorkDir, fate, state.PacketHiddenFiles); });
    });
    state.PacketHiddenFiles.clear();
    state.PacketMessages.reset();
    state.WorkDirLock.release();
    tellKeptReplyFiles(tk, state, kept, fate.kept);
    tk.form("Conlist").unload();
    if (tk.isLoaded(kReplyWindow)) {
        tk.form(kReplyWindow).unload();
    }
    tk.form("Opening").show();
}

} // namespace packet
