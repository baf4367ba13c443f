#pragma once
// What the storage pages share: the reads (700, then 800, on the page's channel), the
// mark that the page was filled from its device's 700 answer (a Save before it would send
// values nobody read), and the result texts of the 720 write, in the page class's own
// translation context. GUI thread only.

#include "remote_cfg_widget.h"

#include <QByteArray>
#include <QString>

class RecordCfgPage : public RemoteCfg_Widget {
    Q_OBJECT

public:
    RecordCfgPage(DKV_DEV_INFO *device, QWidget *parent);

    // stores the device and reads 700, then 800
    void requestConfig(DKV_DEV_INFO *device) override;

    // filled from this device's 700 answer (by the page's refresh)
    bool configRead() const { return m_readFor != nullptr && m_readFor == device; }

protected:
    // the page's refresh calls it
    void markConfigRead() { m_readFor = device; }
    // a text in the context of the page's own class
    QString pageTr(const char *text) const;

    QString writeSuccessTitle() const override;
    QString writeSuccessText() const override;
    QString writeFailureTitle() const override;
    QString writeFailureText() const override;

private:
    friend class RecordCfgDocument;
    int sendDocument(const QByteArray &document);
    void showNotReadYet();

    DKV_DEV_INFO *m_readFor = nullptr;
};
