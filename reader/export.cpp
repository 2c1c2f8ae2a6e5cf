/*
 * Turns the message in the reader window into plain text and sends it to a print spooler or a
 * file. ExportCommand asks for the destination, and ExportMessage builds the bytes once and then
 * takes one of the two ways, the value Printer choosing the spooler. Work that can fail runs in
 * steps of a guard, which report by their result whether they went through, so a later step
 * depends on the one before it. Printing goes by way of a temporary file in the work directory.
 */
#include "reader/export.h"

#include "common/cp437.h"
#include "common/errors.h"
#include "common/file_layer.h"
#include "common/guard.h"
#include "message/lines.h"
#include "reader/message_text.h"
#include "reader/outgoing_text.h"
#include "reader/reader_window.h"
#include "ui/toolkit.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace reader {

namespace {

// The export text, handed to the spooler on its standard input.
constexpr const char* PrintFileName = "TPRINT.TXT";

// A header line: the label and the field, a name filled to the header's 25 characters.
std::string headerLine(const char* label, std::u32string field, std::size_t width = 0) {
    // Pads but never cuts: "Bob" gets 22 blanks for a width of 25, and a name of 30 characters
    // stays whole. The width is counted before the conversion to file bytes.
    if (field.size() < width) {
        field.resize(width, U' ');
    }
    return label + FileText(field) + "\r\n";
}

// The regular file test is needed because directories usually carry execute permission as well.
bool executable(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string withoutTrailingBlanks(std::string s) {
    // For a string of blanks only, find_last_not_of gives npos, and adding 1 wraps to 0, so the
    // whole string is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

void print(ProgramState& state, const std::string& bytes, StandardGuard& guard) {
    const std::string spooler = PrintSpooler();
    if (spooler.empty()) {
        // No spooler: the printer is not there at all.
        guard.step([&] {
            // Thrown inside a step so that a missing spooler is met by the guard like any other
            // failure here.
            throw IoError(errors::DeviceUnavailable, Printer,
                          "No lpr or lp was found to print with.");
        });
        return;
    }
    const std::string file = files::resolve(state.config.WorkDir + PrintFileName);
    // The copy for the spooler goes however the printing ends.
    struct Remove {
        // A reference is enough, since file is declared before this object and so is destroyed
        // after it.
        const std::string& file;
        ~Remove() {
            // An exception leaving a destructor would end the program, so a failed removal stops
            // here.
            try {
                if (files::exists(file)) {
                    files::remove(file);
                }
            } catch (const IoError&) {
                // Left in the work directory, which closing the packet empties.
            }
        }
    } remove{file};
    // Without its input file the spooler is not started; a partly written file is still removed on
    // the way out.
    if (!guard.step([&] { files::writeAll(file, bytes); })) {
        return;
    }
    guard.step([&] {
        process::Request request;
        request.argv = {spooler};
        request.mode = process::Mode::Captured;
        request.inputFile = file;
        // The spooler's complaints stay off the screen; its exit code tells.
        const process::Outcome outcome = state.programs().run(request);
        // A spooler that could not be started and one that ended with a nonzero code give the same
        // printer error.
        if (!outcome.started || outcome.status != 0) {
            throw IoError(errors::DeviceIoError, Printer);
        }
    });
}

} // namespace

std::string ExportText(const HeaderText& fields, std::u32string_view text) {
    constexpr std::size_t Field = 25;
    std::string out =
        headerLine("From: ", fields.from, Field) + headerLine("  To: ", fields.to, Field) +
        headerLine("Subj: ", fields.subject, Field) + headerLine("Time: ", fields.time) +
        headerLine("Date: ", fields.date) + "\r\r\n";
    for (const auto& line : message::textLines(text)) {
        // Tabs are expanded while the line is still Unicode text, before it is converted to the
        // file's bytes.
        out += FileText(ExpandTabs(line));
        out += "\r\n";
    }
    out += "\r\r\n - Prepared with TallPost\r\n";
    return out;
}

std::string ExportPath(const std::string& startDir, const std::string& name) {
    std::filesystem::path p(name);
    // With an empty startDir a relative name is taken from the process's current directory,
    // through absolute below.
    if (p.is_relative() && !startDir.empty()) {
        p = std::filesystem::path(startDir) / p;
    }
    std::error_code ec;
    std::filesystem::path whole = std::filesystem::absolute(p, ec);
    // The path is tidied as text, without looking at the disk: "../a.txt" with startDir "/home/u"
    // gives "/home/a.txt". If absolute fails, the path joined so far is used.
    return (ec ? p : whole).lexically_normal().string();
}

std::string DefaultExportName(std::int32_t currentBlock) {
    return "Msg" + std::to_string(currentBlock) + ".TXT";
}

std::string PrintSpooler() {
    const char* path = std::getenv("PATH");
    const std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    // The program name is the outer loop, so lpr in the last directory is preferred to lp in the
    // first.
    for (const char* name : {"lpr", "lp"}) {
        std::size_t start = 0;
        // For "/bin:/usr/bin", 13 characters, the parts start at 0 and 5; the last end is 13, so
        // start becomes 14 and the loop ends.
        while (start <= dirs.size()) {
            std::size_t end = dirs.find(':', start);
            if (end == std::string::npos) {
                end = dirs.size();
            }
            std::string dir = dirs.substr(start, end - start);
            // Empty entries of PATH are skipped rather than taken as the current directory.
            if (!dir.empty()) {
                const std::string candidate = dir + (dir.back() == '/' ? "" : "/") + name;
                if (executable(candidate)) {
                    return candidate;
                }
            }
            start = end + 1;
        }
    }
    return {};
}

void ExportCommand(ui::Toolkit& tk, ProgramState& state) {
    int answer = tk.messageBox("Write this message to the printer or the disk?\r"
                               "Click <YES> to send it to the printer.\r"
                               "Click <NO> to save it to the disk.\r"
                               "Click <CANCEL> to export nothing.\r"
                               "Please select one.",
                               msgbox::YesNoCancel, "What do you want?");
    if (answer == msgbox::Yes) {
        ExportMessage(tk, state, Printer);
        return;
    }
    if (answer != msgbox::No) {
        return; // Cancel or Esc: nothing is written
    }
    const std::string name = tk.inputBoxUtf8("Save Message as:", "Export Message to Disk",
                                             DefaultExportName(state.reading.CurrentBlock));
    if (!name.empty()) {
        ExportMessage(tk, state, name);
    }
}

void ExportMessage(ui::Toolkit& tk, ProgramState& state, const std::string& destination) {
    const std::string bytes = ExportText(
        HeaderTextOf(tk.form<MainForm>(MainForm::Name).messageText(), state.CurrentHeader),
        ReaderOwnText(tk, false));
    StandardGuard guard(state.errors());
    guard.run([&] {
        if (destination == Printer) {
            print(state, bytes, guard);
            return;
        }
        // The name as typed, in UTF-8 like the file system's names.
        const std::string shown = withoutTrailingBlanks(destination);
        std::string path(qwk::trimBlanks(shown));
        // A name of nothing but blanks writes nothing and asks nothing.
        if (path.empty()) {
            return;
        }
        path = files::resolve(ExportPath(state.startDir, path));
        bool add = false;
        if (files::exists(path)) {
            int answer = tk.messageBoxUtf8(shown + " Exist.  Shall I add to the file?",
                                           msgbox::YesNo, "File Is already here.");
            // Any answer but Yes leaves add false, and the existing file's text is then replaced
            // by the message.
            add = answer == msgbox::Yes;
        }
        // The file is replaced whole, the old text first when the message is added to it:
        // a kill or a full disk leaves the file as it was or with the whole message.
        if (guard.step(
                [&] { files::writeWhole(path, (add ? files::readAll(path) : "") + bytes); })) {
            tk.messageBoxUtf8("Saved as " + path, msgbox::OkOnly, "");
        }
    });
}

} // namespace reader
