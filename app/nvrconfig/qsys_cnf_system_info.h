#pragma once
// The recorder's system information page (item 13): the 3000 answer of a LAN recorder and
// the version answer of a cloud one (1012, handed over as 3030). Its fields, copy buttons
// and the phone-app code come later; until then it keeps and shows the last good answer
// of each. GUI thread only.

#include <QByteArray>
#include <QWidget>

class CNVRConfig;
class NvrAnswerView;
class QLabel;

class QSysCnfSystemInfo : public QWidget
{
    Q_OBJECT
public:
    QSysCnfSystemInfo(int itemId, QWidget *parent);

    void refresh();
    void parseSystemInfo(const char *text);
    void parseVersionInfo(const char *text);
    int pageId() const { return m_nPageId; }
    QByteArray lastSystemInfo() const;
    QByteArray lastVersionInfo() const;
    QString qrTipText() const;

private:
    int m_nPageId;
    CNVRConfig *m_pNvrConfig;
    QLabel *m_labelQRcodeTip;
    NvrAnswerView *m_view;
};
