#pragma once
// The recorder's disk page (item 16): the disk list (3500) and the storage policy (3502).
// Its table, policy choice, format and polling come later; until then it keeps and shows
// the last good answer of each. GUI thread only.

#include <QByteArray>
#include <QWidget>

class CNVRConfig;
class NvrAnswerView;
struct DKV_DEV_INFO;

class QSysCnfPeripheralSetting : public QWidget
{
    Q_OBJECT
public:
    QSysCnfPeripheralSetting(int itemId, QWidget *parent);

    void setDevice(DKV_DEV_INFO *device);
    void refreshPage();
    void parseDiskList(const char *xml);
    void parseStoragePolicy(const char *xml);
    int pageId() const { return m_nPageId; }
    QByteArray lastDiskList() const;
    QByteArray lastStoragePolicy() const;

private:
    int m_nPageId;
    CNVRConfig *m_pNvrConfig;
    NvrAnswerView *m_view;
};
