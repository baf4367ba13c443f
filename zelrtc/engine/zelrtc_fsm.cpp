#include "zelrtc_fsm.h"

namespace zelrtc {

void ZelrtcFsm::Initialize(Fsm *fsm, FsmState initial, FsmState final, void *user)
{
    if (!fsm)
        return;
    fsm->initial = initial;
    fsm->current = initial;
    fsm->final = final;
    fsm->next = nullptr;
    fsm->user = user;
}

FsmState ZelrtcFsm::GetCurrent(const Fsm *fsm)
{
    return fsm ? fsm->current : nullptr;
}

FsmState ZelrtcFsm::GetNext(const Fsm *fsm)
{
    return fsm ? fsm->next : nullptr;
}

void ZelrtcFsm::Change(Fsm *fsm, FsmState state)
{
    if (fsm)
        fsm->next = state;
}

int ZelrtcFsm::Transit(Fsm *fsm, unsigned event)
{
    if (!fsm || !fsm->current || fsm->current == fsm->final)
        return -1;
    fsm->current(event, fsm->user);
    if (fsm->next) {
        fsm->current = fsm->next;
        fsm->next = nullptr;
    }
    return 0;
}

void ZelrtcFsm::Dispose(Fsm *fsm)
{
    if (!fsm)
        return;
    fsm->initial = nullptr;
    fsm->final = nullptr;
    fsm->current = nullptr;
    fsm->next = nullptr;
}

} // namespace zelrtc
