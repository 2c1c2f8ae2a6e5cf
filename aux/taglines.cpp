#include "aux/taglines.h"

#include "common/cp437.h"
#include "common/file_layer.h"
#include "common/guard.h"
#include "common/state.h"
#include "ui/form.h"
#include "ui/toolkit.h"

#include <algorithm>
#include <filesystem>
#include <memory>

using namespace ui;

namespace taglines {

namespace {

constexpr char CR = '\r';
constexpr char CtrlZ = '\x1a';
// Counted in bytes, which are also characters in CP437.
constexpr std::size_t StolenLength = 70;

enum Command { UseTag = 0, MakeTag = 1, Random = 2, Exit = 3 };

bool blankOnly(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

// The progress window while the tag file is read; taken off again (unloaded) however
// the loading ends.
class LoadProgress {
public:
    explicit LoadProgress(Toolkit& tk) : tk_(tk) {}
    // A copy would unload the same progress window a second time in its destructor.
    LoadProgress(const LoadProgress&) = delete;
    LoadProgress& operator=(const LoadProgress&) = delete;
    ~LoadProgress() {
        // The window is left alone if start() never showed it, and it may already have been
        // unloaded by someone else.
        if (shown_ && tk_.isLoaded("Status")) {
            tk_.form("Status").unload();
        }
    }

    void start(int maximum) {
        if (!tk_.isRegistered("Status")) {
            // shown_ stays false, which turns advance() and the destructor into no-ops: the
            // loading goes on without a gauge.
            return;
        }
        Form& status = tk_.form("Status");
        auto& g = status.gauge("HScroll1");
        g.setMin(1);
        g.setMax(maximum);
        g.setValue(1);
        status.setCaption("Loading Taglines...");
        status.frame("STATUS_TITLE").setCaption("Tag lines for your replies");
        status.button("S_CANCEL").setVisible(false);
        status.show();
        shown_ = true;
        max_ = maximum;
        tk_.redrawNow();
    }

    // The gauge is drawn again only when it shows more: past its maximum it stays
    // full, and a long file moves it by one cell every few hundred lines.
    void advance(int counter) {
        if (!shown_) {
            return;
        }
        auto& g = tk_.form("Status").gauge("HScroll1");
        g.setValue(std::min(counter, max_));
        int cells = filledCells(g);
        if (cells != drawnCells_) {
            drawnCells_ = cells;
            g.refresh();
        }
    }

private:
    Toolkit& tk_;
    bool shown_ = false;
    int max_ = 1;
    // Zero matches the gauge as start() draws it, at its minimum.
    int drawnCells_ = 0;

    // How many cells of the gauge are filled, rounded down. With a range of 1 to 2505 and 40
    // columns, value 626 gives 625 * 40 / 2504 = 9 and value 627 gives 10, so only the second
    // causes a redraw. Multiplying before dividing keeps the fraction, and an empty range gives 0
    // instead of a division by zero.
    static int filledCells(const Gauge& g) {
        long range = static_cast<long>(g.max()) - g.min();
        return range > 0 ? static_cast<int>((g.value() - g.min()) * long{g.rect().cols} / range)
                         : 0;
    }
};

// The tag window. Its lists stay with it until the program ends.
class TaglinesForm : public Form {
public:
    TaglinesForm(Toolkit& toolkit, ProgramState& state)
        : Form(toolkit, WindowLayout()), state_(state) {
        Events commands;
        commands.click = [this](int i) { command(i); };
        onArray("TAG_COMMAND", commands);
        // Exit changes nothing, so Esc may press it.
        button("TAG_COMMAND", Exit).setCancel(true);
        auto& list = listBox("TAG_LIST");
        list.on.dblClick = [this](int) { command(UseTag); };
        list.on.keyPress = [this](int, int& ch) {
            if (ch == CR) {
                ch = 0;
                command(UseTag);
            }
        };
        control("New_Tag_List").setVisible(false);
        control("New_Tag_List").setTabStop(false);
        control(HintLabel).setVisible(false);
    }

    void onLoad() override {
        load();
        // Lines added before a reload (the window is meant to stay loaded) stay listed.
        auto& list = listBox("TAG_LIST");
        auto& added = listBox("New_Tag_List");
        for (const auto& line : state_.tags.added) {
            list.addItemUtf8(line);
            added.addItemUtf8(line);
        }
        state_.tags.loaded = true;
        showHint();
    }

    // The list has the focus, the entry last used selected (else the first tag line), so
    // that the arrows move through the tag lines at once.
    void onShow() override {
        auto& list = listBox("TAG_LIST");
        const int last = state_.tags.lastUsed;
        if (last == NoTagIndex || (last >= firstTag() && last < list.count())) {
            list.setListIndex(last);
        } else if (list.listIndex() < firstTag() && tagCount() > 0) {
            list.setListIndex(firstTag());
        }
        focus(&list);
    }

    bool onFormKey(const KeyStroke& k) override {
        if (k.code == 'N' && k.shift == shift::Alt) {
            chooseNone();
            hide();
            return true;
        }
        return false;
    }

    // A tag line made or taken in this run: listed at once, saved at the end.
    void add(const std::string& line) {
        listBox("TAG_LIST").addItemUtf8(line);
        listBox("New_Tag_List").addItemUtf8(line);
        state_.tags.added.push_back(line);
        showHint();
    }

private:
    // The list's first tag line: neither "No tag line" nor the entry that says there is
    // no tag file is one.
    static constexpr int NoTagIndex = 0;
    int firstTag() const { return placeholder_ ? 2 : 1; }
    int tagCount() const { return listBox("TAG_LIST").count() - firstTag(); }
    void showHint() { control(HintLabel).setVisible(tagCount() == 0); }

    // No tag line to choose: the reply gets none.
    void noTagLine() {
        state_.tags.current.clear();
        state_.tags.append = false;
    }

    void used(int index) {
        state_.tags.current = listBox("TAG_LIST").itemUtf8(index);
        state_.tags.lastUsed = index;
        state_.tags.none = false;
    }

    // "No tag line": this reply and the ones left by Exit get none, until a tag line is
    // chosen again.
    void chooseNone() {
        listBox("TAG_LIST").setListIndex(NoTagIndex);
        noTagLine();
        state_.tags.none = true;
        state_.tags.lastUsed = NoTagIndex;
    }

    void load() {
        auto& list = listBox("TAG_LIST");
        list.addItem(NoTagLineEntry);
        TagLoadGuard guard(state_.errors(), [this] { return tagCount(); });
        LoadProgress progress(toolkit());
        files::File file;
        guard.run([&] {
            if (!files::exists(TagFile)) {
                list.addItem(NoTagFileEntry);
                placeholder_ = true;
                return;
            }
            guard.step([&] { file = files::File(TagFile, files::Mode::Read); });
            std::string bytes;
            guard.step([&] { bytes = file.readExact(static_cast<std::size_t>(file.size())); });
            progress.start(GaugeMaximum(static_cast<std::int64_t>(bytes.size())));
            int counter = 1;
            for (auto& line : TagLinesOf(bytes)) {
                guard.step([&] {
                    if (tagCount() >= TagCapacity) {
                        throw IoError(errors::OutOfMemory, TagFile);
                    }
                    list.addItemUtf8(line);
                });
                ++counter;
                progress.advance(counter);
            }
            guard.step([&] { file.close(); });
        });
    }

    void command(int index) {
        switch (index) {
        case UseTag: useTag(); break;
        case MakeTag: makeTag(); break;
        case Random: randomTag(); break;
        case Exit:
            if (state_.tags.none) {
                state_.tags.append = false;
            }
            break;
        }
        hide();
    }

    void useTag() {
        auto& list = listBox("TAG_LIST");
        if (list.listIndex() == NoTagIndex) {
            chooseNone();
            return;
        }
        if (tagCount() == 0) {
            noTagLine();
            return;
        }
        if (list.listIndex() < firstTag()) {
            if (list.listIndex() >= 0) {
                // The entry saying there is no tag file is no tag line.
                noTagLine();
                return;
            }
            list.setListIndex(firstTag());
        }
        used(list.listIndex());
    }

    void makeTag() {
        std::string answer =
            Blanked(toolkit().inputBoxUtf8("Type in your Tag Line", "Make your Own Tagline", ""));
        state_.tags.current = answer;
        if (answer.empty()) {
            // No tag line for the reply; and an empty line is no tag line to keep.
            state_.tags.append = false;
            return;
        }
        state_.tags.hintShown = true;
        add(answer);
        state_.tags.lastUsed = listBox("TAG_LIST").count() - 1;
        state_.tags.none = false;
    }

    void randomTag() {
        auto& list = listBox("TAG_LIST");
        int i = RandomIndex(state_.tags.random, tagCount());
        if (i < 0) {
            noTagLine();
            return;
        }
        i += firstTag();
        list.setListIndex(i);
        used(i);
    }

    ProgramState& state_;
    bool placeholder_ = false; // the list starts with NoTagFileEntry
};

// Registers the window if nobody has done so yet, then fetches it. TakeTag() can therefore add a
// line before the window was ever shown.
TaglinesForm& tagWindow(Toolkit& toolkit, ProgramState& state) {
    if (!toolkit.isRegistered(WindowName)) {
        RegisterTagWindow(toolkit, state);
    }
    return toolkit.form<TaglinesForm>(WindowName);
}

std::string hintText() {
    const char* lines[] = {
        "So you like to steal tag lines. My program makes it easy.  With the mouse",
        "Highlight the portion of text that you want to steal.",
        "Then click on the <Take Tag> button.  You be able to edit the",
        "tag and then save it.  If you do not have a mouse, highlight",
        "the text using the Shift and Arrow Keys.",
        "",
    };
    std::string text;
    for (const char* line : lines) {
        text += line;
        text += CR;
    }
    // The empty last entry above leaves a blank line before the question.
    return text + "Have you already highlighted some text?";
}

} // namespace

void RegisterTagWindow(Toolkit& toolkit, ProgramState& state) {
    toolkit.registerForm(
        WindowName, [&toolkit, &state] { return std::make_unique<TaglinesForm>(toolkit, state); });
}

void ChooseTagLine(Toolkit& toolkit, ProgramState& state) { tagWindow(toolkit, state).showModal(); }

void TakeTag(Toolkit& toolkit, ProgramState& state, const std::string& highlighted) {
    auto& tags = state.tags;
    if (!tags.hintShown) {
        if (toolkit.messageBox(hintText(), msgbox::YesNo, "Stop Thief!") != msgbox::Yes) {
            tags.hintShown = true;
            return;
        }
    }
    std::string answer =
        toolkit.inputBoxUtf8("Enter Tag to Steal", "Tag Stealer", Blanked(highlighted));
    if (answer.empty()) {
        return;
    }
    std::string line = StolenTag(answer);
    if (line.empty()) {
        return; // blanks only: nothing to keep
    }
    if (toolkit.messageBoxUtf8("Save: " + line, msgbox::YesNo, "Taglines") != msgbox::Yes) {
        return;
    }
    tagWindow(toolkit, state).add(line);
    tags.hintShown = true;
}

void SaveNewTagLines(Toolkit& toolkit, ProgramState& state) {
    auto& added = state.tags.added;
    if (added.empty()) {
        return;
    }
    StandardGuard guard(state.errors());
    guard.run([&] {
        // The lines are dropped only after the append succeeded; if it is skipped or cancelled,
        // they stay for another save.
        if (guard.step([&] { AppendTagLines(TagFile, added); })) {
            added.clear();
            if (toolkit.isLoaded(WindowName)) {
                toolkit.form(WindowName).listBox("New_Tag_List").clear();
            }
        }
    });
}

int RandomIndex(std::uint32_t& x, int count) {
    constexpr std::uint64_t Modulus = 1u << 24;
    // The new state is always below 2^24. The product is formed in 64 bits, where it fits even for
    // the largest 32-bit x. The state moves on even when the list is empty.
    x = static_cast<std::uint32_t>((std::uint64_t{x} * 16598013u + 12820163u) % Modulus);
    if (count <= 0) {
        return -1;
    }
    // The integer part of x / 2^24 * count, exactly.
    return static_cast<int>((std::uint64_t{x} * static_cast<std::uint64_t>(count)) >> 24);
}

int GaugeMaximum(std::int64_t fileSize) {
    // (size / 40) + 5 to the nearest integer, halves to the even one.
    std::int64_t n = fileSize / 40 + 5;
    // Twice the remainder is compared with 40 to find the half without fractions. Size 20 is 5.5
    // and goes up to 6, size 60 is 6.5 and stays at 6, and size 61 goes up to 7.
    std::int64_t twice = (fileSize % 40) * 2;
    if (twice > 40 || (twice == 40 && n % 2 != 0)) {
        ++n;
    }
    // The gauge's range ends where the progress window's does.
    return static_cast<int>(std::min<std::int64_t>(n, 32767));
}

std::string Blanked(std::string text) {
    for (char& c : text) {
        // As a signed char, a byte of 128 or more could be negative and pass for a control
        // character; the cast keeps accented and line-drawing characters.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) {
            c = ' ';
        }
    }
    return text;
}

std::string StolenTag(const std::string& answer) {
    // StolenLength characters, however many bytes they take.
    std::size_t cut = 0;
    for (std::size_t chars = 0; cut < answer.size() && chars < StolenLength; ++chars) {
        char32_t ch = 0;
        const std::size_t len = cp437::decodeUtf8(answer, cut, ch);
        cut += len == 0 ? 1 : len;
    }
    std::string line = Blanked(answer.substr(0, cut));
    auto first = line.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> TagLinesOf(const std::string& fileBytes) {
    // The encoding is the whole file's, as AppendTagLines judges it too; the text
    // ends at a Ctrl-Z, as in every text file the program reads.
    bool utf8 = cp437::isValidUtf8(fileBytes);
    std::string_view text(fileBytes);
    text = text.substr(0, text.find(CtrlZ));
    if (utf8 && text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string line(text.substr(pos, end - pos));
        pos = end;
        if (pos < text.size()) {
            pos += text.compare(pos, 2, "\r\n") == 0 ? 2 : 1;
        }
        if (line.empty() || line[0] == ';' || blankOnly(line)) {
            continue;
        }
        lines.push_back(utf8 ? std::move(line) : cp437::toUtf8(line, cp437::Controls::Text));
    }
    return lines;
}

void AppendTagLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string target = files::resolve(path);
    bool existed = files::exists(target);
    std::string old = existed ? files::readAll(target) : std::string();
    // A file that holds a CP437 character is kept in CP437; the rest is UTF-8.
    bool utf8 = cp437::isValidUtf8(old);
    std::string block;
    for (const auto& line : lines) {
        block += utf8 ? line : cp437::fromUtf8(line);
        block += "\r\n";
    }
    // The new lines go after the last line of text: before a Ctrl-Z that ends it, and
    // never onto the end of a last line that has no line end.
    std::size_t textEnd = std::min(old.find(CtrlZ), old.size());
    std::string separator;
    if (textEnd > 0 && old[textEnd - 1] != '\n' && old[textEnd - 1] != '\r') {
        separator = "\r\n";
    }
    std::string bytes = old.substr(0, textEnd) + separator + block + old.substr(textEnd);

    auto where = files::splitPath(target);
    files::writeWhole(target, bytes, where.dir + "." + where.name + ".new");
}

const ui::FormLayout& WindowLayout() {
    static const FormLayout tags = [] {
        FormLayout l;
        l.name = WindowName;
        l.caption = "Taglines for Marlow's Reader";
        l.rect = Rect{1, 1, 23, 77};
        auto button = [&l](int index, std::string caption, int col) {
            l.controls.push_back(
                {Kind::Button, "TAG_COMMAND", index, std::move(caption), Rect{18, col, 3, 12}});
        };
        l.controls.push_back({Kind::ListBox, "TAG_LIST", -1, "", Rect{0, 1, 18, 73}});
        button(UseTag, "&Use Tag", 2);
        button(MakeTag, "&Make Tag", 15);
        button(Random, "&Random", 28);
        button(Exit, "E&xit", 62);
        // Between Random and Exit, while there is no tag line to choose.
        l.controls.push_back({Kind::Label, HintLabel, -1, NoTagLinesHint, Rect{18, 41, 3, 21}});
        l.controls.push_back({Kind::ListBox, "New_Tag_List", -1, "", Rect{0, 0, 1, 1}});
        l.placement = Placement::Fill;
        l.stretch = {{"TAG_LIST", Stretch::Both}};
        l.keys.keys = {
            HelpKeys,
            {"Enter", "Use Tag", true, "Enter, Alt+U", "Use the selected tag line"},
            {"Alt+M", "Make Tag"},
            // Its button shows it; the line has no room for it beside Alt+N.
            {"Alt+R", "Random", false},
            {"Alt+N", "No tag line"},
            {"Esc", "Exit", true, "Esc, Alt+X", "Exit: the tag line chosen last (or none)"}};
        return l;
    }();
    return tags;
}

} // namespace taglines
