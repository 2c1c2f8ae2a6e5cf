// The program-wide state: one instance, made by main() and handed by reference to
// every window module and procedure that needs it.
#pragma once

#include "common/conference_window.h"
#include "common/dir_lock.h"
#include "common/process.h"
#include "common/qwk.h"
#include "common/reading_state.h"
#include "common/tag_state.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct GuardContext;
namespace message {
class PacketHeaders;
}

// The seven settings of TALLPOST.CFG.
struct Configuration {
    std::string MailPacketDir; // directories end with "/"
    std::string ReplyDir;
    std::string WorkDir;
    std::string ArchiverDir;
    std::string EditorProgram; // program paths, possibly with arguments of their own
    std::string SpellChecker;  // "NONE" when there is none
    std::string RipViewer;     // "NONE" when there is none
};

// The To, From and Subject of a reply whole, in UTF-8 as the user typed them:
// ReplyHeader's fields hold only their first 25 characters, in CP437. The reply writer
// writes them in the board's encoding and carries a longer one as a QWKE line at the
// top of the text; empty ones, and ones the header does not begin, are left out.
struct ReplyWholeFields {
    std::string to;
    std::string from;
    std::string subject;
};

// Which file a name stood for: its device and inode, whatever was written into it since.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// What tells one version of a file from another: its identity, size and time of change
// (pkzip renames a new archive into place, an edit in place changes the rest).
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t seconds = 0, nanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

// A file that WorkDir held before the packet was opened and that is neither the program's
// nor left by an earlier packet: the user's own. Every emptying leaves it alone, as long
// as it is the same file (the unpacking may have replaced it).
struct OtherFile {
    std::string name;
    FileIdentity identity;
};

struct ProgramState {
    Configuration config;
    // The directory that holds the running tallpost program, ending with "/".
    std::string programDir;
    // The directory tallpost was started in, ending with "/": relative export names are
    // taken there, though the program's own files may live in the settings directory.
    // Empty: the current directory.
    std::string startDir;
    // The packet name or pattern given on the command line, trimmed; empty for none.
    std::string packetPattern;

    // The exit-code watcher of the outside programs.
    process::ExitCapture exitCapture;

    // Services that main() sets up before the first window: the error guards' context
    // and the outside-program runner.
    GuardContext* guards = nullptr;
    process::Runner* runner = nullptr;
    GuardContext& errors() const { return *guards; }
    process::Runner& programs() const { return *runner; }

    // ---- The open packet: set by packet opening, kept until the next opening.

    // The packet's file name in MailPacketDir, as chosen in the opening window; it keeps
    // the directory below MailPacketDir that the packet pattern reached into.
    std::string PacketName;
    // WorkDir held no READ.TP after unpacking: the read marks were never saved.
    bool FirstOpen = false;
    // From CONTROL.DAT: the board's id (names the reply files BbsId.MSG and .REP), the
    // user's name (the sender of new replies) and the welcome file's name.
    std::string BbsId;
    std::string UserName;
    std::string WelcomeFile;
    // The personal-mail table: the conference of each personal message, in PERSONAL.NDX
    // order, taken from the message's own header.
    std::vector<std::uint16_t> PersonalConference;
    // The reply window's conference choices, one entry per listed conference in the
    // conference window's order; the reply window fills its list from them.
    std::vector<std::string> ReplyConferences;
    // The conferences TOREADER.EXT marks read-only, ascending: no reply is written to
    // them and the reply window does not offer them.
    std::vector<std::uint16_t> ReadOnlyConferences;
    bool isReadOnlyConference(std::uint16_t number) const {
        return std::binary_search(ReadOnlyConferences.begin(), ReadOnlyConferences.end(), number);
    }
    // What the packet's HEADERS.DAT says of its messages, read when first asked for
    // (message/open_packet.h): the reader and the reply writer ask the same table.
    // Opening a packet drops the earlier one's.
    std::shared_ptr<message::PacketHeaders> PacketHeaders;
    // The first block of the reply file: BbsId filled with blanks to 128 bytes.
    std::string ReplyHeaderBlock;
    // Hidden files the unpacking added to WorkDir; no pattern lists them, so they are
    // removed by name when the packet goes.
    std::vector<std::string> PacketHiddenFiles;
    // The user's own files that WorkDir held when the open packet was opened.
    std::vector<OtherFile> WorkDirOthers;
    // The lock on WorkDir, held from the start of a packet's opening to the end of its
    // closing: one run at a time unpacks into it, packs from it and empties it.
    DirectoryLock WorkDirLock;
    // WorkDir's MESSAGES.DAT as the unpacking left it; the read marks go back into the
    // packet only from that file.
    std::optional<FileIdentity> PacketMessages;
    // The lock on the board's replies in ReplyDir, held from the opening of its packet to
    // the end of the closing: one run at a time answers a board and packs its BbsId.REP.
    DirectoryLock BoardLock;
    // BbsId.REP in ReplyDir as this run left it at the opening (none when there was none):
    // one that changed or appeared since is never packed over.
    std::optional<FileStamp> ReplyPacketAtOpening;
    // The earlier reply packet of this board could not be unpacked: its replies are
    // not in the reply file, so closing sets it aside instead of packing over it.
    bool EarlierReplyPacketNotOpened = false;
    // Reply files of other boards kept in WorkDir that the user has been told about.
    std::vector<std::string> KeptReplyFilesTold;
    // The header last read from a file (the message being read, or the reply being
    // listed or changed), and the outgoing header the reply window and writer fill.
    qwk::Header CurrentHeader{};
    qwk::Header ReplyHeader{};
    // ReplyHeader's To, From and Subject whole, as the reply window took them (the whole
    // subject of a message answered, say); the writer uses them once and empties them.
    ReplyWholeFields ReplyLongHeader;
    // The reply window was left by Ok (true) or Abort (false).
    bool ReplyAccepted = false;
    // The senders of the messages answered in this run, as their headers store them
    // (25 characters), in UTF-8, in the order recorded; offered to the address book at
    // the end.
    // Kept for the whole run: the reply window's ADDRESS list shows them while loaded.
    std::vector<std::string> Correspondents;

    // ---- Reading: the conference being read and the place in it.
    ReadingState reading;

    // ---- Tag lines: the run state of the tag window.
    TagState tags;

    // ---- The windows as others reach them, wired with the windows (app/windows.cpp).
    // The conference window, as the windows that select a conference reach it.
    std::unique_ptr<ConferenceWindow> conferenceWindow;
    ConferenceWindow& conferences() const { return *conferenceWindow; }
    // The reply window's conference choice follows the conference selected (its number);
    // none while there is no reply window.
    std::function<void(std::int64_t conference)> replyConferenceFollows;
};
