#pragma once

// Runs of failing scan reads, so that a chip that keeps failing is reported once, when it
// starts, and once more when it reads again.
class ReadFailureRun {
public:
    // A read failed: true when it is the first of a run.
    bool Failed() {
        const bool first = !failing_;
        failing_ = true;
        return first;
    }
    // A read succeeded: true when it ends a run of failures.
    bool Succeeded() {
        const bool ended = failing_;
        failing_ = false;
        return ended;
    }
    void Reset() { failing_ = false; }
    bool failing() const { return failing_; }

private:
    bool failing_ = false;
};
