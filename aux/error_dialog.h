// The error dialog: the user's side of the error guards. Its texts are the ones users
// of the program have always seen, spelling included.
#pragma once

#include "common/guard.h"
#include "common/screen.h"

#include <string>
#include <string_view>

// The five lines of the error dialog for a code, each ended by a carriage return.
std::string errorDialogText(int code);
// The same with the failure's own text in the first line (IoError::text), and the
// line that says more of it (IoError::detail), if any, below that.
std::string errorDialogText(std::string_view failureText, std::string_view detail = {});
// The reply-file compaction dialog: the generic text instead of the code's.
std::string compactionDialogText(int code);
// The ANSI view's question.
std::string ansiViewDialogText(int code);

// Shows the error dialog (Yes, No and Cancel, title "Error!") and returns the answer.
int ShowErrorDialog(ScreenAccess& screen, int code);

class ErrorDialog : public ErrorAsker {
public:
    explicit ErrorDialog(ScreenAccess& screen) : screen_(screen) {}

    int ask(ErrorQuestion question, int code) override;
    int askAbout(ErrorQuestion question, const IoError& failure) override;
    void tell(ErrorNotice notice, int value) override;

private:
    ScreenAccess& screen_;
};
