#pragma once
// The page that fills a row of the page table until that row's own page class exists.
// It sends the reads of the page it stands for, carries the operations the dialog's
// router calls on that page (the ones that change nothing on a real page do nothing
// here either) and shows the elements and attributes of the answers it was refreshed
// with, read-only, secret values as "***". It records the router's calls, so the
// dialog can be checked against the router's table. GUI thread only.

#include "remote_cfg_widget.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <string>

struct TDevCapabilityInfo;
struct TMediaConfigInfo;
class QLabel;
class QTreeWidget;

class RemoteCfgStandInPage : public RemoteCfg_Widget {
    Q_OBJECT

public:
    RemoteCfgStandInPage(int pageId, DKV_DEV_INFO *device, QWidget *parent);
    ~RemoteCfgStandInPage() override;

    int pageId() const { return m_pageId; }
    // the read codes of the page it stands for (the light page's IoT read only with its flag)
    QList<int> readCodes() const;

    void requestConfig(DKV_DEV_INFO *device) override;
    int setCapability(const TDevCapabilityInfo *capability) override;

    // The answer a section of the store was parsed from; kept when it is one of this
    // page's reads, shown by the next refresh from the store.
    void keepAnswer(int code, const char *text);

    // ---- the operations of the router's table
    void onRefreshUI();                            // from the store
    void onRefreshUI(int tab);                     // one tab, from the store
    void onRefreshUI(const char *text, int code);  // from the answer text
    void onRefreshUI(TMediaConfigInfo *media);     // from the dialog's media record
    void onRefreshIotUI();
    void onRefreshCaps();                          // the video encode page reads 501 next
    void setDevMType(int type);
    void setIpcType(int type);
    void onShowUI(int devMType);
    void setPageKind(int kind);
    void startPreview();
    void stopPreview();
    bool isPreviewing() const { return m_previewing; }
    // sends the network restart (1027) with the page's channel; the sender's result
    int restartNetwork();
    // the cloud host page copies its password field into the store's text; a stand-in
    // has no field and leaves the text as it is
    void storePassword(std::string *password);
    void setResultText(const QString &text);
    QString resultText() const { return m_resultText; }

    // The system maintenance page's recoveries (1002, 1096, 1801): sent with the page's
    // channel and remembered, so that only the answer of a recovery this page sent
    // reboots the device; takeSentRecovery forgets it.
    int sendRecovery(int code);
    bool takeSentRecovery(int code);

    // A stand-in has no save of its own; a write handed over here waits for its answer
    // as any page's does.
    using RemoteCfg_Widget::sendWrite;

    // what the router called, in order ("onRefreshUI", "startPreview", "setDevMType(0)" ...)
    QStringList calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    // the values on show: "Element.Attribute=value" lines in answer order
    QStringList shownValues() const { return m_shown; }
    int devMType() const { return m_devMType; }
    int ipcType() const { return m_ipcType; }

public slots:
    // sends the reboot (1007) with the page's channel, without asking
    void onRebootBtnClicked();

signals:
    // the audio board page wrote a new hardware configuration
    void signalRefreshAudioBoard();

private:
    void record(const QString &call);
    void show(const QList<int> &codes);
    static bool isSecretName(const QString &name);

    int m_pageId;
    int m_kind = 0;
    bool m_iotLight = false;
    bool m_previewing = false;
    int m_devMType = -1;
    int m_ipcType = -1;
    QMap<int, QByteArray> m_answers;   // read code -> last good answer text
    QSet<int> m_sentRecoveries;
    QString m_resultText;
    QStringList m_calls;
    QStringList m_shown;
    QLabel *m_heading = nullptr;
    QTreeWidget *m_values = nullptr;
};

// One stand-in class per page class of the table, so that each row keeps the
// constructor of the class that will take its place.
template <int PageId>
class RemoteCfgStandIn : public RemoteCfgStandInPage {
public:
    RemoteCfgStandIn(DKV_DEV_INFO *device, QWidget *parent) : RemoteCfgStandInPage(PageId, device, parent) {}
    RemoteCfgStandIn(DKV_DEV_INFO *device, QWidget *parent, const TDevCapabilityInfo *)
        : RemoteCfgStandInPage(PageId, device, parent) {}
};
