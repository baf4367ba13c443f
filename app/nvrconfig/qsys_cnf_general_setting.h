#pragma once
// The recorder's general settings page (item 1): the 2500 answer. Its form and Apply come
// later; until then it keeps and shows the last good answer. GUI thread only.

#include <QByteArray>
#include <QWidget>

class CNVRConfig;
class NvrAnswerView;

class QSysCnfGeneralSetting : public QWidget
{
    Q_OBJECT
public:
    QSysCnfGeneralSetting(int itemId, QWidget *parent);

    void refreshPage();
    void parseGeneralConfig(const char *xml);
    int pageId() const { return m_nPageId; }
    QByteArray lastAnswer() const;

private:
    int m_nPageId;
    CNVRConfig *m_pNvrConfig;
    NvrAnswerView *m_view;
};
