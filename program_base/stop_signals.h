// A step that must not be cut in two by a stop signal (the commit of a set of
// outputs, the renames that put a copy in place): while a StopSignalsDeferred
// lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT are only noted, for every thread of
// the process; when it ends their earlier handling is put back and the first one
// that came is raised again, so the process then stops as it would have, after
// the step. A signal the process ignored stays ignored. One at a time: steps are not nested.
#pragma once

#include <signal.h>

class StopSignalsDeferred {
public:
    StopSignalsDeferred();
    ~StopSignalsDeferred();
    StopSignalsDeferred(const StopSignalsDeferred&) = delete;
    StopSignalsDeferred& operator=(const StopSignalsDeferred&) = delete;

private:
    struct sigaction earlier_[4];
};
