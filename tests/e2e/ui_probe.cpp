// A small program on the real terminal back end for the end-to-end tests of the
// window layer: three windows shown modally one from the other, a message box in the
// innermost, an outside program run between windows off and on, and a text box whose
// selection the test reads back.
//
//   ui_probe           the windows
//   ui_probe --child   the outside program: prints a line and waits for one key
#include "ui/term/terminal.h"
#include "ui/toolkit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace ui;

namespace {

int child() {
    std::printf("CHILD PROGRAM LINE\nPress a key...\n");
    std::fflush(stdout);
    struct termios saved, raw;
    tcgetattr(STDIN_FILENO, &saved);
    raw = saved;
    raw.c_lflag &= ~(ICANON | ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    char c;
    ssize_t n = read(STDIN_FILENO, &c, 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return n == 1 ? 0 : 1;
}

void runChild(const char* self) {
    pid_t pid = fork();
    if (pid == 0) {
        execl(self, self, "--child", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status;
    waitpid(pid, &status, 0);
}

FormLayout level(int n) {
    FormLayout l;
    l.name = "Level" + std::to_string(n);
    l.caption = "Level " + std::to_string(n);
    l.rect = Rect{1 + 3 * (n - 1), 2 + 6 * (n - 1), 11, 44};
    l.controls = {
        {Kind::Label, "STATE", -1, "In level " + std::to_string(n), Rect{0, 1, 1, 40}},
        {Kind::TextBox, "EDIT", -1, "Hello probe world", Rect{1, 1, 3, 30}},
        {Kind::Label, "SEL", -1, "", Rect{4, 1, 1, 40}},
        {Kind::Button, "DEEPER", -1, n < 3 ? "&Deeper" : "&Ask", Rect{6, 1, 1, 10}},
        {Kind::Button, "RUN", -1, "&Run", Rect{6, 12, 1, 8}},
        {Kind::Button, "SHOW", -1, "&Show", Rect{6, 21, 1, 9}},
        {Kind::Button, "CLOSE", -1, "&Close", Rect{6, 31, 1, 10}},
        {Kind::Button, "FATAL", -1, "&Fatal", Rect{8, 1, 1, 10}},
        {Kind::Button, "PRINT", -1, "&Print", Rect{8, 12, 1, 9}},
    };
    return l;
}

class LevelForm : public Form {
public:
    LevelForm(Toolkit& t, int n, const char* self) : Form(t, level(n)) {
        button("CLOSE").setCancel(true);
        button("CLOSE").on.click = [this, n](int) {
            if (n == 1) {
                toolkit().endProgram(0);
            }
            hide();
        };
        button("DEEPER").on.click = [this, n](int) {
            if (n < 3) {
                toolkit().form("Level" + std::to_string(n + 1)).showModal();
                label("STATE").setCaption("Back in level " + std::to_string(n));
            } else {
                int a = toolkit().messageBox("Innermost question\rSecond line", 4, "Probe");
                label("STATE").setCaption("Answer " + std::to_string(a));
            }
        };
        button("RUN").on.click = [this, self](int) {
            toolkit().windowsOff();
            runChild(self);
            toolkit().windowsOn();
            label("STATE").setCaption("Ran the child");
        };
        // As the fatal error guard ends the program: a message on the plain screen.
        button("FATAL").on.click = [this](int) {
            toolkit().windowsOff();
            toolkit().console("\x1b[H\x1b[2JFatal, exiting program...\r\n\r\n");
            toolkit().endProgram(1);
        };
        // The screen as the toolkit draws it, to the file UI_PROBE_SCREEN names: the test
        // holds the terminal's screen against it.
        button("PRINT").on.click = [this](int) {
            const char* path = std::getenv("UI_PROBE_SCREEN");
            if (!path) {
                return;
            }
            ScreenBuffer screen;
            toolkit().render(screen);
            const std::string partial = std::string(path) + ".part";
            if (FILE* f = std::fopen(partial.c_str(), "w")) {
                const std::string text = screen.text();
                std::fwrite(text.data(), 1, text.size(), f);
                std::fclose(f);
                std::rename(partial.c_str(), path);
            }
        };
        button("SHOW").on.click = [this](int) {
            auto& e = textBox("EDIT");
            label("SEL").setCaption("sel " + std::to_string(e.selStart()) + " " +
                                    std::to_string(e.selLength()) + " [" + e.selText() + "]");
            e.setFocus();
        };
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0) {
        return child();
    }
    int code = 0;
    {
        term::Terminal terminal;
        Toolkit tk(terminal);
        terminal.attach(tk);
        for (int n = 1; n <= 3; ++n) {
            tk.registerForm("Level" + std::to_string(n),
                            [&tk, n, argv] { return std::make_unique<LevelForm>(tk, n, argv[0]); });
        }
        try {
            tk.form("Level1").showModal();
        } catch (const ProgramEnd& e) {
            code = e.exitCode;
        }
    }
    return code;
}
