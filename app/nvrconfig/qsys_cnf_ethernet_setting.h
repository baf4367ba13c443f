#pragma once
// The recorder's network page (item 8): the 2005 answer, and the owner of the cloud
// password dialog. The port form, its checks and Apply come later; until then it keeps and
// shows the last good answer. GUI thread only.

#include <QByteArray>
#include <QWidget>

class CNVRConfig;
class NvrAnswerView;
class QEthernetCloudPwSet;

class QSysCnfEthernetSetting : public QWidget
{
    Q_OBJECT
public:
    QSysCnfEthernetSetting(int itemId, QWidget *parent);

    void refreshPage();
    void parseLanConfig(const char *xml);
    int pageId() const { return m_nPageId; }
    QEthernetCloudPwSet *cloudPasswordDialog() const { return m_pCloudPwSet; }
    QByteArray lastAnswer() const;

private:
    CNVRConfig *m_pNvrConfig;
    QEthernetCloudPwSet *m_pCloudPwSet;
    int m_nPageId;
    NvrAnswerView *m_view;
};
