#include "packet/packet_session.h"

#include "aux/text_screen.h"
#include "common/file_layer.h"
#include "common/file_utilities.h"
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
#include "reply/reply_window.h"
#include "startup/config_window.h"
#include "startup/opening_window.h"
#include "ui/toolkit.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace packet {

namespace {

using msgbox::OkOnly;

constexpr const char* kReplyWindow = reply::ReplyForm::Name;

// The largest MESSAGES.DAT whose conferences are counted ahead (some thousands of
// messages, counted in a few milliseconds).
constexpr off_t kCountedAheadBytes = off_t{8} << 20;

bool holds(const std::string& dir, const std::string& patterns) {
    return !files::listMatching(dir, patterns).empty();
}

ui::Button& command(ui::Form& conlist, int index) { return conlist.button("COM_BUTTON", index); }

std::optional<FileStamp> fileStamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// Runs an archiver with its output kept off the screen (in output when given, else
// nowhere), under the exit capture, which keeps its code. With a progress, the
// archiver's own count of per cent done moves its gauge.
process::Outcome runArchiver(ProgramState& state, const std::string& program,
                             const std::vector<std::string>& args, Progress* progress = nullptr,
                             const std::string& output = {}) {
    state.exitCapture.BeginExitCapture();
    process::Outcome outcome;
    if (progress) {
        std::vector<std::string> reporting = args;
        reporting.push_back("--progress-fd=" + std::to_string(process::ProgressFd));
        outcome = state.programs().runCaptured(
            state.config.ArchiverDir + program, reporting, output,
            [progress](int percent) { progress->advance(std::clamp(percent, 1, 100)); });
    } else {
        outcome = state.programs().runCaptured(state.config.ArchiverDir + program, args, output);
    }
    state.exitCapture.EndExitCapture();
    return outcome;
}

// What an archiver prints, caught in memory: WorkDir may be the disk that is full, and a
// kill leaves no file. Without /proc there is nowhere to catch it: the output goes, and
// a failure is told without it.
class CaughtOutput {
public:
    CaughtOutput() : fd_(::memfd_create("archiver-output", MFD_CLOEXEC)) {
        if (fd_ >= 0) {
            path_ = "/proc/self/fd/" + std::to_string(fd_);
            if (::access(path_.c_str(), W_OK) != 0) {
                path_.clear();
            }
        }
    }
    ~CaughtOutput() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    CaughtOutput(const CaughtOutput&) = delete;
    CaughtOutput& operator=(const CaughtOutput&) = delete;

    // The name to hand the runner as the output file; empty when nothing is caught.
    const std::string& path() const { return path_; }
    // What the last run printed.
    std::string text() const {
        std::string text;
        if (path_.empty()) {
            return text;
        }
        char block[4096];
        ssize_t n;
        while ((n = ::pread(fd_, block, sizeof block, static_cast<off_t>(text.size()))) > 0) {
            text.append(block, static_cast<std::size_t>(n));
        }
        return text;
    }

private:
    int fd_;
    std::string path_;
};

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

// What an archiver said of its failure: its own lines (its name, ": " and the reason),
// the first few of them, each after a line break, without the program's name.
std::string archiverReasons(const std::string& output, const std::string& program) {
    const std::string prefix = program + ": ";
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
    CaughtOutput output;
    state.exitCapture.BeginExitCapture();
    const process::Outcome outcome = state.programs().runCaptured(
        c.ArchiverDir + "pkunzip", {c.MailPacketDir + state.PacketName, "-o", c.WorkDir},
        output.path());
    int code = state.exitCapture.EndExitCapture();
    killed = outcome.signal != 0;
    if (code != 0) {
        reasons = archiverReasons(output.text(), "pkunzip");
    }
    return code;
}

// The list of own files serves only the opening after a kill: one that cannot be written
// (a full disk) costs nothing now and is not told.
void recordOwnFilesQuietly(const ProgramState& state, const std::vector<std::string>& also = {}) {
    try {
        recordOwnFiles(state.config.WorkDir, state.WorkDirOthers, also);
    } catch (const IoError&) {
    }
}

// A walk of MESSAGES.DAT that met damaged headers (made the packet's missing indexes).
void tellDamagedHeaders(ui::Toolkit& tk, const WalkDamage& damage) {
    if (damage.headers == 0) {
        return;
    }
    const std::string at = std::to_string(damage.firstBlock);
    tk.messageBox(damage.headers == 1 ? "MESSAGES.DAT has a damaged message header at block " + at +
                                            ".\rIt is left out, and the messages after it are\r"
                                            "found from the next header."
                                      : "MESSAGES.DAT has " + std::to_string(damage.headers) +
                                            " damaged message headers, the first\rat block " + at +
                                            ". They are left out, and the messages after\r"
                                            "them are found from the next header.",
                  OkOnly, "Damaged Messages");
}

// Index records that name no message of MESSAGES.DAT, told once a packet. A file met
// again (a conference listed twice, a step tried again) counts once.
struct LeftOutRecords {
    std::vector<std::string> files; // the index files holding them, in the order met
    std::int64_t records = 0;
    void add(const std::string& file, std::int64_t count) {
        if (count > 0 && std::find(files.begin(), files.end(), file) == files.end()) {
            files.push_back(file);
            records += count;
        }
    }
};

void tellLeftOutRecords(ui::Toolkit& tk, const LeftOutRecords& left) {
    if (left.records == 0) {
        return;
    }
    const std::string which = left.files.size() == 1
                                  ? "The index file " + left.files[0] + " names "
                                  : "The index files " + left.files[0] + " and " +
                                        std::to_string(left.files.size() - 1) + " more name ";
    tk.messageBox(which + std::to_string(left.records) +
                      (left.records == 1 ? " message" : " messages") +
                      "\rthat MESSAGES.DAT does not hold. They are left out\r"
                      "of the counts and the message lists.",
                  OkOnly, "Messages Not Found");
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
            tk.form(ConfigForm::Name).showModal();
            files::closeAll();
            tk.endProgram(0);
        }
        state.PacketName = packetName;
        guard.step([&] {
            if (holds(c.WorkDir, "*.*")) {
                for (const char* pattern : {"*.NDX", "*.DAT", "BLT*.*", "DOOR.ID", "READ.TP"}) {
                    deleteOwnMatching(c.WorkDir, pattern, state.WorkDirOthers);
                }
            }
        });
        // The archiver's output goes to no screen, so the windows can stay up.
        int code = 0;
        bool killed = false;
        std::string reasons;
        guard.step([&] { keepOthersAside(c.WorkDir, state.WorkDirOthers); });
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
        IndexBuild built;
        if (guard.step([&] { built = buildMissingIndexes(c.WorkDir); })) {
            tellDamagedHeaders(tk, built.damage);
        }
        // What is there now but the user's own came with the packet or was made for it.
        recordOwnFilesQuietly(state);
    });
    return opened;
}

// A packet that could not be unpacked: WorkDir is emptied as closing empties it, and the
// list of packets comes back for another choice.
void backToOpening(ui::Toolkit& tk, ProgramState& state) {
    files::closeAll();
    StandardGuard guard(state.errors());
    guard.run([&] {
        guard.step([&] {
            emptyWorkDir(state.config.WorkDir, {}, state.PacketHiddenFiles, state.WorkDirOthers);
        });
    });
    state.PacketHiddenFiles.clear();
    state.WorkDirOthers.clear();
    // Nothing stays open in WorkDir: another run may have it now.
    state.BoardLock.release();
    state.WorkDirLock.release();
    tk.form(ConlistForm::Name).unload();
    tk.form(OpeningForm::Name).show();
}

// The box telling of the personal mail; `whileShown` runs while it waits for its key.
void personalMail(ui::Toolkit& tk, ProgramState& state, ui::Form& conlist,
                  const std::function<void()>& whileShown, LeftOutRecords& leftOut) {
    StandardGuard guard(state.errors());
    guard.run([&] {
        PersonalMail mail = countPersonalMail(state.config.WorkDir, guard);
        state.PersonalConference = mail.conferences;
        leftOut.add(mail.indexFile, mail.badRecords);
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
                     std::optional<ConferenceTable>& prepared, LeftOutRecords& leftOut) {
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
        for (const auto& e : table.conferences) {
            leftOut.add(e.indexFile, e.badRecords);
        }
        tellLeftOutRecords(tk, leftOut);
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
            emptyWorkDir(state_.config.WorkDir, {}, state_.PacketHiddenFiles, state_.WorkDirOthers);
            state_.PacketHiddenFiles.clear();
            state_.WorkDirOthers.clear();
        } catch (...) {
            // Leaving anyway: what could not be removed stays.
        }
        state_.BoardLock.release();
        state_.WorkDirLock.release();
    }
    EmptyOnProgramEnd(const EmptyOnProgramEnd&) = delete;
    EmptyOnProgramEnd& operator=(const EmptyOnProgramEnd&) = delete;

private:
    ProgramState& state_;
    const bool& armed_;
    int exceptions_;
};

// Who holds a lock, as the boxes that tell of it name the holder.
std::string inUseBy(pid_t holder) {
    return holder > 0 ? "TallPost process " + std::to_string(holder)
                      : std::string("another TallPost");
}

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
    std::optional<LockFileError> trouble;
    try {
        taken = state.WorkDirLock.take(state.config.WorkDir);
    } catch (const LockFileError& e) {
        trouble = e;
    }
    if (taken) {
        return true;
    }
    // Nothing was opened: back to the opening window, which the answer is given over.
    tk.form(OpeningForm::Name).show();
    if (trouble) {
        tk.messageBox("TallPost cannot lock your Work directory: its lock file\r" +
                          trouble->path() + "\r" + trouble->reason() + ".",
                      OkOnly, "Work Directory Not Locked");
        return false;
    }
    tk.messageBox(std::string("Your Work directory is in use by ") +
                      inUseBy(state.WorkDirLock.holder()) +
                      ",\rwhich has a packet open there. Close that packet first,\r"
                      "or give each TallPost a Work directory of its own.",
                  OkOnly, "Work Directory In Use");
    return false;
}

// The lock file could not be made, since its directory takes no new file from this run.
bool notWritable(const LockFileError& failure) {
    struct stat st {};
    const int err = failure.osError();
    return (err == EACCES || err == EPERM || err == EROFS) &&
           ::lstat(failure.path().c_str(), &st) != 0 && errno == ENOENT;
}

// Takes the lock on the replies of the board whose packet was just unpacked, before any
// of them is looked at. False when another run answers that board or the lock cannot be
// had: WorkDir is then emptied again, the opening window shown and the user told. A
// packet without a board id has no reply packet to guard, nor has a ReplyDir that this
// run cannot write to.
bool lockBoard(ui::Toolkit& tk, ProgramState& state) {
    const Configuration& c = state.config;
    std::string id;
    if (auto control = files::findFile(c.WorkDir, std::string(qwk::ControlFileName))) {
        try {
            id = safeFileName(readBbsId(c.WorkDir + *control));
        } catch (const IoError&) {
            // Unreadable: the conference table tells of it.
        }
    }
    if (id.empty()) {
        return true;
    }
    bool taken = false;
    std::optional<LockFileError> trouble;
    try {
        taken = state.BoardLock.take(c.ReplyDir, DirectoryLock::boardFileName(id));
    } catch (const LockFileError& e) {
        trouble = e;
    }
    if (taken || (trouble && notWritable(*trouble))) {
        // A ReplyDir this run cannot write to is one where it cannot lose a reply packet
        // either: the packet is read, and the closing tells of the replies it keeps.
        return true;
    }
    // Nothing is opened: the opening window comes back, and the answer is given over it.
    backToOpening(tk, state);
    if (trouble) {
        tk.messageBox("TallPost cannot lock the replies to " + id + ": their lock file\r" +
                          trouble->path() + "\r" + trouble->reason() + ".",
                      OkOnly, "Replies Not Locked");
    } else {
        tk.messageBox("The replies to " + id + " are in use by " +
                          inUseBy(state.BoardLock.holder()) +
                          ",\rwhich has a packet of that board open. Close that packet first:\r"
                          "one TallPost at a time answers a board.",
                      OkOnly, "Replies In Use");
    }
    return false;
}

// Files of the user's own in WorkDir are named before anything there is deleted. False,
// with the opening window shown again and WorkDir as it was, when the user would rather not
// open the packet there.
bool acceptOtherFiles(ui::Toolkit& tk, ProgramState& state) {
    state.WorkDirOthers.clear();
    std::vector<OtherFile> others;
    StandardGuard guard(state.errors());
    guard.run([&] { guard.step([&] { others = otherFiles(state.config.WorkDir); }); });
    if (!others.empty()) {
        const int answer =
            tk.messageBoxUtf8("Your Work directory " + state.config.WorkDir + " holds " +
                                  std::to_string(others.size()) +
                                  " files that are not TallPost's. Open the packet anyway?",
                              msgbox::YesNo, "Files In Work Directory");
        if (answer != msgbox::Yes) {
            state.WorkDirLock.release();
            tk.form(OpeningForm::Name).show();
            return false;
        }
    }
    state.WorkDirOthers = std::move(others);
    return true;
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

// Why an archiver run failed: the archiver's own lines, else what its ending tells.
std::string archiverFailure(const std::string& program, const process::Outcome& outcome,
                            const CaughtOutput& output) {
    std::string reasons = archiverReasons(output.text(), program);
    if (!reasons.empty()) {
        return reasons;
    }
    if (!outcome.started) {
        return "\r" + program + " could not be started: " + std::strerror(outcome.startError);
    }
    if (outcome.signal != 0) {
        return "\r" + program + " was ended by a signal: " + ::strsignal(outcome.signal);
    }
    return "\r" + program + " ended with exit code " + std::to_string(outcome.status);
}

// Puts the read marks into the mail packet: READ.TP is made, then MESSAGES.DAT and READ.TP
// go in by one pkzip run, so that the packet never holds the one without the other (a new
// MESSAGES.DAT without READ.TP would have its marks reset at the next opening). Empty when
// saved; otherwise why not, each reason after a line break.
std::string saveReadMarks(ui::Toolkit& tk, ProgramState& state) {
    const Configuration& c = state.config;
    const std::string packet = c.MailPacketDir + state.PacketName;
    // pkzip makes an archive that is missing: a packet gone since it was opened must not
    // come back holding nothing but the two.
    const files::SplitPath at = files::splitPath(packet);
    if (!files::findName(at.dir, at.name)) {
        return "\r" + packet + ": " + std::strerror(ENOENT);
    }
    // Nothing is asked here: the caller's question tells the failure and offers the
    // save again.
    QuietGuard quiet;
    std::string reasons;
    quiet.run([&] {
        const std::string marker = c.WorkDir + std::string(qwk::ReadMarkerName);
        if (!quiet.step([&] { writeReadMarker(c.WorkDir); })) {
            reasons = "\rwriting " + marker + ": " + quiet.lastErrorText();
            return;
        }
        ClosingProgress saving(tk, "Saving Read Marks...");
        CaughtOutput output;
        process::Outcome outcome;
        quiet.step([&] { removeStaleArchiverTemporaries(files::resolve(packet)); });
        bool ran = quiet.step([&] {
            outcome = runArchiver(state, "pkzip",
                                  {"-a", "-k", packet, c.WorkDir + "Messages.DAT", marker},
                                  saving.gauge(), output.path());
        });
        quiet.step([&] { removeStaleArchiverTemporaries(files::resolve(packet)); });
        if (!ran) {
            reasons = "\rrunning " + c.ArchiverDir + "pkzip: " + quiet.lastErrorText();
        } else if (state.exitCapture.ChildReturnCode() != 0) {
            reasons = archiverFailure("pkzip", outcome, output);
        }
    });
    return reasons;
}

} // namespace

void OpenPacket(ui::Toolkit& tk, ProgramState& state, const std::string& packetName) {
    if (!lockWorkDir(tk, state) || !acceptOtherFiles(tk, state)) {
        return;
    }
    state.PacketMessages.reset();
    state.ReplyPacketAtOpening.reset();
    state.EarlierReplyPacketNotOpened = false;
    // The program may end on the way ("Trouble Here!", a fatal failure): the packet's
    // files must not outlive it, though a reply file does.
    bool unpacking = false;
    EmptyOnProgramEnd cleanup(state, unpacking);
    FatalGuard fatal(state.errors());
    fatal.run([&] {
        auto& conlist = tk.form<ConlistForm>(ConlistForm::Name);
        conlist.listBox("LIST1").clear();
        if (tk.isLoaded(kReplyWindow)) {
            tk.form(kReplyWindow).unload();
        }
        state.ReplyConferences.clear();
        state.ReadOnlyConferences.clear();
        state.PacketHeaders.reset();
        bool opened = true;
        fatal.step([&] { opened = unpack(tk, state, packetName, conlist, unpacking); });
        if (!opened) {
            unpacking = false;
            backToOpening(tk, state);
            return;
        }
        if (!lockBoard(tk, state)) {
            unpacking = false;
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
        LeftOutRecords leftOut;
        fatal.step([&] { personalMail(tk, state, conlist, prepare, leftOut); });
        tk.whileNextWindowWaits(nullptr); // no box came: counted at their turn
        fatal.step([&] { conferenceTable(tk, state, conlist, prepared, leftOut); });
        fatal.step([&] { earlierReplies(tk, state, conlist); });
        // What this run knows of its reply packet from here on.
        state.ReplyPacketAtOpening =
            state.BbsId.empty()
                ? std::nullopt
                : fileStamp(files::resolve(state.config.ReplyDir + state.BbsId + ".REP"));
        // The earlier reply packet's files are the program's too, and so are the reply
        // file and its work copy, should a kill come before they are packed.
        if (!state.BbsId.empty()) {
            recordOwnFilesQuietly(state, {state.BbsId + ".MSG", state.BbsId + ".TMP"});
        }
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

namespace {

// Packs the reply file of WorkDir into a new reply packet in ReplyDir (the earlier one
// set aside where it holds replies the reply file lacks); where that fails, offers to
// copy the reply file there. Returns what became of the reply file.
ReplyFileFate packReplyFile(ui::Toolkit& tk, ProgramState& state,
                            std::optional<ClosingProgress>& packing) {
    const Configuration& c = state.config;
    const std::string msg = state.BbsId + ".MSG";
    ReplyFileFate fate;
    std::string rep = c.ReplyDir + state.BbsId + ".REP";
    std::string replyFile = files::resolve(c.WorkDir + msg);
    // An earlier reply packet that could not be unpacked holds replies the reply
    // file lacks: it goes aside under a name of its own, never packed over.
    std::string setAside;
    bool inTheWay = false;
    // One written by another program while the packet was open holds replies this
    // run never saw: it goes aside as well.
    const std::optional<FileStamp> now = fileStamp(files::resolve(rep));
    const bool changed = now && now != state.ReplyPacketAtOpening;
    if (state.EarlierReplyPacketNotOpened || changed) {
        if (auto earlier = files::findFile(c.ReplyDir, state.BbsId + ".REP")) {
            StandardGuard guard(state.errors());
            guard.run([&] {
                guard.step(
                    [&] { setAside = setAsideReplyPacket(c.ReplyDir, *earlier, state.BbsId); });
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
                                   "Would you like to copy the " +
                                       msg +
                                       "\r"
                                       "to your Reply directory so you can PKZIP it yourself?",
                                   msgbox::YesNo, "Msg PKZIP Error!");
        if (answer == msgbox::Yes) {
            int rc = CopyFileKeepStamp(replyFile, c.ReplyDir + msg);
            if (rc == 0) {
                fate = {msg, {}};
            } else {
                tk.messageBox("The reply file could not be copied to your Reply directory.\r"
                              "It stays in your Work directory as " +
                                  msg + ".",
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
        const std::string newReplies =
            packed ? "\rYour new replies are in " + state.BbsId + ".REP." : "";
        if (changed) {
            tk.messageBox("Your reply packet " + state.BbsId +
                              ".REP was written by another program\r"
                              "while this packet was open, so it is kept as " +
                              setAside + "." + newReplies,
                          OkOnly, "Reply Packet Kept");
        } else {
            tk.messageBox("Your earlier reply packet could not be opened, so it is\r"
                          "kept as " +
                              setAside + "." + newReplies,
                          OkOnly, "Earlier Reply Packet Kept");
        }
    }
    return fate;
}

// The replies written while the packet was open, compacted and packed; the reading
// windows go off meanwhile. Returns what became of the reply file: it leaves WorkDir
// only once it is packed or copied into ReplyDir.
ReplyFileFate packReplies(ui::Toolkit& tk, ProgramState& state) {
    const Configuration& c = state.config;
    std::optional<ClosingProgress> packing;
    if (!state.BbsId.empty() && files::findName(c.WorkDir, state.BbsId + ".MSG")) {
        packing.emplace(tk, "Packing Replies...");
    }
    bool compacted = false;
    {
        CompactionGuard guard(state.errors());
        guard.run(
            [&] { compacted = guard.step([&] { compactReplyFile(c.WorkDir, state.BbsId); }); });
    }
    if (tk.isLoaded("Main")) {
        tk.form("Main").hide();
    }
    tk.form("Conlist").hide();

    const std::string msg = state.BbsId + ".MSG";
    if (state.BbsId.empty() || !files::findName(c.WorkDir, msg)) {
        return {};
    }
    if (!compacted) {
        ReplyFileFate fate;
        // The replies the user deleted are still in it: none of them may be posted.
        fate.kept = msg;
        packing.reset();
        tk.messageBox("The deleted replies could not be taken out of " + msg +
                          ",\r"
                          "so no reply packet is made.\r"
                          "Your replies stay in your Work directory as " +
                          msg +
                          "\r"
                          "and are packed when this board's packet is closed again.",
                      OkOnly, "Replies Not Packed");
        return fate;
    }
    return packReplyFile(tk, state, packing);
}

// The question about the message pointers, and the read marks saved into the packet's
// files when the user wants them.
void saveReadPointers(ui::Toolkit& tk, ProgramState& state) {
    int save = tk.messageBox("Do you want to save your message pointers and mark\r"
                             "Messages as being read?",
                             msgbox::YesNo, "Do you want to save your work.");
    if (save == msgbox::Yes) {
        StandardGuard guard(state.errors());
        guard.run([&] {
            if (!holdsThePacketsMessages(state)) {
                tk.messageBox("The MESSAGES.DAT in your Work directory is not the one\r"
                              "unpacked from " +
                                  state.PacketName +
                                  ": it is not packed into it.\r"
                                  "The Messages Read pointers are not saved.",
                              OkOnly, "ERROR!!!");
                return;
            }
            // Asked before WorkDir is emptied, while the marks are still there to save.
            for (;;) {
                const std::string reasons = saveReadMarks(tk, state);
                if (reasons.empty()) {
                    return;
                }
                int again = tk.messageBox("The Messages Read pointers are not saved." + reasons +
                                              "\rWould you like to try again?",
                                          msgbox::YesNo, "ERROR!!!");
                if (again != msgbox::Yes) {
                    break;
                }
            }
            // The packet is as it was: one opened for the first time is so again.
            tk.messageBox(std::string("The read marks of this reading are lost.\r") +
                              (state.FirstOpen ? "All messages will be marked unread."
                                               : "The marks saved before are kept."),
                          OkOnly, "ERROR!!!");
        });
    }
}

// WorkDir emptied of what the packet and the program put there, the locks let go, and
// the opening window back.
void finishClosing(ui::Toolkit& tk, ProgramState& state, const ReplyFileFate& fate) {
    const Configuration& c = state.config;
    std::vector<std::string> kept;
    StandardGuard guard(state.errors());
    guard.run([&] {
        guard.step([&] {
            kept = emptyWorkDir(c.WorkDir, fate, state.PacketHiddenFiles, state.WorkDirOthers);
        });
    });
    state.PacketHiddenFiles.clear();
    state.WorkDirOthers.clear();
    state.PacketMessages.reset();
    state.ReplyPacketAtOpening.reset();
    state.BoardLock.release();
    state.WorkDirLock.release();
    tellKeptReplyFiles(tk, state, kept, fate.kept);
    tk.form("Conlist").unload();
    if (tk.isLoaded(kReplyWindow)) {
        tk.form(kReplyWindow).unload();
    }
    tk.form("Opening").show();
}

} // namespace

void ClosePacket(ui::Toolkit& tk, ProgramState& state) {
    files::closeAll();
    const ReplyFileFate fate = packReplies(tk, state);
    saveReadPointers(tk, state);
    finishClosing(tk, state, fate);
}

} // namespace packet
