// How a long step of the packet's work reports how far it has come; the progress
// window implements it. The step calls start() once, advance() after each part of its
// work and finish() when it ends, however it ends.
#pragma once

namespace packet {

class Progress {
public:
    virtual ~Progress() = default;
    // The gauge runs from 1 to steps and stands at 1.
    virtual void start(int steps) { (void)steps; }
    // The step just reached (1 to steps); the gauge is redrawn at once.
    virtual void advance(int step) { (void)step; }
    virtual void finish() {}
};

} // namespace packet
