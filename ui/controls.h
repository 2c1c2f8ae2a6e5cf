// The controls a window is made of. They keep their whole state here, toolkit-neutral,
// so that the windows' code and the key and mouse handling run the same on the real
// terminal and in tests; the back ends only draw and deliver input.
#pragma once

#include "ui/button.h"
#include "ui/combo_box.h"
#include "ui/control.h"
#include "ui/file_list_box.h"
#include "ui/frame.h"
#include "ui/gauge.h"
#include "ui/label.h"
#include "ui/list_box.h"
#include "ui/option_button.h"
#include "ui/text_box.h"
