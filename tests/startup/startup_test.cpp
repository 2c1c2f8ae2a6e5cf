// Start-up as the opening window's load: the configuration file, the checks in their
// order, the packet pattern and the packet list.
#include "harness.h"

#include "file_size_limit.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <unistd.h>

namespace {

using namespace startup_test;
namespace fs = std::filesystem;

// The fixture adds nothing to StartupTest; it gives these tests their suite name. Each test first
// lays out files in the test directory, since start-up reads them as it runs, then builds a
// Program on programDir(). From there it either queues script steps, calls run() and compares
// seen() with the expected boxes and windows in order, or hands that ordered list to expectRun. A
// change in the order of the checks therefore breaks these tests even when each message stays the
// same.
class StartUp : public StartupTest {};

TEST_F(StartUp, WithoutAFileAsksForTheSettingsAndSaveWritesThemAndEnds) {
    directory("mail");
    Program p(programDir());
    // The steps are queued before run() and are used in order: Ok answers the box about the
    // missing file, the callback fills the window, the click saves, and the last three answers go
    // to the two directory questions and the saved box. A new box in start-up needs its own answer
    // at the matching place.
    p.script()
        .answer(msgbox::Ok)
        .call([&] {
            // The defaults: the user's home, the program's own directory, the editor.
            const std::string home = at("home/TallPost/");
            // The index in this array is the Text1 index and also the line number in TALLPOST.CFG
            // less one: four directories, then three programs. The other tests rely on the same
            // order when they index the settings, as with s[4] for the editor.
            const std::string offered[7] = {
                home + "Download/", home + "Upload/", home + "Work/", programDir(),
                "/usr/bin/editor",  "NONE",           "NONE"};
            for (int i = 0; i < 7; ++i) {
                EXPECT_EQ(p.config().textBox("Text1", i).textUtf8(), offered[i]) << "field " << i;
            }
            auto& c = p.config();
            c.textBox("Text1", 0).setText(at("mail")); // the field the focus leaves
            // The values are typed untidily on purpose. A directory loses its trailing blanks and
            // then gains a slash, so "reply" with three blanks is saved as "reply/", while a
            // directory that ends in a slash gets no second one.
            c.textBox("Text1", 1).setText(at("reply") + "   ");
            c.textBox("Text1", 2).setText(at("work/"));
            c.textBox("Text1", 3).setText("/usr/lib/tallpost  ");
            // A program line is trimmed at its end but gets no slash, and the blank before its
            // argument must survive: "/usr/bin/vi -n  " is saved as "/usr/bin/vi -n".
            c.textBox("Text1", 4).setText("/usr/bin/vi -n  ");
            c.textBox("Text1", 5).setText("NONE ");
            c.textBox("Text1", 6).setText("/usr/bin/ripview");
        })
        .click("Config", "Command1", 0)
        .answer(msgbox::No)
        .answer(msgbox::No)
        .answer(msgbox::Ok);
    EXPECT_EQ(p.run(), 0);
    // Save offers the missing directories of the fields the focus never left.
    EXPECT_EQ(p.seen(),
              (std::vector<std::string>{notFound(), ShowConfig, createQuestion(1, msgbox::No),
                                        createQuestion(2, msgbox::No), saved(), End}));
    // The file is compared byte for byte, so the CR LF after each line and the absence of an
    // eighth line are checked along with the values.
    EXPECT_EQ(readFile("TALLPOST.CFG"),
              crlf({at("mail/"), at("reply/"), at("work/"), "/usr/lib/tallpost/", "/usr/bin/vi -n",
                    "NONE", "/usr/bin/ripview"}));
    // No creates none.
    EXPECT_FALSE(exists("reply"));
    EXPECT_FALSE(exists("work"));
}

// Save in the configuration window fails (a full disk): the user is told why, naming the
// file, and the window stays with what was typed, so that a second Save, once there is
// room, writes it.
TEST_F(StartUp, ASaveThatFailsSaysWhyAndKeepsTheWindowWithWhatWasTyped) {
    directory("mail");
    Program p(programDir());
    // Held in an optional so that the limit can begin and end inside the callbacks. It must not be
    // in force while the test sets up its files, nor during the second Save.
    std::optional<testing_support::FileSizeLimit> diskFull;
    // The two trailing blanks let the final comparison show that the second Save tidies the text
    // too: the file ends up with the plain "mail/" path.
    const std::string typed = at("mail/") + "  ";
    p.script()
        .answer(msgbox::Ok)
        .call([&] {
            p.config().textBox("Text1", 0).setText(typed);
            p.config().textBox("Text1", 4).setText("/usr/bin/vi");
            // Set last, once the fields are filled, so that the Save which follows is the write
            // that meets the limit of zero bytes.
            diskFull.emplace(0);
        })
        .click("Config", "Command1", 0)
        .answer(msgbox::No)
        .answer(msgbox::No)
        .answer(msgbox::Ok)
        .call([&] {
            // The limit has to go before the second click, or that Save would fail in the same way
            // and the expected saved box would not come.
            diskFull.reset();
            // After the failure the window must still be visible and active, with its text intact,
            // and no TALLPOST.CFG may exist. A partly written file would be read at the next start
            // as a short or empty configuration.
            EXPECT_TRUE(p.config().isVisible());
            EXPECT_EQ(p.tk.activeForm(), &p.config());
            EXPECT_EQ(p.config().textBox("Text1", 4).textUtf8(), "/usr/bin/vi");
            EXPECT_FALSE(exists("TALLPOST.CFG"));
        })
        // The directories were offered already: the second Save only saves.
        .click("Config", "Command1", 0)
        .answer(msgbox::Ok);
    EXPECT_EQ(p.run(), 0);
    const std::string home = at("home/TallPost/");
    // The two directory questions come before the failure box and are not repeated after it, so
    // the second Save adds just the saved box. The failure box separates its three parts with a
    // bare CR.
    EXPECT_EQ(p.seen(),
              (std::vector<std::string>{notFound(), ShowConfig, createQuestion(1, msgbox::No),
                                        createQuestion(2, msgbox::No),
                                        box("Configuration Program.",
                                            "The Config file could not be saved:\r" +
                                                at("TALLPOST.CFG") + "\rDisk full has occurred!",
                                            msgbox::OkOnly, msgbox::Ok),
                                        saved(), End}));
    // Fields the script did not touch are saved with the defaults the window offered, so Upload,
    // Work and the program directory appear although nobody typed them.
    EXPECT_EQ(readFile("TALLPOST.CFG"), crlf({at("mail/"), home + "Upload/", home + "Work/",
                                              programDir(), "/usr/bin/vi", "NONE", "NONE"}));
    // rfind with position 0 can match only at the start of the name, so it returns 0 exactly when
    // a name begins with ".tallpost-". The loop covers the test directory itself, where the
    // configuration is saved, and not its subdirectories.
    for (const auto& entry : fs::directory_iterator(at(""))) {
        EXPECT_NE(entry.path().filename().string().rfind(".tallpost-", 0), 0u)
            << entry.path() << ": no temporary file stays";
    }
}

// An empty file is treated differently from a missing one: no box and no configuration window,
// just the opening window with nothing in its list. Because the file is deleted on the way, the
// following start takes the path for a missing file.
TEST_F(StartUp, AnEmptyFileIsDeletedTheListStaysEmptyAndTheNextStartAsksAgain) {
    writeFile("TALLPOST.CFG", "");
    {
        // The inner block ends the first Program before the second is built, so the next start
        // shares nothing with it but the files on disk.
        Program p(programDir());
        p.script()
            .call([&] {
                EXPECT_TRUE(p.opening().isVisible());
                EXPECT_EQ(p.opening().listBox("PACKETS").count(), 0);
                // Compared as a prefix, so whatever follows the program's name in the title can
                // change without breaking the test.
                EXPECT_EQ(p.opening().caption().rfind("TALLPOST OffLine Mail Reader", 0), 0u);
            })
            .click("Opening", "O_Command", 3);
        EXPECT_EQ(p.run(), 0);
        EXPECT_EQ(p.seen(), (std::vector<std::string>{ShowOpening, End}));
        EXPECT_FALSE(exists("TALLPOST.CFG"));
    }
    // Cancel still brings the question for field 0, because the default mail directory does not
    // exist. In the cancel test for a short file the directories are there, and no such question
    // appears.
    Program next(programDir());
    expectRun(next, {notFound(), ShowConfig, createQuestion(0, msgbox::No), notSaved(), End},
              "the next start");
}

// Closing the window without Save or Cancel leads back to reading the file. The first round leaves
// six lines in place and gets the same box again; the second finds seven and goes on to the
// opening window.
TEST_F(StartUp, AShortFileIsToldAndReadAgainUntilItHasSevenLines) {
    startup::ConfigLines s = goodSettings();
    writeFile("mail/MYBBS.QWK", "packet");
    writeFile("TALLPOST.CFG", crlf({s[0], s[1], s[2], s[3], s[4], s[5]}));
    Program p(programDir());
    p.script()
        .answer(msgbox::Ok)
        .call([&] {
            // The window shows what there is; the seventh line is "NONE".
            for (int i = 0; i < 6; ++i) {
                // The six lines that were read must reach their own fields even though the file
                // was refused, so that the user need not type them again.
                EXPECT_EQ(p.config().textBox("Text1", i).textUtf8(), s[i]) << "field " << i;
            }
            EXPECT_EQ(p.config().textBox("Text1", 6).textUtf8(), "NONE");
            // hide() closes the window without pressing a button. Neither the saved nor the
            // not-saved box is expected, and start-up returns to the file, which is unchanged.
            p.config().hide();
        })
        .answer(msgbox::Ok)
        .call([&] {
            // The file is completed from outside while the window is open, before it is hidden.
            // This shows that the next round takes its settings from the disk and not from the
            // window's fields.
            writeConfig(s);
            p.config().hide();
        })
        .call([&] {
            // The packet is listed and selected, so the settings from the repeated read are the
            // ones used for the rest of start-up.
            EXPECT_EQ(p.packetLines().size(), 1u);
            EXPECT_EQ(p.opening().selectedPacket(), "MYBBS.QWK");
        })
        .click("Opening", "O_Command", 3);
    EXPECT_EQ(p.run(), 0);
    EXPECT_EQ(p.seen(), (std::vector<std::string>{missingLine(), ShowConfig, missingLine(),
                                                  ShowConfig, ShowOpening, End}));
}

// Unlike a window that is merely hidden, one left by Save or Cancel ends the program without
// another read, even when Save has just made the file complete.
TEST_F(StartUp, SaveOrCancelInTheWindowOfAShortFileEndsTheProgram) {
    startup::ConfigLines s = goodSettings();
    const std::string six = crlf({s[0], s[1], s[2], s[3], s[4], s[5]});
    writeFile("TALLPOST.CFG", six);
    {
        Program p(programDir());
        expectRun(p, {missingLine(), ShowConfig, notSaved(), End}, "cancel");
        // Cancel must leave the six lines exactly as they were; the "NONE" shown in the seventh
        // field is not written.
        EXPECT_EQ(readFile("TALLPOST.CFG"), six);
    }
    Program p(programDir());
    // No directory question is scripted, as the directories from goodSettings() exist. Save with
    // nothing edited then adds the seventh line, "NONE", to the six already there.
    p.script().answer(msgbox::Ok).click("Config", "Command1", 0).answer(msgbox::Ok);
    EXPECT_EQ(p.run(), 0);
    EXPECT_EQ(p.seen(), (std::vector<std::string>{missingLine(), ShowConfig, saved(), End}));
    EXPECT_EQ(readFile("TALLPOST.CFG"), crlf({s[0], s[1], s[2], s[3], s[4], s[5], "NONE"}));
}

// The checks do not follow the order of the lines in the file: editor, reply directory, mail
// directory, work directory, the two archivers, then the packets. A finding about one of the first
// four shows the configuration window and start-up goes on, while the archiver messages open no
// window.
TEST_F(StartUp, EveryCheckThatFailsIsToldInItsOrder) {
    startup::ConfigLines s = goodSettings();
    fs::remove(at("tools/pkzip"));
    fs::remove(at("tools/pkunzip"));
    // With false as its second argument, directory() gives the path without making the directory,
    // so the three paths are well formed but lead nowhere.
    writeConfig({directory("nomail", false), directory("noreply", false),
                 directory("nowork", false), s[3], at("noeditor"), "NONE", "NONE"});
    Program p(programDir());
    expectRun(p,
              {told("Can't Find Editor"), ShowConfig, told("Can't Find Reply Directory"),
               ShowConfig, told("Can't Find MAIL Directory"), ShowConfig, ramDrive(msgbox::No),
               ShowConfig, told("Can't Find PKZIP.EXE"), told("Can't Find PKUNZIP.EXE"),
               noPackets(msgbox::No), End},
              "all at once");
    EXPECT_FALSE(exists("nowork"));
}

TEST_F(StartUp, EachCheckReportsOnlyItsOwnFinding) {
    const startup::ConfigLines good = goodSettings();
    writeFile("mail/MYBBS.QWK", "packet");
    struct Case {
        const char* what;
        // Applied to a fresh copy of the good settings just before the file is written. Some of
        // these callbacks also call directory(), so they can touch the disk as well as the line
        // they replace.
        std::function<void(startup::ConfigLines&)> change;
        // A work directory that is missing leads to the RAM drive question. Yes accepts it and
        // goes straight to the opening window; No shows the configuration window first, and
        // start-up then goes on all the same.
        std::vector<std::string> lines;
    } cases[] = {
        {"all good", [](auto&) {}, {ShowOpening, End}},
        {"editor missing",
         [&](auto& s) { s[4] = at("noeditor"); },
         {told("Can't Find Editor"), ShowConfig, ShowOpening, End}},
        {"editor with its own arguments",
         [&](auto& s) { s[4] = at("editor") + " -n"; },
         {ShowOpening, End}},
        {"editor named as a directory",
         [&](auto& s) { s[4] = directory("mail"); },
         {told("Can't Find Editor"), ShowConfig, ShowOpening, End}},
        {"reply directory missing",
         [&](auto& s) { s[1] = directory("noreply", false); },
         {told("Can't Find Reply Directory"), ShowConfig, ShowOpening, End}},
        {"reply directory a file",
         [&](auto& s) { s[1] = at("editor"); },
         {told("Can't Find Reply Directory"), ShowConfig, ShowOpening, End}},
        {"work directory missing, a RAM drive",
         [&](auto& s) { s[2] = directory("nowork", false); },
         {ramDrive(msgbox::Yes), ShowOpening, End}},
        {"work directory missing, not a RAM drive",
         [&](auto& s) { s[2] = directory("nowork", false); },
         {ramDrive(msgbox::No), ShowConfig, ShowOpening, End}},
    };
    for (const auto& c : cases) {
        // A copy for each case keeps the changes from adding up; otherwise the missing editor of
        // one case would be reported again in the cases after it.
        startup::ConfigLines s = good;
        c.change(s);
        writeConfig(s);
        Program p(programDir());
        expectRun(p, c.lines, c.what);
        // The list is looked at only while nothing has failed, so a run that went the wrong way
        // does not add a second, misleading failure about its packets.
        if (!HasFailure()) {
            EXPECT_EQ(p.packetLines().size(), 1u) << c.what;
        }
    }
    // A RAM drive is left as it is: nothing is created.
    EXPECT_FALSE(exists("nowork"));
}

TEST_F(StartUp, MissingArchiversAreToldAndStartUpGoesOn) {
    const startup::ConfigLines s = goodSettings();
    writeFile("mail/MYBBS.QWK", "packet");
    writeConfig(s);
    // The files are looked for without an extension and in any letter case: "PkUnZip" is found,
    // while "pkzip.exe" is not, although the message calls it PKZIP.EXE. The files written are
    // empty, so these cases depend on names alone.
    struct Case {
        std::vector<std::string> archivers; // what the archiver directory holds
        std::vector<std::string> lines;
    } cases[] = {
        {{"pkzip", "pkunzip"}, {ShowOpening, End}},
        {{"PKZIP", "PkUnZip"}, {ShowOpening, End}},
        {{"pkunzip"}, {told("Can't Find PKZIP.EXE"), ShowOpening, End}},
        {{"pkzip"}, {told("Can't Find PKUNZIP.EXE"), ShowOpening, End}},
        {{"pkzip.exe", "pkunzip.exe"},
         {told("Can't Find PKZIP.EXE"), told("Can't Find PKUNZIP.EXE"), ShowOpening, End}},
        {{}, {told("Can't Find PKZIP.EXE"), told("Can't Find PKUNZIP.EXE"), ShowOpening, End}},
    };
    for (const auto& c : cases) {
        // Emptied each time so that a case sees just the archivers it lists. For the last case
        // nothing is written afterwards, so the directory itself is missing, and that gives the
        // same two messages as an empty one.
        fs::remove_all(at("tools"));
        std::string what = "archivers:";
        for (const auto& a : c.archivers) {
            writeFile("tools/" + a, "");
            what += " " + a;
        }
        Program p(programDir());
        expectRun(p, c.lines, what);
        if (!HasFailure()) {
            EXPECT_EQ(p.packetLines().size(), 1u) << what;
        }
    }
}

TEST_F(StartUp, AWorkDirectoryThatIsNotItsOwnEndsTheProgram) {
    startup::ConfigLines good = goodSettings();
    // Were start-up to go on, the archiver messages would show.
    good[3] = directory("noarchivers");
    // The links give a shared directory a second name. Comparing the configured text would miss
    // them, so these cases require start-up to compare the places that the paths lead to.
    fs::create_directory_symlink(at("mail"), at("maillink"));
    fs::create_directory_symlink("/etc", at("etclink"));
    fs::create_directory_symlink(at("reply"), at("replylink"));
    directory("home");
    fs::create_directory_symlink(at("home"), at("homelink"));
    writeFile("bin/tallpost", "");
    const std::string system = "a directory of the system";
    const std::string home = "your home directory";
    struct Case {
        const char* what;
        // The box shows this path with its final slash added, and the resolved path in parentheses
        // where the two differ. "mail" is thus shown simply as the mail directory with its slash,
        // while "/usr/..//" is shown as "/usr/..// (/)".
        std::string workDir;
        std::vector<std::string> lines;
    } cases[] = {
        {"program directory",
         programDir(),
         {workShared("the program directory", programDir()), ShowConfig, End}},
        {"current directory",
         at(""),
         {workShared("the current directory", at("")), ShowConfig, End}},
        {"current directory, relative",
         "./",
         {workShared("the current directory", "./ (" + at("") + ")"), ShowConfig, End}},
        {"mail packet directory",
         good[0],
         {workShared("your Mail Packet Directory", good[0]), ShowConfig, End}},
        {"reply directory",
         good[1],
         {workShared("your Mail Reply Directory", good[1]), ShowConfig, End}},
        {"a link to the reply directory",
         at("replylink/"),
         {workShared("your Mail Reply Directory", at("replylink/") + " (" + good[1] + ")"),
          ShowConfig, End}},
        // Closing would delete the archivers.
        {"archiver directory",
         good[3],
         {workShared("your PKZIP/PKUNZIP directory", good[3]), ShowConfig, End}},
        {"archiver directory spelled another way",
         at("mail/../noarchivers"),
         {workShared("your PKZIP/PKUNZIP directory",
                     at("mail/../noarchivers/") + " (" + good[3] + ")"),
          ShowConfig, End}},
        {"mail directory spelled another way",
         at("reply/../mail/"),
         {workShared("your Mail Packet Directory", at("reply/../mail/") + " (" + good[0] + ")"),
          ShowConfig, End}},
        {"mail directory without its slash",
         at("mail"),
         {workShared("your Mail Packet Directory", good[0]), ShowConfig, End}},
        {"a link to the mail directory",
         at("maillink/"),
         {workShared("your Mail Packet Directory", at("maillink/") + " (" + good[0] + ")"),
          ShowConfig, End}},
        // Closing would empty the user's home or a directory of the system.
        {"home directory", directory("home"), {workShared(home, at("home/")), ShowConfig, End}},
        {"home directory without its slash",
         at("home"),
         {workShared(home, at("home/")), ShowConfig, End}},
        {"home directory spelled another way",
         at("home/./TallPost/../"),
         {workShared(home, at("home/./TallPost/../") + " (" + at("home/") + ")"), ShowConfig, End}},
        {"a link to the home directory",
         at("homelink/"),
         {workShared(home, at("homelink/") + " (" + at("home/") + ")"), ShowConfig, End}},
        {"the root", "/", {workShared("the root directory", "/"), ShowConfig, End}},
        {"the root spelled another way",
         "/usr/..//",
         {workShared("the root directory", "/usr/..// (/)"), ShowConfig, End}},
        {"/tmp", "/tmp/", {workShared(system, "/tmp/"), ShowConfig, End}},
        {"/etc", "/etc/", {workShared(system, "/etc/"), ShowConfig, End}},
        {"/usr", "/usr", {workShared(system, "/usr/"), ShowConfig, End}},
        {"/usr/bin", "/usr/bin/", {workShared(system, "/usr/bin/"), ShowConfig, End}},
        {"/usr/local/bin",
         "/usr/local/bin/",
         {workShared(system, "/usr/local/bin/"), ShowConfig, End}},
        {"/var/tmp", "/var/tmp/", {workShared(system, "/var/tmp/"), ShowConfig, End}},
        {"a link to /etc",
         at("etclink/"),
         {workShared(system, at("etclink/") + " (/etc/)"), ShowConfig, End}},
        // As a prefix of file names, an empty setting is the current directory.
        {"empty",
         "",
         {ramDrive(msgbox::Yes), workShared("the current directory", at("")), ShowConfig, End}},
        // One of its own is fine, even inside the mail directory.
        {"its own",
         directory("mail/work"),
         {told("Can't Find PKZIP.EXE"), told("Can't Find PKUNZIP.EXE"), ShowOpening, End}},
        {"its own inside the home directory",
         directory("home/TallPost/Work"),
         {told("Can't Find PKZIP.EXE"), told("Can't Find PKUNZIP.EXE"), ShowOpening, End}},
    };
    // A packet is needed for the two cases with a work directory of their own; without it they
    // would end at the question about missing packets and not reach the opening window.
    writeFile("mail/MYBBS.QWK", "packet");
    for (const auto& c : cases) {
        startup::ConfigLines s = good;
        s[2] = c.workDir;
        writeConfig(s);
        Program p(programDir());
        expectRun(p, c.lines, c.what);
        // The refused cases have ShowConfig at index 1, or at index 2 for the empty setting, where
        // the RAM drive question comes first. The two accepted cases have it at neither place and
        // skip the second run. Each list must hold at least three entries for this to stay in
        // range.
        if (c.lines[1] != ShowConfig && c.lines[2] != ShowConfig) {
            continue;
        }
        // Cancel in the configuration window ends it as well, after its own message.
        std::vector<std::string> cancelled = c.lines;
        // Inserted just before the last entry, so that box, ShowConfig, End becomes box,
        // ShowConfig, not saved, End.
        cancelled.insert(cancelled.end() - 1, notSaved());
        Program q(programDir());
        expectRun(q, cancelled, std::string(c.what) + ", cancelled");
    }
}

TEST_F(StartUp, AWorkDirectoryHoldingAProgramOfTheSettingsEndsTheProgram) {
    // Closing would delete the editor, the spell checker or the RIP viewer.
    struct Case {
        const char* what;
        // Index into the settings lines: 4 for the editor, 5 for the spell checker, 6 for the RIP
        // viewer.
        int field;
        const char* program; // in the test directory
        // Appended to the program's path on its line. The arguments must be set aside before the
        // directory is worked out: "ed -n" in progs/edit still belongs to progs/edit/.
        const char* arguments;
        const char* workDir;
        std::string told;  // what the work directory is the same as
        std::string where; // the work directory as the box names it
    } cases[] = {
        {"editor", 4, "progs/edit/ed", "", "progs/edit/", "the directory of your editor",
         at("progs/edit/")},
        {"editor with its arguments", 4, "progs/edit/ed", " -n", "progs/edit",
         "the directory of your editor", at("progs/edit/")},
        {"spell checker", 5, "progs/spell/sp", "", "progs/spell/",
         "the directory of your spell checker", at("progs/spell/")},
        {"RIP viewer", 6, "progs/rip/rv", " -x", "progs/x/../rip/",
         "the directory of your RIP viewer", at("progs/x/../rip/") + " (" + at("progs/rip/") + ")"},
    };
    writeFile("mail/MYBBS.QWK", "packet");
    // The RIP viewer case spells its work directory as "progs/x/../rip/", and the system can
    // follow the ".." only if progs/x exists.
    directory("progs/x");
    for (const auto& c : cases) {
        startup::ConfigLines s = goodSettings();
        // The file has to exist, and for the editor this matters twice: a missing one would bring
        // the "Can't Find Editor" message first and spoil the expected list.
        writeFile(c.program, "");
        s[static_cast<size_t>(c.field)] = at(c.program) + c.arguments;
        s[2] = at(c.workDir);
        writeConfig(s);
        Program p(programDir());
        expectRun(p, {workShared(c.told, c.where), ShowConfig, End}, c.what);
    }
}

TEST_F(StartUp, ListsOnlyTheFilesThatPassTheFilterAndSelectsTheFirst) {
    writeConfig(goodSettings());
    writeFile("mail/MYBBS.QWK", "packet");
    writeFile("mail/README.TXT", "text");
    writeFile("mail/OLD.REP", "reply");
    directory("mail/SUB.QWK"); // a directory is no packet
    writeFile("mail/.HIDDEN.QWK", "hidden");
    Program p(programDir());
    expectRun(p, {ShowOpening, End}, "filter");
    ASSERT_EQ(p.packetLines().size(), 1u);
    // "MYBBS.QWK" has nine characters and is followed by six blanks, which makes up the fifteen
    // columns before the file information.
    EXPECT_EQ(p.packetLines()[0].substr(0, 15), "MYBBS.QWK      ");
    EXPECT_EQ(p.opening().listBox("PACKETS").listIndex(), 0);
}

// The directory is not empty, so the question about missing packets does not come; the filter then
// removes both files. An index of -1 means that no line is selected.
TEST_F(StartUp, OnlyRejectedFilesGiveAnEmptyListWithoutComplaint) {
    writeConfig(goodSettings());
    writeFile("mail/README.TXT", "text");
    writeFile("mail/OLD.REP", "reply");
    Program p(programDir());
    expectRun(p, {ShowOpening, End}, "only rejected files");
    EXPECT_TRUE(p.packetLines().empty());
    EXPECT_EQ(p.opening().listBox("PACKETS").listIndex(), -1);
}

TEST_F(StartUp, EachListLineIsTheNamePaddedToFifteenAndTheFileInformation) {
    writeConfig(goodSettings());
    writeFile("mail/ABCDEFGH.QWK", "");
    // Extends the empty file to 1,234,567 bytes without writing any content, enough to show both
    // thousands separators in the list.
    ASSERT_EQ(::truncate(at("mail/ABCDEFGH.QWK").c_str(), 1234567), 0);
    setStamp("mail/ABCDEFGH.QWK", 1993, 3, 5, 9, 7);
    writeFile("mail/mybbs.qwk", std::string(1000, 'x'));
    setStamp("mail/mybbs.qwk", 1993, 10, 17, 14, 5);
    writeFile("mail/A-LONGER-NAME-THAN-DOS.QWK", "12345");
    setStamp("mail/A-LONGER-NAME-THAN-DOS.QWK", 2024, 2, 29, 23, 59);
    Program p(programDir());
    expectRun(p, {ShowOpening, End}, "list lines");
    // A name shorter than fifteen characters is padded, so "ABCDEFGH.QWK" gets three blanks. The
    // long name is neither cut nor run into the date: one blank follows it. Names keep their
    // letter case, months and days have two digits, and hours run to 23.
    EXPECT_EQ(p.packetLines(), (std::vector<std::string>{
                                   "A-LONGER-NAME-THAN-DOS.QWK 02/29/2024 - 23:59 - 5 Bytes",
                                   "ABCDEFGH.QWK   03/05/1993 - 09:07 - 1,234,567 Bytes",
                                   "mybbs.qwk      10/17/1993 - 14:05 - 1,000 Bytes",
                               }));
}

TEST_F(StartUp, CaptionsOfTheOpeningAndReaderWindowsAreTheProgramTitle) {
    writeConfig(goodSettings());
    writeFile("mail/MYBBS.QWK", "packet");
    Program p(programDir());
    // Static, so the factory below can use it without capturing it, and it outlives the Program
    // that makes forms from it.
    static const ui::FormLayout reader = [] {
        ui::FormLayout l;
        l.name = "Main";
        l.rect = ui::Rect{0, 0, 25, 80};
        return l;
    }();
    // A bare form is registered as "Main" before the run, so that start-up has a second window
    // whose caption it can set.
    p.tk.registerForm("Main", [&p] { return std::make_unique<ui::Form>(p.tk, reader); });
    expectRun(p, {ShowOpening, End}, "captions");
    EXPECT_EQ(p.opening().caption().rfind("TALLPOST OffLine Mail Reader", 0), 0u);
    EXPECT_EQ(p.tk.form("Main").caption(), p.opening().caption());
}

TEST_F(StartUp, APatternArgumentNarrowsTheList) {
    writeConfig(goodSettings());
    for (const char* name : {"MYBBS.QWK", "OTHER.QWK", "OTHER.QW1", "README.TXT", "MY;BBS.QWK"}) {
        writeFile(std::string("mail/") + name, "x");
    }
    writeFile("mail/sub/DEEP.QWK", "x");
    // The pattern selects by name without regard to letter case, and the packet filter is applied
    // to what it leaves. An empty pattern lists the same files as no pattern would: those in the
    // mail directory that pass the filter, "OTHER.QW1" included.
    struct Case {
        std::string pattern;
        std::vector<std::string> names;
    } cases[] = {
        {"OTHER.QWK", {"OTHER.QWK"}},
        {"other.qwk", {"OTHER.QWK"}},
        {"OTHER.*", {"OTHER.QW1", "OTHER.QWK"}},
        {"*.QWK", {"MY;BBS.QWK", "MYBBS.QWK", "OTHER.QWK"}},
        {"", {"MY;BBS.QWK", "MYBBS.QWK", "OTHER.QW1", "OTHER.QWK"}},
        // One name or pattern, never a list.
        {"my;bbs.qwk", {"MY;BBS.QWK"}},
        {"MY*;*.QWK", {"MY;BBS.QWK"}},
        // It matches, so there is something to open; the filter then takes it out.
        {"README.TXT", {}},
        // Relative to the mail packet directory.
        {"sub/*.QWK", {"DEEP.QWK"}},
    };
    for (const auto& c : cases) {
        Program p(programDir());
        expectRun(p, {ShowOpening, End}, "pattern " + c.pattern, c.pattern);
        if (HasFailure()) {
            return;
        }
        std::vector<std::string> names;
        for (const auto& line : p.packetLines()) {
            // Cutting at the first blank gives the whole name because none of the names in this
            // test contains one.
            names.push_back(line.substr(0, line.find(' ')));
        }
        EXPECT_EQ(names, c.names) << "pattern " << c.pattern;
    }
}

TEST_F(StartUp, APatternThatMatchesNothingEndsTheProgramWhateverTheAnswer) {
    writeConfig(goodSettings());
    writeFile("mail/MYBBS.QWK", "x");
    // The third pattern names a subdirectory that does not exist. That counts as finding nothing,
    // with the same question as the other two, and not as an error of its own.
    for (const char* pattern : {"NOSUCH.QWK", "*.XYZ", "nosubdir/*.*"}) {
        Program no(programDir());
        expectRun(no, {noPackets(msgbox::No), End}, std::string(pattern) + ", no", pattern);
        // Yes shows the configuration window first.
        Program yes(programDir());
        expectRun(yes, {noPackets(msgbox::Yes), ShowConfig, End}, std::string(pattern) + ", yes",
                  pattern);
    }
}

// Without any pattern an empty mail directory leads to the same question. The directory itself
// exists, so the message about a missing mail directory does not come before it.
TEST_F(StartUp, AnEmptyMailDirectoryHasNoPacketsToOpen) {
    writeConfig(goodSettings());
    Program p(programDir());
    expectRun(p, {noPackets(msgbox::Yes), ShowConfig, notSaved(), End}, "empty directory");
}

TEST_F(StartUp, AnyFileInTheCurrentDirectorySpelledLikeTheConfigurationIsIt) {
    writeFile("mail/MYBBS.QWK", "x");
    startup::ConfigLines s = goodSettings();
    writeFile("TallPost.cfg", crlf({s.begin(), s.end()}));
    Program p(programDir());
    expectRun(p, {ShowOpening, End}, "TallPost.cfg");
    // The first and last settings are compared with what was written, which shows that the file
    // with the other spelling was read through to its seventh line.
    EXPECT_EQ(p.state.config.MailPacketDir, s[0]);
    EXPECT_EQ(p.state.config.RipViewer, "NONE");
}

// Whatever TALLPOST.CFG holds, start-up goes its way through the checks.
TEST_F(StartUp, OddConfigurationFilesNeverCrashIt) {
    const startup::ConfigLines s = goodSettings();
    writeFile("mail/MYBBS.QWK", "x");
    directory("Caf\xC3\xA9"); // "Café" in UTF-8
    writeFile("Caf\xC3\xA9/MYBBS.QWK", "x");
    directory("Caf\x82"); // a name that is no UTF-8: a path is its bytes
    writeFile("Caf\x82/MYBBS.QWK", "x");
    // Far longer than Linux allows for a file name or a path, so looking it up fails with an error
    // of its own kind. It must still be reported like any directory that is not there.
    const std::string longDir = "/" + std::string(5000, 'd') + "/";
    const std::string huge(100000, 'h');
    // Removes each trailing slash, so that the case using it depends on start-up to put one back.
    auto unslashed = [](std::string d) {
        while (!d.empty() && d.back() == '/') {
            d.pop_back();
        }
        return d;
    };
    // Puts the ending after each line, the last one included. A case that wants its last line
    // without an ending joins it on afterwards, as the one with s[6] does.
    auto lines = [&](std::initializer_list<std::string> l, const char* ending) {
        std::string text;
        for (const auto& x : l) {
            text += x + ending;
        }
        return text;
    };
    const std::vector<std::string> normal = {ShowOpening, End};
    const std::vector<std::string> mailMissing = {told("Can't Find MAIL Directory"), ShowConfig,
                                                  noPackets(msgbox::No), End};
    struct Case {
        const char* what;
        // Written to the file as it stands. The case with a NUL byte gives its length of 4
        // explicitly, since a string built from the bare literal would stop at that NUL and be
        // empty.
        std::string bytes;
        // A Ctrl-Z ends the text, so three lines before it count as a short file, whereas after
        // the eighth line it does no harm. Lines past the seventh are ignored: ten thousand line
        // endings behave like seven empty lines. An empty setting still counts as a line, and
        // fails in the checks instead.
        std::vector<std::string> lines;
    } cases[] = {
        {"LF endings", lines({s[0], s[1], s[2], s[3], s[4], s[5], s[6]}, "\n"), normal},
        {"directories without their slash",
         lines(
             {unslashed(s[0]), unslashed(s[1]), unslashed(s[2]), unslashed(s[3]), s[4], s[5], s[6]},
             "\r\n"),
         normal},
        {"CR endings", lines({s[0], s[1], s[2], s[3], s[4], s[5], s[6]}, "\r"), normal},
        {"no ending after the last line",
         lines({s[0], s[1], s[2], s[3], s[4], s[5]}, "\r\n") + s[6], normal},
        {"an eighth line and a Ctrl-Z",
         lines({s[0], s[1], s[2], s[3], s[4], s[5], s[6], "more"}, "\r\n") + "\x1a", normal},
        {"trailing blanks on a program line",
         lines({s[0], s[1], s[2], s[3], s[4] + "   ", s[5], s[6] + "  "}, "\r\n"), normal},
        // Lines are taken as they stand.
        {"trailing blanks on the mail directory",
         lines({s[0] + "  ", s[1], s[2], s[3], s[4], s[5], s[6]}, "\r\n"),
         {told("Can't Find MAIL Directory"), ShowConfig, noPackets(msgbox::No), End}},
        {"very long program lines", lines({s[0], s[1], s[2], s[3], s[4], huge, huge}, "\r\n"),
         normal},
        {"a very long mail directory", lines({longDir, s[1], s[2], s[3], s[4], s[5], s[6]}, "\r\n"),
         mailMissing},
        {"CP437 bytes",
         lines({at("Caf\x82/"), s[1], s[2], s[3], s[4], "\x82\xff\x01", s[6]}, "\r\n"), normal},
        {"bytes that are no text",
         lines({s[0], s[1], s[2], s[3], s[4], std::string("\0\xff\xfe\x80", 4), "\x1b[2J"}, "\r\n"),
         normal},
        {"seven empty lines",
         lines({"", "", "", "", "", "", ""}, "\r\n"),
         {told("Can't Find Editor"), ShowConfig, told("Can't Find Reply Directory"), ShowConfig,
          told("Can't Find MAIL Directory"), ShowConfig, ramDrive(msgbox::Yes),
          workShared("the current directory", at("")), ShowConfig, End}},
        {"a Ctrl-Z before the seventh line",
         lines({s[0], s[1], s[2]}, "\r\n") + "\x1a" + lines({s[3], s[4], s[5], s[6]}, "\r\n"),
         {missingLine(), ShowConfig, notSaved(), End}},
        {"one huge line",
         huge,
         {missingLine(), ShowConfig, createQuestion(0, msgbox::No), notSaved(), End}},
        {"only line endings",
         std::string(10000, '\n'),
         {told("Can't Find Editor"), ShowConfig, told("Can't Find Reply Directory"), ShowConfig,
          told("Can't Find MAIL Directory"), ShowConfig, ramDrive(msgbox::Yes),
          workShared("the current directory", at("")), ShowConfig, End}},
    };
    for (const auto& c : cases) {
        writeFile("TALLPOST.CFG", c.bytes);
        Program p(programDir());
        expectRun(p, c.lines, c.what);
        // The packet and the slashes are checked just for the cases that pass every check. Their
        // directories are not empty, which back() below requires.
        if (c.lines == normal && !HasFailure()) {
            EXPECT_EQ(p.packetLines().size(), 1u) << c.what;
            // File names are joined onto the directories: each ends with its "/".
            for (const auto* d : {&p.state.config.MailPacketDir, &p.state.config.ReplyDir,
                                  &p.state.config.WorkDir, &p.state.config.ArchiverDir}) {
                EXPECT_EQ(d->back(), '/') << c.what << ": " << *d;
            }
        }
    }
}

} // namespace
