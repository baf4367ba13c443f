#pragma once
// What the network pages of the dialog share (wired network, GB28181, media stream, cloud
// host, network status): they read what the store took from their answer, so their
// refresh is onRefreshUI() without arguments; they build their controls on the first
// refresh and only fill them on later ones; they keep a private copy of the capability
// record and, without one, refresh nothing and save nothing; their checks and results go
// through the message presenter; and the writes they send end in the network restart.
//
// A write's result comes from the device's answer (sendWrite): a refusal, no answer by the
// time-out or a send the SDK refused shows "Error" / "Configuration failure" and nothing
// follows; a write the device took shows no box of its own, since the dialog then covers
// the page with "Restarting the network, please wait..." and calls restartNetwork().
// GUI thread only.

#include "remote_cfg_widget.h"

#include <memory>

struct TDevCapabilityInfo;

class RemoteCfgNetworkPage : public RemoteCfg_Widget {
    Q_OBJECT

public:
    RemoteCfgNetworkPage(DKV_DEV_INFO *device, QWidget *parent);
    ~RemoteCfgNetworkPage() override;

    // -1 for a null record; otherwise copies it into the page's own record
    int setCapability(const TDevCapabilityInfo *capability) override;

    // The router's refresh after the store took this page's answer: nothing without a
    // capability copy (unless the page refreshes without one), the controls built once,
    // then filled from the store.
    void onRefreshUI();

    // Sends the network restart (1027, sub-command 0, empty body) on the page's channel;
    // the dialog's answer router calls it after the device took the page's write. The
    // sender's result, which nobody acts on.
    int restartNetwork();

    bool hasCapability() const { return bool(m_capability); }
    bool isBuilt() const { return m_built; }

protected:
    // the page's copy; null until the dialog gave one
    const TDevCapabilityInfo *capability() const { return m_capability.get(); }
    // a page that also refreshes without a capability copy (the media stream page, which
    // then leaves its optional row out) says so here
    virtual bool refreshesWithoutCapability() const { return false; }
    virtual void initUI() = 0;
    virtual void fillFromStore() = 0;

    // A check that stops a Save: "Error" and the check's text.
    void showCheckFailure(const QString &text);
    // the restart that follows is the success
    QString writeSuccessText() const override { return QString(); }

private:
    std::unique_ptr<TDevCapabilityInfo> m_capability;
    bool m_built = false;
};
