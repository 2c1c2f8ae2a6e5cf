// Crash safety of what the program writes. The program (crash_driver: the real windows
// on the scripted back end, with the build's own pkzip and pkunzip) is killed, with the
// archiver it runs, at many points of a session that exports and answers a message,
// stores replies, deletes one and edits one in the reply viewer, closes the packet and
// saves the address book; and it is run on a small disk that fills up part-way. After
// each, the mail packet is the old one or a valid zip with its new MESSAGES.DAT and its
// READ.TP, every reply
// stored before the end is in the reply file or the reply packet with all its entries
// whole, no reply file holds a reply twice (an edited one old and new),
// the export file and NAMES.TP are old or new and whole, and the next start leaves no
// temporary file behind.
#include "common/file_layer.h"
#include "common/qwk.h"
#include "scratch_dir.h"
#include "zip_members.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

constexpr int kReplies = 3;
const std::string kOldExport = "An earlier export\r\n";
const std::string kOldNames = "AN OLD CORRESPONDENT\r\n";
const std::string kReadMarker = std::string(qwk::ReadMarkerLine) + "\r\n";
const std::string kPacket = "VISION3.QWK";
// The reply that the session edits in the reply viewer, and its subject afterwards.
const std::string kBeforeEdit = "Crash test 2";
const std::string kEdited = "Crash edited 2";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// How a run of the driver ended.
struct Ending {
    bool killed = false; // by SIGKILL
    int code = -1;       // the exit code otherwise
};

// The directories of one run: the program's own (the current directory), and the mail
// packet, reply and work directories, all under base.
struct Dirs {
    Dirs(const std::string& base, const std::string& logFile) : base(base), logFile(logFile) {}
    std::string base;
    std::string logFile; // the driver's log, kept off the disk under test
    std::string prog() const { return base + "prog/"; }
    std::string mail() const { return base + "mail/"; }
    std::string reply() const { return base + "reply/"; }
    std::string work() const { return base + "work/"; }

    void make(const std::string& packet) const {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(base, ec)) {
            fs::remove_all(e.path(), ec);
        }
        for (const std::string& d : {prog(), mail(), reply(), work()}) {
            fs::create_directories(d);
        }
        writeFile(mail() + kPacket, packet);
        writeFile(prog() + "TALLPOST.CFG", mail() + "\r\n" + reply() + "\r\n" + work() + "\r\n" +
                                               TALLPOST_ARCHIVER_DIR +
                                               "\r\n/bin/true\r\nNONE\r\n"
                                               "NONE\r\n");
        writeFile(prog() + "TAGLINES.TP", "Kept whole, always\r\n");
        writeFile(prog() + "EXPORT.TXT", kOldExport);
        writeFile(prog() + "NAMES.TP", kOldNames);
    }

    // Runs the driver; kill point 0 never kills. counter is the shared count's file.
    Ending run(const std::vector<std::string>& args, std::uint64_t killAt = 0,
               const std::string& counter = {}, const char* program = CRASH_DRIVER) const {
        std::error_code ec;
        fs::remove(logFile, ec);
        pid_t child = ::fork();
        if (child == 0) {
            ::setpgid(0, 0);
            ::setenv("CRASH_DRIVER_LOG", logFile.c_str(), 1);
            if (!counter.empty()) {
                ::setenv("LD_PRELOAD", KILL_POINT_LIBRARY, 1);
                ::setenv("TP_KILL_COUNTER", counter.c_str(), 1);
                ::setenv("TP_KILL_AT", std::to_string(killAt).c_str(), 1);
                ::setenv("TP_KILL_GROUP", std::to_string(::getpid()).c_str(), 1);
                // The preloaded library comes before the sanitizer's run-time.
                std::string asan = "verify_asan_link_order=0:detect_leaks=0";
                if (const char* old = std::getenv("ASAN_OPTIONS")) {
                    asan = std::string(old) + ":" + asan;
                }
                ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
            }
            std::vector<char*> argv{const_cast<char*>(program)};
            for (const auto& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            if (program != std::string(CRASH_DRIVER)) {
                // The converter shows its progress; nobody watches here.
                int null = ::open("/dev/null", O_WRONLY);
                ::dup2(null, STDOUT_FILENO);
                if (!std::string(program).empty() && ::chdir(prog().c_str()) != 0) {
                    ::_exit(127);
                }
            }
            ::execv(program, argv.data());
            ::_exit(127);
        }
        ::setpgid(child, child);
        // A driver that hangs is ended, so the test fails instead of waiting for ever.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(-child, SIGKILL);
                ::waitpid(child, &status, 0);
                ADD_FAILURE() << "the driver hung";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // What the archiver it ran may still be doing ends with it.
        ::kill(-child, SIGKILL);
        Ending e;
        e.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        e.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return e;
    }
    Ending session(std::uint64_t killAt = 0, const std::string& counter = {}) const {
        return run({"session", prog(), std::to_string(kReplies)}, killAt, counter);
    }
    Ending start() const { return run({"start", prog()}); }

    Names log() const {
        Names lines;
        std::istringstream in(readFile(logFile));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    Names stored() const { return logged("stored "); }
    // The replies the user was deleting in the reply viewer: kept or not, either is right.
    Names deleting() const { return logged("deleting "); }
    Names logged(const std::string& what) const {
        Names lines;
        for (const auto& line : log()) {
            if (line.rfind(what, 0) == 0) {
                lines.push_back(line.substr(what.size()));
            }
        }
        return lines;
    }
};

// The subjects of a reply file's entries; fails the test unless every entry is whole.
Names replySubjects(const std::string& bytes, const std::string& what) {
    Names subjects;
    EXPECT_EQ(bytes.size() % qwk::BlockSize, 0u) << what << " holds whole blocks";
    const std::size_t blocks = bytes.size() / qwk::BlockSize;
    EXPECT_GE(blocks, 1u) << what << " has its first block";
    std::size_t block = 2;
    while (block <= blocks) {
        qwk::Header h = qwk::headerFromBytes(
            std::string_view(bytes).substr((block - 1) * qwk::BlockSize, qwk::BlockSize));
        std::int64_t count = h.blockCount();
        if (count < 1 || static_cast<std::size_t>(count) > blocks - block + 1) {
            ADD_FAILURE() << what << ": the entry at block " << block << " is torn";
            break;
        }
        subjects.emplace_back(qwk::trimmedField(h.subject));
        block += static_cast<std::size_t>(count);
    }
    return subjects;
}

// The subjects of every reply file in the work directory, the reply directory and the
// reply packet, one list per file.
std::vector<Names> replyFiles(const Dirs& s) {
    std::vector<Names> found;
    for (const std::string& dir : {s.work(), s.reply()}) {
        if (auto name = files::findFile(dir, "VISION3.MSG")) {
            found.push_back(replySubjects(readFile(dir + *name), dir + *name));
        }
    }
    if (auto name = files::findFile(s.reply(), "VISION3.REP")) {
        zip_members::Members members;
        try {
            members = zip_members::read(s.reply() + *name);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the reply packet is no valid zip: " << e.what();
        }
        if (const auto* m = zip_members::find(members, "VISION3.MSG")) {
            found.push_back(replySubjects(m->bytes, "the reply packet's VISION3.MSG"));
        }
    }
    return found;
}

// Every reply subject found in any of them.
std::set<std::string> repliesKept(const Dirs& s) {
    std::set<std::string> found;
    for (const Names& subjects : replyFiles(s)) {
        found.insert(subjects.begin(), subjects.end());
    }
    return found;
}

// The replies that one reply file holds more than once, not counting deleted ones: the
// board would post each of them twice. An edited reply counts as its old self.
Names postedTwice(const Names& subjects) {
    std::map<std::string, int> live;
    for (std::string subject : subjects) {
        if (subject == qwk::DeletedReplyMark) {
            continue;
        }
        if (subject == kEdited) {
            subject = kBeforeEdit;
        }
        ++live[subject];
    }
    Names twice;
    for (const auto& [subject, count] : live) {
        if (count > 1) {
            twice.push_back(subject);
        }
    }
    return twice;
}

// Temporary files of ours and of the archivers, and compaction's work copy.
Names leftovers(const Dirs& s) {
    Names found;
    for (const std::string& dir : {s.prog(), s.mail(), s.reply(), s.work()}) {
        for (const auto& e : fs::directory_iterator(dir)) {
            std::string name = e.path().filename().string();
            bool temporary = name.rfind(".tallpost-", 0) == 0 || name.rfind(".pkzip-", 0) == 0 ||
                             name.rfind(".pkunzip-", 0) == 0 || name == ".TAGLINES.TP.new" ||
                             name == ".CNET.TP.new" ||
                             (dir == s.work() && files::sameName(name, "VISION3.TMP"));
            if (temporary) {
                found.push_back(dir + name);
            }
        }
    }
    return found;
}

// The packet's members; fails the test when it is no valid zip.
zip_members::Members packetMembers(const Dirs& s) {
    try {
        return zip_members::read(s.mail() + kPacket);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "the mail packet is no valid zip: " << e.what();
        return {};
    }
}

// A member's bytes, or nullopt when the packet has none of that name.
std::optional<std::string> packetMember(const Dirs& s, const std::string& name) {
    const zip_members::Members members = packetMembers(s);
    if (const auto* m = zip_members::find(members, name)) {
        return m->bytes;
    }
    return std::nullopt;
}

// The packet's MESSAGES.DAT; fails the test when it has none.
std::string packetMessages(const Dirs& s) {
    std::optional<std::string> messages = packetMember(s, "MESSAGES.DAT");
    EXPECT_TRUE(messages.has_value()) << "the packet has its MESSAGES.DAT";
    return messages.value_or(std::string());
}

class CrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string fixture = std::string(TALLPOST_FIXTURES) + "/vision3/" + kPacket;
        if (!fs::exists(fixture)) {
            GTEST_SKIP() << "the fixture packets are not there: " << fixture;
        }
        // Its second message marked read, as a board sends a message read before: the
        // first opening marks it unread again, and the session reads the first one.
        zip_members::Members members = zip_members::read(fixture);
        for (auto& m : members) {
            if (files::sameName(m.name, "MESSAGES.DAT")) {
                m.bytes[3 * qwk::BlockSize] = '-';
                oldMessages = m.bytes;
            }
        }
        zip_members::write(scratch + "packet.qwk", members);
        packet = readFile(scratch + "packet.qwk");
    }

    // What every ending must leave, killed or not, and what the next start must clear.
    void checkAfter(const Dirs& s, const std::string& newMessages, const std::string& when) {
        SCOPED_TRACE(when);
        const std::string exported = readFile(s.prog() + "EXPORT.TXT");
        EXPECT_TRUE(exported == kOldExport || exported == newExport)
            << "the export file is the old one or has the whole message added:\n"
            << exported;
        const std::string names = readFile(s.prog() + "NAMES.TP");
        EXPECT_TRUE(names == kOldNames || names == newNames)
            << "the address book is the old one or has the whole name added:\n"
            << names;
        // The packet as it came, or its new MESSAGES.DAT with the READ.TP that tells the
        // next opening to keep its marks: never the one without the other.
        if (readFile(s.mail() + kPacket) != packet) {
            EXPECT_TRUE(packetMessages(s) == newMessages)
                << "the packet holds its old or its new MESSAGES.DAT, whole";
            EXPECT_EQ(packetMember(s, std::string(qwk::ReadMarkerName)), kReadMarker)
                << "the new MESSAGES.DAT came with its READ.TP";
        }
        const std::set<std::string> kept = repliesKept(s);
        const Names deleting = s.deleting();
        for (const std::string& subject : s.stored()) {
            bool deleted = std::any_of(deleting.begin(), deleting.end(), [&](const std::string& e) {
                return e.find(subject + " ") != std::string::npos;
            });
            // An edited reply lives on as its new copy.
            bool replaced = subject == kBeforeEdit && kept.count(kEdited);
            EXPECT_TRUE(deleted || replaced || kept.count(subject))
                << subject << " was stored and is lost";
        }
        for (const Names& subjects : replyFiles(s)) {
            EXPECT_EQ(postedTwice(subjects), Names{}) << "a reply file holds a reply twice";
        }
        EXPECT_EQ(readFile(s.prog() + "TAGLINES.TP"), "Kept whole, always\r\n");
        Ending next = s.start();
        EXPECT_EQ(next.code, 0) << "the next start ends normally";
        EXPECT_EQ(leftovers(s), Names{}) << "the next start leaves no temporary file";
        EXPECT_EQ(repliesKept(s), kept) << "the next start keeps every reply";
    }

    std::string packet;
    std::string oldMessages;
    testing_support::ScratchDir scratchDir;
    std::string scratch = scratchDir.path();
    // What a whole session makes of EXPORT.TXT and NAMES.TP.
    std::string newExport;
    std::string newNames;
};

TEST_F(CrashTest, KilledAtAnyPointLosesNoReplyAndTearsNoFile) {
    Dirs s(scratch + "run/", scratch + "driver.log");
    const std::string counter = scratch + "counter";
    writeFile(counter, std::string(8, '\0'));

    // A whole session first, counted: what it writes, and the calls it takes.
    s.make(packet);
    Ending whole = s.session(0, counter);
    ASSERT_EQ(whole.code, 0) << readFile(s.logFile);
    std::uint64_t calls = 0;
    std::memcpy(&calls, readFile(counter).data(), sizeof calls);
    ASSERT_GT(calls, 20u);
    const std::string newMessages = packetMessages(s);
    ASSERT_NE(newMessages, oldMessages) << "the session saves read marks into the packet";
    ASSERT_EQ(packetMember(s, std::string(qwk::ReadMarkerName)), kReadMarker);
    ASSERT_EQ(s.deleting().size(), 1u) << "the session deletes its first reply";
    ASSERT_EQ(s.logged("editing ").size(), 1u) << "the session edits a reply";
    ASSERT_EQ(s.stored().size(), static_cast<std::size_t>(kReplies) + 2) << readFile(s.logFile);
    ASSERT_EQ(repliesKept(s), (std::set<std::string>{"Crash test 1", kEdited, "Crash test 3"}));
    newExport = readFile(s.prog() + "EXPORT.TXT");
    newNames = readFile(s.prog() + "NAMES.TP");
    ASSERT_GT(newExport.size(), kOldExport.size() + 100);
    ASSERT_GT(newNames.size(), kOldNames.size());

    // A kill before every one of the session's calls (a run takes milliseconds), or
    // before 300 of them spread evenly should a session ever take many more.
    std::set<std::uint64_t> points;
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(calls, 300); ++i) {
        points.insert(1 + i * calls / std::min<std::uint64_t>(calls, 300));
    }
    int killed = 0;
    for (std::uint64_t k : points) {
        s.make(packet);
        writeFile(counter, std::string(8, '\0'));
        Ending e = s.session(k, counter);
        killed += e.killed;
        EXPECT_TRUE(e.killed) << "killed at call " << k << " of " << calls;
        checkAfter(s, newMessages,
                   "killed at call " + std::to_string(k) + " of " + std::to_string(calls));
        if (HasFailure()) {
            break; // the first torn state tells enough
        }
    }
    EXPECT_EQ(killed, static_cast<int>(points.size()));
}

TEST_F(CrashTest, NodecvtKilledAtAnyPointLeavesTheOldNodeListOrTheNew) {
    Dirs s(scratch + "nodes/", scratch + "driver.log");
    const std::string counter = scratch + "counter";
    std::string list;
    for (int i = 0; i < 3000; ++i) {
        std::string node = std::to_string(100000 + i);
        node.resize(26, ' ');
        std::string town = "TOWN " + std::to_string(i);
        town.resize(27, ' ');
        list += node + town + "PERSON " + std::to_string(i) + "\r\n";
    }
    const std::string oldList = "000000 - OLD ENTRY          OLDTOWN\r\n";
    auto prepare = [&] {
        s.make(packet);
        writeFile(s.prog() + "NODES.TXT", list);
        writeFile(s.prog() + "CNET.TP", oldList);
        writeFile(counter, std::string(8, '\0'));
    };
    prepare();
    ASSERT_EQ(s.run({"NODES.TXT"}, 0, counter, NODECVT).code, 0);
    const std::string newList = readFile(s.prog() + "CNET.TP");
    ASSERT_GT(newList.size(), 3000 * 30u);
    std::uint64_t calls = 0;
    std::memcpy(&calls, readFile(counter).data(), sizeof calls);
    ASSERT_GT(calls, 1u);
    for (std::uint64_t k = 1; k <= calls; ++k) {
        SCOPED_TRACE("killed at call " + std::to_string(k) + " of " + std::to_string(calls));
        prepare();
        EXPECT_TRUE(s.run({"NODES.TXT"}, k, counter, NODECVT).killed);
        const std::string now = readFile(s.prog() + "CNET.TP");
        EXPECT_TRUE(now == oldList || now == newList) << "CNET.TP is torn: " << now.size();
        EXPECT_EQ(s.start().code, 0);
        EXPECT_EQ(leftovers(s), Names{}) << "the next start of tallpost clears what was left";
        if (HasFailure()) {
            break;
        }
    }
}

// A tmpfs of its own, mounted for the test and unmounted after it.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& where) : where_(where) {
        fs::create_directories(where_);
        mounted_ = ::mount("tallpost-full", where_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                           "size=1m,mode=0755") == 0;
        error_ = errno;
    }
    ~SmallDisk() {
        if (mounted_) {
            ::umount2(where_.c_str(), MNT_DETACH);
        }
    }
    bool mounted() const { return mounted_; }
    int error() const { return error_; }
    // Fills the disk up to free bytes left.
    void leave(std::uint64_t free) const {
        struct statvfs v {};
        ::statvfs(where_.c_str(), &v);
        std::uint64_t now = static_cast<std::uint64_t>(v.f_bavail) * v.f_frsize;
        std::ofstream out(where_ + "FILLER", std::ios::binary | std::ios::trunc);
        std::string block(4096, 'f');
        for (std::uint64_t n = 0; n + 4096 + free <= now; n += 4096) {
            out << block;
        }
    }

private:
    std::string where_;
    bool mounted_ = false;
    int error_ = 0;
};

TEST_F(CrashTest, ADiskThatFillsUpPartWayDamagesNothing) {
    SmallDisk disk(scratch + "disk/");
    if (!disk.mounted()) {
        GTEST_SKIP() << "no tmpfs could be mounted for the full disk (needs root): "
                     << std::strerror(disk.error());
    }
    Dirs s(scratch + "disk/", scratch + "driver.log");
    // The files as a session with room enough leaves them.
    s.make(packet);
    ASSERT_EQ(s.session().code, 0);
    const std::string newMessages = packetMessages(s);
    newExport = readFile(s.prog() + "EXPORT.TXT");
    newNames = readFile(s.prog() + "NAMES.TP");

    int failures = 0;
    for (std::uint64_t free = 0; free <= 96 * 1024; free += 4096) {
        SCOPED_TRACE("with " + std::to_string(free) + " bytes left");
        std::error_code ec;
        fs::remove(scratch + "disk/FILLER", ec);
        s.make(packet);
        disk.leave(free);
        Ending e = s.session();
        EXPECT_FALSE(e.killed);
        EXPECT_EQ(e.code, 0) << "the program ends normally\n" << readFile(s.logFile);
        bool failed = false;
        for (const auto& line : s.log()) {
            failed = failed || line.rfind("dialog Error!|", 0) == 0 ||
                     line.rfind("dialog Msg PKZIP Error!|", 0) == 0 ||
                     line.rfind("dialog ERROR!!!|", 0) == 0 ||
                     line.rfind("dialog Error!!!|", 0) == 0;
        }
        failures += failed;
        // Whatever failed was told: a reply the user was not told about is stored.
        if (!failed) {
            EXPECT_EQ(s.stored().size(), static_cast<std::size_t>(kReplies) + 2);
        }
        fs::remove(scratch + "disk/FILLER", ec);
        checkAfter(s, newMessages, "full disk with " + std::to_string(free) + " bytes left");
        if (HasFailure()) {
            break;
        }
    }
    EXPECT_GT(failures, 0) << "the disk filled up in some of the runs";
}

} // namespace
