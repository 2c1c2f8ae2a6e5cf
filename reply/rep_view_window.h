// The reply view window "Rep_view": one stored reply's header and text, read-only.
#pragma once

#include "common/state.h"
#include "ui/form.h"

#include <cstdint>

namespace reply {

class RepViewForm : public ui::Form {
public:
    static constexpr const char* Name = "Rep_view";

    RepViewForm(ui::Toolkit& toolkit, ProgramState& state);
    static const ui::FormLayout& layout();

    // Fills the window from the reply whose header is at that record.
    void ViewReply(std::int64_t record);

private:
    ProgramState& state_;
};

} // namespace reply
