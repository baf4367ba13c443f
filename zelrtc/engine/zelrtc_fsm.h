#pragma once
// State machines whose states are functions: a state queues its successor with Change,
// and the switch happens after the state has handled the event.

namespace zelrtc {

typedef void (*FsmState)(unsigned event, void *user);

struct Fsm {
    FsmState initial;
    FsmState final;
    FsmState current;
    FsmState next;
    void *user;
};

class ZelrtcFsm {
public:
    static void Initialize(Fsm *fsm, FsmState initial, FsmState final, void *user);
    static FsmState GetCurrent(const Fsm *fsm);
    static FsmState GetNext(const Fsm *fsm);
    static void Change(Fsm *fsm, FsmState state);
    static int Transit(Fsm *fsm, unsigned event);
    static void Dispose(Fsm *fsm);
};

} // namespace zelrtc
