/*
 * Runs pkzip as a child process and judges it from outside, by its exit code, its output and the
 * archive it leaves. Each test starts from a new scratch root with a work directory beside the
 * archives; a typical one builds an archive with Info-ZIP, writes the incoming files into work,
 * runs pkzip and then compares names, data and dates. Results are read back through unzip, libzip
 * and our own pkunzip, so that a mistake shared by writer and reader would still show. The failure
 * tests compare the archive byte for byte with a copy read beforehand and look in root for
 * leftover temporaries. Tables that reuse an archive name depend on what the round before left
 * there.
 */
#include "tests/tools/support.h"
#include "tools/deflate/deflate_pieces.h"

#include "read_only_bind.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace tooltest;

class Pkzip : public ::testing::Test {
protected:
    // A skip raised in SetUp keeps the test body from running, so no test needs to ask for the
    // Info-ZIP tools again.
    void SetUp() override {
        makeDir(work);
        if (infoZip().empty() || infoUnzip().empty()) {
            GTEST_SKIP() << "Info-ZIP zip/unzip not installed";
        }
    }

    // An archive made by Info-ZIP from files of the given names and contents. Its members
    // carry Info-ZIP's extended timestamps, dated `when`.
    std::string infoZipArchive(const std::string& name,
                               const std::vector<std::pair<std::string, std::string>>& files,
                               time_t when) {
        // The source files get a scratch directory of their own, apart from work, and it goes away
        // on return; only the archive in root outlives the call.
        ScratchDir src;
        std::vector<std::string> args = {infoZip(), "-q", root / name};
        for (auto& [file, data] : files) {
            // A name such as pkt/MESSAGES.DAT needs its directory made first. For a plain name the
            // parent is src itself, which is there already.
            std::string dir = std::filesystem::path(src / file).parent_path().string();
            std::filesystem::create_directories(dir);
            writeFile(src / file, data);
            // The date is set after the data is written, since writing would move it to the
            // present.
            setMtime(src / file, when);
            args.push_back(file);
        }
        // Running inside src lets the files be named relative to it, so members are called
        // MESSAGES.DAT or pkt/MESSAGES.DAT without the scratch path in front.
        RunResult r = run(args, inDir(src.withoutSlash()));
        // A failure here is recorded but does not stop the test: the fatal ASSERT forms work only
        // in functions that return void.
        EXPECT_EQ(r.exitCode, 0) << describe(r);
        return root / name;
    }

    // unzip -t inflates the members and checks their CRCs without writing them out, and exits with
    // 0 only if it has no complaint, so warnings about the archive's structure fail the test too.
    void expectSound(const std::string& archive) {
        RunResult r = run({infoUnzip(), "-t", archive});
        EXPECT_EQ(r.exitCode, 0) << describe(r);
    }

    // Looks only at names directly in root, so it sees the temporary of an archive that lives
    // there and not of one in a subdirectory. The rfind from position 0 is a test for a prefix.
    // Failure tests expect an empty list; the signal tests poll for a filled one to learn that
    // pkzip has begun to write.
    std::vector<std::string> strayFiles() {
        std::vector<std::string> stray;
        for (const std::string& n : listDir(root.withoutSlash())) {
            if (n.rfind(".pkzip-", 0) == 0) {
                stray.push_back(n);
            }
        }
        return stray;
    }

    // Must stay declared ahead of work, whose initializer uses it: members are initialized in the
    // order of their declaration.
    ScratchDir root;
    std::string work = root / "work";
};

// Covers what a new archive must get right: member order, contents, dates and hostile file names.
// The expected dates follow from the DOS format: 14:05:07 comes back as 14:05:06, and 1975 lies
// before the format's first day, so it comes back as 1 January 1980. unzip would take the odd
// second from an extended timestamp if the member had one, so these dates also hold pkzip to plain
// DOS times.
TEST_F(Pkzip, WritesAnArchiveInfoZipReadsBack) {
    struct File {
        std::string name;
        std::string data;
        time_t when;
        time_t dosWhen; // DOS times count seconds in twos
    } files[] = {
        {"BBS.MSG", textOfSize(128 * 40), localTime(2003, 10, 17, 14, 5, 7),
         localTime(2003, 10, 17, 14, 5, 6)},
        {"MESSAGES.DAT", textOfSize(400000, 7), localTime(1994, 3, 4, 5, 6, 8),
         localTime(1994, 3, 4, 5, 6, 8)},
        {"EMPTY", "", localTime(2020, 1, 1, 0, 0, 0), localTime(2020, 1, 1, 0, 0, 0)},
        {"a 'quoted' $(touch PWNED); name", "odd", localTime(2011, 11, 11, 11, 11, 11),
         localTime(2011, 11, 11, 11, 11, 10)},
        {"OLD.TXT", "before DOS time", localTime(1975, 6, 15, 12, 0, 0),
         localTime(1980, 1, 1, 0, 0, 0)},
    };
    std::vector<std::string> args = {pkzip(), root / "NEW.REP"};
    std::vector<std::string> names;
    for (const File& f : files) {
        writeFile(work + "/" + f.name, f.data);
        setMtime(work + "/" + f.name, f.when);
        args.push_back(work + "/" + f.name);
        names.push_back(f.name);
    }
    // The working directory is root because a shell that expanded the quoted name would create
    // PWNED there, which is where the check at the end looks.
    RunResult r = run(args, inDir(root.withoutSlash()));
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    expectSound(root / "NEW.REP");
    // Members are stored without their directory, in the order given.
    EXPECT_EQ(unzipNames(root / "NEW.REP"), names);

    ScratchDir out;
    // Unpacking into a directory of its own keeps the files compared below from being the inputs
    // in work.
    ASSERT_EQ(run({infoUnzip(), "-q", root / "NEW.REP", "-d", out.withoutSlash()}).exitCode, 0);
    for (const File& f : files) {
        EXPECT_EQ(readFile(out / f.name), f.data) << f.name;
        EXPECT_EQ(mtimeOf(out / f.name), f.dosWhen) << f.name;
    }
    // And our own pkunzip agrees.
    ScratchDir back;
    ASSERT_EQ(run({pkunzip(), root / "NEW.REP", "-o", back.withoutSlash() + "/"}).exitCode, 0);
    for (const File& f : files) {
        EXPECT_EQ(readFile(back / f.name), f.data) << f.name;
    }
    EXPECT_FALSE(exists(root / "PWNED"));
    EXPECT_TRUE(strayFiles().empty());
}

// Members on both sides of the piece size that large files are deflated in, text and
// bytes that do not compress (libdeflate stores those), through pkunzip and Info-ZIP.
TEST_F(Pkzip, EveryMemberSizeRoundTripsThroughPkunzipAndInfoZip) {
    // Taken from the deflater's own header, so the sizes below stay on the boundary if the piece
    // size changes.
    constexpr size_t kPiece = archiver::kDeflatePieceSize;
    // A xorshift generator with a fixed seed gives the same bytes on every run. The seed must not
    // be 0, because shifts and exclusive ors of 0 give 0 for ever, and the result would be the
    // most compressible data there is.
    auto noise = [](size_t size) {
        std::string s(size, '\0');
        std::uint32_t x = 2463534242u;
        for (char& c : s) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<char>(x >> 24);
        }
        return s;
    };
    // One byte short of a piece, exactly one piece and one byte more catch an error at the
    // boundary. MESSAGES.DAT ends in a partial fourth piece, while ZEROS.DAT ends exactly with its
    // second, where an empty last piece could slip in.
    const struct {
        const char* name;
        std::string data;
    } cases[] = {
        {"EMPTY.DAT", ""},
        {"ONE.DAT", "x"},
        {"SMALL.DAT", textOfSize(3000, 5)},
        {"PIECE1.DAT", textOfSize(kPiece - 1, 6)},
        {"PIECE.DAT", textOfSize(kPiece, 7)},
        {"PIECE2.DAT", textOfSize(kPiece + 1, 8)},
        {"MESSAGES.DAT", textOfSize(3 * kPiece + 12345, 9)},
        {"NOISE.DAT", noise(2 * kPiece + 777)},
        {"ZEROS.DAT", std::string(2 * kPiece, '\0')},
    };
    std::string archive = root / "SIZES.QWK";
    std::vector<std::string> args = {pkzip(), archive};
    for (const auto& c : cases) {
        writeFile(work + "/" + c.name, c.data);
        args.push_back(work + "/" + c.name);
    }
    RunResult r = run(args);
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    expectSound(archive);
    ScratchDir back;
    ASSERT_EQ(run({pkunzip(), archive, "-o", back.withoutSlash() + "/"}).exitCode, 0);
    for (const auto& c : cases) {
        // Compared with == inside EXPECT_TRUE, so that a mismatch prints the member's name and not
        // its whole contents.
        EXPECT_TRUE(unzipData(archive, c.name) == c.data) << c.name;
        EXPECT_TRUE(readFile(back / c.name) == c.data) << c.name;
    }
    // Text is deflated, not stored.
    EXPECT_LT(std::filesystem::file_size(archive), 4 * kPiece);
}

// --progress-fd: the per cent deflated, a line each time it grows, ending at 100.
TEST_F(Pkzip, ReportsItsProgressOnTheDescriptorItIsGiven) {
    std::string file = work + "/MESSAGES.DAT";
    writeFile(file, textOfSize(5 * archiver::kDeflatePieceSize, 4));
    std::string archive = root / "P.QWK";
    makeZip(archive, {{"CONTROL.DAT", "control"}, {"MESSAGES.DAT", "old"}});
    // Descriptor 1 is the output file the test reads back; the progress lines stand
    // among pkzip's own.
    RunResult r = run({pkzip(), "-f", "--progress-fd=1", archive, file});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    std::vector<int> percents;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        // A line made of nothing but digits is a progress report; whatever else pkzip prints has
        // other characters in it and is passed over.
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
            percents.push_back(std::stoi(line));
        }
    }
    // Five pieces of input must give reports along the way and not just a final 100. Stopping here
    // also keeps back() below from being called on an empty vector.
    ASSERT_GE(percents.size(), 3u) << r.out;
    for (size_t i = 1; i < percents.size(); ++i) {
        // Strictly less: a percentage that has not grown must not be printed twice.
        EXPECT_LT(percents[i - 1], percents[i]) << r.out;
    }
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(unzipData(archive, "MESSAGES.DAT") == readFile(file));

    // An empty value, a value that is no number and a number too high to be a descriptor the child
    // is expected to have open are all refused with the code that other bad options get.
    for (const char* bad : {"--progress-fd=", "--progress-fd=x", "--progress-fd=987"}) {
        RunResult b = run({pkzip(), "-f", bad, archive, file});
        EXPECT_EQ(b.exitCode, 16) << bad << describe(b);
    }
}

// Reads the size from the archive's directory without inflating anything. The member is found
// without regard to case, and zip_discard closes the archive with nothing written back.
zip_uint64_t compressedSize(const std::string& archive, const char* member) {
    int error = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    EXPECT_NE(za, nullptr);
    zip_stat_t st;
    zip_stat_init(&st);
    EXPECT_EQ(zip_stat(za, member, ZIP_FL_NOCASE, &st), 0);
    zip_discard(za);
    return st.comp_size;
}

// Saving read marks changes a byte here and there all through MESSAGES.DAT: save after
// save, on Info-ZIP's packet and then on pkzip's own, the member stays whole and as small
// as Info-ZIP made it, and the progress still runs to 100.
TEST_F(Pkzip, AMemberThatChangedInPlacesStaysWholeAndAsSmallSaveAfterSave) {
    std::string data = textOfSize(3 << 20, 9);
    std::string archive =
        infoZipArchive("P.QWK", {{"CONTROL.DAT", "control"}, {"MESSAGES.DAT", data}},
                       localTime(2021, 1, 2, 3, 4, 6));
    // Taken before the first save, so that growth is measured from Info-ZIP's stream in each round
    // and cannot creep up from save to save.
    const zip_uint64_t infoZipSize = compressedSize(archive, "MESSAGES.DAT");
    std::string file = work + "/MESSAGES.DAT";
    size_t flips = 0;
    for (size_t round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Each round starts 128 bytes later and takes wider steps: offsets 0, 1280, 2560 in the
        // first, 128, 2688, 5248 in the second. The edits pile up in data, so a later save meets a
        // stream that pkzip itself has rewritten.
        for (size_t at = round * 128; at < data.size(); at += 1280 * (round + 1)) {
            // A dash becomes a space and any other byte a dash, so each visit is sure to change
            // the byte and flips counts real changes.
            data[at] = data[at] == '-' ? ' ' : '-';
            ++flips;
        }
        writeFile(file, data);
        RunResult r = run({pkzip(), "-f", "-k", "--progress-fd=1", archive, file});
        ASSERT_EQ(r.exitCode, 0) << describe(r);
        // The newline in front makes 100 a line of its own, so a 100 inside another number or
        // message does not count.
        EXPECT_NE(r.out.find("\n100\n"), std::string::npos) << r.out;
        expectSound(archive);
        EXPECT_TRUE(unzipData(archive, "MESSAGES.DAT") == data);
        EXPECT_EQ(unzipData(archive, "CONTROL.DAT"), "control");
        // The allowance is one per cent plus 8 bytes for each byte changed so far. The first round
        // changes 2458 bytes of the 3 MiB, which allows 19664 bytes beyond the one per cent; after
        // the third it is 4507 changes and 36056 bytes.
        EXPECT_LE(compressedSize(archive, "MESSAGES.DAT"),
                  infoZipSize + infoZipSize / 100 + 8 * flips);
    }
    EXPECT_TRUE(strayFiles().empty());
}

// A member's deflated bytes as the archive stores them.
std::string storedBytes(const std::string& archive, const char* member) {
    int error = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    EXPECT_NE(za, nullptr);
    if (!za) {
        return {};
    }
    std::string bytes;
    // ZIP_FL_COMPRESSED hands back the raw stream without inflating it, so two archives can be
    // compared by how a member was deflated and not only by what it holds.
    if (zip_file_t* f = zip_fopen(za, member, ZIP_FL_NOCASE | ZIP_FL_COMPRESSED)) {
        char block[65536];
        zip_int64_t n;
        // zip_fread gives 0 at the end and a negative number on an error, and either ends the loop
        // with the bytes read so far.
        while ((n = zip_fread(f, block, sizeof block)) > 0) {
            bytes.append(block, static_cast<size_t>(n));
        }
        zip_fclose(f);
    }
    zip_discard(za);
    return bytes;
}

// Saving read marks puts MESSAGES.DAT and READ.TP into the packet in one run, so that no
// kill leaves the one without the other. MESSAGES.DAT is still written from its earlier
// stream: its bytes are those a run for it alone writes, not a fresh deflate's; READ.TP
// is added, or replaced at a later save, and the other members stay.
TEST_F(Pkzip, MessagesAndReadMarkerInOneRunKeepTheRewriteOfTheChangedMember) {
    std::string data = textOfSize(3 << 20, 9);
    const std::string control = "control";
    const std::string marker = "File has been read before\r\n";
    const std::string messages = work + "/MESSAGES.DAT";
    const std::string readTp = work + "/READ.TP";
    // data now differs from the text that packet() puts into the archive at one byte in 1280,
    // which is the kind of change the rewrite is meant for.
    for (size_t at = 0; at < data.size(); at += 1280) {
        data[at] = data[at] == '-' ? ' ' : '-';
    }
    // Builds the packet as it stood before the save, with the unmarked text. With markedBefore it
    // also holds an older READ.TP, so the run has to replace that member instead of adding it.
    auto packet = [&](const std::string& name, bool markedBefore) {
        std::vector<std::pair<std::string, std::string>> members = {
            {"CONTROL.DAT", control}, {"MESSAGES.DAT", textOfSize(3 << 20, 9)}};
        if (markedBefore) {
            members.push_back({"READ.TP", "an earlier marker"});
        }
        return infoZipArchive(name, members, localTime(2021, 1, 2, 3, 4, 6));
    };
    writeFile(messages, data);
    writeFile(readTp, marker);
    // MESSAGES.DAT alone, as the rewrite of a changed member writes it, and deflated afresh.
    std::string alone = packet("ALONE.QWK", false);
    ASSERT_EQ(run({pkzip(), "-f", "-k", alone, messages}).exitCode, 0);
    const std::string rewritten = storedBytes(alone, "MESSAGES.DAT");
    // FRESH.QWK does not exist yet, so there is no earlier stream to work from and the file has to
    // be deflated from nothing.
    ASSERT_EQ(run({pkzip(), root / "FRESH.QWK", messages}).exitCode, 0);
    // Were the two streams equal, comparing with rewritten in the cases below would prove nothing,
    // so the test stops here.
    ASSERT_NE(storedBytes(root / "FRESH.QWK", "MESSAGES.DAT"), rewritten)
        << "the rewrite cannot be told from a fresh deflate";

    // The expected order is the same in all cases: a member that was there keeps its place and a
    // new READ.TP goes to the end, even when it is named first on the command line.
    struct Case {
        const char* label;
        bool markedBefore;
        std::vector<std::string> files;
        std::vector<std::string> names; // the members afterwards, in order
    } cases[] = {
        {"first save", false, {messages, readTp}, {"CONTROL.DAT", "MESSAGES.DAT", "READ.TP"}},
        {"a later save", true, {messages, readTp}, {"CONTROL.DAT", "MESSAGES.DAT", "READ.TP"}},
        {"the marker named first",
         false,
         {readTp, messages},
         {"CONTROL.DAT", "MESSAGES.DAT", "READ.TP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string archive = packet("P.QWK", c.markedBefore);
        // A date that is neither the members' nor the present, so finding it afterwards means that
        // -k put it back on the archive.
        const time_t dated = localTime(2021, 6, 7, 8, 9, 10);
        setMtime(archive, dated);
        std::vector<std::string> args = {pkzip(), "-a", "-k", "--progress-fd=1", archive};
        args.insert(args.end(), c.files.begin(), c.files.end());
        RunResult r = run(args);
        ASSERT_EQ(r.exitCode, 0) << describe(r);
        EXPECT_NE(r.out.find("\n100\n"), std::string::npos) << r.out;
        expectSound(archive);
        EXPECT_EQ(unzipNames(archive), c.names);
        EXPECT_TRUE(unzipData(archive, "MESSAGES.DAT") == data);
        EXPECT_EQ(unzipData(archive, "READ.TP"), marker);
        EXPECT_EQ(unzipData(archive, "CONTROL.DAT"), control);
        EXPECT_TRUE(storedBytes(archive, "MESSAGES.DAT") == rewritten);
        EXPECT_EQ(mtimeOf(archive), dated);
        // zip updates an archive that already exists. Left in place, this one would carry its
        // READ.TP into the third case, which has to start without one.
        unlink(archive.c_str());
    }
    EXPECT_TRUE(strayFiles().empty());
}

// The three ways tallpost runs pkzip, on archives made by Info-ZIP.
TEST_F(Pkzip, AddsAndFreshensMatchingNamesWithoutRegardToCase) {
    using Files = std::vector<std::pair<std::string, std::string>>;
    // The incoming file always holds "new", so after shows which member took it and which spelling
    // of the name survived. onDisk and argument differ in some cases because the file too must be
    // found without regard to case. An "@" among the options marks where the archive goes; without
    // one it follows them.
    struct Case {
        const char* label;
        Files before;                 // the archive's members beforehand
        std::string onDisk, argument; // the file's name on disk and as given
        std::vector<std::string> options;
        int exitCode;
        Files after;
    } cases[] = {
        {"freshen keeps the member's spelling",
         {{"CONTROL.DAT", "c"}, {"messages.dat", "old"}},
         "MESSAGES.DAT",
         "Messages.DAT",
         {"-f", "-k"},
         0,
         {{"CONTROL.DAT", "c"}, {"messages.dat", "new"}}},
        {"freshen a member stored with a directory",
         {{"pkt/MESSAGES.DAT", "old"}},
         "MESSAGES.DAT",
         "Messages.DAT",
         {"-f", "-k"},
         0,
         {{"pkt/MESSAGES.DAT", "new"}}},
        {"freshen does not add",
         {{"CONTROL.DAT", "c"}},
         "READ.TP",
         "READ.TP",
         {"-f", "-k"},
         12,
         {{"CONTROL.DAT", "c"}}},
        {"-a adds a new member",
         {{"CONTROL.DAT", "c"}},
         "READ.TP",
         "READ.TP",
         {"-a", "-k"},
         0,
         {{"CONTROL.DAT", "c"}, {"READ.TP", "new"}}},
        {"-a replaces a member of another case",
         {{"READ.TP", "old"}, {"CONTROL.DAT", "c"}},
         "read.tp",
         "READ.TP",
         {"-a", "-k"},
         0,
         {{"READ.TP", "new"}, {"CONTROL.DAT", "c"}}},
        {"plain add replaces",
         {{"BBS.MSG", "old"}},
         "BBS.MSG",
         "BBS.MSG",
         {},
         0,
         {{"BBS.MSG", "new"}}},
        {"options after the archive",
         {{"MESSAGES.DAT", "old"}},
         "MESSAGES.DAT",
         "MESSAGES.DAT",
         {"@", "-f", "-k"},
         0,
         {{"MESSAGES.DAT", "new"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string archive = infoZipArchive("P.QWK", c.before, localTime(2020, 5, 5, 5, 5, 5));
        std::string file = work + "/" + c.onDisk;
        writeFile(file, "new");
        std::vector<std::string> args = {pkzip()};
        bool archiveGiven = false;
        for (const std::string& o : c.options) {
            if (o == "@") {
                args.push_back(archive);
                archiveGiven = true;
            } else {
                args.push_back(o);
            }
        }
        if (!archiveGiven) {
            args.push_back(archive);
        }
        args.push_back(work + "/" + c.argument);
        RunResult r = run(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << describe(r);
        // Checked for the refused freshen as well: exit code 12 means there was nothing to do, and
        // the archive must still be whole.
        expectSound(archive);
        std::vector<std::string> names;
        for (auto& [name, data] : c.after) {
            names.push_back(name);
            EXPECT_EQ(unzipData(archive, name), data) << name;
        }
        EXPECT_EQ(unzipNames(archive), names);
        // Both files must go before the next round. zip would add to the old archive, and a
        // READ.TP left in work would be matched exactly by the next case, which means to reach
        // read.tp on disk through the argument READ.TP.
        unlink(archive.c_str());
        unlink(file.c_str());
    }
}

// The replaced member takes the file's date and is compressed again, whatever the old
// member's extra fields and method said.
TEST_F(Pkzip, FreshenedMemberGetsTheFilesDateAndIsDeflated) {
    std::string archive = infoZipArchive("P.QWK", {{"MESSAGES.DAT", textOfSize(50000)}},
                                         localTime(2020, 5, 5, 5, 5, 5));
    std::string file = work + "/MESSAGES.DAT";
    writeFile(file, textOfSize(60000, 3));
    // An even second, so the two-second steps of DOS time leave it as it is.
    setMtime(file, localTime(2001, 2, 3, 4, 5, 6));
    RunResult r = run({pkzip(), "-f", "-k", archive, file});
    ASSERT_EQ(r.exitCode, 0) << describe(r);

    ScratchDir out;
    ASSERT_EQ(run({infoUnzip(), "-q", archive, "-d", out.withoutSlash()}).exitCode, 0);
    // Info-ZIP gave the old member an extended timestamp of 2020, which unzip prefers to the DOS
    // date. Had the replacement inherited that field, 2020 would come back here instead of 2001.
    EXPECT_EQ(mtimeOf(out / "MESSAGES.DAT"), localTime(2001, 2, 3, 4, 5, 6));
    EXPECT_EQ(readFile(out / "MESSAGES.DAT"), readFile(file));
    // The verbose listing names each member's method, and deflated ones begin with Defl whatever
    // the level.
    RunResult v = run({infoUnzip(), "-v", archive});
    EXPECT_NE(v.out.find("Defl"), std::string::npos) << v.out;
}

// libzip rewrites every member's header; members with the DOS date 0 (as some boards
// write it) must come out dated at the DOS epoch, with their data as it was.
TEST_F(Pkzip, OtherMembersKeepTheirDataAndASaneDate) {
    std::string archive = root / "P.QWK";
    makeZip(archive, {{"CONTROL.DAT", "control"}, {"MESSAGES.DAT", "old"}});
    // A DOS date of 0 has month 0 and day 0, which is no day of the calendar. The run below only
    // adds READ.TP, so both patched members pass through as bystanders.
    patchMember(archive, "CONTROL.DAT", {{}, {}, true});
    patchMember(archive, "MESSAGES.DAT", {{}, {}, true});
    writeFile(work + "/READ.TP", "File has been read before\r\n");
    RunResult r = run({pkzip(), "-a", "-k", archive, work + "/READ.TP"});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    expectSound(archive);
    ScratchDir out;
    ASSERT_EQ(run({infoUnzip(), "-q", archive, "-d", out.withoutSlash()}).exitCode, 0);
    EXPECT_EQ(readFile(out / "CONTROL.DAT"), "control");
    EXPECT_EQ(mtimeOf(out / "CONTROL.DAT"), localTime(1980, 1, 1, 0, 0, 0));
    EXPECT_EQ(mtimeOf(out / "MESSAGES.DAT"), localTime(1980, 1, 1, 0, 0, 0));
}

// Runs each way of updating with and without -k: the archive's date must stay with it and move
// without it.
TEST_F(Pkzip, KeepOptionLeavesTheArchiveDate) {
    const time_t old = localTime(2002, 1, 1, 12, 0, 0);
    struct Case {
        std::vector<std::string> options;
        bool dateKept;
    } cases[] = {{{"-f", "-k"}, true}, {{"-a", "-k"}, true}, {{}, false}, {{"-a"}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        std::string archive = infoZipArchive("P.QWK", {{"MESSAGES.DAT", "old"}}, old);
        // The date given to infoZipArchive goes to the member's file; the archive itself was
        // written just now and has to be dated separately.
        setMtime(archive, old);
        writeFile(work + "/MESSAGES.DAT", "new");
        std::vector<std::string> args = {pkzip()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(archive);
        args.push_back(work + "/MESSAGES.DAT");
        RunResult r = run(args);
        ASSERT_EQ(r.exitCode, 0) << describe(r);
        EXPECT_EQ(unzipData(archive, "MESSAGES.DAT"), "new");
        // Comparing the two truth values lets one line check both directions, that -k keeps the
        // date and that its absence changes it.
        EXPECT_EQ(mtimeOf(archive) == old, c.dateKept);
        unlink(archive.c_str());
    }
}

// Whatever goes wrong, the archive is as it was and no temporary file is left.
TEST_F(Pkzip, FailuresLeaveTheArchiveAsItWas) {
    writeFile(work + "/MESSAGES.DAT", "new");
    writeFile(work + "/LOCKED.DAT", "locked");
    // Mode 0 stops an ordinary user but not root, which is why the cases that name this file are
    // marked unprivileged.
    chmod((work + "/LOCKED.DAT").c_str(), 0);
    // A link that points to itself cannot be opened by anyone, root included, so its case needs no
    // change of user.
    ASSERT_EQ(symlink("LOOP", (work + "/LOOP").c_str()), 0);
    writeFile(root / "TEXT.QWK", "not an archive\r\n");
    struct Case {
        const char* label;
        std::vector<std::string> args; // "@" is the archive
        int exitCode;
        bool unprivileged = false; // root reads any file; drop to nobody for these
    } cases[] = {
        {"unreadable file", {"-f", "-k", "@", work + "/LOCKED.DAT"}, 18, true},
        {"unreadable among readable ones",
         {"@", work + "/MESSAGES.DAT", work + "/LOCKED.DAT"},
         18,
         true},
        {"file that cannot be opened", {"-a", "-k", "@", work + "/LOOP"}, 18},
        {"missing file", {"-a", "-k", "@", work + "/NOTHERE.DAT"}, 12},
        {"no file named", {"@"}, 12},
        {"unknown option", {"-x", "@", work + "/MESSAGES.DAT"}, 16},
        {"add and freshen at once", {"-a", "-f", "@", work + "/MESSAGES.DAT"}, 16},
        {"no arguments", {}, 16},
        {"freshen a missing archive", {"-f", "-k", root / "NONE.QWK", work + "/MESSAGES.DAT"}, 13},
        {"archive in a missing directory", {root / "nodir/NEW.REP", work + "/MESSAGES.DAT"}, 13},
        {"not a zip archive", {root / "TEXT.QWK", work + "/MESSAGES.DAT"}, 3},
    };
    // The archive is made in each round, even where the case names another one, so the comparison
    // with before also shows that pkzip left a bystander alone. The case with one readable and one
    // unreadable file makes the update all or nothing: MESSAGES.DAT could be replaced, yet the
    // archive must not change.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string archive =
            infoZipArchive("P.QWK", {{"MESSAGES.DAT", "old"}}, localTime(2020, 5, 5, 5, 5, 5));
        std::string before = readFile(archive);
        std::vector<std::string> args = {pkzip()};
        for (const std::string& a : c.args) {
            args.push_back(a == "@" ? archive : a);
        }
        if (c.unprivileged) {
            // Done after the archive is made, because it is new in each round and has to be among
            // the files handed over.
            giveToNobody(root);
        }
        RunResult r = run(args, RunOptions().asNobody(c.unprivileged));
        EXPECT_EQ(r.exitCode, c.exitCode) << describe(r);
        // An exit code alone is not enough: each failure must also say something on standard
        // error.
        EXPECT_FALSE(r.err.empty());
        EXPECT_EQ(readFile(archive), before);
        EXPECT_EQ(readFile(root / "TEXT.QWK"), "not an archive\r\n");
        // Freshening works only on what is there, so it must not leave a new archive behind.
        EXPECT_FALSE(exists(root / "NONE.QWK"));
        EXPECT_TRUE(strayFiles().empty());
        unlink(archive.c_str());
    }
}

// A read-only archive is refused with the reason: its own bits, or what the system says
// when they allow writing (a file system mounted read-only stops even root).
TEST_F(Pkzip, ReadOnlyArchiveIsNotReplaced) {
    writeFile(work + "/MESSAGES.DAT", "new");
    // The archive has a directory of its own so that mounting it read-only leaves root and work
    // writable.
    const std::string dir = root / "ro";
    makeDir(dir);
    const std::string archive = dir + "/P.QWK";
    struct Case {
        const char* label;
        mode_t mode;
        bool readOnlyFileSystem;
        std::string reason;
    } cases[] = {
        {"read-only bits", 0444, false, "pkzip: archive is read-only: " + archive + "\n"},
        {"read-only file system", 0644, true,
         "pkzip: cannot write " + archive + ": Read-only file system\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        writeFile(archive, readFile(infoZipArchive("P.QWK", {{"MESSAGES.DAT", "old"}},
                                                   localTime(2020, 5, 5, 5, 5, 5))));
        chmod(archive.c_str(), c.mode);
        const std::string before = readFile(archive);
        // An optional, so that the mount exists only in the round that asks for it and can be
        // ended before the round is over.
        std::optional<testing_support::ReadOnlyBind> readOnly;
        if (c.readOnlyFileSystem) {
            readOnly.emplace(dir);
            if (!readOnly->made()) {
                continue; // no mounting here
            }
        }
        RunResult r = run({pkzip(), "-f", "-k", archive, work + "/MESSAGES.DAT"});
        // The mount must end before the chmod and unlink below, which a read-only file system
        // would refuse.
        readOnly.reset();
        EXPECT_EQ(r.exitCode, 15) << describe(r);
        EXPECT_EQ(r.err, c.reason);
        EXPECT_EQ(readFile(archive), before);
        struct stat st {};
        ASSERT_EQ(stat(archive.c_str(), &st), 0);
        // The mode is compared too: pkzip must not have lifted the read-only bits in order to
        // write.
        EXPECT_EQ(st.st_mode & 0777, c.mode);
        chmod(archive.c_str(), 0644);
        unlink(archive.c_str());
    }
}

TEST_F(Pkzip, FullDiskLeavesTheOldArchive) {
    std::string archive =
        infoZipArchive("P.QWK", {{"MESSAGES.DAT", "old"}}, localTime(2020, 5, 5, 5, 5, 5));
    std::string before = readFile(archive);
    std::string noise;
    unsigned state = 7;
    while (noise.size() < (4u << 20)) { // does not compress, so the archive must grow
        // Unsigned arithmetic wraps, so the sequence is well defined and the same on every run.
        // The top byte is used because the low bits of such a generator repeat after a few steps.
        state = state * 1103515245u + 12345u;
        noise += static_cast<char>(state >> 24);
    }
    writeFile(work + "/MESSAGES.DAT", noise);
    // The disk is full after 1 MiB while the new member needs about 4 MiB, so the write fails
    // partway through the temporary and not at its start.
    RunResult r = run({pkzip(), "-f", "-k", archive, work + "/MESSAGES.DAT"},
                      RunOptions().diskFullAfter(1 << 20));
    EXPECT_EQ(r.exitCode, 14) << describe(r);
    EXPECT_EQ(readFile(archive), before);
    EXPECT_TRUE(strayFiles().empty());
}

// The input is 48 MiB so that pkzip is still deflating when the signal arrives; a small file could
// be finished before the test notices the temporary.
TEST_F(Pkzip, InterruptLeavesTheOldArchive) {
    std::string chunk = textOfSize(1 << 20);
    std::string big;
    for (int i = 0; i < 48; ++i) {
        big += chunk;
    }
    writeFile(work + "/MESSAGES.DAT", big);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        std::string archive =
            infoZipArchive("P.QWK", {{"MESSAGES.DAT", "old"}}, localTime(2020, 5, 5, 5, 5, 5));
        std::string before = readFile(archive);
        Child child({pkzip(), "-f", "-k", archive, work + "/MESSAGES.DAT"});
        // Waiting for the temporary places the signal in the middle of the work, when there is
        // something to clean up. A result in early means that pkzip ended first.
        auto early = waitUntil(child, [this] { return !strayFiles().empty(); });
        if (early) {
            GTEST_SKIP() << "pkzip finished before it could be interrupted";
        }
        kill(child.pid(), sig);
        RunResult r = child.wait();
        // The signal can still lose the race once the temporary has been seen. Exit code 0 then
        // means a finished update, which says nothing about interruption.
        if (r.exitCode == 0) {
            GTEST_SKIP() << "the signal came after the archive was replaced";
        }
        EXPECT_EQ(r.exitCode, 255) << describe(r);
        EXPECT_EQ(readFile(archive), before);
        // Unlike after SIGKILL, these signals can be caught, so pkzip is held to removing its
        // temporary before it exits.
        EXPECT_TRUE(strayFiles().empty());
    }
}

// Killed beyond any cleanup, pkzip leaves its temporary under a name that says which
// archive it was for, so that the program that ran it can remove it.
TEST_F(Pkzip, TemporaryNamesItsArchive) {
    std::string archive =
        infoZipArchive("P.QWK", {{"MESSAGES.DAT", "old"}}, localTime(2020, 5, 5, 5, 5, 5));
    std::string chunk = textOfSize(1 << 20);
    std::string big;
    for (int i = 0; i < 48; ++i) {
        big += chunk;
    }
    writeFile(work + "/MESSAGES.DAT", big);
    Child child({pkzip(), "-f", "-k", archive, work + "/MESSAGES.DAT"});
    auto early = waitUntil(child, [this] { return !strayFiles().empty(); });
    if (early) {
        GTEST_SKIP() << "pkzip finished before it could be killed";
    }
    // SIGKILL cannot be caught, so the temporary stays as it was at that moment and its name can
    // be read.
    kill(child.pid(), SIGKILL);
    child.wait();
    std::vector<std::string> stray = strayFiles();
    // Stops the test unless there is exactly one, since the checks below index the first.
    ASSERT_EQ(stray.size(), 1u);
    // The prefix is 7 characters for .pkzip-, 5 for P.QWK and 1 for the dash, 13 in all. The total
    // of 19 leaves a tail of 6, and a program that looks for leftovers by this pattern depends on
    // both.
    EXPECT_EQ(stray[0].substr(0, 13), ".pkzip-P.QWK-");
    EXPECT_EQ(stray[0].size(), 19u);
}

TEST_F(Pkzip, ArchiveNamedWithShellCharactersIsJustAName) {
    // Quotes, a semicolon, both forms of command substitution, an ampersand and a pipe: if either
    // run passed the name through a shell unquoted, touch would create PWNED in root, the working
    // directory of both.
    const std::string name = "it's a \"packet\"; $(touch PWNED) & `touch PWNED` |x.QWK";
    std::string archive =
        infoZipArchive(name, {{"MESSAGES.DAT", "old"}}, localTime(2020, 5, 5, 5, 5, 5));
    writeFile(work + "/MESSAGES.DAT", "new");
    writeFile(work + "/READ.TP", "File has been read before\r\n");
    RunResult f =
        run({pkzip(), "-f", "-k", archive, work + "/Messages.DAT"}, inDir(root.withoutSlash()));
    EXPECT_EQ(f.exitCode, 0) << describe(f);
    RunResult a =
        run({pkzip(), "-a", "-k", archive, work + "/READ.TP"}, inDir(root.withoutSlash()));
    EXPECT_EQ(a.exitCode, 0) << describe(a);
    EXPECT_EQ(unzipNames(archive), (std::vector<std::string>{"MESSAGES.DAT", "READ.TP"}));
    EXPECT_EQ(unzipData(archive, "MESSAGES.DAT"), "new");
    EXPECT_FALSE(exists(root / "PWNED"));
}

} // namespace
