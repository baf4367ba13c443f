#pragma once
// The recorder's maintenance page (item 14): the 3020 answer. Its schedule form and the
// recoveries come later; until then it keeps and shows the last good answer. GUI thread.

#include <QByteArray>
#include <QWidget>

class CNVRConfig;
class NvrAnswerView;

class QSynCnfMaintainSetting : public QWidget
{
    Q_OBJECT
public:
    QSynCnfMaintainSetting(int itemId, QWidget *parent);

    void refreshPage();
    void parseMaintainConfig(const char *xml);
    int pageId() const { return m_nPageId; }
    QByteArray lastAnswer() const;

private:
    int m_nPageId;
    CNVRConfig *m_pNvrConfig;
    NvrAnswerView *m_view;
};
