// The progress gauge.
#pragma once

#include "ui/control.h"

namespace ui {

// A horizontal bar that shows progress: minimum, maximum and value.
class Gauge : public Control {
public:
    Gauge(Form& form, std::string name, int index) : Control(form, Kind::Gauge, name, index) {}
    int min() const { return min_; }
    int max() const { return max_; }
    int value() const { return value_; }
    void setMin(int v);
    void setMax(int v);
    void setValue(int v);
    // The cells of the bar that show as filled at the present value.
    int filledCells() const;
    void paint(Painter& p) const override;

private:
    int min_ = 0;
    int max_ = 100;
    int value_ = 0;
};

} // namespace ui
